#pragma once

// The data of the module menus: every module kind whose code is available and
// every prefab file, each with its display name, group and a kind number, in menu
// order. The module browser, the type-to-insert picker and the insert menus are
// built from it. GUI thread only.

#include <cstdint>
#include <map>
#include <string>

/// One module menu entry.
struct menuinfo
{
    std::wstring name;  ///< display name
    std::wstring group; ///< groups separated by backslashes
    std::wstring id;    ///< module id, or "*P=" and the prefab's relative path
    int32_t kind = 0;   ///< 0 no GUI pins, 1 GUI pins, 2 GUI pins shown on the panel with the current drawing interface
};

/// Menu entries under their lower-case sort key; equal keys keep insertion order.
using ModuleMenuData = std::multimap<std::wstring, menuinfo>;

/// Id prefix of prefab entries.
inline constexpr const wchar_t* kPrefabIdPrefix = L"*P=";

/// The sort key of an entry: group (nine "A" when empty), a backslash, the name, lower-cased.
std::wstring menuSortKey(const std::wstring& group, const std::wstring& name);
/// The entry of a prefab path such as Drums/Kick_Pad.mvprefab: name "Kick Pad", group "Drums" ("Prefabs" at top level).
menuinfo prefabMenuEntry(const std::wstring& relativePath);
