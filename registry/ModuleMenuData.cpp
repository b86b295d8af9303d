/*
 * Builds the sorted menu from the registry's modules and prefab paths. Module entries go straight
 * into the result, while prefabs are first gathered in a map of their own, so that those under one
 * key can be compared before the remaining ones are merged. Both use the same sort key and
 * therefore mix in one order.
 */
#include "registry/ModuleMenuData.h"

#include <algorithm>
#include <vector>

#include "foundation/conversion.h"
#include "registry/LegacyModuleNames.h"
#include "registry/ModuleFactory_Editor.h"
#include "registry/UgDatabase.h"

namespace
{
std::wstring backslashed(std::wstring text)
{
    std::replace(text.begin(), text.end(), L'/', L'\\');
    return text;
}

int menuKind(const Module_Info& description)
{
    if (description.guiPins.empty())
        return 0;
    const bool onPanel = (description.flags & CF_FLAGS::PANEL_VIEW) != 0;
    // The comparison binds tighter than the choice: 2 needs both the panel flag and window type 6,
    // otherwise GUI pins give 1.
    return onPanel && description.getWindowType() == 6 ? 2 : 1;
}

bool isShortPrefab(const menuinfo& entry)
{
    return entry.id.find(L".mvprefab") != std::wstring::npos;
}
} // namespace

std::wstring menuSortKey(const std::wstring& group, const std::wstring& name)
{
    // Modules without a group come first.
    return Lowercase((group.empty() ? std::wstring(L"AAAAAAAAA") : group) + L"\\" + name);
}

menuinfo prefabMenuEntry(const std::wstring& relativePath)
{
    menuinfo entry;
    entry.id = kPrefabIdPrefix + relativePath;

    std::wstring text = relativePath;
    const size_t dot = text.rfind(L'.');
    const size_t separator = text.find_last_of(L"/\\");
    // Only a dot after the last separator starts an extension, so "v1.2/Kick" keeps its folder
    // name whole.
    if (dot != std::wstring::npos && (separator == std::wstring::npos || dot > separator))
        text.erase(dot);
    text = ReplaceUnderscores(text);

    const size_t split = text.find_last_of(L"/\\");
    if (split == std::wstring::npos)
    {
        entry.name = text;
        entry.group = L"Prefabs";
    }
    else
    {
        entry.name = text.substr(split + 1);
        entry.group = backslashed(text.substr(0, split));
    }
    // Matches the whole group: "Controls\Knobs" gives 0.
    entry.kind = entry.group == L"Controls" ? 1 : 0;
    return entry;
}

ModuleMenuData ModuleFactory_Editor::ExportModuleNames()
{
    ModuleMenuData menu;
    for (const auto& [id, description] : registry_.modules())
    {
        if (!description->isDllAvailable())
            continue;
        menuinfo entry{GetName(description), backslashed(GetGroupName(description)), id, menuKind(*description)};
        if (entry.group == L"Debug")
            continue;
        // The key must be made before the entry is moved from.
        const std::wstring key = menuSortKey(entry.group, entry.name);
        menu.emplace(key, std::move(entry));
    }

    ModuleMenuData prefabs;
    for (const std::wstring& path : registry_.prefabs())
    {
        menuinfo entry = prefabMenuEntry(path);
        const std::wstring key = menuSortKey(entry.group, entry.name);
        prefabs.emplace(key, std::move(entry));
    }

    // A prefab saved in the short form gives way to one of the same name in a long form.
    for (const auto& item : prefabs)
    {
        const auto& key = item.first;
        const auto& entry = item.second;
        if (isShortPrefab(entry))
        {
            const auto [first, last] = prefabs.equal_range(key);
            // Keys are lower-cased, so "Kick" and "kick" share a range; comparing name and group
            // again keeps such prefabs apart.
            const bool shadowed = std::any_of(first, last, [&entry](const auto& other) {
                return !isShortPrefab(other.second) && other.second.name == entry.name &&
                       other.second.group == entry.group;
            });
            if (shadowed)
                continue;
        }
        // Copied, not moved, because later items may still be compared with this one.
        menu.emplace(key, entry);
    }
    return menu;
}
