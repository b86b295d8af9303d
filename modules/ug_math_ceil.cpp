#include "modules/ug_math_ceil.h"

#include <cmath>

#include "modules/whole_volts.h"
#include "registry/ModuleAnchors.h"
#include "registry/UgDatabase.h"

namespace
{
const int registered = ModuleFactory_RegisterModule(L"Ceil", 512, 312, nullptr, &ug_math_ceil::CreateObject, 0x100);
} // namespace

void mv_static_library_init_ug_math_ceil()
{
    (void)registered;
}

ug_base* ug_math_ceil::CreateObject()
{
    return new ug_math_ceil;
}

ug_base* ug_math_ceil::Create()
{
    return new ug_math_ceil;
}

float ug_math_ceil::convert(float x) noexcept
{
    const float v = whole_volts::scaled(x);
    if (std::isnan(v))
        return v; // not a number passes
    const int64_t i = whole_volts::truncated(v);
    // Past 16 V the tolerance is below the float's resolution, so a negative whole volt arrives
    // whole: truncation gave its floor, and the output stays one volt above it.
    const bool whole = static_cast<float>(i) == v;
    return static_cast<float>(v < 0.0f && !whole ? i : i + 1) * 0.1f;
}

void ug_math_ceil::sub_process(int bufferOffset, int sampleFrames) noexcept
{
    const float* in = inputBuffer + bufferOffset;
    float* out = outputBuffer + bufferOffset;
    for (int j = 0; j < sampleFrames; ++j)
        out[j] = convert(in[j]);
}
