/*
 * Registers and builds a sample-by-sample filter that keeps no state between calls.
 */
#include "modules/ug_denormal_stop.h"

#include "modules/float_bits.h"
#include "registry/ModuleAnchors.h"
#include "registry/UgDatabase.h"

namespace
{
const int registered =
    ModuleFactory_RegisterModule(L"Denormal Cleaner", 504, 144, nullptr, &ug_denormal_stop::CreateObject, 0x100);
} // namespace

void mv_static_library_init_ug_denormal_stop()
{
    (void)registered;
}

ug_base* ug_denormal_stop::CreateObject()
{
    return new ug_denormal_stop;
}

ug_base* ug_denormal_stop::Create()
{
    return new ug_denormal_stop;
}

void ug_denormal_stop::sub_process(int bufferOffset, int sampleFrames) noexcept
{
    const float* in = inputBuffer + bufferOffset;
    float* out = outputBuffer + bufferOffset;
    // Zeros also have a zero exponent, so -0.0 comes out as 0.0; normal values, infinities and NaN
    // pass through unchanged.
    for (int j = 0; j < sampleFrames; ++j)
        out[j] = float_bits::exponentIsZero(in[j]) ? 0.0f : in[j];
}
