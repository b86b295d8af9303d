// Reading the engine's cancellation snapshots and listing the engine-added
// modules whose wiring has no twin.

#include <algorithm>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "document/CancellationAnalyse.h"
#include "engine/DebugSnapshot.h"
#include "engine/MvAudioMaster.h"
#include "engine/harness/EngineHarness.h"
#include "engine/harness/PatchXml.h"
#include "engine/harness/TestModules.h"

namespace
{

/// Builds snapshot bytes field by field.
struct Snapshot
{
    // The file layout in host byte order: a 4-byte block size, then per module an 8-byte address,
    // three 4-byte fields and its plugs.
    std::vector<uint8_t> bytes;

    // Copies the value's own bytes, so the argument's type fixes the field width. That is why
    // callers spell out `int32_t{...}` or `uint64_t{...}`.
    template <class T> Snapshot& put(T value)
    {
        const auto* p = reinterpret_cast<const uint8_t*>(&value);
        bytes.insert(bytes.end(), p, p + sizeof value);
        return *this;
    }
    // Writes a 20-byte record head. `plugs` goes out as given, without a check against the
    // `plug()` calls that follow, which lets a test claim more plugs than it writes.
    Snapshot& module(uint64_t address, int32_t handle, int32_t voice, int32_t plugs)
    {
        return put(address).put(handle).put(voice).put(plugs);
    }
    /// One plug leading to the addresses, with its block of `blockSize` samples.
    Snapshot& plug(std::vector<uint64_t> to, int blockSize, float sample = 0.5f)
    {
        // This count matches the list by construction; a test that needs a false one puts the
        // fields by hand.
        put(static_cast<int32_t>(to.size()));
        for (uint64_t a : to)
            put(a);
        // `blockSize` has to equal the one in the file's head, or the next field starts at the
        // wrong offset. Zero writes no samples.
        for (int i = 0; i < blockSize; ++i)
            put(sample);
        return *this;
    }
};

class CancellationSnapshot : public ::testing::Test
{
protected:
    CancellationSnapshot()
    {
        // The process id keeps test processes running side by side from overwriting each other's
        // file.
        path = std::filesystem::temp_directory_path() / ("snapshot_test_" + std::to_string(getpid()) + ".raw");
    }
    ~CancellationSnapshot() override { std::filesystem::remove(path); }

    int32_t read(const std::vector<uint8_t>& bytes)
    {
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the reader opens the same path.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        // A test may read several files in a row; clearing makes the record count belong to the
        // latest one alone.
        records.clear();
        return serializeCancelationSnapshot(path.wstring(), records);
    }

