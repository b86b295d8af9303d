/*
 * One thread keeps asking for the wav folder while another adds 500 rows to the same table, so
 * that lookups and growth overlap.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "app/ApplicationBase.h"

namespace
{
struct TableApplication : ApplicationBase
{
    std::string getVendor4charCode() override { return "TEST"; }
    // One folder for every key gives the engine thread a single answer to expect.
    std::wstring getSettingString(const wchar_t*) override { return L"/audio"; }
};
} // namespace

// The engine asks for default paths while file dialogs add rows for new extensions.
TEST(FolderTableThreads, EngineLookupsMeetRowsAddedByDialogs)
{
    TableApplication app;
    app.refreshFolderLocations();
    std::atomic<bool> done{false};
    std::thread engine([&] {
        while (!done.load())
            EXPECT_EQ(app.getDefaultPath(L"wav"), L"/audio");
    });
    for (int i = 0; i < 500; ++i)
        app.getFolderInfo(L"kind" + std::to_wstring(i));
    done = true;
    engine.join();
    // Seven standard rows and 500 new kinds.
    EXPECT_EQ(app.folderTable.size(), 507u);
}
