// Shared lookup tables: keys, scopes, size mismatches, shared memory and the interpolation table.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/SharedTables.h"
#include "module_runtime.h"

using namespace enginetest;

namespace
{
// Checks how modules find shared tables again by name, sample rate and scope, and what they get
// when a request does not fit. Most tests start a ModuleRuntime, ask its module for the same name
// more than once, and compare the returned pointers. Errors come back as queue records through
// run.shell, and mboxText unpacks their text. Tables shared across all modules are visible from
// one runtime to the next, so uniqueName gives the tests separate names. It adds nothing random:
// the same argument gives the same name, which repeated lookups rely on.
std::wstring uniqueName(const char* test)
{
    return L"engine test table " + std::wstring(test, test + std::strlen(test));
}

// The payload starts with a 32-bit character count, followed by four bytes per character, so a
// three-letter text takes 4 + 12 bytes. The characters are copied straight into the wstring, which
// relies on a four-byte wchar_t.
std::wstring mboxText(const QueueRecord& record)
{
    int32_t count = 0;
    std::memcpy(&count, record.payload.data(), 4);
    std::wstring text(static_cast<size_t>(count), L'\0');
    std::memcpy(text.data(), record.payload.data() + 4, 4 * text.size());
    return text;
}
} // namespace

TEST(SharedTables, TheSampleRateIsPartOfTheKey)
{
    ModuleRuntime run;
    const std::wstring name = uniqueName("rates");
    ULookup* at44 = nullptr;
    ULookup* at48 = nullptr;
    ULookup* again44 = nullptr;
    // Name, size and scope are the same in all three requests, so a different pointer can only
    // come from the rate.
    run.module.CreateSharedLookup2(name, at44, 44100, 16, true, SLS_ALL_MODULES);
    run.module.CreateSharedLookup2(name, at48, 48000, 16, true, SLS_ALL_MODULES);
    run.module.CreateSharedLookup2(name, again44, 44100, 16, true, SLS_ALL_MODULES);
    ASSERT_NE(at44, nullptr);
    ASSERT_NE(at48, nullptr);
    EXPECT_NE(at44, at48);
    EXPECT_EQ(again44, at44);
}

TEST(SharedTables, PerHostTablesAreSharedWithinOneRuntimeOnly)
{
    // Both runtimes have to be alive together: the same name and rate must lead to two tables in
    // one scope and to one table in the other.
    ModuleRuntime first;
    ModuleRuntime second;
    const std::wstring perHost = uniqueName("per host");
    const std::wstring global = uniqueName("process wide");

    ULookup* a = nullptr;
    ULookup* b = nullptr;
    ULookup* a2 = nullptr;
    first.module.CreateSharedLookup2(perHost, a, 44100, 8, true, SLS_ONE_HOST);
    second.module.CreateSharedLookup2(perHost, b, 44100, 8, true, SLS_ONE_HOST);
    first.module.CreateSharedLookup2(perHost, a2, 44100, 8, true, SLS_ONE_HOST);
    EXPECT_NE(a, b);
    EXPECT_EQ(a, a2);

    ULookup* g1 = nullptr;
    ULookup* g2 = nullptr;
    first.module.CreateSharedLookup2(global, g1, 44100, 8, true, SLS_ALL_MODULES);
    second.module.CreateSharedLookup2(global, g2, 44100, 8, true, SLS_ALL_MODULES);
    EXPECT_EQ(g1, g2);
}

TEST(SharedTables, AskingWithoutCreateForAMissingTableCreatesNothing)
{
    ModuleRuntime run;
    const std::wstring name = uniqueName("missing");
    // Starts as a non-null dummy, so the null check shows that the call clears the pointer and
    // doesn't just leave it alone.
    ULookup* table = reinterpret_cast<ULookup*>(uintptr_t{1});
    run.module.CreateSharedLookup2(name, table, 44100, 8, false, SLS_ALL_MODULES);
    EXPECT_EQ(table, nullptr);
    // Had the first lookup left an entry behind, this one would find it.
    run.module.CreateSharedLookup2(name, table, 44100, 8, false, SLS_ALL_MODULES);
    EXPECT_EQ(table, nullptr);
}

