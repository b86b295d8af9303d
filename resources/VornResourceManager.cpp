/*
 * Finds the file or bundled resource behind a name that a module asks for, and opens it. A request
 * goes through RegisterResourceUri to one of two searches, chosen by isEditor(): the editor walks
 * separate skin and project folders, while the base manager expects the flattened names of an
 * exported plug-in. Both build candidate paths and leave the existence checks to testCandidate.
 * The resulting URI can later be given to OpenUri, where the editor replaces a skin's "global.txt"
 * with merged font text. The project path is guarded by a mutex; the recorded URIs and the folder
 * table are used without one.
 */
#include "resources/VornResourceManager.h"

#include "foundation/BundleInfo.h"
#include "foundation/PathText.h"
#include "foundation/conversion.h"
#include "foundation/vorn_ids.h"
#include "resources/ProtectedFile.h"
#include "resources/SkinMgr.h"

#include <cstring>
#include <system_error>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Extensions = std::vector<std::string>;

/// What a type word makes of the search; the first matching row of the table applies.
struct TypeWordRule {
    // Unused places are null and are skipped when matching.
    const char* words[3];
    Extensions extensions;
    bool replace;           // replace the list (else append)
    bool setsKind;          // selects its kind's folder
    VornResourceType kind;
    bool skinResource;      // marks the request as a skin resource
};

// Words must match whole and in their case, so "ImageMeta" is not taken for "Image". The image
// rows set no kind, because both searches begin with Image.
const std::vector<TypeWordRule>& typeWordRules() {
    static const std::vector<TypeWordRule> rules{
        {{"ImageMeta", nullptr, nullptr}, {".txt"}, false, false, VornResourceType::Image, true},
        {{"Image", "png", "svg"}, {".png", ".bmp", ".jpg", ".svg"}, true, false, VornResourceType::Image, true},
        {{"Audio", "wav", nullptr}, {".wav"}, false, true, VornResourceType::Audio, false},
        {{"Instrument", "sfz", "sf2"}, {".sf2", ".sfz"}, true, true, VornResourceType::Instrument, false},
        {{"MIDI", "mid", nullptr}, {".mid"}, false, true, VornResourceType::Midi, false},
    };
    return rules;
}

// The last three arguments hold the caller's starting values, and an unknown or empty word leaves
// them as they are.
void applyTypeWord(const std::string& word, Extensions& extensions, VornResourceType& kind, bool& skinResource) {
    for (const auto& rule : typeWordRules()) {
        bool matches = false;
        for (const char* candidate : rule.words)
            matches = matches || (candidate && word == candidate);
        if (!matches)
            continue;
        // Replacing discards what the caller put in: "global" starts with ".txt" in the editor
        // search, and the word "Image" turns that into the four picture extensions. Appending with
        // "Audio" would keep ".txt" in front.
        if (rule.replace)
            extensions = rule.extensions;
        else
            extensions.insert(extensions.end(), rule.extensions.begin(), rule.extensions.end());
        if (rule.setsKind)
            kind = rule.kind;
        if (rule.skinResource)
            skinResource = true;
        return;
    }
}

/// The candidate as it is, then with each extension in place of its own; empty when none exists.
std::wstring testCandidate(const fs::path& candidate, const Extensions& extensions) {
    // A file on disk is preferred to a bundled resource of the same name. The scheme in front of a
    // bundled name is what OpenUri later recognises and strips.
    auto tryOne = [](const fs::path& path) -> std::wstring {
        const std::wstring wide = pathText(path);
        if (FileExists(wide))
            return wide;
        if (ResourceExists(wide))
            return Utf8ToWstring(BundleInfo::resourceTypeScheme) + wide;
        return {};
    };
    if (auto found = tryOne(candidate); !found.empty())
        return found;
    // The list order decides between several existing files: for "knob" as an image the tries are
    // knob, knob.png, knob.bmp, knob.jpg and knob.svg.
    for (const auto& extension : extensions) {
        fs::path withExtension = candidate;
        withExtension.replace_extension(extension);
        if (auto found = tryOne(withExtension); !found.empty())
            return found;
    }
    return {};
}

/// An exported plug-in keeps every file in one folder: separators become "__", and ":" "_" unless kept.
std::wstring flatten(std::wstring text, bool colons) {
    // With colons replaced, "C:/skins/a.png" becomes "C___skins__a.png".
    replacein(text, L"/", L"__");
    replacein(text, L"\\", L"__");
    if (colons)
        replacein(text, L":", L"_");
    return text;
}

}  // namespace

bool ResourceExists(const std::wstring& name) {
    return BundleInfo::instance().ResourceExists(WStringToUtf8(name).c_str());
}

// ---------------------------------------------------------------------------
// Instance and project file

