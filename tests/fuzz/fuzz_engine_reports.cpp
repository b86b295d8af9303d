// fuzz-links: engine
// What the engine's diagnostics read from outside: the debug snapshot
// configuration text beside the program, and a "cpu" record's payload as the
// GUI side reads it from the engine's queue. The first byte picks the reader.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "engine/DebugSnapshot.h"
#include "engine/cpu_accumulator.h"
#include "foundation/my_streams.h"
#include "fuzz/FuzzStartup.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::startAsThePrograms();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const std::span<const uint8_t> rest(data + 1, size - 1);
    if (data[0] & 1)
    {
        const int64_t time = debug_snapshot::parseSnapshotTime(
            std::string_view(reinterpret_cast<const char*>(rest.data()), rest.size()));
        if (time < -1)
            __builtin_trap();
        return 0;
    }
    cpu_accumulator accumulator;
    vorn::hosting::memory_input_stream stream{rest};
    cpu_accumulator::staticUpdate(&accumulator, stream);
    if (accumulator.instanceStates.size() > cpu_accumulator::maxInstances + 1)
        __builtin_trap();
    return 0;
}
