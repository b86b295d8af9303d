/*
 * Draws a random value on a trigger and puts it out as a constant signal. ChangeOutput draws and
 * starts sub_process, which moves to the target, reports the output's new state, writes the value
 * for one more block length and then hands over to sleep. isStatic separates the two phases, and
 * staticCountdown measures the second. Both ug_random and RandomFloat are registered here.
 */
#include "modules/ug_random.h"

#include <algorithm>
#include <cstdlib>

#include "engine/IMvAudioMaster.h"
#include "engine/UPlug.h"
#include "modules/RandomFloat.h"
#include "registry/ModuleAnchors.h"
#include "registry/UgDatabase.h"
#include "sdk/mvsdk_register.h"

namespace
{
const int registered = ModuleFactory_RegisterModule(L"random", 148, 144, nullptr, &ug_random::CreateObject, 0x100);

// The module-SDK form of the same source, registered from this file so that its anchor links both.
const bool registeredSdk = mvsdk::Register<RandomFloat>::withXml(R"XML(<PluginList>
  <Plugin id="MV Random Voltage" name="Random Voltage2" category="Special">
    <Audio>
      <Pin name="RenderMode" datatype="int" hostConnect="Processor/OfflineRenderMode" />
      <Pin name="Trigger in" datatype="bool" default="1" />
      <Pin name="Output" datatype="float" direction="out" />
    </Audio>
  </Plugin>
</PluginList>
)XML");

// Scales rand() to the range 0 to 1 where RAND_MAX is 2^31 - 1: a draw of 1073741824 gives 0.5.
constexpr float twoPowMinus31 = 1.0f / 2147483648.0f;
} // namespace

void mv_static_library_init_ug_random()
{
    (void)registered;
    (void)registeredSdk;
}

ug_base* ug_random::CreateObject()
{
    return new ug_random;
}

ug_base* ug_random::Create()
{
    return new ug_random;
}

void ug_random::ListInterface2(std::vector<InterfaceObject*>& pins)
{
    ListPin(pins, &trigger, L"Trigger in", DR_IN, DT_BOOL, L"1", L"", 0x1, L"");
    ListPin(pins, nullptr, L"Output", DR_OUT, DT_AUDIO, L"", L"", 0, L"");
}

void ug_random::Open()
{
    ug_base::Open();
    outputPin = GetPlug(1);
    outputBuffer = outputPin ? outputPin->GetSamplePtr() : nullptr;
    staticCountdown = audioMaster ? audioMaster->BlockSize() : 0;
    // With isStatic false, the first draw is put out and reported even if it equals the zero
    // target.
    isStatic = false;
    target = step = gliding = 0.0f;
}

void ug_random::Resume() noexcept
{
    ug_base::Resume();
    // A count already used up stays so, which lets sub_process go straight to sleep instead of
    // writing another block.
    if (staticCountdown > 0)
        staticCountdown = audioMaster ? audioMaster->BlockSize() : 0;
}

void ug_random::onSetPin(int64_t time, UPlug* /*pin*/, state_type /*state*/) noexcept
{
    if (trigger || time == 0)
        ChangeOutput();
}

void ug_random::ChangeOutput() noexcept
{
    const float v = static_cast<float>(std::rand()) * twoPowMinus31;
    if (v == target && isStatic)
        return;
    isStatic = false;
    target = v;
    step = v - value;
    // The glide starts a full step along, so it is normally at the target on the first sample:
    // from 0.25 to 0.75 the step is 0.5 and gliding is 0.75. If rounding leaves it short, the next
    // step passes the target.
    gliding = value + step;
    SetProcessFunction(&ug_random::sub_process);
}

void ug_random::sub_process(int position, int count) noexcept
{
    if (!outputBuffer)
        return;
    float* out = outputBuffer + position;
    if (isStatic)
    {
        if (staticCountdown < 1)
        {
            SetProcessFunction(&ug_base::process_sleep);
            process_sleep(position, count);
            return;
        }
        std::fill(out, out + std::min(staticCountdown, count), value);
        staticCountdown -= count;
        return;
    }

    for (int j = 0; j < count; ++j)
    {
        if (isStatic)
        {
            out[j] = value;
            continue;
        }
        const bool reached = step >= 0.0f ? gliding >= target : gliding <= target;
        if (!reached)
        {
            out[j] = gliding;
            gliding += step;
            continue;
        }
        value = target;
        out[j] = value;
        if (outputPin)
            outputPin->TransmitState(sampleClock + j, ST_ONE_OFF);
        isStatic = true;
        // Counted from the next call; the samples left in this one get the value without using up
        // the count.
        staticCountdown = audioMaster ? audioMaster->BlockSize() : 0;
    }
}
