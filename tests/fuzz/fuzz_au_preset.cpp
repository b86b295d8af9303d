// fuzz-links: export
// .aupreset files from elsewhere: any bytes, well-formed or not, read as a text or
// as nothing.

#include <cstddef>
#include <cstdint>
#include <string>

#include "export/AuPreset.h"
#include "fuzz/FuzzStartup.h"
#include "fuzz/memory_file.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::startAsThePrograms();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static MemoryFile input("fuzz.aupreset");
    const std::string text = AuPresetUtil::ReadPreset(input.write(data, size));
    (void)text;
    return 0;
}
