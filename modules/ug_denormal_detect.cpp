/*
 * Registers and builds a module that turns each input sample into one of two output levels, with
 * no state carried from call to call.
 */
#include "modules/ug_denormal_detect.h"

#include "modules/float_bits.h"
#include "registry/ModuleAnchors.h"
#include "registry/UgDatabase.h"

namespace
{
const int registered =
    ModuleFactory_RegisterModule(L"Denormal Detector", 505, 144, nullptr, &ug_denormal_detect::CreateObject, 0x100);
} // namespace

void mv_static_library_init_ug_denormal_detect()
{
    (void)registered;
}

ug_base* ug_denormal_detect::CreateObject()
{
    return new ug_denormal_detect;
}

ug_base* ug_denormal_detect::Create()
{
    return new ug_denormal_detect;
}

// Both buffers are advanced by the same offset, so output sample j answers input sample j.
void ug_denormal_detect::sub_process(int bufferOffset, int sampleFrames) noexcept
{
    const float* in = inputBuffer + bufferOffset;
    float* out = outputBuffer + bufferOffset;
    for (int j = 0; j < sampleFrames; ++j)
        out[j] = float_bits::isSubnormal(in[j]) ? 5.0f : 0.0f;
}
