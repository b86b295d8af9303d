// A file worker resolves a module's file name while the GUI thread opens and saves
// documents, which move the project's resources folder; also under ThreadSanitizer.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "app/app_fixture.h"
#include "foundation/PathText.h"
#include "foundation/conversion.h"

namespace fs = std::filesystem;

namespace
{
class FileNamesThreads : public AppTest
{
};
} // namespace

TEST_F(FileNamesThreads, AWorkerResolvesNamesWhileDocumentsOpenAndSave)
{
    start();
    const fs::path first = writeDocument("First.morvalent", oscillator(8));
    const fs::path second = root / "songs" / "Second.morvalent";
    // The name is found in each project's resources folder, so every answer names one of them.
    for (const char* project : {"First", "Second"})
        writeFile(root / "songs" / (std::string(project) + ".resources") / "take.wav", "RIFF");
    const std::wstring inFirst = pathText(root / "songs" / "First.resources" / "take.wav");
    const std::wstring inSecond = pathText(root / "songs" / "Second.resources" / "take.wav");
    // While a document opens there is for a moment no project: the name is then the default folder's.
    const std::wstring inDefault = pathText(widePath(app->getDefaultPath(L"wav")) / "take.wav");
    ASSERT_NE(app->OpenDocumentFile(pathText(first).c_str()), nullptr);

    std::atomic<bool> done{false};
    std::atomic<int> resolved{0};
    std::thread worker([&] {
        while (!done.load())
        {
            const std::wstring path = app->ResolveFilename(L"take", L"wav");
            if (path != inFirst && path != inSecond && path != inDefault)
                ADD_FAILURE() << "not a project's file: " << WStringToUtf8(path);
            resolved.fetch_add(1);
        }
    });
    for (int i = 0; i < 20; ++i)
    {
        app->SaveDocumentAs(pathText(second));
        ASSERT_NE(app->OpenDocumentFile(pathText(first).c_str()), nullptr);
    }
    // The worker has run beside the last of them.
    while (resolved.load() < 2)
        std::this_thread::yield();
    done = true;
    worker.join();
}
