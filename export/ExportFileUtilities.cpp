/*
 * Does the file work beneath a plug-in export: copying and pruning bundle folders, cutting names,
 * and reading processor types from Mac binaries. Module files pass through GetMvmsForExport into
 * imbedded_file records, whose Unload later writes the bytes; a module that is a folder carries no
 * bytes, only its sourcePath. Resources pass through ExportResourceFileList, which keys their
 * bytes by a flat name. The copy and delete helpers look at links themselves, so a link is copied
 * or removed as a link.
 */
#include "export/ExportAsPlugin.h"

#include <tinyxml.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <system_error>

#include "document/DocumentApplication.h"
#include "document/MorvalentDoc.h"
#include "foundation/PathText.h"
#include "foundation/conversion.h"
#include "foundation/conversion_files.h"
#include "foundation/vorn_file_api.h"
#include "registry/UgDatabase.h"
#include "resources/VornResourceManager.h"
#include "sdk/Module_Info3.h"

namespace fs = std::filesystem;

namespace
{
bool isLink(const fs::path& path)
{
    std::error_code ec;
    return fs::is_symlink(fs::symlink_status(path, ec));
}

// Removes whatever is at `target` (a link as the link itself) so that a copy never writes through it.
bool clearForCopy(const fs::path& target, std::error_code& ec)
{
    const fs::file_status status = fs::symlink_status(target, ec);
    // A missing target can set ec too, so a status error counts as nothing to clear; the copy that
    // follows meets any real problem.
    if (ec || !fs::exists(status))
    {
        ec.clear();
        return true;
    }
    if (fs::is_symlink(status) || !fs::is_directory(status))
        fs::remove(target, ec);
    else
        fs::remove_all(target, ec);
    return !ec;
}

// Copies one entry, calling itself for folders. An existing real folder at the destination is
// merged into and keeps entries the source lacks. On false, ec holds the error and whatever was
// already copied stays.
bool copyEntry(const fs::path& from, const fs::path& to, std::error_code& ec)
{
    const fs::file_status status = fs::symlink_status(from, ec);
    if (ec)
        return false;
    // The link is recreated instead of its target being copied, so relative links within a bundle
    // stay relative.
    if (fs::is_symlink(status))
    {
        if (!clearForCopy(to, ec))
            return false;
        fs::copy_symlink(from, to, ec);
        return !ec;
    }
    if (fs::is_directory(status))
    {
        const fs::file_status existing = fs::symlink_status(to, ec);
        ec.clear();
        if (!fs::is_directory(existing) || fs::is_symlink(existing))
        {
            if (!clearForCopy(to, ec))
                return false;
            fs::create_directory(to, ec);
            if (ec)
                return false;
        }
        for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec))
        {
            if (!copyEntry(it->path(), to / it->path().filename(), ec))
                return false;
        }
        return !ec;
    }
    if (fs::is_regular_file(status))
    {
        // Overwriting through copy_file would follow a link at the destination and change the file
        // behind it, so the link goes first.
        if (isLink(to) && !clearForCopy(to, ec))
            return false;
        fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
        return !ec;
    }
    return true; // sockets, pipes and devices have no place in a bundle
}

// A real folder, not a link to one.
bool realFolderPath(const fs::path& path)
{
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    return !ec && fs::is_directory(status) && !fs::is_symlink(status);
}

void removeBelow(const fs::path& folder, const fs::path& name)
{
    if (!realFolderPath(folder))
        return;
    std::error_code ignored;
    fs::remove_all(folder / name, ignored); // removes a link itself, never its target
}

// The caller must ensure offset + 4 <= bytes.size(). Each byte is widened before its shift,
// because a uint8_t would become int and 0xCA << 24 does not fit one.
uint32_t bigEndianWord(std::span<const uint8_t> bytes, size_t offset)
{
    return uint32_t(bytes[offset]) << 24 | uint32_t(bytes[offset + 1]) << 16 | uint32_t(bytes[offset + 2]) << 8 |
           uint32_t(bytes[offset + 3]);
}

uint32_t littleEndianWord(std::span<const uint8_t> bytes, size_t offset)
{
    return uint32_t(bytes[offset + 3]) << 24 | uint32_t(bytes[offset + 2]) << 16 | uint32_t(bytes[offset + 1]) << 8 |
           uint32_t(bytes[offset]);
}