VornResourceManager* VornResourceManager::Instance() {
    // The process-wide manager is the editor kind, so its versions of isEditor and OpenUri apply.
    static VornResourceManager_editor manager;
    return &manager;
}

bool VornResourceManager::isEditor() {
    return false;
}

void VornResourceManager::setProjectFile(const fs::path& projectPath) {
    fs::path file;
    if (!projectPath.empty()) {
        const std::wstring name = pathText(projectPath.filename());
        // The name is cut at its first dot, not its last: "Song.v2.prj" is kept as "Song", which
        // leads to the folders "Song.skin" and "Song.resources". A name without a dot is kept
        // whole.
        const size_t dot = name.find(L'.');
        file = name.empty() || dot == std::wstring::npos ? projectPath
                                                         : projectPath.parent_path() / widePath(name.substr(0, dot));
    }
    // The path is worked out before locking, so the mutex is held only for the move. An empty
    // argument stores an empty path, meaning no project.
    std::lock_guard lock(projectFileMutex_);
    projectFile_ = std::move(file);
}

fs::path VornResourceManager::projectFile() const {
    // Returns a copy made under the lock, so the caller can go on using it while another thread
    // sets a new project.
    std::lock_guard lock(projectFileMutex_);
    return projectFile_;
}

fs::path VornResourceManager::projectSkinFolder() const {
    // One copy serves for both the parent and the stem, so the two cannot come from different
    // projects. An empty result means no project, and the searches then leave this folder out.
    const fs::path file = projectFile();
    if (file.empty())
        return {};
    return file.parent_path() / (file.stem().string() + ".skin");
}

fs::path VornResourceManager::projectResourcesFolder() const {
    const fs::path file = projectFile();
    if (file.empty())
        return {};
    return file.parent_path() / (file.stem().string() + ".resources");
}

// ---------------------------------------------------------------------------
// Resolving and recording

std::int32_t VornResourceManager::RegisterResourceUri(std::int32_t moduleHandle, std::string skinName,
                                                      const char* resourceName, const char* resourceType,
                                                      vorn::api::IString* returnString, bool record) {
    // The caller's string is used only through the interface asked for here. On success that query
    // hands over a reference, which is released once the text is set.
    void* face = nullptr;
    if (!returnString || returnString->queryInterface(&vorn::MP_IID_RETURNSTRING, &face) != vorn::ReturnCodes::Ok ||
        !face)
        return vorn::ReturnCodes::NoSupport;
    auto* text = static_cast<vorn::api::IString*>(face);

    const std::wstring name = Utf8ToWstring(resourceName);
    const std::string type = FixNullCharPtr(resourceType);
    const std::wstring skin = Utf8ToWstring(skinName);
    const std::wstring result = isEditor() ? resolveEditor(name, type, skin) : resolveBase(name, type, skin);

    const std::string uri = WStringToUtf8(result);
    // Set even when nothing was found, so the caller gets an empty text along with Fail and not an
    // old value.
    text->setData(uri.data(), static_cast<std::int32_t>(uri.size()));
    text->release();

    if (uri.empty())
        return vorn::ReturnCodes::Fail;
    // Only the editor keeps a record, filed under the module's handle so that ClearResourceUris
    // can drop it. A plain lookup passes false and leaves no trace.
    if (isEditor() && record)
        resourceUris.emplace(moduleHandle, uri);
    return vorn::ReturnCodes::Ok;
}

std::int32_t VornResourceManager::FindResourceU(std::int32_t moduleHandle, std::string skinName,
                                                const char* resourceName, const char* resourceType,
                                                vorn::api::IString* returnString) {
    return RegisterResourceUri(moduleHandle, std::move(skinName), resourceName, resourceType, returnString, false);
}

std::int32_t VornResourceManager::RegisterResourceUri(std::int32_t moduleHandle, const char* fullUri) {
    // The URI is taken as given, with no search or check. Outside the editor nothing is stored and
    // the answer is still Ok.
    if (isEditor())
        resourceUris.emplace(moduleHandle, FixNullCharPtr(fullUri));
    return vorn::ReturnCodes::Ok;
}

void VornResourceManager::ClearResourceUris(std::int32_t moduleHandle) {
    resourceUris.erase(moduleHandle);
}

void VornResourceManager::ClearAllResourceUris() {
    resourceUris.clear();
}

