// Saving a selection as a prefab file and inserting prefab or project files.

#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include <tinyxml2.h>

#include "dialog_application.h"
#include "foundation/conversion.h"

namespace
{
// Each test gets a temporary folder of its own, so checks such as an empty folder or exactly one
// entry cannot be upset by another run. File dialogs do not block: they queue in
// dialogs.fileDialogs until a test answers them.
class PrefabTest : public DialogTest
{
protected:
    PrefabTest()
    {
        // mkdtemp overwrites the six trailing X characters in place, so the pattern has to be a
        // writable string and is copied to folder after the call.
        std::string pattern = (std::filesystem::temp_directory_path() / "morvalent-prefab-XXXXXX").string();
        EXPECT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    ~PrefabTest() override
    {
        // The error_code overload reports a failure without throwing; an exception leaving a
        // destructor would end the whole test run.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    std::wstring at(const char* name) const { return (folder / name).wstring(); }

    /// A selected gain wired to an unselected one, saved through the dialog under the name.
    void savePrefab(const std::wstring& chosen)
    {
        CUG* a = add(L"Gain");
        CUG* b = add(L"Gain");
        wire(pinNamed(a, L"Out"), pinNamed(b, L"Signal"));
        a->SetSelected(true, true);
        root->OnEditToPrefab();
        // Expects exactly one dialog so far, so a test can call this helper once and not after
        // another file dialog. A failed ASSERT returns from the helper, not from the calling test.
        ASSERT_EQ(dialogs.fileDialogs.size(), 1u);
        dialogs.fileDialogs.back().answer(0, chosen);
    }

    // Counts direct children that are a CUG without flag bit 4. Modules inside nested containers
    // are not counted.
    int modules(CContainer* container)
    {
        int n = 0;
        for (CDocOb* child : container->childList())
            n += dynamic_cast<CUG*>(child) && !(child->GetFlags() & 4) ? 1 : 0;
        return n;
    }

    std::filesystem::path folder;
};
} // namespace

TEST_F(PrefabTest, TheProposedNameComesFromTheFirstRenamedChildContainer)
{
    // The four dialogs stay unanswered, so each record keeps the name proposed at its moment: an
    // empty root gives myprefab, a container still called Container changes nothing, and "Sub:
    // A/B" loses its colon and slash.
    root->OnEditToPrefab();
    auto* plain = add<CContainer>(L"Container");
    plain->SetName(L"Container");
    root->OnEditToPrefab();
    auto* named = add<CContainer>(L"Container");
    named->SetName(L"Sub: A/B");
    root->OnEditToPrefab();
    add<CContainer>(L"Container")->SetName(L"Later"); // added to the front: it now comes first
    root->OnEditToPrefab();

    ASSERT_EQ(dialogs.fileDialogs.size(), 4u);
    EXPECT_EQ(dialogs.fileDialogs[0].initialName, L"myprefab.morvalentprefab");
    EXPECT_EQ(dialogs.fileDialogs[1].initialName, L"myprefab.morvalentprefab");
    EXPECT_EQ(dialogs.fileDialogs[2].initialName, L"Sub AB.morvalentprefab") << "not selected, still wins";
    EXPECT_EQ(dialogs.fileDialogs[3].initialName, L"Later.morvalentprefab");
    EXPECT_FALSE(dialogs.fileDialogs[0].open);
    EXPECT_EQ(dialogs.fileDialogs[0].extension, L"morvalentprefab");
}

TEST_F(PrefabTest, TheSelectionIsSavedUnderThePrefabExtensionAndTheListRescanned)
{
    // The dialog answers with a bare name, which this entry maps to a full path in the test
    // folder. The save then swaps the extension, turning mine.txt into mine.morvalentprefab.
    dialogs.resolutions[L"mine.txt"] = at("mine.txt");
    savePrefab(L"mine.txt");
    const std::filesystem::path written = folder / "mine.morvalentprefab";
    ASSERT_TRUE(std::filesystem::exists(written));
    EXPECT_FALSE(std::filesystem::exists(folder / "mine.txt"));
    tinyxml2::XMLDocument xml;
    ASSERT_EQ(xml.LoadFile(written.string().c_str()), tinyxml2::XML_SUCCESS);
    tinyxml2::XMLElement* document = xml.FirstChildElement("Document");
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->IntAttribute("file_format"), 150000);
    int stored = 0;
    for (auto* m = document->FirstChildElement("modules")->FirstChildElement("module"); m; m = m->NextSiblingElement())
        ++stored;
    EXPECT_EQ(stored, 1) << "only the selection";
    EXPECT_NE(document->FirstChildElement("PluginList"), nullptr);
    EXPECT_EQ(dialogs.rescans, std::vector<bool>{true});
    EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(PrefabTest, AFailedSaveKeepsWhatWasThereAndSaysSo)
{
    // A folder with content where the file should go: the rename over it fails.
    std::filesystem::create_directories(folder / "taken.morvalentprefab" / "inside");
    dialogs.resolutions[L"taken"] = at("taken");
    savePrefab(L"taken");
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    const std::wstring& text = dialogs.boxes[0].text;
    // rfind with position 0 can match only at the start, so this is a starts-with test.
    EXPECT_EQ(text.rfind(L"File open error (", 0), 0u) << WStringToUtf8(text);
    EXPECT_NE(text.find(L") : " + at("taken.morvalentprefab")), std::wstring::npos) << WStringToUtf8(text);
    EXPECT_TRUE(std::filesystem::exists(folder / "taken.morvalentprefab" / "inside"));
    // The blocking folder is itself the one expected entry; a leftover temporary file would make
    // the count 2.
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++files;
    EXPECT_EQ(files, 1) << "no temporary file left behind";
}

TEST_F(PrefabTest, ACancelledDialogOrAGoneContainerWritesNothing)
{
    auto* sub = add<CContainer>(L"Container");
    add(L"Gain", sub)->SetSelected(true, true);
    sub->OnEditToPrefab();
    sub->OnEditToPrefab();
    ASSERT_EQ(dialogs.fileDialogs.size(), 2u);
    // The name resolves into the folder, so a write that wrongly went ahead would show up there.
    dialogs.resolutions[L"x"] = at("x");
    dialogs.fileDialogs[0].answer(2, L"x");
    // The second dialog is answered after its container was deleted, so the answer has to notice
    // that its target is gone.
    sub->OnDelete();
    dialogs.fileDialogs[1].answer(0, L"x");
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(PrefabTest, APrefabInsertsLikeAPasteInAnyCaseOfItsExtension)
{
    dialogs.resolutions[L"two"] = at("two");
    savePrefab(L"two");
    std::filesystem::rename(folder / "two.morvalentprefab", folder / "two.MORVALENTPREFAB");
    auto* target = add<CContainer>(L"Container");
    // Clears the mark left by building the design, so IsModified below reports the insertion
    // alone.
    doc.SetModified(false);

    dialogs.resolutions[L"two.MORVALENTPREFAB"] = at("two.MORVALENTPREFAB");
    target->LoadPrefab(kStructureView, L"two.MORVALENTPREFAB", {-1, -1});
    EXPECT_EQ(modules(target), 1);
    EXPECT_TRUE(doc.IsModified());
    for (CDocOb* child : target->childList())
    {
        if (child->moduleId() == L"Gain")
        {
            EXPECT_TRUE(child->selected);
        }
    }
    EXPECT_EQ(dialogs.resolved.back(), std::make_pair(std::wstring(L"two.MORVALENTPREFAB"), std::wstring(L"morvalentprefab")));
}

TEST_F(PrefabTest, AProjectDocumentInsertsTheContentOfItsRoot)
{
    add(L"Gain");
    add(L"Gain");
    const std::wstring project = at("song.morvalent");
    ASSERT_TRUE(doc.OnSaveDocument2(project.c_str()));
    // Added after the save, so the file holds just the two gains. A count of 2 shows that the
    // root's content was inserted, not a container around it, which would count as 1.
    auto* target = add<CContainer>(L"Container");
    target->LoadPrefab(kStructureView, project, {-1, -1});
    EXPECT_EQ(modules(target), 2);
}

TEST_F(PrefabTest, UnsupportedMissingOrForeignFilesInsertNothing)
{
    std::ofstream(folder / "notes.morvalentprefab") << "<Notes/>";
    std::ofstream(folder / "broken.morvalentprefab") << "<Document><modules>";
    struct Case
    {
        std::wstring file;
        std::wstring text;
        int flags;
    };
    // old.mvprefab does not exist either, yet its message is about the format, so the extension is
    // judged before the file is opened.
    const Case cases[] = {
        {at("old.mvprefab"),
         L"Unsupported prefab file format ( .mvprefab ) .You may be able to upgrade using Morvalent 1.5", 0},
        {at("missing.morvalentprefab"),
         L"Can't open file " + at("missing.morvalentprefab") + L", error = XML_ERROR_FILE_NOT_FOUND\n", 16},
        {at("notes.morvalentprefab"), L"Can't open file " + at("notes.morvalentprefab") + L", error = no Document element\n",
         16},
    };
    const std::size_t children = root->childList().size();
    doc.SetModified(false);
    for (const Case& c : cases)
    {
        dialogs.boxes.clear();
        root->LoadPrefab(kStructureView, c.file, {-1, -1});
        ASSERT_EQ(dialogs.boxes.size(), 1u) << WStringToUtf8(c.file);
        EXPECT_EQ(dialogs.boxes[0].text, c.text);
        EXPECT_EQ(dialogs.boxes[0].flags, c.flags);
    }
    dialogs.boxes.clear();
    root->LoadPrefab(kStructureView, at("broken.morvalentprefab"), {-1, -1});
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text.rfind(L"Can't open file " + at("broken.morvalentprefab") + L", error = XML_ERROR_", 0),
              0u);
    EXPECT_EQ(root->childList().size(), children);
    EXPECT_FALSE(doc.IsModified());
}

TEST_F(PrefabTest, APrefabIdFromTheBrowserIsLoadedByName)
{
    const std::size_t children = root->childList().size();
    // The text after *P= is the file name, and a leading slash is dropped: *P=/x.morvalentprefab
    // asks for x.morvalentprefab.
    EXPECT_EQ(root->OnNewUG(kStructureView, L"*P=/x.morvalentprefab", -1, {0, 0}), nullptr);
    ASSERT_FALSE(dialogs.resolved.empty());
    EXPECT_EQ(dialogs.resolved.back().first, L"x.morvalentprefab");
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text, L"Can't open file x.morvalentprefab, error = XML_ERROR_FILE_NOT_FOUND\n");
    EXPECT_EQ(root->childList().size(), children);

    dialogs.resolutions[L"y.morvalentprefab"] = at("y.morvalentprefab");
    dialogs.resolutions[L"two"] = at("two");
    savePrefab(L"two");
    std::filesystem::rename(folder / "two.morvalentprefab", folder / "y.morvalentprefab");
    // OnNewUG returns null for a prefab even when it loads, so success is read from the module
    // count: the two gains made by savePrefab, then one more from the file.
    const int before = modules(root);
    EXPECT_EQ(root->OnNewUG(kStructureView, L"*P=y.morvalentprefab", -1, {0, 0}), nullptr);
    EXPECT_EQ(modules(root), before + 1);
}
