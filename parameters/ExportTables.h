#pragma once

// The plug-in's view of a container's parameters: which number each exported
// parameter carries, in which order they rank, the numbered list the plug-in
// description receives and the constant names of the generated source header.
// The patch manager describes its parameters with the small records below, so the
// rules stay apart from how a parameter stores its fields.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

/// What ranks one parameter among the exported ones.
struct ExportRankView
{
    int32_t handle = -1;
    int32_t number = -1; ///< plug-in parameter number; -1 none
    bool isPrivate = false;
    bool stateful = true;
    bool readOnly = false;
    /// The parameter's own name: the export numbers every parameter at each engine patch, and a copy
    /// of each name was most of that. Lives as long as the parameter.
    std::wstring_view name;
};

/// One record of the plug-in parameter list.
struct VornParamExport
{
    int32_t number = -1;
    std::string name; ///< UTF-8
    float normalised = 0.0f;
};

/// One constant of the generated parameters header.
struct paramSummary
{
    std::string name; ///< "PARAM_" and the unique name
    int32_t datatype = -1; ///< datatype code of the value field
    int32_t number = -1;   ///< plug-in parameter number, printed beside the constant
};

/// The first sort key of a number: unnumbered last, numbers below -999 after every small positive one. // [any thread]
int64_t exportNumberKey(int32_t number);
/// The export rank: number key, non-private, stateful, writable, name, handle. // [any thread]
bool exportRanksBefore(const ExportRankView& a, const ExportRankView& b);

/// A parameter as numbering sees it; `number` is written back.
struct ExportNumbering
{
    ExportRankView rank;
    bool exports = false; ///< the parameter goes into the plug-in of this format
};

/// Gives the exported parameters that lack a number, or share one with a better-ranked parameter, the next free
/// number above the highest number of any non-private parameter. Unique numbers stay. // [GUI thread]
void assignExportNumbers(std::vector<ExportNumbering>& parameters);

struct VornCandidate
{
    int32_t handle = -1;
    VornParamExport record;
};
/// Sorts by number, the handle breaking ties, so equal numbers come out the same on every run. // [GUI thread]
std::vector<VornParamExport> sortVornRecords(std::vector<VornCandidate> candidates);

/// A parameter that may get a constant, in the manager's order.
struct ConstantCandidate
{
    int32_t handle = -1;
    bool isPrivate = false;
    std::wstring name;
    int32_t datatype = -1;
    int32_t number = -1;
};
/// The base name of a constant: upper case, a legal identifier of [A-Za-z0-9_] only, UTF-8. // [any thread]
std::string parameterConstantBaseName(const std::wstring& name);
/// The constant table by handle. Non-private parameters take names first, then private ones, each in the given
/// order; a name already taken gets "_2", "_3", …; parameters without a name get none. // [GUI thread]
std::map<int32_t, paramSummary> makeParameterConstants(const std::vector<ConstantCandidate>& candidates);
