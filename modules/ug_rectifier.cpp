/*
 * Writes the absolute value of each input sample to the output; only creation, registration and
 * this loop are here, while the pins, the buffers and their handling come from ug_generic_1_1.
 */
#include "modules/ug_rectifier.h"

#include <cmath>

#include "registry/ModuleAnchors.h"
#include "registry/UgDatabase.h"

namespace
{
const int registered = ModuleFactory_RegisterModule(L"Rectifier", 451, 303, nullptr, &ug_rectifier::CreateObject, 0x100);
} // namespace

void mv_static_library_init_ug_rectifier()
{
    (void)registered;
}

ug_base* ug_rectifier::CreateObject()
{
    return new ug_rectifier;
}

ug_base* ug_rectifier::Create()
{
    return new ug_rectifier;
}

void ug_rectifier::sub_process(int bufferOffset, int sampleFrames) noexcept
{
    const float* in = inputBuffer + bufferOffset;
    float* out = outputBuffer + bufferOffset;
    for (int j = 0; j < sampleFrames; ++j)
        out[j] = std::fabs(in[j]);
}
