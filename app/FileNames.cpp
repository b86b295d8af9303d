/*
 * Answers questions about file names from their text alone, without touching the disk. Separators
 * are matched by hand so that "/" and "\" count as equal.
 */
#include "app/FileNames.h"

#include <cwctype>
#include <filesystem>

#include "foundation/conversion.h"

namespace
{
bool isAsciiLetter(wchar_t c)
{
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
}

bool isSeparator(wchar_t c)
{
    return c == L'/' || c == L'\\';
}
} // namespace

bool isAbsoluteUrl(const std::wstring& text)
{
    const size_t end = text.find(L"://");
    if (end == std::wstring::npos || end == 0 || !isAsciiLetter(text[0]))
        return false;
    for (size_t i = 1; i < end; ++i)
    {
        const wchar_t c = text[i];
        if (!isAsciiLetter(c) && !(c >= L'0' && c <= L'9') && c != L'+' && c != L'-' && c != L'.')
            return false;
    }
    return true;
}

bool isSkinFile(const std::wstring& extension)
{
    return extension == L"bmp" || extension == L"png" || extension == L"jpg" || extension == L"svg";
}

// "a.tar.gz" gives "gz". A name such as ".profile" gives nothing, because std::filesystem takes a
// single leading dot as part of the stem.
std::wstring extensionOf(const std::wstring& path)
{
    const std::wstring extension = pathText(widePath(path).extension());
    return extension.empty() ? extension : extension.substr(1);
}

std::size_t insideFolder(const std::wstring& path, const std::wstring& folder, bool ignoreCase)
{
    if (folder.empty() || path.size() < folder.size())
        return std::wstring::npos;
    for (size_t i = 0; i < folder.size(); ++i)
    {
        const wchar_t a = ignoreCase ? static_cast<wchar_t>(std::towlower(path[i])) : path[i];
        const wchar_t b = ignoreCase ? static_cast<wchar_t>(std::towlower(folder[i])) : folder[i];
        if (a != b && !(isSeparator(a) && isSeparator(b)))
            return std::wstring::npos;
    }
    // The separator was already matched as the folder's last character, so there is none left to
    // skip.
    if (isSeparator(folder.back()))
        return folder.size();
    if (path.size() == folder.size())
        return folder.size();
    // For "/a/audio", "/a/audio/x.wav" has a separator at index 8 and gives 9; "/a/audio2/x.wav"
    // has "2" there and is refused.
    return isSeparator(path[folder.size()]) ? folder.size() + 1 : std::wstring::npos;
}

