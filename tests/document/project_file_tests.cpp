/*
 * Checks that a design survives being written to a project file and read back, and that damaged,
 * foreign or outdated files are refused or repaired in a defined way. Tests either build a design
 * and save it, or write XML by hand and open it, then inspect the modules, wires, lastError and
 * recorded message boxes. The fixture supplies a temporary folder, a Bus module whose input pin
 * multiplies, and an application that records boxes instead of showing them. Further documents use
 * the same module database and the same recorder. Some state outlives a single document, such as
 * serializingMode and the two singletons holding the plugin id and skin folder, so tests check it
 * or put it back.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <tinyxml2.h>

#include "document/CUG.h"
#include "document_fixture.h"
#include "foundation/BundleInfo.h"
#include "foundation/conversion.h"
#include "parameters/CPatchManager.h"
#include "resources/VornResourceManager.h"

namespace
{
// Keeps the text of each message box and drops its title and flags, so tests can compare both the
// wording and the number of boxes. The history counter lets the failed-save test prove that a save
// which did not happen cleared nothing.
struct BoxRecordingApplication : RecordingApplication
{
    int MvMessageBox(const wchar_t* text, const wchar_t*, int) override
    {
        boxes.emplace_back(text);
        return 0;
    }
    void ClearHistory() override { ++historyCleared; }
    std::vector<std::wstring> boxes;
    int historyCleared = 0;
};

// Reads in binary mode so that comparisons are byte for byte, without line-end translation. A file
// that cannot be opened gives an empty string, not an error.
std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const std::filesystem::path& path, const std::string& text)
{
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file is complete before a test opens it.
    std::ofstream(path, std::ios::binary) << text;
}

class ProjectFile : public DocumentTest
{
protected:
    ProjectFile()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "morvalent-project-XXXXXX").string();
        EXPECT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        doc.setApplication(&boxes);
        // Bus has its output at pin 0 and its channels from pin 1 on. Chan duplicates itself, so
        // the number of pins depends on what is wired or stored, which the pin index tests below
        // rely on.
        factory.RegisterPluginsXml(R"(<PluginList><Plugin id="Bus" name="Bus"><Audio>
            <Pin name="Out" datatype="float" rate="audio" direction="out"/>
            <Pin name="Chan" datatype="float" rate="audio" autoDuplicate="true" autoRename="true"/>
          </Audio></Plugin></PluginList>)");
    }
    ~ProjectFile() override
    {
        // Cleanup is best effort: with an error_code a failed removal does not throw out of the
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    std::wstring path(const char* name) const { return (folder / name).wstring(); }

    /// A second document of the same module database.
    std::unique_ptr<MorvalentDoc> opened(const std::wstring& file)
    {
        auto other = std::make_unique<MorvalentDoc>();
        other->setApplication(&boxes);
        EXPECT_TRUE(other->OnOpenDocument(file.c_str())) << other->lastError();
        return other;
    }

    std::filesystem::path folder;
    BoxRecordingApplication boxes;
};

// Leaves the Document element open: a test appends its content and the closing tag, or leaves the
// tag out to get a file that does not parse.
constexpr const char* kHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Document file_format=\"150000\">";
} // namespace

TEST_F(ProjectFile, NewDocumentWritesWhatDiffersFromTheReadersDefaults)
{
    MorvalentDoc fresh;
    fresh.setApplication(&boxes);
    ASSERT_TRUE(fresh.OnNewDocument());
    ASSERT_TRUE(fresh.OnSaveDocument(path("new.morvalent").c_str()));
    // A successful save takes over the path it wrote to and clears the modified mark; the
    // failed-save test checks that neither happens on an error.
    EXPECT_EQ(fresh.pathName(), path("new.morvalent"));
    EXPECT_FALSE(fresh.IsModified());

    tinyxml2::XMLDocument xml;
    ASSERT_EQ(xml.LoadFile((folder / "new.morvalent").c_str()), tinyxml2::XML_SUCCESS);
    const tinyxml2::XMLElement* d = xml.RootElement();
    ASSERT_STREQ(d->Name(), "Document");
    struct Expected
    {
        const char* name;
        const char* value; // null: absent
    };
    // Entries with a value must be written even in an untouched document, and entries with null
    // must be absent. Attribute names are case-sensitive in XML, so both spellings of autoplay are
    // looked for.
    for (Expected e : {Expected{"file_format", "150000"}, {"vst_latencyCompensation", "1"}, {"SelectedViewHandle", "-1"},
                       {"emulate_ignore_pc", "true"}, {"vst_preset_count", "64"}, {"vst_version", "1.0.0"},
                       {"OpenComment", nullptr}, {"AutoPlay", nullptr}, {"autoplay", nullptr},
                       {"reverseGuiPins", nullptr}, {"vst_flags", nullptr}, {"vst_4char_id", nullptr}})
    {
        if (e.value)
            EXPECT_STREQ(d->Attribute(e.name), e.value) << e.name;
        else
            EXPECT_EQ(d->Attribute(e.name), nullptr) << e.name;
    }
    const tinyxml2::XMLElement* master = d->FirstChildElement("master_container");
    ASSERT_NE(master, nullptr);
    EXPECT_STREQ(master->Attribute("name"), "Main");
    EXPECT_NE(d->FirstChildElement("PluginList"), nullptr);
}

TEST_F(ProjectFile, OpenSaveOpenSaveGivesTheSameBytes)
{
    CUG* gain = add(L"Gain");
    CUG* bus = add(L"Bus");
    CContainer* sub = add<CContainer>(L"Container");
    ASSERT_NE(sub, nullptr);
    // The order of these two wires matters: pin 1 is the bus's first channel, and wiring it is
    // what makes the channel at pin 2 that the second wire uses.
    CLine2* w = wire(pinNamed(gain, L"Out"), bus->GetPlug(1));
    w->nodes.push_back({12, 34});
    wire(pinNamed(gain, L"Out"), bus->GetPlug(2));
    pinNamed(gain, L"Level")->SetDefault(L"0.25");
    gain->SetName(L"My Gain");
    gain->SetMute(true);
    root->my_patch_manager()->setProgramNameIndexed(L"Lead", 3);
    root->my_patch_manager()->setMidiChannel(2);
    doc.autoPlay = true;
    doc.SetOpenComment(L"hello \x263a");

    // File a comes from the design in memory, b from a reopened a, and c from a reopened b. d is a
    // second save of the document that wrote c, so it would differ if saving itself changed the
    // document.
    ASSERT_TRUE(doc.OnSaveDocument(path("a.morvalent").c_str())) << doc.lastError();
    auto second = opened(path("a.morvalent"));
    ASSERT_TRUE(second->OnSaveDocument(path("b.morvalent").c_str()));
    auto third = opened(path("b.morvalent"));
    ASSERT_TRUE(third->OnSaveDocument(path("c.morvalent").c_str()));
    const std::string b = readFile(folder / "b.morvalent");
    EXPECT_EQ(readFile(folder / "c.morvalent"), b);
    ASSERT_TRUE(third->OnSaveDocument(path("d.morvalent").c_str()));
    EXPECT_EQ(readFile(folder / "d.morvalent"), b);
    EXPECT_EQ(readFile(folder / "a.morvalent"), b);

    // What was read is the design that was saved.
    CContainer* back = second->root();
    // Equal bytes alone would not reveal a value that is missing from all the files, so the
    // settings made above are also checked one by one in the reopened document.
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(second->autoPlay);
    EXPECT_EQ(second->GetOpenComment(), L"hello \x263a");
    EXPECT_EQ(back->my_patch_manager()->getProgramNameIndexed(3), L"Lead");
    EXPECT_EQ(back->my_patch_manager()->getMidiChannel(), 2);
    int modules = 0, wires = 0;
    CUG* gainBack = nullptr;
    for (CDocOb* child : back->childList())
    {
        if (auto* line = dynamic_cast<CLine2*>(child))
        {
            ++wires;
            EXPECT_TRUE(line->isValid());
        }
        else if (auto* module = dynamic_cast<CUG*>(child); module && module->moduleId() == L"Gain")
        {
            gainBack = module;
            ++modules;
        }
        else
        {
            ++modules;
        }
    }
    // Gain, Bus and the nested container: a child that is not a wire counts as a module here.
    EXPECT_EQ(modules, 3);
    EXPECT_EQ(wires, 2);
    ASSERT_NE(gainBack, nullptr);
    // Handles belong to a document, so the second document can use the same number as the first
    // without a clash.
    EXPECT_EQ(gainBack->handle, gain->handle);
    EXPECT_EQ(gainBack->GetName(), L"My Gain");
    EXPECT_TRUE(gainBack->GetMute());
    EXPECT_EQ(gainBack->GetPlug(std::wstring(L"Level"))->GetDefault(), L"0.25");
    EXPECT_FALSE(second->IsModified());
}

TEST_F(ProjectFile, OldContainerElementsGetTheirViewsSkinAndSparePin)
{
    // One of the three wires is good. Wire 20 names pin 2000000000, which must not make the bus
    // grow to that size, and wire 22 ends at module 404, which is not in the file.
    writeFile(folder / "old.morvalent",
              std::string(kHeader) +
                  "<master_container type='Container' handle='7'>"
                  "<modules><module type='Bus' handle='9'/><module type='Gain' handle='8'/></modules>"
                  "<lines><line type='Line' handle='20' fMod='8' fPlg='4' tMod='9' tPlg='2000000000'/>"
                  "<line type='Line' handle='21' fMod='8' fPlg='4' tMod='9' tPlg='5'/>"
                  "<line type='Line' handle='22' fMod='8' fPlg='4' tMod='404'/></lines>"
                  "<PanelLocation l='0' r='200' t='0' b='100'/><PanelScroll x='10' y='20'/>"
                  "</master_container></Document>");
    ASSERT_TRUE(doc.OnOpenDocument(path("old.morvalent").c_str())) << doc.lastError();
    CContainer* r = doc.root();
    EXPECT_FLOAT_EQ(r->GetZoom(kPanelView), 1.0f);
    // The old elements combine into a centre: the middle of the panel rectangle plus the scroll
    // offset. For x that is (0 + 200) / 2 + 10 = 110, and for y (0 + 100) / 2 + 20 = 70.
    EXPECT_FLOAT_EQ(r->PanelLocationCenter.x, 110.0f);
    EXPECT_FLOAT_EQ(r->PanelLocationCenter.y, 70.0f);
    EXPECT_EQ(r->skinName, L"default3");
    ASSERT_GT(r->plugCount(), 0);
    EXPECT_TRUE(r->plugs().back()->isUnusedSpare());

    // The far-off pin index and the missing module drop their wires; index 5 grows the bus's channels.
    int wires = 0;
    CUG* bus = nullptr;
    for (CDocOb* child : r->childList())
    {
        wires += dynamic_cast<CLine2*>(child) ? 1 : 0;
        if (auto* m = dynamic_cast<CUG*>(child); m && m->moduleId() == L"Bus")
            bus = m;
    }
    EXPECT_EQ(wires, 1);
    ASSERT_NE(bus, nullptr);
    EXPECT_LT(bus->plugCount(), 10);
}

TEST_F(ProjectFile, StoredPinIndexesAndBoundsOnRead)
{
    // The first plug has no idx and stands for pin 0, while idx 3 jumps ahead and makes the bus
    // grow to at least four pins. The huge idx has to be ignored, which the upper bound of 10 pins
    // checks.
    writeFile(folder / "pins.morvalent",
              std::string(kHeader) +
                  "<master_container type='Container' handle='7'><modules>"
                  "<module type='Bus' handle='9'><plugs><plug default='0.5'/><plug idx='3' default='0.75'/>"
                  "<plug idx='2000000000' default='1'/></plugs><structRect l='4' r='x' t='9'/></module>"
                  "</modules></master_container></Document>");
    ASSERT_TRUE(doc.OnOpenDocument(path("pins.morvalent").c_str())) << doc.lastError();
    CUG* bus = nullptr;
    // Keeps the first CUG found; later children leave it as it is.
    for (CDocOb* child : doc.root()->childList())
        bus = bus ? bus : dynamic_cast<CUG*>(child);
    ASSERT_NE(bus, nullptr);
    ASSERT_GE(bus->plugCount(), 4);
    EXPECT_LT(bus->plugCount(), 10);
    EXPECT_EQ(bus->GetPlug(0)->GetDefault(), L"0.5");
    EXPECT_EQ(bus->GetPlug(3)->GetDefault(), L"0.75");
    const RectL rect = bus->getViewObRect(kStructureView);
    EXPECT_EQ(rect.left, 4);
    // l is read as 4, then r='x' fails to parse, so t='9' is not reached and top stays 0.
    EXPECT_EQ(rect.top, 0) << "reading stops at the first bad attribute";

    // Written back: idx only where the kept entries skip.
    tinyxml2::XMLDocument xml;
    tinyxml2::XMLElement* e = xml.NewElement("module");
    xml.InsertEndChild(e);
    bus->Export(e, EXPORT_DOCUMENT);
    std::vector<std::string> idx;
    // An entry without idx follows on from the one before it. The three entries stand for pins 1,
    // 2 and 3, so only the first needs a number.
    for (auto* p = e->FirstChildElement("plugs")->FirstChildElement("plug"); p; p = p->NextSiblingElement("plug"))
        idx.push_back(p->Attribute("idx") ? p->Attribute("idx") : "-");
    // The output keeps nothing, so the first kept entry (a spare channel) says where it stands.
    EXPECT_EQ(idx, (std::vector<std::string>{"1", "-", "-"}));
}

TEST_F(ProjectFile, AWireFromAPinToItselfIsDropped)
{
    // Its teardown would free the spare pin under its second end.
    // Appended, not chained with +: GCC 12 at -O3 misreads that chain on a temporary as an overrun.
    std::string loop = kHeader;
    loop += "<master_container type='Container' handle='7'><modules><module type='Bus' handle='9'/></modules>"
            "<lines><line fMod='9' fPlg='1' tMod='9' tPlg='1'/></lines></master_container></Document>";
    writeFile(folder / "loop.morvalent", loop);
    // The file still opens; only the faulty wire is left out.
    ASSERT_TRUE(doc.OnOpenDocument(path("loop.morvalent").c_str())) << doc.lastError();
    for (CDocOb* child : doc.root()->childList())
        EXPECT_EQ(dynamic_cast<CLine2*>(child), nullptr);
}

TEST_F(ProjectFile, WiresMustRunFromAnOutputToAnInputOfModulesInTheirContainer)
{
    // This gain is here only to look up the pin numbers, so the file below stays right if the
    // order of Gain's pins changes. Opening the file replaces it.
    CUG* gain = add(L"Gain");
    const std::string out = std::to_string(gain->getPinNumber(pinNamed(gain, L"Out")));
    const std::string signal = std::to_string(gain->getPinNumber(pinNamed(gain, L"Signal")));
    const std::string level = std::to_string(gain->getPinNumber(pinNamed(gain, L"Level")));
    struct Case
    {
        std::string fromModule, fromPin, toModule, toPin;
        const char* why; // null: kept
    };
    // Modules 9 and 10 are gains directly in the root. Module 11 does not exist and 13 sits inside
    // container 12, yet both get the same message, because a wire finds its ends only among the
    // modules of its own container.
    const Case cases[] = {
        {"9", out, "10", signal, nullptr},
        {"9", signal, "10", level, "starts at an input"},
        {"9", out, "10", out, "ends at an output"},
        {"9", out, "11", signal, "names a module that is not in its container"},
        {"9", out, "13", signal, "names a module that is not in its container"}, // inside container 12
        {"9", "40", "10", signal, "names a pin its module does not have"},
    };
    std::string file = kHeader;
    file += "<master_container type='Container' handle='7'><modules><module type='Gain' handle='9'/>"
            "<module type='Gain' handle='10'/><module type='Container' handle='12'><modules>"
            "<module type='Gain' handle='13'/></modules></module></modules><lines>";
    std::string expected;
    for (const Case& c : cases)
    {
        file += "<line fMod='" + c.fromModule + "' fPlg='" + c.fromPin + "' tMod='" + c.toModule + "' tPlg='" +
                c.toPin + "'/>";
        // Builds the expected box text: one line per dropped wire, in file order, with a newline
        // between lines but none at the end. The case with a null reason adds nothing.
        if (c.why)
            expected += (expected.empty() ? "" : "\n") + WStringToUtf8(path("wires.morvalent")) +
                        ": dropped the wire from module " + c.fromModule + " pin " + c.fromPin + " to module " +
                        c.toModule + " pin " + c.toPin + ", which " + c.why;
    }
    file += "</lines></master_container></Document>";
    writeFile(folder / "wires.morvalent", file);

    ASSERT_TRUE(doc.OnOpenDocument(path("wires.morvalent").c_str())) << doc.lastError();
    std::vector<CLine2*> kept;
    for (CDocOb* child : doc.root()->childList())
        if (auto* line = dynamic_cast<CLine2*>(child))
            kept.push_back(line);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0]->from->getName(), L"Out");
    EXPECT_EQ(kept[0]->to->getName(), L"Signal");
    ASSERT_EQ(boxes.boxes.size(), 1u) << "one box for the whole file";
    EXPECT_EQ(WStringToUtf8(boxes.boxes[0]), expected);
}

TEST_F(ProjectFile, MissingModuleIdsAreReportedOnce)
{
    // Three modules use two unknown ids, so the box must name Ghost A once although it occurs
    // twice. The open itself succeeds in spite of the missing modules.
    writeFile(folder / "missing.morvalent",
              std::string(kHeader) +
                  "<master_container type='Container' handle='7'><modules>"
                  "<module type='Ghost A' handle='9'/><module type='Ghost B' handle='10'/>"
                  "<module type='Ghost A' handle='11'/></modules></master_container>"
                  "<PluginList><Plugin id='Ghost A' class='2' name='Ghost A'/><Plugin id='Ghost B' class='2' name='Ghost B'/></PluginList>"
                  "</Document>");
    ASSERT_TRUE(doc.OnOpenDocument(path("missing.morvalent").c_str())) << doc.lastError();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0], L"Sorry, don't have some required MVM Modules for this project.\n"
                              L"These modules will be inactive. They may be available from the internet:\n"
                              L"Ghost A, Ghost B");
}

TEST_F(ProjectFile, FilesThatCannotBeReadLeaveTheDesign)
{
    add(L"Gain");
    const std::size_t children = root->childList().size();
    writeFile(folder / "cut.morvalent", std::string(kHeader) + "<master_container type='Container'><modules>");
    writeFile(folder / "other.morvalent", "<?xml version='1.0'?><Settings a='1'/>");
    // Holds the same cut-off XML as cut.morvalent under another extension. Its reason is "not a
    // project file" and not a parse error, so the extension is checked before the content is
    // parsed.
    writeFile(folder / "plain.txt", readFile(folder / "cut.morvalent"));
    struct Case
    {
        const char* file;
        const char* reason; // part of lastError
    };
    // An empty reason is found in any text, so for the absent file the loop only asks that
    // lastError says something.
    for (Case c : {Case{"plain.txt", "not a project file"}, Case{"cut.morvalent", "Line"},
                   Case{"other.morvalent", "not a project file"}, Case{"absent.morvalent", ""}})
    {
        EXPECT_FALSE(doc.OnOpenDocument(path(c.file).c_str())) << c.file;
        // Compares the pointer as well as the child count: a failed open must leave the same root
        // in place, not an equal copy of it.
        EXPECT_EQ(doc.root(), root) << c.file;
        EXPECT_EQ(root->childList().size(), children) << c.file;
        EXPECT_FALSE(doc.lastError().empty()) << c.file;
        EXPECT_NE(doc.lastError().find(c.reason), std::string::npos) << c.file << ": " << doc.lastError();
    }
    EXPECT_TRUE(boxes.boxes.empty()) << "the document shows no box for a file it cannot read";
    // The mode is shared by all documents, so an open that fails halfway still has to set it back
    // to 0.
    EXPECT_EQ(CMorvalentDocBase::serializingMode, 0);
}

TEST_F(ProjectFile, AFailedSaveKeepsTheOldFileThePathAndTheModifiedMark)
{
    ASSERT_TRUE(doc.OnSaveDocument(path("good.morvalent").c_str()));
    const std::string good = readFile(folder / "good.morvalent");
    add(L"Gain");
    doc.SetModified(true);
    // Taken after the successful save, so the comparison below shows whether a failed save cleared
    // the history.
    const int cleared = boxes.historyCleared;

    std::filesystem::create_directory(folder / "taken.morvalent");
    // Two ways to fail: a folder already stands where the file should go, or the parent folder
    // does not exist. In both cases the document must stay modified and keep the path of the last
    // good save.
    for (const char* target : {"taken.morvalent", "no-such-folder/x.morvalent"})
    {
        boxes.boxes.clear();
        EXPECT_FALSE(doc.OnSaveDocument(path(target).c_str())) << target;
        EXPECT_TRUE(doc.IsModified());
        EXPECT_EQ(doc.pathName(), path("good.morvalent"));
        ASSERT_EQ(boxes.boxes.size(), 1u) << target;
        EXPECT_EQ(boxes.boxes[0].rfind(L"File open error (", 0), 0u);
        EXPECT_NE(boxes.boxes[0].find(L") : " + path(target)), std::wstring::npos);
    }
    EXPECT_EQ(boxes.historyCleared, cleared);
    EXPECT_EQ(readFile(folder / "good.morvalent"), good);
    EXPECT_TRUE(std::filesystem::is_directory(folder / "taken.morvalent"));
    EXPECT_EQ(CMorvalentDocBase::serializingMode, 0);

    // "mv1" is never written.
    EXPECT_FALSE(doc.OnFileSaveAs2(path("old.MV1")));
    EXPECT_FALSE(std::filesystem::exists(folder / "old.MV1"));
}

TEST_F(ProjectFile, ProgramCopiesAndThePluginId)
{
    CPatchManager& manager = *root->my_patch_manager();
    manager.setProgramNameIndexed(L"Lead", -1);
    // Copies into programs 5 to 7 and numbers the names from 1, so program 5 gets Copy 1 and
    // program 7 gets Copy 3.
    root->CopyPatch(5, 7);
    EXPECT_EQ(manager.getProgramNameIndexed(5), L"(Copy 1) Lead");
    EXPECT_EQ(manager.getProgramNameIndexed(7), L"(Copy 3) Lead");

    doc.vst_4char_id = L"abc";
    // The id packs four characters with the first in the highest byte and pads with a space: a, b,
    // c and space are 0x61, 0x62, 0x63 and 0x20.
    EXPECT_EQ(root->VstUniqueID(false), 0x61626320);
    // The id must have the braces, the full length and hex digits throughout; otherwise the result
    // is 0.
    for (const char* bad : {"", "{1234}", "{00000000-0000-0000-0000-00000000000g}", "00000000-0000-0000-0000-000000000000"})
    {
        doc.vst_processor_id = bad;
        EXPECT_EQ(root->VstUniqueID(true), 0) << bad;
    }
    // Only the first byte of each group is 1: each result byte is 0x41 plus its column.
    doc.vst_processor_id = "{00000001-0000-0000-0000-000000000000}";
    // The 1 lands in the lowest byte, giving 0x41 + 1 = 0x42, while the other three bytes stay at
    // 0x41.
    EXPECT_EQ(root->VstUniqueID(true), 0x41414142);
}

TEST_F(ProjectFile, AnOpenReopensTheRecordedViewsAndPublishesTheProjectAndPluginId)
{
    CContainer* sub = add<CContainer>(L"Container");
    sub->ViewOpenFlags = kPanelView;
    doc.SelectedViewHandle = sub->handle;
    doc.SelectedViewType = kStructureView;
    doc.vst_4char_id = L"ab";
    ASSERT_TRUE(doc.OnSaveDocument(path("views.morvalent").c_str()));
    // Drops what was recorded before, so the list below holds only the views that the open asks
    // for.
    boxes.openedViews.clear();

    // The plugin id lives in a singleton that the open overwrites, so it is saved here and put
    // back at the end.
    const int32_t savedId = BundleInfo::instance().pluginInformation.pluginId;
    auto other = opened(path("views.morvalent"));
    auto* reopened = dynamic_cast<CContainer*>(other->handleOwner()->HandleToObjectWithNull(sub->handle));
    ASSERT_NE(reopened, nullptr);
    // Order counts in this comparison: the root's structure view, then the panel view flagged on
    // sub, and last the selected view. Sub appears twice because its selected view differs from
    // its flagged one.
    const std::vector<std::pair<CContainer*, int>> expected{
        {other->root(), kStructureView}, {reopened, kPanelView}, {reopened, kStructureView}};
    EXPECT_EQ(boxes.openedViews, expected);
    // The two-character id is padded with spaces to four before it is converted.
    EXPECT_EQ(BundleInfo::instance().pluginInformation.pluginId, id_to_long("ab  "));
    // The skin folder is the project path with its extension replaced, so views.morvalent gives
    // views.skin.
    EXPECT_EQ(VornResourceManager::Instance()->projectSkinFolder(), folder / "views.skin");
    BundleInfo::instance().pluginInformation.pluginId = savedId;
    VornResourceManager::Instance()->setProjectFile({});
}

TEST_F(ProjectFile, ModulesAreMadeFromTheDescriptionTheFileCarries)
{
    // The file's "Gain" has one pin where the registered one has many: its module is made with the stored pin,
    // then the upgrade at the end of the open replaces it by a current one under the same handle.
    writeFile(folder / "old.morvalent",
              std::string(kHeader) +
                  "<master_container type='Container' handle='7'><modules><module type='Gain' handle='9'/></modules>"
                  "</master_container><PluginList><Plugin id='Gain' class='1' name='Gain'><Audio>"
                  "<Pin name='Signal' datatype='float' rate='audio'/></Audio></Plugin></PluginList></Document>");
    auto other = opened(path("old.morvalent"));
    // The upgrade replaces the module object during the open, so it has to be looked up by its
    // handle afterwards. More than one pin then shows that the current description is in use and
    // not the stored one.
    auto* gain = dynamic_cast<CUG*>(other->handleOwner()->HandleToObjectWithNull(9));
    ASSERT_NE(gain, nullptr);
    EXPECT_FALSE(gain->moduleType->incompatibleDescription);
    EXPECT_GT(gain->plugCount(), 1);
}
