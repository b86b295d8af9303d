// fuzz-links: export
// .vstpreset files from elsewhere: whatever chunk list, counts and meta-info they
// hold, reading must stay inside the file, and the text read must write and read
// back unchanged.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "export/VstPreset.h"
#include "fuzz/FuzzStartup.h"
#include "fuzz/memory_file.h"

namespace
{
/// A folder for the written-back file, removed when the fuzzer ends.
struct ScratchFolder
{
    ScratchFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "fuzz-vstpreset-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            __builtin_trap();
        folder = pattern;
    }
    ~ScratchFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::filesystem::path folder;
};
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::startAsThePrograms();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static MemoryFile input("fuzz.vstpreset");
    static const ScratchFolder scratch;
    static const std::wstring again = (scratch.folder / "again.vstpreset").wstring();

    std::string category;
    const std::string text = VstPresetUtil::ReadPreset(input.write(data, size), &category);
    if (text.empty())
        return 0;
    if (!VstPresetUtil::WritePreset(again, category, "Vendor", "Name", "", text))
        __builtin_trap();
    std::string categoryAgain;
    if (VstPresetUtil::ReadPreset(again, &categoryAgain) != text)
        __builtin_trap();
    // The XML parser turns a carriage return of an attribute into a line feed.
    if (category.find('\r') == std::string::npos && categoryAgain != category)
        __builtin_trap();
    return 0;
}
