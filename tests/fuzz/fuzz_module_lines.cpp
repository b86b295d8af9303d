// fuzz-links: editor app document parameters modules sdk engine registry resources uikit foundation
// Module lines as the browser receives them (group and entry texts come from module
// descriptions): the first line is the search text, the rest are module lines, each
// byte one character. Filtering twice (the tree built, then kept) must never crash.

#include "editor/ModuleBrowser.h"
#include "fuzz/FuzzStartup.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::startAsThePrograms();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::wstring> lines(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\n')
            lines.emplace_back();
        else
            lines.back().push_back(static_cast<wchar_t>(data[i]));
    }
    std::string search;
    for (wchar_t c : lines.front())
        search.push_back(static_cast<char>(c));
    lines.erase(lines.begin());

    MbFormState state;
    filterModuleLines(lines, search, state);
    state.selectedGroupPath = state.tree.rows.empty() ? std::string() : state.tree.rows.back().path;
    filterModuleLines(lines, "", state);
    return 0;
}
