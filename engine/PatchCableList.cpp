#include "engine/PatchCableList.h"

namespace
{
// Constant-initialised: installed from a static initialiser of another file.
constinit PatchCableListReader g_reader = nullptr;
} // namespace

void setPatchCableListReader(PatchCableListReader reader) noexcept
{
    g_reader = reader;
}

std::vector<PatchCableEnds> readPatchCableList(RawView value)
{
    return g_reader ? g_reader(value) : std::vector<PatchCableEnds>{};
}
