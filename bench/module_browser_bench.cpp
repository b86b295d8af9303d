// One keystroke in the module browser: re-filtering 3,000 module lines in 60
// groups and rebuilding the two columns, beside a floor that only lower-cases,
// substring-searches and sorts the same names.

#include <benchmark/benchmark.h>

#include "editor/ModuleBrowser.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr int kGroups = 60;
constexpr int kPerGroup = 50;
// The capital U matters: the name has a lower-case u, so matches depend on case folding. In the
// floor benchmark it keeps names whose number starts with 1: 1 + 10 + 100 + 1,000 = 1,111 of
// 3,000.
const char* const kSearch = "Ule 1";

// Builds each group as an opening "+:" line, 50 module lines and a closing "-", so 60 groups give
// 3,120 lines in all. A module line holds three fields split by carriage returns: name, id and a
// number from 0 to 2.
std::vector<std::wstring> moduleLines() {
    std::vector<std::wstring> lines;
    for (int g = 0; g < kGroups; ++g) {
        lines.push_back(L"+:Group " + std::to_wstring(g));
        for (int m = 0; m < kPerGroup; ++m) {
            // Numbering runs on across groups, so names and ids stay unique: group 2, module 5
            // becomes 105.
            const std::wstring n = std::to_wstring(g * kPerGroup + m);
            lines.push_back(L"Module " + n + L"\rid." + n + L"\r" + std::to_wstring(m % 3));
        }
        lines.push_back(L"-");
    }
    return lines;
}

void BM_KeystrokeFilterAndRebuild(benchmark::State& state) {
    auto* browser = new ModuleBrowser(nullptr);
    browser->moduleLines = moduleLines();
    const vorn::drawing::Rect panel{0, 0, 270, 776};
    browser->arrange(&panel);
    browser->state.searchText = kSearch;
    // One pass before the timed loop keeps the cost of the first build out of the figures.
    browser->renderVisuals();
    for (auto _ : state) {
        browser->renderVisuals();
        benchmark::DoNotOptimize(browser->state.list.items.data());
    }
    state.counters["hits"] = static_cast<double>(browser->state.list.items.size());
    // The browser was made with new and is given up through release(), not delete.
    browser->release();
}
BENCHMARK(BM_KeystrokeFilterAndRebuild)->Unit(benchmark::kMillisecond);

// The filtering alone, without the rebuild of the views.
void BM_KeystrokeFilterOnly(benchmark::State& state) {
    const auto lines = moduleLines();
    MbFormState browserState;
    // Fills the state once beforehand, so the timed passes refill a list that has already been
    // used.
    filterModuleLines(lines, kSearch, browserState);
    for (auto _ : state) {
        filterModuleLines(lines, kSearch, browserState);
        benchmark::DoNotOptimize(browserState.list.items.data());
    }
}
BENCHMARK(BM_KeystrokeFilterOnly)->Unit(benchmark::kMillisecond);

void BM_FloorLowerSearchSort(benchmark::State& state) {
    std::vector<std::string> names;
    for (int i = 0; i < kGroups * kPerGroup; ++i)
        names.push_back("Module " + std::to_string(i));
    for (auto _ : state) {
        // The search text is folded inside the loop because a real keystroke brings a new one.
        const std::string search = asciiLower(kSearch);
        std::vector<std::string> hits;
        for (const auto& name : names) {
            std::string lower = asciiLower(name);
            if (lower.find(search) != std::string::npos)
                hits.push_back(name);
        }
        std::sort(hits.begin(), hits.end());
        benchmark::DoNotOptimize(hits.data());
    }
}
BENCHMARK(BM_FloorLowerSearchSort)->Unit(benchmark::kMillisecond);

}  // namespace