const char* cpuTypeName(uint32_t cpuType)
{
    switch (cpuType)
    {
    case 0x01000007: return "X86_64";
    case 0x0100000C: return "ARM64";
    default: return "OTHER";
    }
}

size_t lastSeparator(std::wstring_view text)
{
    return text.find_last_of(L"/\\");
}
} // namespace

bool DirectoryExists(const std::wstring& path)
{
    std::error_code ec;
    return fs::is_directory(widePath(path), ec);
}

// Merges the entries of `from` into `to` and stops at the first that fails, leaving the earlier
// ones in place. `from` may itself be a link to a folder. Only the last folder of `to` is created,
// so its parent must exist.
std::wstring CopyDirectory(const std::wstring& from, const std::wstring& to)
{
    const fs::path source = widePath(from);
    std::error_code ec;
    // An existing plain file gives false without an error code; not_a_directory stands in so that
    // the returned text is not empty, which would mean success.
    if (!fs::is_directory(source, ec))
        return Utf8ToWstring((ec ? ec : std::make_error_code(std::errc::not_a_directory)).message());
    const fs::path target = widePath(to);
    const fs::file_status existing = fs::symlink_status(target, ec);
    ec.clear();
    if (fs::is_symlink(existing))
        fs::remove(target, ec);
    if (!ec && !fs::is_directory(fs::symlink_status(target, ec)))
    {
        ec.clear();
        fs::create_directory(target, ec);
    }
    for (fs::directory_iterator it(source, ec), end; !ec && it != end; it.increment(ec))
    {
        if (!copyEntry(it->path(), target / it->path().filename(), ec))
            break;
    }
    return ec ? Utf8ToWstring(ec.message()) : std::wstring();
}

std::wstring StripPath(const std::wstring& path)
{
    const size_t separator = lastSeparator(path);
    return separator == std::wstring::npos ? path : path.substr(separator + 1);
}

// Scans backwards and stops at a separator, so a dot in a folder name is not taken for an
// extension: "kit.v2/snare" stays whole, "kit.v2/snare.wav" becomes "kit.v2/snare".
std::string StripExtension(const std::string& path)
{
    for (size_t i = path.size(); i-- > 0;)
    {
        if (path[i] == '.')
            return path.substr(0, i);
        if (path[i] == '/' || path[i] == '\\')
            break;
    }
    return path;
}

// Drops characters instead of replacing them: "A/B: C" becomes "AB C". Different texts can
// therefore give the same name, and the result may be empty.
std::wstring SanitizeFileName(const std::wstring& text)
{
    std::wstring result;
    result.reserve(text.size());
    for (wchar_t c : text)
    {
        if (std::wstring_view(L"<>:\"/\\|?*^").find(c) == std::wstring_view::npos)
            result += c;
    }
    return result;
}

// LinkEndChild makes the parent the owner, so the returned pointer must not be deleted. Ids follow
// the order of calls.
TiXmlElement* PinElementAppender::appendPinElement()
{
    auto* pin = new TiXmlElement("Pin");
    parent->LinkEndChild(pin);
    pin->SetAttribute("id", pinCounter++);
    return pin;
}

// Covers the bundle's own Contents and that of each bundle directly inside PlugIns, no deeper.
// `platform` must be a single folder name, as it is joined to Contents and removed with all it
// holds. Failed removals are not reported.
void removePlatformFolders(const fs::path& bundle, const std::wstring& platform)
{
    const fs::path contents = bundle / "Contents";
    if (!realFolderPath(contents))
        return;
    const fs::path name = widePath(platform);
    removeBelow(contents, name);

    const fs::path plugIns = contents / "PlugIns";
    if (!realFolderPath(plugIns))
        return;
    std::error_code ec;
    for (fs::directory_iterator it(plugIns, ec), end; !ec && it != end; it.increment(ec))
    {
        // A linked bundle lies outside this one: leave it alone.
        if (realFolderPath(it->path()) && realFolderPath(it->path() / "Contents"))
            removeBelow(it->path() / "Contents", name);
    }
}

