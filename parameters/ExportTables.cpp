/*
 * Works out the numbers, order and constant names of an exported plug-in from small records the
 * caller fills in. exportNumberKey feeds exportRanksBefore, and assignExportNumbers sorts by that
 * rank to decide who keeps a contested number, then writes numbers back into the caller's records.
 * The record list and the constant table copy the numbers they are given, so numbering has to run
 * first if they are to show its results.
 */
#include "parameters/ExportTables.h"

#include <algorithm>
#include <set>
#include <tuple>
#include <vector>

#include "foundation/conversion.h"
#include "foundation/conversion_files.h"

int64_t exportNumberKey(int32_t number)
{
    // Puts unnumbered parameters behind ordinary numbered ones, so assignExportNumbers lets
    // existing numbers be claimed before it draws new ones.
    if (number == -1)
        return 2147483647;
    // Maps -1000 to 10000 and -1001 to 10001; the 64-bit type keeps the subtraction from
    // overflowing near the lowest int32_t.
    if (number < -999)
        return 9000 - static_cast<int64_t>(number);
    return number;
}

bool exportRanksBefore(const ExportRankView& a, const ExportRankView& b)
{
    const auto key = [](const ExportRankView& v) {
        // False sorts before true, so stateful is negated to put stateful parameters first.
        return std::make_tuple(exportNumberKey(v.number), v.isPrivate, !v.stateful, v.readOnly);
    };
    const auto ka = key(a);
    const auto kb = key(b);
    if (ka != kb)
        return ka < kb;
    if (a.name != b.name)
        return a.name < b.name;
    return a.handle < b.handle;
}

void assignExportNumbers(std::vector<ExportNumbering>& parameters)
{
    // Unique numbers stay, so when every exported parameter has its own there is nothing to rank; each export of
    // the engine patch asks again.
    std::vector<int32_t> numbers;
    numbers.reserve(parameters.size());
    bool settled = true;
    for (const ExportNumbering& p : parameters)
    {
        if (p.exports)
            numbers.push_back(p.rank.number);
        settled = settled && (!p.exports || p.rank.number != -1);
    }
    std::sort(numbers.begin(), numbers.end());
    settled = settled && std::adjacent_find(numbers.begin(), numbers.end()) == numbers.end();
    if (settled)
        return;

    // Parameters that do not export count too, so drawn numbers stay above theirs.
    int32_t highest = -1;
    for (const ExportNumbering& p : parameters)
        if (!p.rank.isPrivate)
            highest = std::max(highest, p.rank.number);

    std::vector<ExportNumbering*> ranked;
    for (ExportNumbering& p : parameters)
        if (p.exports)
            ranked.push_back(&p);
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const ExportNumbering* a, const ExportNumbering* b) { return exportRanksBefore(a->rank, b->rank); });

    std::set<int32_t> inUse;
    // With non-private exported numbers 0, 3, 3 and -1, highest starts at 3: the better-ranked 3
    // stays, the other becomes 4 and the unnumbered one 5.
    for (ExportNumbering* p : ranked)
    {
        if (p->rank.number == -1 || inUse.count(p->rank.number) != 0)
            p->rank.number = ++highest;
        inUse.insert(p->rank.number);
    }
}

std::vector<VornParamExport> sortVornRecords(std::vector<VornCandidate> candidates)
{
    std::stable_sort(candidates.begin(), candidates.end(), [](const VornCandidate& a, const VornCandidate& b) {
        return std::tie(a.record.number, a.handle) < std::tie(b.record.number, b.handle);
    });
    std::vector<VornParamExport> records;
    records.reserve(candidates.size());
    for (VornCandidate& c : candidates)
        records.push_back(std::move(c.record));
    return records;
}

std::string parameterConstantBaseName(const std::wstring& name)
{
    std::wstring legal = Uppercase(name);
    MakeLegalVariableName(legal);
    // The legal-name rule keeps quotes, tabs and non-ASCII letters, any of which would break the generated header.
    for (wchar_t& c : legal)
    {
        const bool keep = (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') || c == L'_';
        // Different names can end up alike here; makeParameterConstants tells them apart.
        if (!keep)
            c = L'_';
    }
    return WStringToUtf8(legal);
}

std::map<int32_t, paramSummary> makeParameterConstants(const std::vector<ConstantCandidate>& candidates)
{
    std::map<int32_t, paramSummary> table;
    std::set<std::string> taken;
    for (const bool privatePass : {false, true})
        for (const ConstantCandidate& c : candidates)
        {
            if (c.isPrivate != privatePass || c.name.empty())
                continue;
            const std::string base = parameterConstantBaseName(c.name);
            std::string unique = base;
            // Suffixed names are tested as well: three parameters with base GAIN become GAIN,
            // GAIN_2 and GAIN_3.
            for (int suffix = 2; taken.count(unique) != 0; ++suffix)
                unique = base + "_" + std::to_string(suffix);
            taken.insert(unique);
            table.emplace(c.handle, paramSummary{"PARAM_" + unique, c.datatype, c.number});
        }
    return table;
}
