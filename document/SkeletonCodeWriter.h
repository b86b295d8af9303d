#pragma once

// The source project of a new module is written by the export library, which
// sits above the document layer. It installs its writer here at start-up; until
// then (and in programs or tests without it) CUG::BuildSkeletonCode does nothing.
//
// GUI thread only.

#include <string>

class CUG;

/// Writes the source project of a new module named `name`, modelled on the instance.
using SkeletonCodeWriter = void (*)(CUG& module, const std::wstring& name);

/// Installs the writer (process-wide); null removes it. // [GUI thread]
void setSkeletonCodeWriter(SkeletonCodeWriter writer);
/// The installed writer, or null. // [GUI thread]
SkeletonCodeWriter skeletonCodeWriter();
