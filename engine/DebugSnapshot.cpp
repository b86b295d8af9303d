/*
 * Reads the snapshot configuration beside the program, and opens and closes the pair of files one
 * snapshot is written to. Paths come from the bundle chosen with useBundleInfo(), or from the
 * running program's when none is chosen. A failure to make the folder or the data file leaves the
 * caller with a null data file and at most one line on standard error.
 */
#include "engine/DebugSnapshot.h"
#include "engine/TinyXmlText.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <ctime>
#include <fstream>
#include <iterator>
#include <fcntl.h>
#include <string>
#include <system_error>
#include <unistd.h>

#include <tinyxml.h>

#include "foundation/BundleInfo.h"

namespace fs = std::filesystem;

namespace
{
std::atomic<const BundleInfo*> chosenBundle{nullptr};
std::atomic<bool> failureReported{false};

const BundleInfo& bundle()
{
    const BundleInfo* chosen = chosenBundle.load();
    return chosen ? *chosen : BundleInfo::instance();
}

// The whole text must be one decimal 64-bit number: "12" gives 12, while "12a", " 12", "+12", an
// empty text and an overflowing number give nothing.
std::optional<int64_t> wholeNumber(const char* text)
{
    if (!text)
        return std::nullopt;
    const std::string_view view(text);
    int64_t value = 0;
    const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value);
    if (error != std::errc{} || end != view.data() + view.size() || view.empty())
        return std::nullopt;
    return value;
}

void reportOnce(const std::string& what)
{
    // The exchange lets exactly one caller see false, so failures on several threads still print a
    // single line.
    if (!failureReported.exchange(true))
        std::fprintf(stderr, "Debug snapshot not written: %s\n", what.c_str());
}
} // namespace

namespace debug_snapshot
{
void useBundleInfo(const BundleInfo* chosen)
{
    chosenBundle.store(chosen);
}

Configuration readConfiguration()
{
    Configuration configuration;
    fs::path file = bundle().getPluginPath();
    file.replace_extension("xml");
    std::error_code error;
    if (file.empty() || !fs::exists(file, error))
        return configuration;
    // Set before the text is parsed, so a malformed file still switches cancellation mode on, with
    // snapshotTime -1.
    configuration.present = true;

    std::ifstream in(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    configuration.snapshotTime = parseSnapshotTime(text);
    return configuration;
}

int64_t parseSnapshotTime(std::string_view text)
{
    TiXmlDocument document;
    if (!parseTinyXml(document, text))
        return -1;
    const TiXmlElement* root = document.RootElement();
    const auto time = wholeNumber(root ? root->Attribute("SnapshotTimestamp") : nullptr);
    // A negative number counts as none: "0" gives 0, "-5" gives -1.
    return time && *time >= 0 ? *time : -1;
}

uint64_t ModuleIds::of(const EventProcessor* module)
{
    // The size is taken before the insertion, so the first module gets 1; for a known module
    // try_emplace keeps the stored id and drops the offered one.
    return ids_.try_emplace(module, ids_.size() + 1).first->second;
}

Files openFiles()
{
    Files files;
    const fs::path program = bundle().getPluginPath();
    const fs::path folder = bundle().getUserDocumentFolder() / "cancellation" / program.stem();
    std::error_code error;
    fs::create_directories(folder, error);
    // A folder that already exists is not an error here.
    if (error)
    {
        reportOnce("cannot make the folder " + folder.string() + ": " + error.message());
        return files;
    }

    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char name[64];
    std::strftime(name, sizeof name, "snapshot_%Y%m%d_%H%M%S.raw", &local);
    const fs::path dataPath = folder / name;

    // Never over an earlier snapshot taken in the same second.
    const int descriptor = ::open(dataPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (descriptor < 0 || !(files.data = ::fdopen(descriptor, "wb")))
    {
        // errno is saved before close can overwrite it. A descriptor that fdopen did not take over
        // still has to be closed here.
        const int failure = errno;
        if (descriptor >= 0)
            ::close(descriptor);
        reportOnce("cannot create " + dataPath.string() + ": " + std::generic_category().message(failure));
        return files;
    }
    fs::path indexPath = dataPath;
    // Only the last extension is replaced, so x.raw is paired with x.names.txt.
    indexPath.replace_extension(".names.txt");
    files.index = std::fopen(indexPath.c_str(), "w");
    return files;
}

void closeFiles(Files& files)
{
    if (files.data)
        std::fclose(files.data);
    if (files.index)
        std::fclose(files.index);
    // Cleared so that a second call closes nothing twice.
    files.data = files.index = nullptr;
}
} // namespace debug_snapshot
