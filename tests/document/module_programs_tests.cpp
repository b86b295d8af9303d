// Modules with programs: the program name list, the preset and bank dialogs of
// the patch commands and the context menu, and dialogs answered after their
// module is gone.

#include "module_services_fixture.h"

#include "document/CUG_with_patches.h"

namespace
{

/// Program storage that records what the dialogs asked of it.
class ProgramModule final : public CUG_with_patches
{
public:
    using CUG_with_patches::CUG_with_patches;

    // Any index outside the list gives an empty name, so a test can fill in a few programs while
    // the callers go through the full range.
    std::wstring GetProgramNameIndexed(int index) override
    {
        return index >= 0 && index < static_cast<int>(names.size()) ? names[static_cast<size_t>(index)] : L"";
    }
    int GetProgram() override { return program; }
    void SetProgram(int p) override { program = p; }
    void ImportPreset(const std::string& path, bool isPreset) override { imports.emplace_back(path, isPreset); }
    void ExportPreset(const std::string& path, bool isPreset, int which) override
    {
        exports.emplace_back(path, isPreset);
        // Checked inside the override, so each export a test triggers is covered without recording
        // the argument.
        EXPECT_EQ(which, -1);
    }

    std::vector<std::wstring> names;
    int program = 0;
    std::vector<std::pair<std::string, bool>> imports;
    std::vector<std::pair<std::string, bool>> exports;
};

class ModulePrograms : public ModuleServicesTest
{
protected:
    // Built directly because the factory's own "Gain" would not be a ProgramModule and would
    // record nothing. The container takes the object over, so tests end its life through OnDelete.
    ProgramModule* make(const wchar_t* name = L"Lead")
    {
        auto* module = new ProgramModule(factory.GetById(L"Gain"));
        root->addToContainer(module);
        module->SetName(name);
        return module;
    }
    RecordingDialogHost& dialogs() { return engineApp.dialogs; }
    using Extensions = std::vector<std::pair<std::string, std::string>>;
};

TEST_F(ModulePrograms, TheNameListEndsEveryProgramWithAComma)
{
    ProgramModule* module = make();
    module->names = {L"A", L"B"};
    // The list covers 128 programs: two named ones and 126 blank ones, each still closed by its
    // comma.
    EXPECT_EQ(module->getProgramNameList(), L"A,B," + std::wstring(126, L','));
}

TEST_F(ModulePrograms, LoadingImportsByTheChosenFilesExtensionInAnyCase)
{
    ProgramModule* module = make();
    struct Case
    {
        int command;
        const char* path;
        bool imported, asPreset;
    };
    // Command 2 loads a preset and command 4 a bank. The extension decides whether the chosen file
    // is imported, whatever its case; an unknown or absent one is dropped even though the dialog
    // also offers "*".
    const Case cases[] = {
        {2, "/p/x.AUPRESET", true, true}, {2, "/p/x.vstpreset", true, true}, {2, "/p/x.xmlpreset", true, true},
        {2, "/p/x.txt", false, false},    {4, "/p/b.XmlBank", true, false},  {4, "/p/b", false, false},
    };
    for (const Case& c : cases)
    {
        // Emptied for each case so the size check sees one answer's effect. After the last case,
        // which imports nothing, the list is empty for the checks at the end of the test.
        module->imports.clear();
        module->DoHostCommand(c.command);
        dialogs().choose(0, c.path);
        ASSERT_EQ(module->imports.size(), c.imported ? 1u : 0u) << c.path;
        if (c.imported)
        {
            EXPECT_EQ(module->imports[0], (std::pair<std::string, bool>{c.path, c.asPreset}));
        }
    }
    ASSERT_EQ(dialogs().fileRequests.size(), 6u);
    EXPECT_EQ(dialogs().fileRequests[0].type, 0);
    EXPECT_EQ(dialogs().fileRequests[0].extensions,
              (Extensions{{"xmlpreset", ""}, {"aupreset", ""}, {"vstpreset", ""}, {"*", ""}}));
    // The fifth request belongs to the first bank case in the table.
    EXPECT_EQ(dialogs().fileRequests[4].extensions, (Extensions{{"xmlbank", ""}, {"*", ""}}));

    module->DoHostCommand(2);
    // A result other than 0 means no file was chosen, so the path that comes with it must be
    // disregarded.
    dialogs().choose(-3, "/p/x.xmlpreset"); // cancelled
    module->OnMenuCommand(kStructureView, 34911, {});
    dialogs().choose(0, "/p/menu.xmlpreset");
    EXPECT_EQ(module->imports, (std::vector<std::pair<std::string, bool>>{{"/p/menu.xmlpreset", true}}));
}

TEST_F(ModulePrograms, SavingAPresetSuggestsTheCurrentProgramsNameAndWritesKnownFormatsOnly)
{
    ProgramModule* module = make();
    module->names = {L"Init", L"Lead Pad"};
    // Index 1 selects "Lead Pad", and the suggested file name is that name plus ".xmlpreset".
    module->program = 1;
    module->DoHostCommand(3);
    ASSERT_EQ(dialogs().fileRequests.size(), 1u);
    EXPECT_EQ(dialogs().fileRequests[0].type, 1);
    EXPECT_EQ(dialogs().fileRequests[0].initialFilename, "Lead Pad.xmlpreset");
    EXPECT_EQ(dialogs().fileRequests[0].extensions,
              (Extensions{{"xmlpreset", ""}, {"aupreset", ""}, {"vstpreset", ""}, {"*", ""}}));
    dialogs().choose(0, "/p/Lead Pad.VSTPRESET");
    module->DoHostCommand(3);
    // An unknown extension writes nothing, so just the first answer shows up in the exports.
    dialogs().choose(0, "/p/notes.txt");
    EXPECT_EQ(module->exports, (std::vector<std::pair<std::string, bool>>{{"/p/Lead Pad.VSTPRESET", true}}));

    // The menu's save passes no path: nothing is written.
    module->OnMenuCommand(kStructureView, 34912, {});
    module->OnMenuCommand(kStructureView, 34910, {});
    EXPECT_EQ(module->exports.size(), 1u);
}

TEST_F(ModulePrograms, SavingABankSuggestsTheModulesNameAndAddsTheExtension)
{
    ProgramModule* module = make(L"Lead");
    module->DoHostCommand(5);
    // Saving a bank asks through engineApp's own file request, not through the dialog host that
    // the preset commands use.
    ASSERT_EQ(engineApp.fileRequests.size(), 1u);
    EXPECT_FALSE(engineApp.fileRequests[0].open);
    EXPECT_EQ(engineApp.fileRequests[0].extension, L"xmlbank");
    EXPECT_EQ(engineApp.fileRequests[0].initialName, L"Lead.xmlbank");

    // The one callback is answered three times. "/p/bank" gains ".xmlbank", a path that already
    // ends in it is left alone, and the non-zero result 2 counts as cancelled.
    engineApp.fileRequests[0].callback(0, L"/p/bank");
    engineApp.fileRequests[0].callback(0, L"/p/other.xmlbank");
    engineApp.fileRequests[0].callback(2, L"/p/cancelled.xmlbank");
    EXPECT_EQ(module->exports, (std::vector<std::pair<std::string, bool>>{{"/p/bank.xmlbank", false},
                                                                          {"/p/other.xmlbank", false}}));
}

TEST_F(ModulePrograms, ADialogAnsweredAfterItsModuleWasDeletedDoesNothing)
{
    ProgramModule* module = make();
    module->DoHostCommand(5);
    module->OnDelete();
    // The request still holds its callback after the module has gone, so the callback has to find
    // out for itself that there is nothing left to export.
    engineApp.fileRequests[0].callback(0, L"/p/bank.xmlbank");

    for (int command : {2, 3})
    {
        ProgramModule* doomed = make();
        doomed->DoHostCommand(command);
        doomed->OnDelete();
        dialogs().choose(0, "/p/late.xmlpreset"); // would touch freed memory if the dialog kept the module
    }
    // There is no module left to inspect; getting here without a crash is the result.
    SUCCEED();
}

TEST_F(ModulePrograms, WithoutADialogNothingHappens)
{
    ProgramModule* module = make();
    dialogs().makesDialogs = false;
    // Command 5 is left out because it doesn't go through the dialog host that was just switched
    // off. The others must cope with getting no dialog, or have nothing to do.
    for (int command : {1, 2, 3, 4, 6, 7, 0})
        module->DoHostCommand(command);
    EXPECT_TRUE(module->imports.empty());
    EXPECT_TRUE(module->exports.empty());
}

TEST_F(ModulePrograms, MenuCommandsSelectProgramsAndFallThroughPastTheLast)
{
    ProgramModule* module = make();
    // Program ids start at 34927, so this selects 5, and 34927 + 127 = 35054 is the last one.
    // 35055 lies beyond the range and leaves the program as it was.
    module->OnMenuCommand(kStructureView, 34927 + 5, {});
    EXPECT_EQ(module->program, 5);
    module->OnMenuCommand(kStructureView, 35054, {});
    EXPECT_EQ(module->program, 127);
    module->OnMenuCommand(kStructureView, 35055, {});
    EXPECT_EQ(module->program, 127);
    // Ids outside the program range go on to the base module's handling, which this one proves by
    // muting.
    module->OnMenuCommand(kStructureView, 34918, {}); // the module's own mute
    EXPECT_TRUE(module->GetMute());
}

} // namespace
