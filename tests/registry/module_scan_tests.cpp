// The module folder scan over description XML (bundles, standalone files and
// prefabs), its messages, and the set-aside list around a rescan.

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/PluginHolder.h"

#include "registry/ModuleFactory_Editor.h"
#include "registry/UgDatabase.h"
#include "module_editor_support.h"

namespace fs = std::filesystem;

namespace
{
// Each case lays out bundles, standalone files or prefabs under a folder of its own, runs a scan
// pass over it, then compares the registry and the recorded messages with what that layout should
// give. Files with made-up content are enough where only paths and descriptions matter; built
// fixtures are copied in where a factory has to answer. The registry and the messages carry over
// between scans inside one case, so the order of scans decides which kind counts as the first.
class ModuleScan : public EditorTest
{
protected:
    void SetUp() override
    {
        // The base set-up goes first because the modules path is built from root.
        EditorTest::SetUp();
        modules = root / "modules";
        fs::create_directories(modules);
    }

    /// A bundle whose resource folder holds a description; with a program file when `withProgram`.
    fs::path bundle(const fs::path& where, const std::string& plugins, bool withProgram = false)
    {
        // The list element is added here, so callers can pass several sibling Plugin elements in
        // one string.
        writeFile(where / "Contents" / "Resources" / "plugin.vorn.xml", "<PluginList>" + plugins + "</PluginList>");
        // The program file carries the bundle's own name, as in Contents/x86_64-linux/Chorus.mvm.
        // Its content is plain text and cannot be loaded, so it only suits cases that check paths.
        if (withProgram)
            writeFile(where / "Contents" / "x86_64-linux" / where.filename(), "not really a library");
        return where;
    }

    // The last argument chooses the pass: false is the ordinary one used here, and cases that need
    // the shell pass call ScanFolder themselves with true.
    void scan(const fs::path& folder) { editor.ScanFolder(folder, kModuleFileExtensions, L"", false); }

    // Texts keep the order in which they were recorded, so comparing the whole vector also checks
    // the number and order of messages.
    std::vector<std::wstring> messageTexts() const
    {
        std::vector<std::wstring> texts;
        for (const RecordedMessage& message : messages.messages)
            texts.push_back(message.text);
        return texts;
    }

    // Gives null both for an unknown id and for a kind of another class. Cases that expect an id
    // to be absent therefore ask the registry directly.
    FakePluginFile* pluginFile(const wchar_t* id) { return dynamic_cast<FakePluginFile*>(registry.GetById(id)); }

    /// Copies a built plug-in file of the test fixtures ("current", "shell", "throwing", "no_factory") there.
    static fs::path install(const char* fixture, const fs::path& destination)
    {
        // copy_file does not create missing parent folders, and it throws when the destination
        // already exists, so a case can install to a given path only once.
        fs::create_directories(destination.parent_path());
        fs::copy_file(fs::path(MORVALENT_SCAN_FIXTURES) / (std::string(fixture) + ".so"), destination);
        return destination;
    }

    /// A bundle holding a fixture's program file and, when not empty, that description text.
    static fs::path binaryBundle(const char* fixture, const fs::path& where, const std::string& description = {})
    {
        install(fixture, where / "Contents" / "x86_64-linux" / where.filename());
        // Without a description text no resource folder is written, which leaves the factory as
        // the only source of descriptions.
        if (!description.empty())
            writeFile(where / "Contents" / "Resources" / "plugin.vorn.xml", description);
        return where;
    }

    /// The references a loaded fixture file still counts.
    static int referencesHeld(PluginHolder& holder)
    {
        // Stays null when the lookup finds nothing; the result is then -1, which cannot pass for a
        // true count of 0.
        void* symbol = nullptr;
        vorn_dynamic_linking::MP_DllSymbol(holder.handle(), "fixture_references", &symbol);
        return symbol ? reinterpret_cast<int32_t (*)()>(symbol)() : -1;
    }