std::wstring VornResourceManager::resolveEditor(const std::wstring& name, const std::string& resourceType,
                                                const std::wstring& skinName) {
    Extensions extensions;
    VornResourceType kind = VornResourceType::Image;
    bool skinResource = false;
    // These two names mean a text file of the skin even when the request has no type word.
    if (name == L"__fontMetrics" || name == L"global") {
        extensions.push_back(".txt");
        skinResource = true;
    }
    // Must follow the block above, since the word may append to the list or replace it.
    applyTypeWord(resourceType, extensions, kind, skinResource);
    const fs::path typeFolder = widePath(resourceFolders[kind]);

    const fs::path namePath = widePath(name);
    // A full path is tried where it points, with the extensions but without any skin or project
    // folder.
    if (namePath.has_root_directory())
        return testCandidate(namePath, extensions);

    // The extension asked for is dropped, and the type word's list supplies the ones to try. A
    // request for "knob.svg" as "svg" can therefore be met by knob.png, which comes earlier in
    // that list.
    const fs::path base = fs::path(namePath).replace_extension();
    std::vector<fs::path> candidates;
    // The order is the priority: the project's own skin, the requested skin, the default skin,
    // then "_fallback". Other resources have just the project's folder and the folder of their
    // kind.
    if (skinResource) {
        if (const fs::path folder = projectSkinFolder(); !folder.empty())
            candidates.push_back(folder / base);
        candidates.push_back(typeFolder / widePath(skinName) / base);
        candidates.push_back(typeFolder / "default" / base);
        candidates.push_back(typeFolder / "_fallback" / base);
    } else {
        if (const fs::path folder = projectResourcesFolder(); !folder.empty())
            candidates.push_back(folder / base);
        candidates.push_back(typeFolder / base);
    }
    // All extensions are tried in one folder before the next is looked at, so knob.svg in the
    // requested skin wins over knob.png in the default one.
    for (const auto& candidate : candidates) {
        if (auto found = testCandidate(candidate, extensions); !found.empty())
            return found;
    }
    return {};
}

std::wstring VornResourceManager::resolveBase(const std::wstring& name, const std::string& resourceType,
                                              const std::wstring& skinName) {
    // Answered before any search, because this name stands for a folder and not for a file in the
    // resources.
    if (name == L"__nativePresetsFolder")
        return BundleInfo::instance().presetFolder;

    Extensions extensions;
    VornResourceType kind = VornResourceType::Image;
    bool skinResource = name == L"__fontMetrics" || name == L"global";
    applyTypeWord(resourceType, extensions, kind, skinResource);
    const fs::path typeFolder = widePath(resourceFolders[kind]);

    const fs::path namePath = widePath(name);
    if (namePath.has_root_directory()) {
        // The exported file carries its whole former path in its name, so the full path is
        // flattened, drive colon included, and looked up in the folder of its kind.
        std::wstring found = testCandidate(typeFolder / widePath(flatten(name, true)), extensions);
        // The part sought has seven characters, so a shorter name cannot contain it. This second
        // try is for skin resources: "C:/skins/Dark/knob.png" is first sought as
        // "C___skins__Dark__knob.png" and then as "Dark__knob.png".
        if (found.empty() && skinResource && name.size() > 6) {
            constexpr std::wstring_view backslashed = L"\\skins\\";
            constexpr std::wstring_view slashed = L"/skins/";
            size_t at = name.find(backslashed);
            if (at == std::wstring::npos)
                at = name.find(slashed);
            if (at != std::wstring::npos) {
                // Both spellings have the same length, so the size of one serves for whichever was
                // found.
                const std::wstring inSkins = name.substr(at + slashed.size());
                found = testCandidate(typeFolder / widePath(flatten(inSkins, false)), extensions);
            }
        }
        return found;
    }

    const std::wstring base = pathText(fs::path(namePath).replace_extension());
    if (!skinResource)
        return testCandidate(typeFolder / widePath(base), extensions);
    // "PSS" holds the exported project's own skin folder.
    for (const std::wstring& skin : {std::wstring(L"PSS"), skinName, std::wstring(L"default"), std::wstring(L"_fallback")}) {
        // The skin is a prefix of the file name here and not a folder: skin "Dark" and name "knob"
        // give "Dark__knob", to which the extensions are then applied.
        if (auto found = testCandidate(typeFolder / widePath(skin + L"__" + base), extensions); !found.empty())
            return found;
    }
    return {};
}

// ---------------------------------------------------------------------------
// Short names of skin files

fs::path VornResourceManager::ResolveResourceUri(const fs::path& shortPath, std::wstring_view skinName) {
    // A full path needs no skin and is returned without checking that it exists.
    if (shortPath.has_root_directory())
        return shortPath;
    // Looked up, never inserted: file workers resolve names here too.
    const auto imageFolder = resourceFolders.find(VornResourceType::Image);
    const fs::path images = imageFolder == resourceFolders.end() ? fs::path() : widePath(imageFolder->second);
    std::vector<fs::path> folders;
    // The same priority as in the editor search, but the short path must bring its own extension,
    // since none is tried here.
    if (const fs::path folder = projectSkinFolder(); !folder.empty())
        folders.push_back(folder);
    folders.push_back(images / widePath(std::wstring(skinName)));
    folders.push_back(images / "default");
    folders.push_back(images / "_fallback");
    for (const auto& folder : folders) {
        std::error_code error;
        const fs::path candidate = folder / shortPath;
        // The status is that of the link itself, so a link counts as present even when its target
        // is missing. Errors count as not found instead of throwing.
        if (fs::exists(fs::symlink_status(candidate, error)))
            return candidate;
    }
    // With no match the default skin's path is returned all the same. The caller thus gets a path
    // and not an empty value, and learns that the file is missing when using it.
    return images / "default" / shortPath;
}

