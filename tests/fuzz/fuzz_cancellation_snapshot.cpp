// fuzz-links: document
// Cancellation snapshot files from elsewhere: any bytes read as records or as
// fewer of them, never allocating more than the file holds, and the orphan
// search over whatever was read.

#include <cstddef>
#include <cstdint>
#include <list>

#include "document/CancellationAnalyse.h"
#include "fuzz/FuzzStartup.h"
#include "fuzz/memory_file.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::startAsThePrograms();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static MemoryFile input("fuzz.raw");
    std::list<mod_an> records;
    serializeCancelationSnapshot(input.write(data, size), records);
    size_t held = 0;
    for (const mod_an& record : records)
    {
        for (const mod_an::plug& plug : record.plugs)
            held += plug.destinations.size() * 8 + plug.samples.size() * 4;
    }
    if (held > size)
        __builtin_trap();
    (void)getOrphans(records);
    return 0;
}
