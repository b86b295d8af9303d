// The manager's side of the plug-in export: numbering the exported parameters,
// ranking them, the numbered list and the constants of the generated header.

#include "foundation/conversion.h"
#include "parameters/CPatchManager.h"

namespace
{
// The sorted list and the numbering both rank by this view, so a field added here affects both.
ExportRankView rankView(const PatchParameter_base& p)
{
    return ExportRankView{p.handle, p.vstParameterNumber(), p.isPrivate(), p.isStateful(), p.is_read_only(),
                          p.getName()};
}


// A negative number means the parameter has none in the export. Polyphonic ones are left out, as
// the record built from this holds a single value.
bool listedForVorn(const PatchParameter_base& p)
{
    switch (p.GetDatatype(FT_VALUE))
    {
    case 0: // enum
    case 3: // double
    case 4: // bool
    case 6: // float
    case 8: // int
        return !p.isPrivate() && p.vstParameterNumber() >= 0 && p.instansiateDsp() && !p.isPolyphonic();
    default:
        return false;
    }
}
} // namespace

// Appends to the caller's list without clearing it, and the sort then covers entries that were
// already there. Parameters of equal rank keep their registry order.
void CPatchManager::ExportGetSortedParameters(std::list<PatchParameter_base*>& list, ExportFormatType format)
{
    for (const auto& p : parameters_)
    {
        if (p->doesExportToPlugin(format))
            list.push_back(p.get());
    }
    // std::list::sort is a stable merge sort.
    list.sort([](const PatchParameter_base* a, const PatchParameter_base* b) {
        return exportRanksBefore(rankView(*a), rankView(*b));
    });
}

void CPatchManager::ExportAssignParamIndexes(ExportFormatType format)
{
    // Every parameter goes in, exported or not, with a flag that tells which. The results are
    // matched back by index, so both vectors must keep the same order.
    std::vector<ExportNumbering> numbering;
    numbering.reserve(parameters_.size());
    for (const auto& p : parameters_)
        numbering.push_back(ExportNumbering{rankView(*p), p->doesExportToPlugin(format)});
    assignExportNumbers(numbering);
    for (std::size_t i = 0; i < parameters_.size(); ++i)
    {
        const int32_t number = numbering[i].rank.number;
        // Only a number that really changed is assigned.
        if (number != parameters_[i]->vstParameterNumber())
            parameters_[i]->assignExportNumber(number);
    }
}

std::vector<VornParamExport> CPatchManager::ExportVornParameters()
{
    std::vector<VornCandidate> candidates;
    for (const auto& p : parameters_)
    {
        if (listedForVorn(*p))
            candidates.push_back(
                VornCandidate{p->handle, VornParamExport{p->vstParameterNumber(), WStringToUtf8(p->getName()),
                                                         p->getValueNormalised(0, 0)}});
    }
    return sortVornRecords(std::move(candidates));
}

// Private parameters are not skipped here; they go on with their flag, as does an export number
// that may be negative. Nameless ones cannot give a constant and drop out.
std::map<int32_t, paramSummary> CPatchManager::ExportParameterEnums()
{
    std::vector<ConstantCandidate> candidates;
    for (const auto& p : parameters_)
    {
        const int32_t hostControl = p->getHostControl();
        if (p->getName().empty() || !p->instansiateDsp() || p->isPolyphonic() || hostControl == HC_VOICE_ALLOCATION_MODE ||
            hostControl == HC_OVERSAMPLING_RATE || hostControl == HC_OVERSAMPLING_FILTER)
            continue;
        candidates.push_back(
            ConstantCandidate{p->handle, p->isPrivate(), p->getName(), p->GetDatatype(FT_VALUE), p->vstParameterNumber()});
    }
    return makeParameterConstants(candidates);
}
