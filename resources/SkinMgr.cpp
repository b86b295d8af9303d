/*
 * Keeps the user's skins folder filled from the factory skins, scans it into a list of skins and
 * looks them up by name or position. The order in the constructor matters: the folder is stored
 * and refreshed first, because each skin asks its manager for that folder while it loads. Skins
 * own their font categories, and the manager owns the skins, so pointers handed out end with the
 * next scan or unload. For modules, the categories of the project, the chosen skin and the default
 * skin are merged into one text.
 */
#include "resources/SkinMgr.h"

#include "foundation/BundleInfo.h"
#include "foundation/PathText.h"
#include "foundation/SafeMessagebox.h"
#include "foundation/conversion.h"
#include "resources/HomeDir.h"
#include "resources/VornResourceManager.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <system_error>

namespace fs = std::filesystem;

namespace {

/// The skins the marker names as installed; any other marker asks for a refresh.
constexpr std::int32_t kResourceVersion = 167;
constexpr int kWarningStyle = 48;

std::wstring projectsFolderOfUser() {
    return pathText(BundleInfo::instance().getCommonDocumentFolder() / "Morvalent Projects");
}

std::wstring factorySkinsBesideProgram() {
    return pathText(widePath(GetHomeDir()) / "Resources" / "skins");
}

// The overload with an error code answers false for a missing or unreachable path instead of
// throwing.
bool isFolder(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

}  // namespace

// ---------------------------------------------------------------------------
// SkinInfo

SkinInfo::SkinInfo(SkinMgr* manager, std::wstring name, std::int32_t index)
    : name_(std::move(name)), index_(index), manager_(manager) {
    // Without a manager the record starts empty, and the caller fills it with Load(path), as
    // getEffectiveFontInfo does for the project skin.
    if (manager_)
        Load();
}

void SkinInfo::Load() {
    // A free-standing record has no skins folder to look in.
    if (!manager_)
        return;
    // The "global" entry takes this path too, so it reads skins/global/global.txt if that exists
    // and the default skin's file otherwise. With neither file the list stays empty and lookups
    // get the shared description.
    const fs::path skins = widePath(manager_->SkinFolder());
    std::wstring file = pathText(skins / widePath(name_) / "global.txt");
    if (!FileExists(file))
        file = pathText(skins / "default" / "global.txt");
    if (FileExists(file))
        Load(file);
}

// Nothing is cleared first, so a second load puts its categories behind the existing ones, and
// lookups still find the earlier ones first.
void SkinInfo::Load(const std::wstring& path) {
    std::string text;
    FileToString(WStringToUtf8(path), text);
    for (const auto& fontSpec : ReadFontCategories(text))
        fonts_.push_back(std::make_unique<SkinFontInfo>(fontSpec));
}

SkinFontInfo* SkinInfo::getFontDescription(std::wstring category) {
    // The reader stored the category names in lower case, so only the argument needs lowering.
    category = Lowercase(std::move(category));
    for (const auto& font : fonts_) {
        if (font->category == category)
            return font.get();
    }
    // One object serves the misses of every skin, so pointers from earlier misses refer to it too.
    static SkinFontInfo temp_fd([] {
        fontSpecification fontSpec;
        fontSpec.family = L"Arial";
        fontSpec.size = 12;
        fontSpec.color = 0x00FFFFFFu;
        return fontSpec;
    }());
    // Callers may have added style bits to the shared description.
    temp_fd.flags &= ~FontFlags::StyleBits;
    return &temp_fd;
}

std::wstring SkinInfo::GetActualFontName(const std::wstring& category) {
    return getFontDescription(category)->GetActualFontName();
}

// ---------------------------------------------------------------------------
// SkinMgr: construction and refresh

SkinMgr* SkinMgr::Instance() {
    static SkinMgr manager;
    return &manager;
}

// The null resource manager is replaced when font information is asked for, not here.
SkinMgr::SkinMgr() : SkinMgr(factorySkinsBesideProgram(), nullptr) {}

SkinMgr::SkinMgr(std::wstring factorySkinsFolder, const VornResourceManager* resources)
    : projectsFolder_(projectsFolderOfUser()), factorySkinsFolder_(std::move(factorySkinsFolder)), resources_(resources) {
    // Reads projectsFolder_ for the marker, so that member must be set by now. The empty last
    // component gives the path its trailing separator. The scan comes second so that it sees
    // freshly copied skins.
    setSkinFolder(pathText(widePath(projectsFolder_) / "skins" / ""));
    ScanFiles();
}

SkinMgr::~SkinMgr() {
    UnloadSkins();
}

void SkinMgr::setSkinFolder(std::wstring folder) {
    skinFolder_ = std::move(folder);

    std::string markerText;
    FileToString(WStringToUtf8(pathText(widePath(projectsFolder_) / ".resource_version")), markerText);
    const std::int32_t marker = StringToInt(markerText.c_str(), 10);

    // The marker alone is not enough: if the default skin has been deleted, the factory skins are
    // copied again even though the marker matches.
    if (marker == kResourceVersion && isFolder(widePath(skinFolder_) / "default"))
        return;
    refresh(skinFolder_, marker);
}

void SkinMgr::refresh(const std::wstring& folder, std::int32_t marker) {
    // A read-only or unreachable documents folder must not end the program: the
    // user is told once and goes on with whatever skins are there.
    auto createFolder = [this](const std::wstring& path) {
        try {
            CreateFolderRecursive(path);
            return true;
        } catch (const fs::filesystem_error& error) {
            reportFolderTrouble(L"Can't create the folder", path, error.code().message());
            return false;
        }
    };

    const bool haveFolder = createFolder(folder);
    if (haveFolder && isFolder(widePath(factorySkinsFolder_))) {
        std::error_code error;
        // Files with the same name are overwritten, while skins and files that only the user has
        // stay in place. Errors come back in the code instead of as an exception.
        fs::copy(widePath(factorySkinsFolder_), widePath(folder),
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing, error);
        if (error)
            reportFolderTrouble(L"Can't copy the factory skins into", folder, error.message());
    }

    // With a matching marker the refresh was only needed for a missing default skin, and the
    // marker file can stay as it is.
    if (marker == kResourceVersion || !createFolder(projectsFolder_))
        return;
    const std::wstring markerFile = pathText(widePath(projectsFolder_) / ".resource_version");
    std::FILE* file = std::fopen(WStringToUtf8(markerFile).c_str(), "wb");
    if (!file) {
        reportFolderTrouble(L"Can't write", markerFile, std::strerror(errno));
        return;
    }
    // These digits must match kResourceVersion, otherwise the factory skins are copied again at
    // each start.
    bool written = std::fputs("167", file) >= 0;
    // Saved at once, because fclose may change errno.
    int writeError = errno;
    // Buffered text may reach the disk only here, so closing can be the step that fails. The close
    // runs in either case, but an earlier write error keeps its own reason.
    if (std::fclose(file) != 0 && written) {
        written = false;
        writeError = errno;
    }
    if (!written)
        reportFolderTrouble(L"Can't write", markerFile, std::strerror(writeError));
}

void SkinMgr::reportFolderTrouble(const std::wstring& what, const std::wstring& path, const std::string& reason) {
    if (folderTroubleReported_)
        return;
    // Set before the box opens, so trouble that arises while it is shown stays silent.
    folderTroubleReported_ = true;
    const std::wstring text = what + L" '" + path + L"': " + Utf8ToWstring(reason);
    SafeMessagebox(nullptr, text.c_str(), L"", kWarningStyle);
}

// ---------------------------------------------------------------------------
// SkinMgr: the list

void SkinMgr::ScanFiles() {
    // Invalidates every SkinInfo pointer handed out before.
    UnloadSkins();
    skins_.push_back(std::make_unique<SkinInfo>(this, L"global", 0));

    std::error_code error;
    // "global" holds position 0, and the number grows only for entries that are kept, so a skin's
    // index equals its place in the list. The order of the folders is whatever the file system
    // gives.
    std::int32_t index = 1;
    for (fs::directory_iterator entry(widePath(skinFolder_), error), end; !error && entry != end;
         entry.increment(error)) {
        // A code of its own keeps one unreadable entry from ending the loop, which stops when the
        // outer code is set.
        std::error_code typeError;
        // Follows links: a link to a folder is a skin too.
        if (!entry->is_directory(typeError))
            continue;
        const std::wstring name = pathText(entry->path().filename());
        if (name == L"." || name == L"..")
            continue;
        skins_.push_back(std::make_unique<SkinInfo>(this, name, index++));
    }
}

SkinInfo* SkinMgr::getSkin(std::wstring name) {
    const std::wstring wanted = Lowercase(name);
    SkinInfo* fallback = nullptr;
    for (const auto& skin : skins_) {
        const std::wstring skinName = Lowercase(skin->name());
        if (skinName == wanted)
            return skin.get();
        // The first entry becomes the fallback, and a skin called "default" replaces it wherever
        // it stands. For "global", "Dark", "default" a missing name gets "default"; without that
        // folder it gets "global".
        if (skinName == L"default" || !fallback)
            fallback = skin.get();
    }
    // Only the latest missing name is remembered: asking for it again is quiet, while a different
    // missing name warns. An empty name equals the initial value, so it is quiet until some other
    // name has been warned about.
    if (wanted != Lowercase(lastWarnedSkin_)) {
        const std::wstring text =
            L"Can't find skin '" + name + L"'. Using " + (fallback ? fallback->name() : std::wstring());
        SafeMessagebox(nullptr, text.c_str(), L"", kWarningStyle);
        lastWarnedSkin_ = std::move(name);
    }
    return fallback;
}

SkinInfo* SkinMgr::getSkin(std::int32_t position) {
    if (position >= 0 && position < skinCount())
        return skins_[static_cast<size_t>(position)].get();
    return getSkin(std::wstring(L"default"));
}

void SkinMgr::EditSkin(SkinInfo*) {}

void SkinMgr::UnloadSkins() {
    skins_.clear();
}

// ---------------------------------------------------------------------------
// Effective font information

std::string SkinMgr::getEffectiveFontInfo(const wchar_t* skinName) {
    // The first source that defines a category wins.
    std::map<std::wstring, FontMetadata> categories;
    auto add = [&categories](const SkinInfo& skin) {
        for (const auto& font : skin.fontCategories()) {
            // Within one skin the first of two equal names is kept too, the same choice
            // getFontDescription makes.
            if (!categories.contains(font->category))
                categories.emplace(font->category, ToFontMetadata(*font));
        }
    };

    const VornResourceManager* resources = resources_ ? resources_ : VornResourceManager::Instance();
    const fs::path projectSkin = resources->projectSkinFolder();
    if (!projectSkin.empty()) {
        const std::wstring file = pathText(projectSkin / "global.txt");
        if (FileExists(file)) {
            // This temporary skin is read from disk at each call and never joins the list. The map
            // holds copies, so it may go out of scope.
            SkinInfo project(nullptr, L"", 0);
            project.Load(file);
            add(project);
        }
    }
    // An unknown name gives the fallback skin here. If that is already "default", the second pass
    // below adds nothing. Should the project set "label" to 20 and the skin "label" to 14 and
    // "title" to 18, the result has 20 and 18.
    if (const SkinInfo* skin = getSkin(std::wstring(skinName ? skinName : L"")))
        add(*skin);
    if (const SkinInfo* fallback = getSkin(std::wstring(L"default")))
        add(*fallback);
    return WriteFontCategories(categories);
}