    // The folder most cases scan. Cases that need a second, separate scan put its files beside
    // this folder under root, so that scanning one does not reach the other.
    fs::path modules;
};

// A description alone is enough to register a kind. The program file only decides whether the
// holder gets a path, and that path is the bundle folder, not the file inside it.
TEST_F(ModuleScan, BundleWithoutProgramFileRegistersWithAnEmptyFile)
{
    bundle(modules / "Effects" / "Echo.mvm", R"(<Plugin id="Echo" name="Echo"/>)");
    bundle(modules / "Effects" / "Chorus.mvm", R"(<Plugin id="Chorus" category="Modulation"/>)", true);
    scan(modules);

    FakePluginFile* echo = pluginFile(L"Echo");
    ASSERT_NE(echo, nullptr);
    EXPECT_TRUE(echo->holder.path().empty());
    EXPECT_TRUE(echo->inRegistry);
    EXPECT_EQ(echo->group, L"Effects"); // no "category": the folder's group stays

    FakePluginFile* chorus = pluginFile(L"Chorus");
    ASSERT_NE(chorus, nullptr);
    EXPECT_EQ(chorus->holder.path(), modules / "Effects" / "Chorus.mvm");
    EXPECT_EQ(chorus->group, L"Modulation");
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(ModuleScan, BundleDescriptionFile)
{
    const fs::path resources = root / "Resources";
    EXPECT_EQ(moduleXmlIn(resources), fs::path());
    writeFile(resources / "dsp.mv.xml", "<x/>");
    writeFile(resources / "notes.txt", "");
    EXPECT_EQ(moduleXmlIn(resources), fs::path());
    writeFile(resources / "Echo.xml", "<x/>");
    EXPECT_EQ(moduleXmlIn(resources), resources / "Echo.xml");
    writeFile(resources / "plugin.vorn.xml", "<x/>");
    EXPECT_EQ(moduleXmlIn(resources), resources / "plugin.vorn.xml");

    EXPECT_EQ(firstFileIn(resources, ".txt"), resources / "notes.txt");
    EXPECT_EQ(firstFileIn(resources, ".none"), fs::path());
    // Even an empty ending, which would fit any name, gives an empty path when the folder does not
    // exist.
    EXPECT_EQ(firstFileIn(root / "missing", ""), fs::path());
}

TEST_F(ModuleScan, ExtensionsMatchAsSubstringsOfTheList)
{
    // The ending .mv is accepted because it occurs inside a longer entry of the list, such as
    // .mvm.
    writeFile(modules / "x.mv", "");
    writeFile(modules / "x.mv.xml", R"(<Plugin id="Short"/>)");
    // The match is case-sensitive, so this file is passed over and the description beside it is
    // not registered.
    writeFile(modules / "Filter.MVM", "");
    writeFile(modules / "Filter.MVM.xml", R"(<Plugin id="Upper case"/>)");
    writeFile(modules / "Drums" / "Pad.mvprefab", "");
    scan(modules);
    EXPECT_NE(pluginFile(L"Short"), nullptr);
    EXPECT_EQ(pluginFile(L"Short")->holder.path(), modules / "x.mv");
    EXPECT_EQ(registry.GetById(L"Upper case"), nullptr);
    EXPECT_TRUE(registry.prefabs().empty()); // not a module file

    // The same folder scanned with the prefab list now yields the file the module pass ignored,
    // named relative to the scanned folder.
    editor.ScanFolder(modules, kPrefabFileExtensions, L"", false);
    EXPECT_EQ(registry.prefabs(), (std::vector<std::wstring>{L"Drums/Pad.mvprefab"}));
}

TEST_F(ModuleScan, FirstFileScannedKeepsItsKinds)
{
    // Three separate folders are scanned one by one, so the order of discovery is set by the test
    // and not by the order in which a directory lists its entries.
    const fs::path a = bundle(root / "first" / "A.mvm", R"(<Plugin id="Same" name="One"/>)", true);
    const fs::path b =
        bundle(root / "second" / "B.mvm", R"(<Plugin id="Same" name="Two"/><Plugin id="Same" name="Three"/>)", true);
    const fs::path c = bundle(root / "third" / "C.vorn", R"(<Plugin id="Same" name="Four"/>)", true);
    scan(root / "first");
    scan(root / "second");
    scan(root / "third");

    EXPECT_EQ(pluginFile(L"Same")->name, L"One");
    // One message per description document.
    const auto text = [](const fs::path& path) { return Utf8ToWstring(path.string()); };
    // The message names the newly found file first and the one already registered second. B.mvm
    // repeats the id twice, but only 'Two' is reported; C.vorn is another document and gets its
    // own message.
    const std::wstring head = L"Module FOUND TWICE!, only one loaded. Please remove the oldest.  Name='";
    EXPECT_EQ(messageTexts(), (std::vector<std::wstring>{
                                  head + L"Two' id='Same'\n\t" + text(b) + L"\n\t" + text(a),
                                  head + L"Four' id='Same'\n\t" + text(c) + L"\n\t" + text(a),
                              }));
    EXPECT_EQ(messages.messages[0].style, 16);
}

TEST_F(ModuleScan, DuplicateMessagesNameTheFiles)
{
    writeFile(modules / "Twice.mvm", "");
    // Name A registers. B repeats the id within the same file, so its message gives one path, and
    // C adds no message because the document has already reported once. D comes from another file,
    // so its message gives both paths.
    writeFile(modules / "Twice.mvm.xml", R"(<PluginList><Plugin id="T" name="A"/><Plugin id="T" name="B"/>
        <Plugin id="T" name="C"/></PluginList>)");
    writeFile(root / "other" / "Other.mvm", "");
    writeFile(root / "other" / "Other.mvm.xml", R"(<Plugin id="T" name="D"/>)");
    scan(modules);
    scan(root / "other");

    // Messages name the module file itself, not the .xml beside it.
    const std::wstring first = Utf8ToWstring((modules / "Twice.mvm").string());
    const std::wstring second = Utf8ToWstring((root / "other" / "Other.mvm").string());
    EXPECT_EQ(messageTexts(),
              (std::vector<std::wstring>{
                  L"Module registering XML twice!  Name='B' id='T'\n\t" + first,
                  L"Module FOUND TWICE!, only one loaded. Please remove the oldest.  Name='D' id='T'\n\t" + second +
                      L"\n\t" + first,
              }));
}

TEST_F(ModuleScan, BuiltInKindsKeepTheirDescriptions)
{
    Module_Info* adder = addPlain(R"(<Plugin id="Adder"/>)");
    Module_Info* joystick = addPlain(R"(<Plugin id="ImageJoystick"/>)");
    // The two built-in ids act differently. Adder is skipped and reading goes on, so Before
    // registers; ImageJoystick ends the reading of this description, so After does not. Neither
    // counts as a duplicate worth a message.
    bundle(modules / "Kit.mvm", R"(<Plugin id="Adder"/><Plugin id="Before"/><Plugin id="ImageJoystick"/>
        <Plugin id="After"/>)");
    scan(modules);
    EXPECT_EQ(registry.GetById(L"Adder"), adder);
    EXPECT_EQ(registry.GetById(L"ImageJoystick"), joystick);
    EXPECT_NE(registry.GetById(L"Before"), nullptr);
    EXPECT_EQ(registry.GetById(L"After"), nullptr);
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(ModuleScan, DamagedDescriptions)
{
    // The quotes in the folder name check the escaping: the path appears in the message inside
    // quotes, with each inner quote preceded by a backslash.
    writeFile(modules / "Bad \"x\".mvm" / "Contents" / "Resources" / "plugin.vorn.xml", "<Plugin id='x'");
    // A standalone file's damaged description is passed over; the file itself is not a library.
    writeFile(modules / "Filter.mvm", "");
    writeFile(modules / "Filter.mvm.xml", "<Plugin");
    scan(modules);
    const std::wstring quoted = L"\"" + Utf8ToWstring(modules.string()) + L"/Bad \\\"x\\\".mvm\"";
    EXPECT_EQ(messageTexts(),
              (std::vector<std::wstring>{L"Module XML Error: [" + quoted + L"]\nXML_ERROR_PARSING_ELEMENT."}));
    EXPECT_TRUE(registry.modules().empty());
}

TEST_F(ModuleScan, LinkCyclesEnd)
{
    bundle(modules / "Sub" / "Echo.mvm", R"(<Plugin id="Echo"/>)");
    // Up leads back to the folder being scanned, and Side is a second way into Sub. The scan has
    // to end, and meeting Echo by more than one route must not give a duplicate message.
    fs::create_directory_symlink(modules, modules / "Sub" / "Up");
    fs::create_directory_symlink(modules / "Sub", modules / "Side");
    scan(modules);
    EXPECT_NE(pluginFile(L"Echo"), nullptr);
    EXPECT_TRUE(messages.messages.empty());
    // There is nothing to compare here: the step passes when scanning a folder that does not exist
    // returns without throwing.
    editor.ScanFolder(root / "missing", kModuleFileExtensions, L"", false);
}

TEST_F(ModuleScan, ShellPassScansOnlyShellBundles)
{
    // This bundle has no program file, so no factory can name its kinds and it registers nothing
    // in either pass. The one kind after the ordinary pass is Plain.
    writeFile(modules / "Shell.mvm" / "Contents" / "Resources" / "plugin.vorn.xml", "<ShellPlugin/>");
    bundle(modules / "Plain.mvm", R"(<Plugin id="Plain"/>)");
    editor.ScanFolder(modules, kModuleFileExtensions, L"", true);
    EXPECT_TRUE(registry.modules().empty());
    scan(modules);
    EXPECT_EQ(registry.modules().size(), 1u);
}

// ---------------------------------------------------------------------------
// Plug-in files asked for their descriptions

TEST_F(ModuleScan, FactoryDescribesTheKindsOfAStandaloneFile)
{
    const fs::path file = install("current", modules / "Sub" / "Current.mvm");
    // Holding the file ourselves keeps it loaded after the scan, to count its references.
    PluginHolder observer(file);
    // Loading has to come before the scan, so that the count read at the end belongs to the same
    // loaded copy the scan used.
    observer.load();
    ASSERT_NE(observer.handle(), 0) << observer.lastError();

    scan(modules);
    FakePluginFile* a = pluginFile(L"Current A");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->holder.path(), file);
    EXPECT_EQ(a->holder.handle(), 0); // registered descriptions load their file on demand
    EXPECT_EQ(a->group, L"Sub");
    EXPECT_EQ(a->dspPins.size(), 1u);
    EXPECT_FALSE(a->isShellPlugin());
    ASSERT_NE(pluginFile(L"Current B"), nullptr);
    // A damaged description ends the questions.
    EXPECT_EQ(registry.GetById(L"Not asked"), nullptr);
    ASSERT_EQ(messages.messages.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this is a prefix check;
    // the parser's error text after the line break is left open.
    EXPECT_EQ(messages.messages[0].text.rfind(L"Module XML Error: [\"" + Utf8ToWstring(file.string()) + L"\"]\n", 0),
              0u);
    // Zero shows that the scan gave back the references it took from the factory.
    EXPECT_EQ(referencesHeld(observer), 0);
}

TEST_F(ModuleScan, BundleWithoutDescriptionAsksItsFactory)
{
    // No description is passed, so the kinds can come only from the factory in the program file.
    // The holder still gets the bundle folder as its path.
    const fs::path bundleFolder = binaryBundle("current", modules / "Bare.vorn");
    scan(modules);
    ASSERT_NE(pluginFile(L"Current A"), nullptr);
    EXPECT_EQ(pluginFile(L"Current A")->holder.path(), bundleFolder);
}

TEST_F(ModuleScan, ShellFilesAreAskedInTheShellPass)
{
    const fs::path shellBundle = binaryBundle("shell", modules / "Shells.mvm", "<ShellPlugin/>");
    // The ordinary pass sees the ShellPlugin mark and leaves the bundle alone; the shell pass
    // below asks its factory and marks the resulting kinds as shell plug-ins.
    scan(modules);
    EXPECT_TRUE(registry.modules().empty());

    editor.ScanFolder(modules, kModuleFileExtensions, L"", true);
    for (const wchar_t* id : {L"Shell A", L"Shell B"})
    {
        FakePluginFile* kind = pluginFile(id);
        ASSERT_NE(kind, nullptr);
        EXPECT_TRUE(kind->isShellPlugin());
        EXPECT_EQ(kind->holder.path(), shellBundle);
    }

    // A standalone shell file is asked in the ordinary pass, like any other.
    CModuleFactory other;
    ModuleFactory_Editor otherEditor(other);
    const fs::path standalone = install("shell", root / "loose" / "Shells.mvm");
    writeFile(root / "loose" / "Shells.mvm.xml", "<ShellPlugin/>");
    otherEditor.ScanFolder(root / "loose", kModuleFileExtensions, L"", false);
    ASSERT_NE(other.GetById(L"Shell A"), nullptr);
    EXPECT_FALSE(other.GetById(L"Shell A")->isShellPlugin());
}

// One bad file must not stop the scan: the kind described before the exception stays registered,
// and the good file is still read.
TEST_F(ModuleScan, FilesThatThrowOrOfferNoFactory)
{
    const fs::path thrower = install("throwing", modules / "Thrower.mvm");
    const fs::path none = install("no_factory", modules / "None.mvm");
    install("current", modules / "Good.mvm");

    // Only the scan runs between the capture calls, so the printed text can be compared exactly.
    testing::internal::CaptureStdout();
    scan(modules);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, "EXCEPTION SCANNING MODULE: " + thrower.string() + "\n");
    EXPECT_NE(registry.GetById(L"Thrower A"), nullptr);
    EXPECT_NE(registry.GetById(L"Current A"), nullptr);

    std::vector<std::wstring> noFactory;
    // The messages are filtered because the "current" fixture also adds one about its damaged
    // description.
    for (const std::wstring& text : messageTexts())
    {
        if (text.rfind(L"Module missing", 0) == 0)
            noFactory.push_back(text);
    }
    EXPECT_EQ(noFactory, (std::vector<std::wstring>{L"Module missing XML resource, and has no factory\n" +
                                                     Utf8ToWstring(none.string())}));
}

TEST_F(ModuleScan, UnloadAndReloadAFile)
{
    const fs::path file = install("current", modules / "Current.mvm");
    scan(modules);
    FakePluginFile* a = pluginFile(L"Current A");
    FakePluginFile* b = pluginFile(L"Current B");
    ASSERT_TRUE(a && b);
    // Both kinds are loaded first; otherwise the zero handles checked after unloading would prove
    // nothing.
    a->OnDemandLoad();
    b->OnDemandLoad();
    ASSERT_NE(a->holder.handle(), 0);

    // Unloading takes the bare file name and returns the full path, which is the form ReloadDll is
    // given below. Both kinds from the file lose their handles, and both get them back.
    EXPECT_EQ(editor.UnloadDll(L"Current.mvm"), Utf8ToWstring(file.string()));
    EXPECT_EQ(a->holder.handle(), 0);
    EXPECT_EQ(b->holder.handle(), 0);

    editor.ReloadDll(file);
    EXPECT_NE(a->holder.handle(), 0);
    EXPECT_NE(b->holder.handle(), 0);
}

// ---------------------------------------------------------------------------
// Rescans and the set-aside list

TEST_F(ModuleScan, RescanSetsAsideAndRetainsKinds)
{
    Module_Info* builtin = addPlain(R"(<Plugin id="Builtin"/>)");
    Module_Info* noCode = addPlain(R"(<Plugin id="No code"/>)");
    // This flag is the only difference from Builtin, and it is what makes a plain kind go to the
    // set-aside list.
    noCode->codeAvailable = false;
    FakePluginFile* shell = addPluginFile(L"/s.mvm", R"(<Plugin id="Shell" shellPlugin="true"/>)");
    FakePluginFile* stays = addPluginFile(L"/a.mvm", R"(<Plugin id="Comes back"/>)");
    FakePluginFile* goes = addPluginFile(L"/b.mvm", R"(<Plugin id="Goes"/>)");

    // Of the five kinds, Builtin and Shell stay registered, while No code, Comes back and Goes
    // move to the list, hence 2 and 3 below. Lookup for serializing still finds the moved ones.
    editor.SetAsideAllPluginData(false);
    EXPECT_EQ(registry.GetById(L"Builtin"), builtin);
    EXPECT_EQ(registry.GetById(L"Shell"), shell);
    EXPECT_EQ(registry.modules().size(), 2u);
    EXPECT_EQ(editor.m_in_use_old_module_list.size(), 3u);
    EXPECT_FALSE(stays->inRegistry);
    EXPECT_EQ(editor.GetByIdSerializing(L"Goes"), goes);

    bundle(modules / "A.mvm", R"(<Plugin id="Comes back"/>)");
    scan(modules);
    // This must follow the scan, since only ids that no scanned file claimed return to the
    // registry. Goes and No code move back, with Goes marked as having no file available; the old
    // Comes back stays in the list because a new kind now holds its id, which leaves 1.
    editor.RetainMissingModuleDescriptions();

    EXPECT_NE(registry.GetById(L"Comes back"), stays);
    EXPECT_EQ(editor.m_in_use_old_module_list.at(L"Comes back").get(), stays);
    EXPECT_EQ(registry.GetById(L"Goes"), goes);
    EXPECT_TRUE(goes->inRegistry);
    EXPECT_FALSE(goes->isDllAvailable());
    EXPECT_EQ(registry.GetById(L"No code"), noCode);
    EXPECT_EQ(editor.m_in_use_old_module_list.size(), 1u);

    editor.DeleteTemporaryModuleDescriptions();
    EXPECT_TRUE(editor.m_in_use_old_module_list.empty());
    // Kept until exit for document objects that may still point at it.
    EXPECT_FALSE(stays->inRegistry);

    // The shell pass sets the shell kinds aside.
    editor.SetAsideAllPluginData(true);
    EXPECT_EQ(registry.GetById(L"Shell"), nullptr);
    EXPECT_EQ(editor.m_in_use_old_module_list.count(L"Shell"), 1u);
}

// The two ways of setting aside treat an id already in the list differently: the pass over all
// plug-ins keeps the older entry, while setting aside a single file replaces it. The replaced and
// the dropped objects are still read at the end, so they must outlive their place in the list.
TEST_F(ModuleScan, SettingAsideTwice)
{
    FakePluginFile* first = addPluginFile(L"/a.mvm", R"(<Plugin id="K"/>)");
    editor.SetAsideAllPluginData(false);
    FakePluginFile* second = addPluginFile(L"/a.mvm", R"(<Plugin id="K"/>)");
    editor.SetAsideAllPluginData(false);
    EXPECT_EQ(editor.m_in_use_old_module_list.at(L"K").get(), first); // the older one stays

    FakePluginFile* third = addPluginFile(L"/a.mvm", R"(<Plugin id="K"/>)");
    addPluginFile(L"/b.mvm", R"(<Plugin id="Other file"/>)");
    // Only kinds of the named file are moved, so the one from /b.mvm stays registered.
    editor.SetAsidePluginData("/a.mvm");
    EXPECT_EQ(editor.m_in_use_old_module_list.at(L"K").get(), third); // here the newest wins
    EXPECT_EQ(registry.GetById(L"K"), nullptr);
    EXPECT_NE(registry.GetById(L"Other file"), nullptr);
    EXPECT_FALSE(first->inRegistry);
    EXPECT_FALSE(second->inRegistry);
}

// The name is compared with the file names of registered kinds. An unknown one gives an empty
// string, and a match gives the full path even though nothing was loaded beforehand.
TEST_F(ModuleScan, UnloadingAFileThatIsNotRegistered)
{
    addPluginFile(L"/x/Other.mvm", R"(<Plugin id="K"/>)");
    EXPECT_EQ(editor.UnloadDll(L"Filter.mvm"), L"");
    EXPECT_EQ(editor.UnloadDll(L"Other.mvm"), L"/x/Other.mvm");
}
} // namespace

TEST_F(ModuleScan, NamedPipesAreTreatedAsMissingFiles)
{
    // Opening a FIFO would block the scan until a writer came.
    const fs::path described = modules / "Pipe.vorn";
    fs::create_directories(described / "Contents" / "Resources");
    // A failed mkfifo has to stop the case, because without the pipe the scan would pass without
    // testing anything.
    ASSERT_EQ(mkfifo((described / "Contents" / "Resources" / "plugin.vorn.xml").c_str(), 0600), 0);
    // An ordinary plugin.vorn.xml would be preferred to this file, so finding its kind shows that
    // the pipe was passed over and the search went on.
    writeFile(described / "Contents" / "Resources" / "other.xml",
              R"(<PluginList><Plugin id="Beside the pipe" name="B"/></PluginList>)");
    // Here both the module file and its description are pipes. Nothing is checked for them beyond
    // the scan coming to an end.
    ASSERT_EQ(mkfifo((modules / "alone.mvm").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((modules / "alone.mvm.xml").c_str(), 0600), 0);

    scan(modules);
    EXPECT_NE(registry.GetById(L"Beside the pipe"), nullptr);
}
