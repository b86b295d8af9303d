// fuzz-links: resources foundation
// A skin's global.txt (font categories) read, written and read again, and the
// resource names a module or a document may ask for. The resource names are the
// input's first three lines: a name, a skin, and a full URI.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <unistd.h>

#include "foundation/conversion.h"
#include "foundation/return_string.h"
#include "fuzz/FuzzStartup.h"
#include "resources/SkinFontInfo.h"
#include "resources/VornResourceManager.h"

namespace fs = std::filesystem;

namespace
{
void require(bool holds)
{
    if (!holds)
        __builtin_trap();
}

/// A skins folder of its own, so that names resolve against something real.
const fs::path& skinsFolder()
{
    static const fs::path folder = [] {
        const fs::path root = fs::temp_directory_path() / ("morvalent-fuzz-skins-" + std::to_string(getpid()));
        fs::create_directories(root / "default");
        fs::create_directories(root / "Blue");
        for (const char* file : {"default/knob.png", "Blue/knob.png", "default/global.txt"})
            std::ofstream((root / file).string()) << "x";
        std::atexit([] { std::error_code ignored; fs::remove_all(skinsFolder(), ignored); });
        return root;
    }();
    return folder;
}

std::string_view line(std::string_view& rest)
{
    const size_t end = rest.find('\n');
    const std::string_view first = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    return first;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::startAsThePrograms();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const auto read = ReadFontCategories(text);
    std::map<std::wstring, FontMetadata> categories;
    for (const auto& category : read)
        categories[category.category] = ToFontMetadata(SkinFontInfo(category));
    // What was written reads back as the same categories.
    const auto again = ReadFontCategories(WriteFontCategories(categories));
    std::map<std::wstring, int> names;
    for (const auto& category : again)
        ++names[category.category];
    // A name holding both kinds of quote has no written form.
    for (const auto& [name, metadata] : categories)
        require(names.count(name) == 1 || (name.find(L'"') != std::wstring::npos && name.find(L'\'') != std::wstring::npos));

    std::string_view rest = text;
    const std::string name(line(rest));
    const std::string skin(line(rest));
    const std::string uri(line(rest));
    VornResourceManager_editor manager;
    manager.resourceFolders[VornResourceType::Image] = Utf8ToWstring((skinsFolder() / "").string());
    for (const char* type : {"png", "wav", ""})
    {
        vorn::ReturnString found;
        (void)manager.FindResourceU(3, skin, name.c_str(), type, &found);
    }
    (void)manager.ShortenResourceUri(uri);
    (void)manager.ResolveResourceUri(fs::path(name), Utf8ToWstring(skin));
    return 0;
}
