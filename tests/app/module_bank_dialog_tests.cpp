// A module's bank save through the application's own file dialog: the suggested
// name, the extension added to a bare path, and a dialog answered after its
// module was deleted.

#include <gtest/gtest.h>

#include <fstream>

#include "app/ApplicationBase.h"
#include "document/CUG_with_patches.h"
#include "document/MorvalentDoc.h"
#include "document/document_fixture.h"
#include "foundation/conversion.h"
#include "foundation/home_sandbox.h"
#include "recording_dialog_host.h"

namespace
{

/// Writes a bank file where it is asked to.
class BankModule final : public CUG_with_patches
{
public:
    using CUG_with_patches::CUG_with_patches;
    // Only a bank is written, not a preset. The module's name goes into the file so that a test
    // can tell who wrote it.
    void ExportPreset(const std::string& path, bool isPreset, int) override
    {
        if (!isPreset)
            std::ofstream(path) << "bank of " << WStringToUtf8(GetName());
    }
};

struct BankApplication : ApplicationBase
{
    std::string getVendor4charCode() override { return "TEST"; }
    vorn::api::IDialogHost* getCurrentDialogHost() override { return host; }
    // The application owns the document from here on.
    void adopt(std::unique_ptr<MorvalentDoc> made) { document = std::move(made); }
    /// As the full application resolves a name relative to its kind's folder.
    int resolveFilename(const wchar_t* name, int capacity, wchar_t* out) override
    {
        const std::wstring full = getDefaultPath(L"xmlbank") + L"/" + name;
        // A length equal to the capacity is refused too, as the terminator needs a place: 10
        // characters need a capacity of 11.
        if (full.size() >= static_cast<size_t>(capacity))
            return -1;
        // The extra one copies the terminator along with the text.
        std::copy(full.c_str(), full.c_str() + full.size() + 1, out);
        return 0;
    }
    vorn::api::IDialogHost* host = nullptr;
};

class ModuleBankDialog : public HomeSandbox
{
protected:
    void SetUp() override
    {
        HomeSandbox::SetUp();
        // The two kinds are registered first, because the container below and each module are made
        // from their factory entries.
        codeKind(factory, L"Container", 0x180, {});
        codeKind(factory, L"Synth", 0x180, {});
        // The folder has to exist on disk for a bank to be written into it.
        std::filesystem::create_directories(root / "home");
        app.host = &host;
        // Builds the table rows that later lookups for "xmlbank" start from.
        app.refreshFolderLocations();
        auto doc = std::make_unique<MorvalentDoc>();
        container = new CContainer(factory.GetById(L"Container"));
        doc->setRoot(container);
        doc->setApplication(&app);
        container->Initialise(false);
        // The document moves into the application last, fully set up; the container pointer stays
        // usable for adding modules.
        app.adopt(std::move(doc));
    }
    // Adds a named module to the open document. The container holds it, so the returned pointer is
    // for use and not for deleting.
    BankModule* module(const wchar_t* name)
    {
        auto* made = new BankModule(factory.GetById(L"Synth"));
        container->addToContainer(made);
        made->SetName(name);
        return made;
    }

    // Members are destroyed in reverse order, so the application and its document go first, while
    // the host, the services and the factory they use still exist.
    CModuleFactory factory;
    DocumentServicesScope services{&factory};
    RecordingDialogHost host;
    BankApplication app;
    CContainer* container = nullptr;
};

TEST_F(ModuleBankDialog, SaveBankOffersTheModulesNameAndWritesWithTheExtensionAdded)
{
    // Command 5 opens the save dialog and returns; nothing is written until the test answers
    // through the host.
    module(L"Lead")->DoHostCommand(5);
    ASSERT_EQ(host.fileRequests.size(), 1u);
    EXPECT_EQ(host.fileRequests[0].type, 1);
    EXPECT_EQ(host.fileRequests[0].initialFilename, "Lead.xmlbank");
    // Lies outside the bank folder, so the path cannot be shortened to a bare name and the file
    // lands exactly there, plus its extension.
    const std::filesystem::path outside = root / "elsewhere" / "Lead";
    std::filesystem::create_directories(outside.parent_path());
    host.choose(0, outside.c_str());
    EXPECT_EQ(readFile(outside.string() + ".xmlbank"), "bank of Lead");
    // The path without the extension must not have been written as well.
    EXPECT_FALSE(std::filesystem::exists(outside));
}

TEST_F(ModuleBankDialog, ANameInsideTheBankFolderIsSavedThereNotInTheWorkingFolder)
{
    const std::filesystem::path folder = root / "home" / "banks";
    std::filesystem::create_directories(folder);
    app.getFolderInfo(L"xmlbank")->folder = folder.wstring(); // as the folder table of a started application
    module(L"Keys")->DoHostCommand(5);
    host.choose(0, (folder / "Keys").c_str()); // comes back as the bare name "Keys"
    EXPECT_EQ(readFile(folder / "Keys.xmlbank"), "bank of Keys");
    // A relative path, so this looks in the working folder, where a bare name would end up if it
    // were not resolved.
    EXPECT_FALSE(std::filesystem::exists("Keys.xmlbank"));
}

TEST_F(ModuleBankDialog, ABankDialogAnsweredAfterItsModuleWasDeletedWritesNothing)
{
    module(L"Pad")->DoHostCommand(5);
    // The dialog is still open and the host still holds its callback, so the answer below arrives
    // for a module that is gone. The callback has to notice this and not touch the module.
    container->childList().front()->OnDelete();
    const std::filesystem::path chosen = root / "home" / "Pad.xmlbank";
    host.choose(0, chosen.c_str());
    EXPECT_FALSE(std::filesystem::exists(chosen));
}

} // namespace
