// The debug snapshot: the configuration file beside the program, the timer the
// engine inserts, and the data and index files it writes between two callbacks.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

#include "engine/DebugSnapshot.h"
#include "engine/harness/EngineHarness.h"
#include "foundation/BundleInfo.h"
#include "foundation/home_sandbox.h"
#include "registry/ModuleAnchors.h"
#include "sdk/InstallSdkServices.h"
#include "registry/UgDatabase.h"

namespace
{
using namespace engine_test;
namespace p = engine_test::patch;
namespace fs = std::filesystem;

/// Pins: 0 "Left" and 1 "Right" audio outputs, every sample 0.25 and -0.5.
class TwoOutputs : public ug_base
{
public:
    ug_base* Create() override { return new TwoOutputs; }
    void ListInterface2(std::vector<InterfaceObject*>& pins) override
    {
        // The pins are bound to the member pointers, through which `DoProcess` reaches the output
        // buffers.
        ListPin(pins, nullptr, L"Left", DR_OUT, DT_AUDIO, L"", L"", 0, L"", &left);
        ListPin(pins, nullptr, L"Right", DR_OUT, DT_AUDIO, L"", L"", 0, L"", &right);
    }
    void DoProcess(int bufferOffset, int sampleFrames) noexcept override
    {
        // Both outputs are written whether or not they are connected, so an unconnected block in a
        // snapshot can be recognised by its value.
        std::fill_n(left + bufferOffset, sampleFrames, 0.25f);
        std::fill_n(right + bufferOffset, sampleFrames, -0.5f);
        sampleClock += sampleFrames;
    }
    float* left = nullptr;
    float* right = nullptr;
};

/// One module record as read back.
struct Record
{
    // In the file the id is followed by the module's handle, which `readRecords` uses as the map
    // key and so does not store here.
    uint64_t id = 0;
    int32_t voice = 0;
    std::vector<std::vector<uint64_t>> destinations; ///< per output
    std::vector<std::vector<float>> samples;         ///< per output
};

// Gives each test its own program path and home folder. A test writes the configuration first and
// calls `start()` after it, then drives the engine and looks for files in `folder()`.
class DebugSnapshot : public HomeSandbox
{
protected:
    void SetUp() override
    {
        // The base goes first, because the paths below are built on `root`.
        HomeSandbox::SetUp();
        installSdkServices(); // the timer is a module of the SDK
        mv_static_library_init_SnapshotTimer();
        mv_static_library_init_ug_default_setter();
        // `SetUp` runs for every test, but the function's static is initialised once per process,
        // so the kind is registered only once.
        static const bool registered = [] {
            ModuleFactory_RegisterModule(L"Test Two Outputs", L"Two Outputs", L"Test", nullptr,
                                         []() -> ug_base* { return new TwoOutputs; }, 0);
            return true;
        }();
        (void)registered;
        // Only the path matters: the configuration is looked for beside it with the extension
        // "xml", and its last part names the snapshot folder.
        program = root / "bin" / "morvalent-editor";
        bundle = std::make_unique<BundleInfo>(program.wstring());
        // The snapshot code gets a plain pointer, so `bundle` has to stay alive until `TearDown`
        // takes the pointer back.
        debug_snapshot::useBundleInfo(bundle.get());
    }
    void TearDown() override
    {
        // The engine goes first, while the bundle information is still in place; then the pointer
        // is cleared, before `bundle` itself is destroyed with the fixture.
        engine.reset();
        debug_snapshot::useBundleInfo(nullptr);
        HomeSandbox::TearDown();
    }

    /// Module 2 feeds its left output to three recorders.
    void start()
    {
        // Replaces any engine from an earlier call, so a test may start several times with
        // different configurations.
        engine = std::make_unique<EngineHarness>(44100.0f, 96);
        // All three wires leave output 0; output 1 stays unconnected on purpose. A failed ASSERT
        // leaves only `start()`, not the test that called it.
        ASSERT_TRUE(engine->build(p::document(
            p::modules(p::module("Test Two Outputs", 2) + p::module("Test Recorder", 4) +
                       p::module("Test Recorder", 5) + p::module("Test Recorder", 6)) +
            p::lines(p::line(2, 0, 4, 0) + p::line(2, 0, 5, 0) + p::line(2, 0, 6, 0)))));
        engine->open();
    }

    fs::path folder() const { return root / "home" / "cancellation" / "morvalent-editor"; }

    std::vector<fs::path> snapshots() const
    {
        std::vector<fs::path> found;
        // With the error code, a missing folder gives an empty range instead of an exception, so
        // "nothing written" is simply an empty list.
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(folder(), ignored))
            if (entry.path().extension() == ".raw")
                found.push_back(entry.path());
        return found;
    }

    fs::path program;
    std::unique_ptr<BundleInfo> bundle;
    std::unique_ptr<EngineHarness> engine;
};

/// Records by handle; the block size comes back through `blockSize`.
std::map<int32_t, Record> readRecords(const std::string& bytes, int32_t& blockSize)
{
    // The file is one block size followed by records up to its end. Each record holds id, handle,
    // voice and output count, then for each output a connection count, that many destination ids
    // and one block of samples.
    std::map<int32_t, Record> records;
    size_t at = 0;
    auto take = [&](auto& value) {
        // The bounds are checked before each copy, so a short file ends in an exception, which
        // fails the test, instead of a read past the buffer.
        if (at + sizeof value > bytes.size())
            throw std::runtime_error("truncated snapshot");
        // Copied byte by byte, because a field may start at any offset in the string.
        std::memcpy(&value, bytes.data() + at, sizeof value);
        at += sizeof value;
    };
    take(blockSize);
    // No record count is stored, so the end of the data is the only stop.
    while (at < bytes.size())
    {
        Record record;
        int32_t handle = 0;
        int32_t outputs = 0;
        take(record.id);
        take(handle);
        take(record.voice);
        take(outputs);
        for (int32_t o = 0; o < outputs; ++o)
        {
            int32_t connections = 0;
            take(connections);
            record.destinations.emplace_back(static_cast<size_t>(connections));
            for (uint64_t& id : record.destinations.back())
                take(id);
            // Every output carries its block, also one that feeds nothing.
            record.samples.emplace_back(static_cast<size_t>(blockSize));
            for (float& sample : record.samples.back())
                take(sample);
        }
        // Keyed by handle alone: a second record with the same handle would replace the first.
        records[handle] = record;
    }
    return records;
}