// `path`, when given, says where to read, while filename stays `name`. Contents remain empty for a
// folder, an unreadable file and an empty file alike, so GetMvmsForExport tests the path to
// recognise a bundle folder.
imbedded_file::imbedded_file(DocumentApplication* application, const std::wstring& name, const std::wstring& path)
    : filename(name)
{
    if (name.empty())
        return;
    const std::wstring& wanted = path.empty() ? name : path;
    const std::wstring resolved = application ? application->ResolveFilename(wanted, L"*") : wanted;
    if (DirectoryExists(resolved))
        return;
    std::ifstream in(widePath(resolved), std::ios::binary);
    if (in)
        contents.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Returns the target path even when the write failed, and an older file there then stays as it
// was. Folders in filename are dropped: "sub/a.bin" lands directly in `folder`.
std::wstring imbedded_file::Unload(const fs::path& folder) const
{
    const fs::path target = folder / widePath(StripPath(filename));
    // Written beside the target first, so that a failed write leaves no file.
    fs::path partial = target;
    partial += ".partial";
    bool written = false;
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        if (out)
        {
            out.write(contents.data(), std::streamsize(contents.size()));
            // Buffered bytes may reach the disk only at close, so the stream is tested after it.
            out.close();
            written = !out.fail();
        }
    }
    std::error_code ec;
    if (written)
        fs::rename(partial, target, ec); // replaces a link at the target, never writes through it
    if (!written || ec)
        fs::remove(partial, ec);
    return pathText(target);
}

bool FilenameIsEmbedded(const EmbeddedFileList& list, const std::wstring& name)
{
    for (const auto& record : list)
    {
        if (record->filename == name)
            return true;
    }
    return false;
}

std::wstring GetMvmsForExport(const std::map<std::wstring, Module_Info*>& modules, CMorvalentDocBase* document,
                              EmbeddedFileList& list)
{
    DocumentApplication* application = document ? document->application() : nullptr;
    for (const auto& [id, description] : modules)
    {
        if (!description || !description->getSerialiseFlag())
            continue;
        const auto* external = dynamic_cast<const Module_Info3*>(description);
        if (!external)
            continue;
        const std::wstring filePath = external->Filename();
        const std::wstring name = StripPath(filePath);
        // Several modules can come from one file, which is shipped once. Names are compared
        // without their folders, so of two equally named files the one met first, in id order,
        // wins.
        if (FilenameIsEmbedded(list, name) || filePath.empty())
            continue;
        auto record = std::make_unique<imbedded_file>(application, name, filePath);
        record->sourcePath = filePath;
        if (!record->contents.empty() || DirectoryExists(record->sourcePath))
            list.push_back(std::move(record));
    }
    return {};
}

// A fat header is big-endian: magic, entry count, then entries of 20 bytes (0xCAFEBABE) or 32
// bytes (0xCAFEBABF), each opening with its processor type. Anything else is read as one
// little-endian image with the type at offset 4. Fewer than 8 bytes give an empty text; an unknown
// magic gives "OTHER".
std::string MacArchitecturesFromHeader(std::span<const uint8_t> header)
{
    if (header.size() < 8)
        return {};
    uint32_t magic = bigEndianWord(header, 0);
    uint32_t count = bigEndianWord(header, 4);
    if ((magic == 0xCAFEBABE || magic == 0xCAFEBABF) && count > 1)
    {
        if (count > 0x7FFFFFFF)
            return {};
    }
    else
    {
        magic = littleEndianWord(header, 0);
        count = 1;
    }

    std::string result;
    // Names at most four entries. With an 80-byte header, the fourth 20-byte entry starts at 8 +
    // 60 = 68 and its type fits; the fourth 32-byte entry would start at 8 + 96 = 104, which ends
    // the loop.
    for (uint32_t i = 0; i < count && i < 4; ++i)
    {
        const char* name = "OTHER";
        size_t offset = 0;
        switch (magic)
        {
        case 0xCAFEBABF: offset = 8 + 32 * size_t(i); break;
        case 0xCAFEBABE: offset = 8 + 20 * size_t(i); break;
        case 0xFEEDFACF: offset = 4; break;
        default: break;
        }
        if (offset != 0)
        {
            // An entry beyond the bytes read is not reported rather than guessed.
            if (offset + 4 > header.size())
                break;
            const uint32_t cpuType =
                magic == 0xFEEDFACF ? littleEndianWord(header, offset) : bigEndianWord(header, offset);
            name = cpuTypeName(cpuType);
        }
        if (!result.empty())
            result += ", ";
        result += name;
    }
    return result;
}

