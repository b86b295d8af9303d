// File names, folders, whole-file reading, quoting and XML-safe text.

#include "foundation/conversion_files.h"

#include <cerrno>
#include <cwctype>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/PathText.h"
#include "foundation/conversion.h"

namespace
{
bool isSeparator(wchar_t c)
{
    return c == L'/' || c == L'\\';
}

// Scans back from the last character, stopping before index 0, for a "." that
// comes after the last separator.
template <typename String>
String extensionOf(const String& lowered)
{
    for (size_t i = lowered.size(); i-- > 1;)
    {
        const auto c = lowered[i];
        if (c == '.')
            return lowered.substr(i + 1);
        if (c == '/' || c == '\\')
            break;
    }
    return String();
}

bool isSplitSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
} // namespace

// ---------------------------------------------------------------------------
// File names and files

std::wstring GetExtension(std::wstring fileName)
{
    for (auto& c : fileName)
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return extensionOf(fileName);
}

std::string GetExtension(std::string fileName)
{
    // ASCII letters only, so that the bytes of multi-byte characters stay intact.
    for (auto& c : fileName)
    {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return extensionOf(fileName);
}

void decompose_filename(const std::wstring& path, std::wstring& name, std::wstring& folder, std::wstring& extension)
{
    std::wstring newExtension = GetExtension(path);

    // Unlike the extension search, this one looks at index 0 too, so ".hidden" has
    // an empty name.
    size_t cut = std::wstring::npos;
    for (size_t i = path.size(); i-- > 0;)
    {
        if (isSeparator(path[i]))
            break;
        if (path[i] == L'.')
        {
            cut = i;
            break;
        }
    }
    const std::wstring base = path.substr(0, cut);
    const size_t separator = base.find_last_of(L"/\\");

    // Outputs are assigned last: the caller may pass `path` as one of them.
    folder = separator == std::wstring::npos ? std::wstring() : base.substr(0, separator + 1);
    name = separator == std::wstring::npos ? base : base.substr(separator + 1);
    extension = std::move(newExtension);
}

bool FileExists(const std::wstring& path)
{
    if (path.empty())
        return false;
    // Asks for read permission without opening: opening a FIFO named in a document
    // would block until something writes to it.
    return faccessat(AT_FDCWD, WStringToUtf8(path).c_str(), R_OK, AT_EACCESS) == 0;
}

bool CreateFolderRecursive(std::wstring path)
{
    return std::filesystem::create_directories(widePath(path));
}

int readFileText(const std::string& path, std::string& text)
{
    text.clear();
    // Non-blocking so that a FIFO does not hang the open; only regular files have a
    // size to read (a folder's end position is no byte count).
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return errno != 0 ? errno : EIO;
    struct stat info{};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    {
        const int failure = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        close(fd);
        return failure;
    }
    text.resize(static_cast<size_t>(info.st_size));
    size_t done = 0;
    int failure = 0;
    while (done < text.size())
    {
        const ssize_t got = read(fd, text.data() + done, text.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
        {
            failure = errno != 0 ? errno : EIO;
            text.clear();
            break;
        }
        if (got == 0) // the file shrank while being read
        {
            text.resize(done);
            break;
        }
        done += static_cast<size_t>(got);
    }
    close(fd);
    return failure;
}

void FileToString(const std::string& path, std::string& text)
{
    readFileText(path, text);
}

// ---------------------------------------------------------------------------
// Quoting, XML text and identifiers

std::string QuoteStringIfSpaces(const std::string& text)
{
    if (text.empty())
        return "''";
    if (text.find(' ') != std::string::npos)
        return "'" + text + "'";
    return text;
}

std::string UnQuoteStringIfSpaces(const std::string& text)
{
    if (text == "''")
        return {};
    if (text.size() >= 2 && text.find(' ') != std::string::npos && text.front() == '\'' && text.back() == '\'')
        return text.substr(1, text.size() - 2);
    return text;
}

std::string EscapeXmlSpecialCharacters(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text)
    {
        switch (c)
        {
        case '"':
            out += "&quot;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '\'':
            out += "&apos;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '\0':
            break;
        default:
            out += c;
        }
    }
    return out;
}

void MakeLegalXml(std::wstring& text)
{
    std::erase(text, L'"');
    std::erase(text, L'\\');
}

void MakeLegalVariableName(std::wstring& text)
{
    text = Trim(std::move(text));
    for (const wchar_t c : std::wstring_view(L"!#$%&()*+,./:;<=>?@[\\]^{|}~"))
        std::erase(text, c);
    for (auto& c : text)
    {
        if (c == L' ' || c == L'-')
            c = L'_';
    }
}

void XmlSplitString(const char* text, std::vector<std::string>& tokens)
{
    if (text == nullptr)
        return;
    const char* p = text;
    while (true)
    {
        while (*p != '\0' && isSplitSpace(*p))
            ++p;
        if (*p == '\0')
            return;
        const char* start = p;
        if (*p == '"' || *p == '\'')
        {
            const char quote = *p++;
            start = p;
            while (*p != '\0' && *p != quote)
                ++p;
            tokens.emplace_back(start, p);
            if (*p == quote)
                ++p;
        }
        else
        {
            // Only a space or a quote ends a plain token; a tab belongs to it.
            while (*p != '\0' && *p != ' ' && *p != '"' && *p != '\'')
                ++p;
            tokens.emplace_back(start, p);
        }
    }
}