TEST(SharedTables, ASecondRequestOfAnotherSizeGetsTheFirstTableAndAnError)
{
    ModuleRuntime run;
    const std::wstring name = uniqueName("sizes");
    ULookup* first = nullptr;
    ULookup* second = nullptr;
    run.module.CreateSharedLookup2(name, first, 44100, 100, true, SLS_ALL_MODULES);
    // TakeRecords also empties the queue, so later checks see just what was reported since the
    // previous call.
    EXPECT_TRUE(run.shell.TakeRecords().empty());

    run.module.CreateSharedLookup2(name, second, 44100, 200, true, SLS_ALL_MODULES);
    EXPECT_EQ(second, first);
    // The caller asked for 200 entries but holds a table of 100, so loops over a shared table must
    // be bounded by GetSize, not by the requested size.
    EXPECT_EQ(second->GetSize(), 100);

    const std::vector<QueueRecord> records = run.shell.TakeRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].handle, -4);
    EXPECT_EQ(records[0].id, id_to_long("mbox"));
    EXPECT_EQ(mboxText(records[0]),
              L"MODULE ERROR: Shared Memory allocation: Existing table wrong size for new allocation. Mem ID: " + name);
    // The type is the last four bytes of the payload, read from the end because the text before it
    // varies in length. Starting at -1 shows that the 0 really came from the record.
    int32_t type = -1;
    std::memcpy(&type, records[0].payload.data() + records[0].payload.size() - 4, 4);
    EXPECT_EQ(type, 0);

    // Without create the mismatch is not reported.
    run.module.CreateSharedLookup2(name, second, 44100, 300, false, SLS_ALL_MODULES);
    EXPECT_TRUE(run.shell.TakeRecords().empty());
}

TEST(SharedTables, FloatAndIntegerTablesShareTheKeyButNotTheirEntries)
{
    ModuleRuntime run;
    const std::wstring name = uniqueName("kinds");
    ULookup_Integer* integers = nullptr;
    ULookup* floats = reinterpret_cast<ULookup*>(uintptr_t{1});
    // The integer table comes first and takes the key; the float request with the same name, rate
    // and size then gets null.
    run.module.CreateSharedLookup2(name, integers, 44100, 4, true, SLS_ALL_MODULES);
    ASSERT_NE(integers, nullptr);
    run.module.CreateSharedLookup2(name, floats, 44100, 4, true, SLS_ALL_MODULES);
    EXPECT_EQ(floats, nullptr); // no second table, and no integers read as floats
}

TEST(SharedTables, TableValuesHaveNoDenormalsAndStorageIsAligned)
{
    ModuleRuntime run;
    ULookup* table = nullptr;
    run.module.CreateSharedLookup2(uniqueName("values"), table, 44100, 4, true, SLS_ALL_MODULES);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(table->GetData()) % 32, 0u);
    // 1e-25 is still a normal float (the smallest is about 1.2e-38), yet it reads back as 0, so
    // tiny values are dropped well before they could become denormal.
    table->SetValue(0, 1e-25f);
    table->SetValue(1, -0.5f);
    table->SetValue(4, 9.0f); // outside: ignored
    EXPECT_EQ(table->GetValueIndexed2(0), 0.0f);
    EXPECT_EQ(table->GetValueIndexed2(1), -0.5f);
    // With four entries, index 4 is the first one outside. Reading there gives 0 and not the 9
    // written above.
    EXPECT_EQ(table->GetValueIndexed2(4), 0.0f);
}

TEST(SharedTables, SharedMemoryIsInitialisedByItsFirstRequesterOnly)
{
    ModuleRuntime run;
    const std::wstring name = uniqueName("memory");
    void* memory = nullptr;
    int needsInitialise = -1;
    EXPECT_EQ(run.module.allocateSharedMemory(name.c_str(), &memory, 44100.0f, 10, needsInitialise, 1), 0);
    EXPECT_EQ(needsInitialise, 1);
    ASSERT_NE(memory, nullptr);

    void* again = nullptr;
    // 12 is more than the 10 first asked for but still fits, because the check goes by what the
    // block holds. The flag drops to 0 so that a second user doesn't overwrite the contents.
    EXPECT_EQ(run.module.allocateSharedMemory(name.c_str(), &again, 44100.0f, 12, needsInitialise, 1), 0);
    EXPECT_EQ(needsInitialise, 0);
    EXPECT_EQ(again, memory);

    // Asking for more than the block holds gives no memory (and the size error).
    void* bigger = reinterpret_cast<void*>(uintptr_t{1});
    EXPECT_EQ(run.module.allocateSharedMemory(name.c_str(), &bigger, 44100.0f, 100, needsInitialise, 1), -1);
    EXPECT_EQ(bigger, nullptr);
    EXPECT_EQ(needsInitialise, 0);
    // One record in total: the two requests that succeeded reported nothing.
    EXPECT_EQ(run.shell.TakeRecords().size(), 1u);

    // A negative size only looks: missing is not an error.
    void* none = nullptr;
    EXPECT_EQ(run.module.allocateSharedMemory(uniqueName("absent").c_str(), &none, 44100.0f, -1, needsInitialise, 1),
              0);
    EXPECT_EQ(none, nullptr);
    // Size 0 is an error, unlike the negative size that only looks.
    EXPECT_EQ(run.module.allocateSharedMemory(uniqueName("absent").c_str(), &none, 44100.0f, 0, needsInitialise, 1),
              -1);
    EXPECT_EQ(run.module.allocateSharedMemory(nullptr, &none, 44100.0f, 8, needsInitialise, 1), -1);
}

