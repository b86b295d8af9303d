#pragma once
// The user's patch cables as the graph build connects them. Their list is the
// value of host control "PatchCables", whose text format belongs to the patch
// point modules (MV2::PatchCables): they install its reader here.

#include <cstdint>
#include <vector>

#include "foundation/RawView.h"

/// One cable: module handles and pin indexes of its two ends, as stored (unchecked).
struct PatchCableEnds
{
    int32_t fromModule = -1;
    int32_t toModule = -1;
    int32_t fromPin = -1;
    int32_t toPin = -1;
};

/// Reads a "PatchCables" value; text that does not parse gives no cables.
using PatchCableListReader = std::vector<PatchCableEnds> (*)(RawView value);

/// Installs the reader; the patch point module file does it from its static initialiser. // [before main]
void setPatchCableListReader(PatchCableListReader reader) noexcept;
/// The cables of a value; none while no reader is installed. // [thread that builds the graph]
std::vector<PatchCableEnds> readPatchCableList(RawView value);
