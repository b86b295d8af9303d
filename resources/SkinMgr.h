#pragma once
// The skins: one folder per skin in the user's "Morvalent Projects/skins",
// refreshed from the factory skins beside the program when the version marker
// asks for it, scanned once into SkinInfo records headed by "global".
//
// Containers keep plain SkinInfo pointers; they stay valid until UnloadSkins().
// GUI thread only; no locks.

#include "resources/SkinFontInfo.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class SkinMgr;
class VornResourceManager;

/// One skin: its folder name and its font categories.
class SkinInfo {
public:
    /// Stores the three; with a manager, loads the skin's font categories at once.
    SkinInfo(SkinMgr* manager, std::wstring name, std::int32_t index);

    SkinInfo(const SkinInfo&) = delete;
    SkinInfo& operator=(const SkinInfo&) = delete;

    /// Loads the skin's own "global.txt", or the default skin's when it has none.
    void Load();
    /// Appends the categories of that file; an unreadable file appends nothing.
    void Load(const std::wstring& path);

    /// The first category of that name (any letter case), else the shared default description; never null.
    SkinFontInfo* getFontDescription(std::wstring category);
    /// The actual font name of getFontDescription(category).
    std::wstring GetActualFontName(const std::wstring& category);

    /// The folder name as found on disk, or "global".
    const std::wstring& name() const { return name_; }
    /// Position given at the scan: 0 for "global", then 1, 2, ...
    std::int32_t index() const { return index_; }
    /// The categories in file order.
    const std::vector<std::unique_ptr<SkinFontInfo>>& fontCategories() const { return fonts_; }

private:
    std::wstring name_;
    std::int32_t index_;
    std::vector<std::unique_ptr<SkinFontInfo>> fonts_;
    SkinMgr* manager_;
};

class SkinMgr {
public:
    /// The process-wide manager, over the user's skins folder; built on the first call.
    static SkinMgr* Instance();

    /// The user's skins folder, refreshed from the factory skins beside the program, then scanned.
    SkinMgr();
    /// The same with the factory skins taken from that folder and the project skin from that
    /// resource manager (private managers of tests); a null manager means VornResourceManager::Instance().
    SkinMgr(std::wstring factorySkinsFolder, const VornResourceManager* resources);
    ~SkinMgr();

    SkinMgr(const SkinMgr&) = delete;
    SkinMgr& operator=(const SkinMgr&) = delete;

    /// Stores the skins folder and refreshes it from the factory skins unless the marker holds 167
    /// and the default skin exists.
    void setSkinFolder(std::wstring folder);
    /// Rebuilds the skin list: "global", then one entry per folder in the skins folder.
    void ScanFiles();
    /// The skin of that name, ignoring case; else the skin "default" (or the first entry), with one
    /// warning per missing name. Null only when the list is empty.
    SkinInfo* getSkin(std::wstring name);
    /// The skin at that position of the list; else getSkin("default").
    SkinInfo* getSkin(std::int32_t position);
    /// The action of the skin menu's "Open Global Skins..."; does nothing.
    void EditSkin(SkinInfo* skin);
    /// Deletes every skin; getSkin then answers null.
    void UnloadSkins();
    /// The skins folder, ending with a separator.
    std::wstring SkinFolder() const { return skinFolder_; }
    /// The effective font categories of the skin (project skin, then that skin, then "default")
    /// in the "global.txt" syntax.
    std::string getEffectiveFontInfo(const wchar_t* skinName);

    /// The number of skins in the list, "global" included.
    std::int32_t skinCount() const { return static_cast<std::int32_t>(skins_.size()); }

private:
    void refresh(const std::wstring& folder, std::int32_t marker);
    void reportFolderTrouble(const std::wstring& what, const std::wstring& path, const std::string& reason);

    std::vector<std::unique_ptr<SkinInfo>> skins_;
    std::wstring lastWarnedSkin_;
    std::wstring skinFolder_;
    std::wstring projectsFolder_;
    std::wstring factorySkinsFolder_;
    const VornResourceManager* resources_ = nullptr;
    bool folderTroubleReported_ = false;
};
