// The module browser's list: sub-menu markers and one line per module, from the
// module database's menu entries.

#include "app/MorvalentAppBase.h"
#include "foundation/conversion.h"
#include "registry/ModuleFactory_Editor.h"

void CMorvalentAppBase::SplitSubMenuString(const std::wstring& text, std::vector<std::wstring>& out)
{
    out.clear();
    std::wstring level;
    for (wchar_t c : text)
    {
        if (c == L'\\' || c == L'/')
        {
            out.push_back(level);
            level.clear();
        }
        else
        {
            level += c;
        }
    }
    // The last level has no separator behind it to push it. "A\B/" gives A and B, with no empty
    // level for the closing separator, whereas a leading or doubled separator does give an empty
    // one.
    if (!level.empty())
        out.push_back(level);
}

void CMorvalentAppBase::ExportModules(std::vector<std::wstring>& out, bool includePrefabs)
{
    // An empty map means that nothing has filled it since the last ReloadMenu.
    if (m_menu_to_module_map.empty())
        m_menu_to_module_map = ModuleFactory_Editor::Instance().ExportModuleNames();

    std::wstring previousGroup;
    std::vector<std::wstring> previousLevels;
    for (const auto& [key, entry] : m_menu_to_module_map)
    {
        if (!includePrefabs && entry.id.rfind(kPrefabIdPrefix, 0) == 0)
            continue;
        std::wstring group = entry.group;
        // A module does not get a sub-menu named after itself.
        const std::wstring tail = L"\\" + Lowercase(entry.name);
        // With group "Filters\Low Pass" and name "Low Pass" the group becomes "Filters". The tail
        // includes the backslash, so a group that consists of the name alone is kept. The size
        // test keeps the subtraction from wrapping.
        if (group.size() >= tail.size() && Lowercase(group.substr(group.size() - tail.size())) == tail)
            group.erase(group.size() - tail.size());

        if (group != previousGroup)
        {
            std::vector<std::wstring> levels;
            SplitSubMenuString(group, levels);
            // Only the levels that differ are closed and opened: going from "A\B" to "A\C\D" keeps
            // A, writes one "-" for B, then "+:C" and "+:D".
            size_t common = 0;
            while (common < levels.size() && common < previousLevels.size() && levels[common] == previousLevels[common])
                ++common;
            for (size_t i = common; i < previousLevels.size(); ++i)
                out.push_back(L"-");
            for (size_t i = common; i < levels.size(); ++i)
                out.push_back(L"+:" + levels[i]);
            previousGroup = group;
            previousLevels = std::move(levels);
        }
        out.push_back(entry.name + L"\r" + entry.id + L"\r" + std::to_wstring(entry.kind));
    }
}