TEST(SharedTables, OscillatorWaveTablesAreFilledByTheFirstAsker)
{
    ModuleRuntime run;
    SharedOscWaveTable first;
    SharedOscWaveTable second;
    const std::wstring name = uniqueName("wave");
    EXPECT_TRUE(first.Create(&run.module, name, 44100.0f));
    EXPECT_FLOAT_EQ(first.sampleRate, 44100.0f);
    // False means the table already exists and must not be filled again.
    EXPECT_FALSE(second.Create(&run.module, name, 44100.0f));
    EXPECT_EQ(first.table, second.table);
    EXPECT_EQ(first.table->GetSize(), SharedOscWaveTable::tableSize);
    // The wave that did not create the table doesn't take over the rate, so its sampleRate must
    // not be used for calculations.
    EXPECT_FLOAT_EQ(second.sampleRate, -99.0f);
}

TEST(SharedTables, ARateIndependentWaveTableKeepsTheKeyMinusOne)
{
    ModuleRuntime run;
    SharedOscWaveTable wave;
    const std::wstring name = uniqueName("rate independent wave");
    ASSERT_TRUE(wave.Create(&run.module, name, -1.0f));
    ULookup* found = nullptr;
    run.module.CreateSharedLookup2(name, found, -1, SharedOscWaveTable::tableSize, false, SLS_ALL_MODULES);
    EXPECT_EQ(found, wave.table);
    // Key 0 finds nothing, so a rate of -1 is stored as it is and not raised to 0.
    run.module.CreateSharedLookup2(name, found, 0, SharedOscWaveTable::tableSize, false, SLS_ALL_MODULES);
    EXPECT_EQ(found, nullptr);
}

TEST(SharedTables, TheInterpolationTableIsAWindowedSincWithNormalisedRows)
{
    ModuleRuntime run;
    // The table has 33 rows of 8 taps, at index row * 8 + tap; row r stands for the fraction r /
    // 32.
    const float* table = run.module.GetInterpolationtable();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(run.module.GetInterpolationtable(), table);

    // Whole-sample positions are exact: row 0 passes the sample at tap 3 unchanged.
    for (int t = 0; t < 8; ++t)
    {
        EXPECT_EQ(table[t], t == 3 ? 1.0f : 0.0f) << "tap " << t;
        EXPECT_EQ(table[32 * 8 + t], t == 4 ? 1.0f : 0.0f) << "tap " << t;
    }
    for (int row = 0; row <= 32; ++row)
    {
        // Rows that sum to 1 keep a constant signal at its level whatever the fraction.
        float sum = 0.0f;
        for (int t = 0; t < 8; ++t)
            sum += table[row * 8 + t];
        EXPECT_NEAR(sum, 1.0f, 1e-5f) << "row " << row;
    }
    // Half way between samples the window is symmetric.
    EXPECT_NEAR(table[16 * 8 + 3], 0.610533f, 1e-5f);
    // Row 16 lies midway between taps 3 and 4, so those two weigh the same, as do taps 2 and 5,
    // each 1.5 samples away.
    EXPECT_FLOAT_EQ(table[16 * 8 + 3], table[16 * 8 + 4]);
    EXPECT_FLOAT_EQ(table[16 * 8 + 2], table[16 * 8 + 5]);
    // Fraction 1 is fraction 0 moved one sample on.
    EXPECT_FLOAT_EQ(table[32 * 8 + 4], 1.0f);
    EXPECT_EQ(table[32 * 8], 0.0f);
}