// Examines the first regular file the system lists in Contents/MacOS, in no particular order. The
// text is empty without such a file or when it has fewer than 80 bytes.
std::string isFatMacMvm(const fs::path& bundle)
{
    std::error_code ec;
    fs::path executable;
    for (fs::directory_iterator it(bundle / "Contents" / "MacOS", ec), end; !ec && it != end; it.increment(ec))
    {
        std::error_code statusError;
        if (fs::is_regular_file(it->path(), statusError))
        {
            executable = it->path();
            break;
        }
    }
    if (executable.empty())
        return {};

    std::ifstream in(executable, std::ios::binary);
    if (!in)
    {
        std::cerr << "Failed to open file: " << executable.string() << '\n';
        return {};
    }
    std::array<uint8_t, 80> header{};
    in.read(reinterpret_cast<char*>(header.data()), std::streamsize(header.size()));
    if (in.gcount() != std::streamsize(header.size()))
    {
        std::cerr << "Failed to read file: " << executable.string() << '\n';
        return {};
    }
    return MacArchitecturesFromHeader(header);
}

namespace
{
// Here 0 means success. `bytes` is valid only when true is returned, since a short read fails
// after the buffer has been sized. Once opened, the file is released on success and failure alike.
bool readWhole(VornResourceManager& resources, const std::string& uri, std::string& bytes)
{
    vorn::IProtectedFile2* file = nullptr;
    if (resources.OpenUri(uri.c_str(), &file) != 0 || !file)
        return false;
    std::int64_t size = 0;
    bool ok = file->getSize(&size) == 0 && size >= 0;
    if (ok)
    {
        bytes.assign(size_t(size), '\0');
        std::int64_t read = 0;
        ok = size == 0 || (file->read(bytes.data(), size, &read) == 0 && read == size);
    }
    file->release();
    return ok;
}

// The skins folder is cut off first, then a project folder prefix becomes "PSS". With "/p/skin" as
// project folder, "/p/skin/knob.png" turns into "PSS/knob.png" and then "PSS__knob.png";
// "C:/a.png" outside both folders gives "C___a.png".
std::string flatName(std::string name, const std::string& skinsFolder, const std::string& projectSkinFolder)
{
    if (skinsFolder.size() < name.size() && name.starts_with(skinsFolder))
        name.erase(0, skinsFolder.size());
    // Without a project file there is no project prefix; an empty one would match every name.
    if (!projectSkinFolder.empty() && projectSkinFolder.size() < name.size() && name.starts_with(projectSkinFolder))
        name.replace(0, projectSkinFolder.size(), "PSS");
    std::string flat;
    flat.reserve(name.size() + 8);
    for (char c : name)
    {
        if (c == '/' || c == '\\')
            flat += "__";
        else if (c == ':')
            flat += '_';
        else
            flat += c;
    }
    return flat;
}
} // namespace

std::map<std::string, std::string> ExportResourceFileList(const std::multimap<int32_t, std::string>& uris,
                                                          VornResourceManager& resources,
                                                          const std::wstring& skinsFolder)
{
    static const std::array<std::string_view, 8> leftOut = {"wav", "mp3", "ogg", "mid",
                                                            "sf2", "sfz", "flac", "midi"};
    const std::string skins = WStringToUtf8(skinsFolder);
    const std::string projectSkins = resources.projectSkinFolder().string();

    std::map<std::string, std::string> files;
    for (const auto& [handle, uri] : uris)
    {
        const std::string extension = GetExtension(uri);
        if (std::find(leftOut.begin(), leftOut.end(), extension) != leftOut.end())
            continue;
        const std::string name = flatName(uri, skins, projectSkins);
        // A name already stored, as when one URI is listed under several handles, is not read
        // again.
        if (files.count(name))
            continue;
        std::string bytes;
        if (readWhole(resources, uri, bytes))
            files.emplace(name, std::move(bytes));
        // A bitmap can have a mask beside it that the list does not mention: "knob.bmp" also tries
        // "knob_mask.bmp". A missing mask is no error.
        if (extension == "bmp")
        {
            std::string mask;
            const std::string maskName = StripExtension(name) + "_mask.bmp";
            if (!files.count(maskName) && readWhole(resources, StripExtension(uri) + "_mask.bmp", mask))
                files.emplace(maskName, std::move(mask));
        }
    }
    return files;
}