TEST_F(DebugSnapshot, TimeZeroWritesOneBlockOfEveryAudioOutputAtTheStartOfTheSecondCallback)
{
    // The program path has no extension, so this yields "morvalent-editor.xml" in the same folder.
    writeFile(fs::path(program).replace_extension("xml"), R"(<Debug SnapshotTimestamp="0"/>)");
    start();
    // The shell and the master each keep their own flag; with a usable time both are set.
    EXPECT_TRUE(engine->shell().cancellationMode);
    EXPECT_TRUE(engine->master().isInCancellationMode());

    engine->process(96);
    // The block at time zero is complete only after the first callback, so its file appears with
    // the second one.
    EXPECT_TRUE(snapshots().empty());
    engine->process(96);
    const auto written = snapshots();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written.front().filename().string().rfind("snapshot_", 0), 0u);

    int32_t blockSize = 0;
    const auto records = readRecords(readFile(written.front()), blockSize);
    EXPECT_EQ(blockSize, 96);
    ASSERT_EQ(records.count(2), 1u);
    const Record& two = records.at(2);
    EXPECT_EQ(two.voice, -1);
    ASSERT_EQ(two.destinations.size(), 2u);
    // One destination id for each of the three recorders, though all hang on the same output.
    EXPECT_EQ(two.destinations[0].size(), 3u);
    EXPECT_TRUE(two.destinations[1].empty());
    EXPECT_EQ(two.samples[0].back(), 0.25f);
    ASSERT_EQ(two.samples[1].size(), 96u);
    EXPECT_EQ(two.samples[1].back(), -0.5f) << "the unconnected output's block";
    // The recorders are absent from the data but still appear as destinations, so their ids are
    // valid without a record of their own.
    for (int withoutOutputs : {4, 5, 6})
        EXPECT_EQ(records.count(withoutOutputs), 0u) << "a module without audio outputs has no record";

    // Ids: distinct small numbers, never addresses, and the index names each record.
    std::vector<uint64_t> ids = two.destinations[0];
    // Four ids in all: three destinations and the module itself. `std::unique` needs them sorted,
    // and returns the end only if none repeats.
    ids.push_back(two.id);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end());
    EXPECT_LT(ids.back(), 1000u);
    fs::path index = written.front();
    // Replaces ".raw", so the index shares the data file's stem.
    index.replace_extension(".names.txt");
    std::istringstream lines(readFile(index));
    std::string line;
    bool named = false;
    // An index line is the id, the handle, the voice and the module's display name, separated by
    // spaces.
    while (std::getline(lines, line))
        named = named || line == std::to_string(two.id) + " 2 -1 Two Outputs";
    EXPECT_TRUE(named) << readFile(index);

    // The timer fires in one block only.
    for (int i = 0; i < 4; ++i)
        engine->process(96);
    EXPECT_EQ(snapshots().size(), 1u);
}

TEST_F(DebugSnapshot, AConfigurationWithoutAUsableTimeGivesCancellationModeOnly)
{
    struct Case
    {
        const char* what;
        const char* text;
    } cases[] = {
        {"does not parse", "<Debug SnapshotTimestamp="},
        {"no attribute", "<Debug/>"},
        {"not a whole number", R"(<Debug SnapshotTimestamp="12abc"/>)"},
        {"negative", R"(<Debug SnapshotTimestamp="-5"/>)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each round overwrites the file before `start()` builds a new engine.
        writeFile(fs::path(program).replace_extension("xml"), c.text);
        start();
        // The file's mere presence sets the shell's flag, even if it does not parse; the master's
        // flag needs a usable time as well.
        EXPECT_TRUE(engine->shell().cancellationMode);
        EXPECT_FALSE(engine->master().isInCancellationMode());
        // Three callbacks are one more than a snapshot at time zero needs to appear.
        for (int i = 0; i < 3; ++i)
            engine->process(96);
        EXPECT_TRUE(snapshots().empty());
    }
}

TEST_F(DebugSnapshot, WithoutAConfigurationThereIsNoCancellationMode)
{
    // No configuration file is written here, which is the only difference from the cases above.
    start();
    EXPECT_FALSE(engine->shell().cancellationMode);
    EXPECT_FALSE(engine->master().isInCancellationMode());
}

TEST_F(DebugSnapshot, AFolderThatCannotBeMadeWritesNothingAndProcessingGoesOn)
{
    writeFile(fs::path(program).replace_extension("xml"), R"(<Debug SnapshotTimestamp="0"/>)");
    // A plain file takes the name of the parent folder, so creating the snapshot folder below it
    // must fail.
    writeFile(root / "home" / "cancellation", "a file where the folder should be");
    start();
    for (int i = 0; i < 3; ++i)
        engine->process(96);
    EXPECT_FALSE(fs::is_directory(root / "home" / "cancellation"));
    // The left output still reaches a recorder after the failed write.
    EXPECT_EQ(engine->module<TestRecorder>(4)->samples.back(), 0.25f);
}

} // namespace
