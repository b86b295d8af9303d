/*
 * Turns flat module lines into the browser's group tree and its sorted item list. A line holding a
 * carriage return is an entry, one starting with "+" opens a group and one starting with "-"
 * closes it, so the order of the lines carries the nesting that GroupStack tracks. The tree rows
 * are built only while they are empty; the items are cleared and refilled on every call that
 * brings lines, narrowed by the chosen group and the search text. Observers are told after the
 * clearing and before the refill.
 */
#include "editor/ModuleBrowser.h"

#include "foundation/conversion.h"

#include <algorithm>

namespace {

const std::string kHiddenGroup = "/all/debug";

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

struct GroupStack {
    std::vector<std::string> names{"all"};  // the root's name never leaves
    std::string path;                       // empty until the first change
    std::string key;

    // With "synth" and "filter" pushed, path is "/all/synth/filter" and key is "synth-filter": the
    // root counts in the path but not in the key.
    void recompute() {
        path.clear();
        key.clear();
        for (std::size_t i = 0; i < names.size(); ++i) {
            path += '/';
            path += names[i];
            if (i == 0)
                continue;
            if (i > 1)
                key += '-';
            key += names[i];
        }
    }
};

std::uint32_t kindOf(const std::wstring& line, std::size_t lastReturn) {
    if (lastReturn + 1 >= line.size())
        return 0;
    switch (line[lastReturn + 1]) {
    case L'1': return 1;
    case L'2': return 2;
    default: return 0;
    }
}

}  // namespace

std::string asciiLower(std::string text) {
    for (char& c : text) {
        // Bytes from 0x80 up stay as they are, so multi-byte UTF-8 characters survive.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 'A' && byte <= 'Z')
            c = static_cast<char>(byte - 'A' + 'a');
    }
    return text;
}

void filterModuleLines(const std::vector<std::wstring>& lines, std::string search, MbFormState& state) {
    if (lines.empty())
        return;
    search = asciiLower(std::move(search));
    auto& rows = state.tree.rows;
    auto& items = state.list.items;
    const bool firstBuild = rows.empty();

    items.clear();
    state.list.notify();

    GroupStack groups;
    int depth = 0;
    if (firstBuild)
        rows.push_back({"/all", "All", 0, true, false});

    const std::string& chosen = state.selectedGroupPath;
    for (const std::wstring& line : lines) {
        const std::size_t firstReturn = line.find(L'\r');
        if (firstReturn != std::wstring::npos) {
            if (startsWith(groups.path, kHiddenGroup))
                continue;
            std::string name = WStringToUtf8(std::wstring_view(line).substr(0, firstReturn));
            // The path is still empty before the first group, so "/all" needs its own test to let
            // such entries through.
            if (!chosen.empty() && !startsWith(groups.path, chosen) && chosen != "/all")
                continue;
            // The innermost group's name is already lower-case; a match on it lets an entry
            // directly in that group pass, whatever its own name.
            if (!contains(asciiLower(name), search) && !contains(groups.names.back(), search))
                continue;
            const std::size_t lastReturn = line.rfind(L'\r');
            if (lastReturn == firstReturn)
                continue;
            // For "Gain\rabc\r1" the returns stand at 4 and 8, which gives the id "abc".
            std::string id =
                WStringToUtf8(std::wstring_view(line).substr(firstReturn + 1, lastReturn - firstReturn - 1));
            if (id == "Line")
                continue;
            items.push_back({std::move(id), std::move(name), groups.key, kindOf(line, lastReturn)});
        } else if (!line.empty() && line[0] == L'+') {
            ++depth;
            std::string label = line.size() > 2 ? WStringToUtf8(std::wstring_view(line).substr(2)) : std::string();
            groups.names.push_back(asciiLower(label));
            groups.recompute();
            if (firstBuild && !startsWith(groups.path, kHiddenGroup)) {
                // A hidden group's sub-groups must not turn the row before it into a branch.
                if (rows.back().depth < depth)
                    rows.back().leaf = false;
                rows.push_back({groups.path, std::move(label), depth, false, true});
            }
        } else if (!line.empty() && line[0] == L'-') {
            // Surplus closing lines leave the root in place, so names.back() stays valid.
            if (groups.names.size() > 1) {
                groups.names.pop_back();
                groups.recompute();
            }
            depth = std::max(0, depth - 1);
        }
    }

    std::sort(items.begin(), items.end(), [](const GroupedListItem& a, const GroupedListItem& b) {
        if (a.group != b.group)
            return a.group < b.group;
        return a.name < b.name;
    });
}

namespace {
void notifyAll(const std::vector<vorn_forms::IObserver*>& observers) {
    for (auto* observer : observers)
        observer->OnModelWillChange();
}
}  // namespace

void MbTreeModel::notify() const {
    notifyAll(observers);
}

void MbListModel::notify() const {
    notifyAll(observers);
}
