// The help page and the about box of a module.

#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "dialog_application.h"
#include "foundation/BundleInfo.h"
#include "registry/Module_Info3_base.h"
#include "resources/HomeDir.h"

namespace
{
/// A kind as a module plug-in file brings it.
class PluginFileKind : public Module_Info3_base
{
public:
    // The base class receives the id only, so the display name is set here to the same text. The
    // about box test expects it after "Type:".
    PluginFileKind(const wchar_t* kind, const wchar_t* file) : Module_Info3_base(kind), file_(file) { name = kind; }
    int getClassType() const override { return 0; }
    std::wstring Filename() const override { return file_; }

private:
    std::wstring file_;
};

// Points the module folder at a new temporary directory for each test, so help files can be
// created and found without touching an installed program.
class HelpTest : public DialogTest
{
protected:
    HelpTest()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "morvalent-help-XXXXXX").string();
        // mkdtemp replaces the X characters in the string it is given, so the folder's name is
        // read from pattern only after this call.
        EXPECT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        savedMvmFolder = BundleInfo::instance().mvmFolder;
        // Joining with an empty name leaves a separator at the end of the path. The setting is
        // shared by the whole process, which is why the old value is saved first.
        BundleInfo::instance().mvmFolder = (folder / "").wstring();
    }
    ~HelpTest() override
    {
        BundleInfo::instance().mvmFolder = savedMvmFolder;
        std::error_code ignored;
        // The overload with an error code does not throw for a failed removal, which matters
        // inside a destructor.
        std::filesystem::remove_all(folder, ignored);
    }

    CUG* withHelp(const std::wstring& url)
    {
        CUG* module = add(L"Gain");
        // The address belongs to the kind and not to this one module, so a later call changes it
        // for other modules of the same kind as well.
        module->moduleType->helpUrl = url;
        return module;
    }
    void touch(const std::filesystem::path& file)
    {
        // An output stream does not create missing folders, so they are made first.
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << "help";
    }

    std::filesystem::path folder;
    std::wstring savedMvmFolder;
};
} // namespace

TEST_F(HelpTest, WebAddressesOpenUnchangedInAnyCase)
{
    for (const wchar_t* url : {L"http://example.invalid/gain", L"HTTPS://example.invalid/g#x"})
    {
        dialogs.pages.clear();
        withHelp(url)->OnHelp();
        ASSERT_EQ(dialogs.pages.size(), 1u);
        EXPECT_EQ(dialogs.pages[0], url);
    }
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_TRUE(dialogs.resolved.empty()) << "no file looked for";
}

TEST_F(HelpTest, AHelpFileBesideTheModulesOpensWithItsAnchor)
{
    touch(folder / "help" / "page.htm");
    withHelp(L"page.htm#intro")->OnHelp();
    ASSERT_EQ(dialogs.pages.size(), 1u);
    // The resolver has no entry for this page and returns the name as it was, so the file is found
    // in the help folder under the module folder. The anchor is cut off for the search and added
    // again to the address.
    EXPECT_EQ(dialogs.pages[0], (folder / "help" / "page.htm").wstring() + L"#intro");
    EXPECT_EQ(dialogs.resolved.front(), std::make_pair(std::wstring(L"help\\page.htm"), std::wstring(L"mvm")))
        << "the resolver is asked for the written form first";
}

TEST_F(HelpTest, TheResolverFindsHelpOutsideTheModuleFolder)
{
    const std::filesystem::path elsewhere = folder / "project" / "page.htm";
    touch(elsewhere);
    // The key uses a backslash, because that is the form in which the resolver is asked.
    dialogs.resolutions[L"help\\page.htm"] = elsewhere.wstring();
    withHelp(L"page.htm::/topic")->OnHelp();
    ASSERT_EQ(dialogs.pages.size(), 1u);
    EXPECT_EQ(dialogs.pages[0], elsewhere.wstring() + L"::/topic");
}

TEST_F(HelpTest, MissingHelpSaysSoAndAnEmptyUrlSaysNothing)
{
    withHelp(L"missing.htm")->OnHelp();
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text, L"No Help Available.");
    EXPECT_EQ(dialogs.boxes[0].flags, 0x30);
    EXPECT_TRUE(dialogs.pages.empty());

    dialogs.boxes.clear();
    withHelp(L"")->OnHelp();
    add<CContainer>(L"Container")->OnHelp(); // not described by XML
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_TRUE(dialogs.pages.empty());
}

TEST_F(HelpTest, TheAboutBoxNamesKindHandleInterfaceAndFile)
{
    factory.RegisterModule(new PluginFileKind(L"Foo", L"foo.vorn"));
    factory.RegisterModule(new PluginFileKind(L"Bar", L"/modules/bar.mvm"));
    struct Case
    {
        CDocOb* object;
        std::wstring text;
    };
    CUG* foo = add(L"Foo");
    // The owner finds objects by handle, so the module is taken out under its old number and
    // entered again under the new one. The fixed number 12 makes the expected text predictable.
    doc.handleOwner()->Unregister(foo);
    foo->handle = 12;
    doc.handleOwner()->Register(foo);
    CUG* bar = add(L"Bar");
    CUG* gain = add(L"Gain");
    auto* container = add<CContainer>(L"Container");
    // Kinds that come from a file end with a File line. Gain and Container are built in, so their
    // text stops after the interface.
    const Case cases[] = {
        {foo, L"Type: Foo\nHandle: 12\nVORN (SDK4)\nFile: foo.vorn"},
        {bar, L"Type: Bar\nHandle: " + std::to_wstring(bar->handle) + L"\nSDK3\nFile: /modules/bar.mvm"},
        {gain, L"Type: Gain\nHandle: " + std::to_wstring(gain->handle) + L"\nSDK V3 (internal)"},
        {container, L"Type: Container\nHandle: " + std::to_wstring(container->handle) + L"\nSDK2 (internal)"},
    };
    for (const Case& c : cases)
    {
        dialogs.boxes.clear();
        c.object->DoAboutBox();
        ASSERT_EQ(dialogs.boxes.size(), 1u);
        EXPECT_EQ(dialogs.boxes[0].text, c.text);
        EXPECT_EQ(dialogs.boxes[0].caption, L"");
        EXPECT_EQ(dialogs.boxes[0].flags, 0x30);
    }
}

TEST_F(HelpTest, TheProgramsHelpFileIsLookedForBesideTheProgram)
{
    const std::filesystem::path chm = std::filesystem::path(GetHomeDir()) / "morvalent.chm";
    // Remembers whether the program folder already has this file, so the test creates and removes
    // only its own copy.
    const bool existed = std::filesystem::exists(chm);
    withHelp(L"morvalent.chm::/modules/gain.htm")->OnHelp();
    if (!existed)
    {
        ASSERT_EQ(dialogs.boxes.size(), 1u);
        EXPECT_EQ(dialogs.boxes[0].text, L"No Help Available.");
        touch(chm);
    }
    dialogs.pages.clear();
    withHelp(L"morvalent.chm::/modules/gain.htm")->OnHelp();
    // Removed before the assertions, because a failing one leaves the test at once and the file
    // would stay in the program folder.
    if (!existed)
        std::filesystem::remove(chm);
    ASSERT_EQ(dialogs.pages.size(), 1u);
    EXPECT_EQ(dialogs.pages[0], chm.wstring() + L"::/modules/gain.htm");
    // Covers both calls: even when the file was missing the first time, the resolver was not
    // asked.
    EXPECT_TRUE(dialogs.resolved.empty()) << "not looked for elsewhere";
}
