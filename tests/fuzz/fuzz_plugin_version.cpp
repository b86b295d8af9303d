// fuzz-links: export
// The plug-in version a project file names, read as wide text. A version that
// parses has three numbers of one byte each, and its own text parses to it again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "export/PluginVersion.h"
#include "foundation/conversion.h"
#include "fuzz/FuzzStartup.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::startAsThePrograms();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::wstring text = Utf8ToWstring(std::string(reinterpret_cast<const char*>(data), size));
    const std::optional<PluginVersion> version = ParsePluginVersion(text);
    if (!version)
        return 0;
    for (int number : {version->major, version->minor, version->patch})
    {
        if (number < 0 || number > 255)
            std::abort();
    }
    const std::optional<PluginVersion> again = ParsePluginVersion(Utf8ToWstring(version->text()));
    if (!again || again->integerText() != version->integerText())
        std::abort();
    return 0;
}
