/*
 * Both conversions pass through a narrow UTF-8 string, which a POSIX path stores unchanged.
 */
#include "foundation/PathText.h"

#include "foundation/conversion.h"

std::filesystem::path widePath(const std::wstring& text)
{
    return std::filesystem::path(WStringToUtf8(text));
}

std::wstring pathText(const std::filesystem::path& path)
{
    return Utf8ToWstring(path.string());
}
