#pragma once

// The plug-in export (ExportAsPlugin, at the end), its file and folder helpers,
// the module files a design carries into an exported bundle, and the resources
// its modules resolved, stored under flat names. The helpers live in
// ExportFileUtilities.cpp.

#include <cstdint>
#include <filesystem>
#include <list>
#include <map>
#include <memory>
#include <span>
#include <string>

class CMorvalentDocBase;
class DocumentApplication;
class Module_Info;
class TiXmlElement;
class VornResourceManager;

/// True when the path names an existing folder (links followed); false on any error.
bool DirectoryExists(const std::wstring& path);

/// Copies the folder `from` into `to`, replacing same-named files there. Links are copied as
/// links and never followed. Empty on success, else the error's message; what was copied stays.
std::wstring CopyDirectory(const std::wstring& from, const std::wstring& to);

/// The part after the last '/' or '\'; the whole text without one.
std::wstring StripPath(const std::wstring& path);

/// The text before the file name's extension dot; unchanged when the file name has none.
std::string StripExtension(const std::string& path);

/// The text without the characters file names may not hold (< > : " / \ | ? * ^).
std::wstring SanitizeFileName(const std::wstring& text);

/// Numbers the Pin elements of a plug-in descriptor in the order they are appended.
struct PinElementAppender
{
    TiXmlElement* parent = nullptr;
    int pinCounter = 0;

    /// A new last child Pin of `parent` whose id is the counter, which then goes up by one.
    TiXmlElement* appendPinElement();
};

/// Deletes bundle/Contents/platform and the same folder in every bundle of Contents/PlugIns.
/// Errors are ignored; nothing is deleted through a link.
void removePlatformFolders(const std::filesystem::path& bundle, const std::wstring& platform);

/// One file carried into an export: a module plug-in file or a listed extra file.
class imbedded_file
{
public:
    /// Reads the file `path` (or `name` when `path` is empty), resolved by the application;
    /// a folder or an unreadable file leaves the contents empty.
    imbedded_file(DocumentApplication* application, const std::wstring& name, const std::wstring& path);

    /// Writes the contents as `folder`/(the file name without folder parts) and returns that
    /// path. A failed write leaves no file there and reports nothing.
    std::wstring Unload(const std::filesystem::path& folder) const;

    std::wstring sourcePath; ///< empty for listed extra files
    std::wstring filename;   ///< last path component for module files, the listed entry otherwise
    std::string contents;
};

using EmbeddedFileList = std::list<std::unique_ptr<imbedded_file>>;

/// Whether a record of the list has exactly that file name.
bool FilenameIsEmbedded(const EmbeddedFileList& list, const std::wstring& name);

/// Appends a record for every module plug-in file the design uses (descriptions marked for
/// serialising), one per file name, in module-id order. Always returns an empty text.
std::wstring GetMvmsForExport(const std::map<std::wstring, Module_Info*>& modules, CMorvalentDocBase* document,
                              EmbeddedFileList& list);

/// The architectures of the executable in `bundle`/Contents/MacOS joined by ", "; empty when
/// it cannot tell (read failures go to standard error).
std::string isFatMacMvm(const std::filesystem::path& bundle);

/// The architectures named by the first bytes of a Mach-O file, as isFatMacMvm gives them;
/// entries past the end of `header` are not reported. Empty for fewer than 8 bytes.
std::string MacArchitecturesFromHeader(std::span<const uint8_t> header);

/// Recorded resource URIs under flat names with their contents: audio, MIDI and sound-font
/// files left out, the mask of every bitmap added. The skins folder prefix is cut and the
/// project skin folder becomes "PSS". Reads through `resources`, writes nothing.
std::map<std::string, std::string> ExportResourceFileList(const std::multimap<int32_t, std::string>& uris,
                                                          VornResourceManager& resources,
                                                          const std::wstring& skinsFolder);

/// Turns the open design into a plug-in: kind 6 a Vorn plug-in bundle under
/// <documents>/Morvalent Projects/Vorn Export, kind 4 a JUCE project, any other kind a VST3 bundle in
/// <plug-ins folder>/VST3 with its macOS copy and an Audio Unit beside it in the Mac export folder (and
/// a Vorn bundle when its template exists). Presets come from `presetsFolder` when it is not empty, else
/// from the programs. Problems are shown through the document's application; the open document is
/// restored afterwards, keeping the plug-in names and panel size the export set. True when it ran to its
/// end and showed its final report; false when it refused or failed. // [GUI thread]
bool ExportAsPlugin(CMorvalentDocBase* document, int kind, std::wstring presetsFolder);