    std::filesystem::path path;
    std::list<mod_an> records;
};

TEST_F(CancellationSnapshot, AnEmptyOrMissingFileGivesNoRecords)
{
    // Even with no bytes the file is created, so this is the empty case: 0, as opposed to -1 for a
    // file that can't be opened.
    EXPECT_EQ(read({}), 0);
    EXPECT_TRUE(records.empty());
    // Starts with one record so that a reader that cleared or extended the list on failure would
    // show.
    std::list<mod_an> untouched{mod_an{}};
    EXPECT_EQ(serializeCancelationSnapshot(L"/nonexistent/folder/snapshot.raw", untouched), -1);
    EXPECT_EQ(untouched.size(), 1u);
}

TEST_F(CancellationSnapshot, RecordsReadInFileOrderWithSamplesForEveryPlug)
{
    Snapshot s;
    s.put(int32_t{2});
    // The second plug has no destinations but still has two samples. Skipping them would start the
    // next record 8 bytes early and garble module 200.
    s.module(100, -3, 1, 2).plug({200}, 2, 0.25f).plug({}, 2, -0.75f);
    s.module(200, 12, 0, 1).plug({}, 2);
    ASSERT_EQ(read(s.bytes), 2);
    ASSERT_EQ(records.size(), 2u);
    const mod_an& first = records.front();
    EXPECT_EQ(first.address, 100u);
    EXPECT_EQ(first.handle, -3);
    EXPECT_EQ(first.voice, 1);
    ASSERT_EQ(first.plugs.size(), 2u);
    EXPECT_EQ(first.plugs[0].destinations, std::vector<uint64_t>{200});
    EXPECT_EQ(first.plugs[0].samples, (std::vector<float>{0.25f, 0.25f}));
    EXPECT_TRUE(first.plugs[1].destinations.empty());
    EXPECT_EQ(first.plugs[1].samples, (std::vector<float>{-0.75f, -0.75f})) << "an output that feeds nothing";
    // A lookup answers with the pair handle and voice; an unknown address gives -1 for both.
    EXPECT_EQ(lookupHandleFromAddress(200, records), (std::pair<int32_t, int32_t>{12, 0}));
    EXPECT_EQ(lookupHandleFromAddress2(999, records), (std::pair<int32_t, int32_t>{-1, -1}));
}

TEST_F(CancellationSnapshot, CutOrLyingFilesKeepWhatWasReadAndAllocateNothingHuge)
{
    Snapshot whole;
    whole.put(int32_t{4}).module(1, -2, 0, 1).plug({1}, 4);
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        // What the reader should return: the block size from the head, or 0 if the head is
        // incomplete or negative.
        int32_t blockSize;
        size_t records;
    };
    std::vector<uint8_t> cut = whole.bytes;
    // The whole file is 4 + 20 + 4 + 8 + 16 = 52 bytes. Losing 3 leaves one byte of the fourth
    // sample, and the record still counts.
    cut.resize(cut.size() - 3);
    // A record is kept once its 20-byte head is complete, whatever becomes of its plugs; "address
    // only" stops inside the head and yields none. Negative counts act as zero: after -5 plugs the
    // next record follows at once, and after -4 connections the samples do.
    const Case cases[] = {
        {"cut inside the samples", cut, 4, 1},
        {"three bytes only", {1, 0, 0}, 0, 0},
        {"huge connection count",
         Snapshot().put(int32_t{4}).module(1, -2, 0, 1).put(int32_t{0x7fffffff}).put(uint64_t{1}).bytes, 4, 1},
        {"huge block size", Snapshot().put(int32_t{0x7fffffff}).module(1, -2, 0, 1).plug({1}, 0).bytes, 0x7fffffff, 1},
        {"negative block size", Snapshot().put(int32_t{-8}).module(1, -2, 0, 1).plug({1}, 0).module(2, -3, 0, 0).bytes,
         0, 2},
        {"huge plug count", Snapshot().put(int32_t{1}).module(1, -2, 0, 0x7fffffff).plug({}, 1).bytes, 1, 1},
        {"negative counts", Snapshot().put(int32_t{1}).module(1, -2, 0, -5).module(2, -3, 0, 1).put(int32_t{-4}).put(1.0f).bytes,
         1, 2},
        {"address only", Snapshot().put(int32_t{1}).put(uint64_t{9}).bytes, 1, 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(read(c.bytes), c.blockSize) << c.name;
        EXPECT_EQ(records.size(), c.records) << c.name;
        for (const mod_an& r : records)
        {
            // A plug can't hold more than the file supplied, at 4 bytes a sample and 8 an address.
            // Sizing a vector straight from a count of 0x7fffffff would break this bound, as that
            // file has only 36 bytes.
            for (const mod_an::plug& p : r.plugs)
                EXPECT_LE(p.samples.size() * 4 + p.destinations.size() * 8, c.bytes.size()) << c.name;
        }
    }
}

// A signature is built per plug from "0:" followed by "handle/voice," for each destination.
// Modules -3 and -4 both lead to module 12 and so share "0:12/0,", which keeps both off the list.
TEST_F(CancellationSnapshot, EngineAddedModulesSharingASignatureAreNotOrphans)
{
    Snapshot s;
    s.put(int32_t{1});
    s.module(10, 12, 0, 1).plug({}, 1);
    s.module(11, 13, 0, 1).plug({}, 1);
    s.module(1, -3, 0, 1).plug({10}, 1);
    s.module(2, -4, 0, 1).plug({10}, 1);
    s.module(3, -5, 2, 1).plug({11}, 1);
    s.module(4, -6, 0, 2).plug({}, 1).plug({}, 1);
    s.module(5, -7, 0, 1).plug({77}, 1); // leads nowhere known
    // Wired just like -5, yet -5 is still expected as an orphan: a handle below -9999 is outside
    // the engine-added range and is no twin.
    s.module(6, -10000, 0, 1).plug({11}, 1);
    // Without plugs there is no wiring to compare, so -8 is not listed although nothing matches
    // it.
    s.module(7, -8, 0, 0);
    ASSERT_EQ(read(s.bytes), 1);

    const std::vector<orphan_entry> orphans = getOrphans(records);
    // Orphans come in file order: -5, -6, -7. The last leads to an address without a record, hence
    // "-1/-1" in its signature.
    ASSERT_EQ(orphans.size(), 3u);
    EXPECT_EQ(orphans[0].handle, -5);
    EXPECT_EQ(orphans[0].voice, 2);
    EXPECT_EQ(orphans[0].signature, "0:13/0,");
    EXPECT_EQ(orphans[1].signature, "0:0:");
    EXPECT_EQ(orphans[2].signature, "0:-1/-1,");
}

TEST_F(CancellationSnapshot, TheEnginesOwnSnapshotReadsBack)
{
    engine_test::registerTestModules();
    engine_test::EngineHarness engine;
    namespace p = engine_test::patch;
    // Source 3 feeds nothing: its output still carries its samples, and the records around it read right.
    ASSERT_TRUE(engine.build(p::document(p::modules(p::module("Test Source", 2) +
                                                    p::module("Test Source", 3, p::plugs(p::pinDefault(1, "0.5"))) +
                                                    p::module("Test Recorder", 4)) +
                                         p::lines(p::line(2, 0, 4, 0)))));
    engine.open();
    engine.process(96);

    debug_snapshot::Files files;
    files.data = std::fopen(path.c_str(), "wb");
    ASSERT_NE(files.data, nullptr);
    const int32_t blockSize = engine.master().BlockSize();
    // The caller writes the head; `WriteCancellationData` adds the records behind it.
    std::fwrite(&blockSize, sizeof blockSize, 1, files.data);
    engine.master().WriteCancellationData(blockSize, files);
    // Has to come before the read below, since buffered bytes may not have reached the disk yet.
    debug_snapshot::closeFiles(files);

    records.clear();
    ASSERT_EQ(serializeCancelationSnapshot(path.wstring(), records), blockSize);
    const mod_an* source = nullptr;
    const mod_an* unconnected = nullptr;
    for (const mod_an& r : records)
    {
        source = r.handle == 2 ? &r : source;
        unconnected = r.handle == 3 ? &r : unconnected;
    }
    ASSERT_NE(source, nullptr);
    ASSERT_NE(unconnected, nullptr);
    ASSERT_EQ(unconnected->plugs.size(), 1u);
    EXPECT_TRUE(unconnected->plugs[0].destinations.empty());
    // The pin default of 0.5 set in the patch comes back as a full block of 0.5.
    EXPECT_EQ(unconnected->plugs[0].samples, std::vector<float>(static_cast<size_t>(blockSize), 0.5f));
    std::vector<int32_t> handles; // the design's modules, and those the engine added (-9999 to -1)
    for (const mod_an& r : records)
        if (r.handle >= 0 || r.handle < -9999)
            handles.push_back(r.handle);
    // Sorted because the order of the records is the engine's own and not part of what is tested.
    std::sort(handles.begin(), handles.end());
    EXPECT_EQ(handles, (std::vector<int32_t>{2, 3}));
    ASSERT_FALSE(source->plugs.empty());
    ASSERT_EQ(source->plugs[0].destinations.size(), 1u);
    ASSERT_EQ(source->plugs[0].samples.size(), static_cast<size_t>(blockSize));
    // The source's one wire leads to the recorder, which has no audio outputs and so no record.
    EXPECT_EQ(lookupHandleFromAddress(source->plugs[0].destinations[0], records),
              (std::pair<int32_t, int32_t>{-1, -1}));
    // The design's own modules have handles of 0 or more and must not be reported.
    for (const orphan_entry& orphan : getOrphans(records))
        EXPECT_LT(orphan.handle, 0);
}

} // namespace