std::string VornResourceManager::ShortenResourceUri(std::string fullUri) {
    // Only the editor shortens; otherwise the URI goes back unchanged.
    if (!isEditor())
        return fullUri;
    // A file of the project's skin becomes its bare name, and ResolveResourceUri looks in that
    // folder first when the name comes back.
    if (const fs::path folder = projectSkinFolder(); !folder.empty() && fullUri.starts_with(folder.string()))
        return fs::path(fullUri).filename().string();

    const std::wstring& images = resourceFolders[VornResourceType::Image];
    if (images.empty())
        return fullUri;

    // Links and dots are resolved on both sides so that two spellings of one folder compare equal.
    // If the file system cannot answer, the path is tidied as text only.
    auto canonical = [](const fs::path& path) {
        std::error_code error;
        fs::path result = fs::weakly_canonical(path, error);
        if (error)
            result = path.lexically_normal();
        // A folder written with a trailing separator ends in an empty component.
        if (!result.has_filename() && result.has_relative_path())
            result = result.parent_path();
        return result;
    };
    const fs::path relative = canonical(fs::path(fullUri)).lexically_relative(canonical(widePath(images)));
    // An empty result means the paths share no root, and a leading ".." means the file lies
    // outside the skins folder. Neither can be named relative to a skin.
    if (relative.empty() || *relative.begin() == "..")
        return fullUri;

    // The first component is the skin's folder. A file lying directly in the skins folder has
    // no name below a skin: keep its full path rather than store an empty reference.
    std::string shortName;
    int index = 0;
    // Dropping the skin's folder lets another skin supply the same file later: "Dark/knobs/a.png"
    // becomes "knobs/a.png". The parts are joined with "/" on every platform, so stored names look
    // the same everywhere.
    for (const auto& component : relative) {
        if (index++ == 0)
            continue;
        if (!shortName.empty())
            shortName += '/';
        shortName += component.string();
    }
    return shortName.empty() ? fullUri : shortName;
}

// ---------------------------------------------------------------------------
// Opening

std::int32_t VornResourceManager::OpenUri(const char* uri, vorn::IProtectedFile2** out) {
    const std::string_view scheme = BundleInfo::resourceTypeScheme;
    // The part after the scheme names a bundled resource, which is served from memory. This branch
    // answers Ok without looking at what the bundle returned.
    if (uri && std::string_view(uri).starts_with(scheme)) {
        *out = new ProtectedMemFile2(BundleInfo::instance().getResource(uri + scheme.size()));
        return vorn::ReturnCodes::Ok;
    }
    // A failed open gives null, which is also stored in the caller's pointer before Fail is
    // returned.
    ProtectedFile2* file = ProtectedFile2::open(uri);
    *out = file;
    return file ? vorn::ReturnCodes::Ok : vorn::ReturnCodes::Fail;
}

// Turns on the folder search, the recording of URIs and the shortening of names.
bool VornResourceManager_editor::isEditor() {
    return true;
}

std::int32_t VornResourceManager_editor::OpenUri(const char* uri, vorn::IProtectedFile2** out) {
    // Refuses a URI with this text anywhere in it, before anything is opened; the caller's pointer
    // is left untouched.
    if (uri && std::strstr(uri, "__fontMetrics"))
        return vorn::ReturnCodes::NoSupport;
    if (uri) {
        const fs::path path(uri);
        // Such a file is not read directly. Its parent folder names the skin, so
        // "skins/Dark/global.txt" asks for the merged categories of "Dark", where settings of the
        // project come first and the default skin fills the gaps.
        if (path.filename() == "global.txt") {
            const std::wstring skin = pathText(path.parent_path().filename());
            // Without a manager of its own this uses the shared one, whose first use may refresh
            // and scan the skins folder.
            SkinMgr* skins = skins_ ? skins_ : SkinMgr::Instance();
            *out = new ProtectedMemFile2(skins->getEffectiveFontInfo(skin.c_str()));
            return vorn::ReturnCodes::Ok;
        }
    }
    // Everything else, a null URI included, is left to the base class.
    return VornResourceManager::OpenUri(uri, out);
}
