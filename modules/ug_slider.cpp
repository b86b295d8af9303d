/*
 * Turns patch value changes into a smooth audio signal. onSetPin converts volts to signal units
 * and sets target and increment for a jump or a linear glide; sub_process adds the increment per
 * sample until the target is reached, writes the resting value for the static count and sleeps. An
 * increment of 0 tells sub_process that the glide is over. Open must run before the first change,
 * since it sets the glide rates.
 */
#include "modules/ug_slider.h"

#include <algorithm>
#include <cmath>

#include "engine/IMvAudioMaster.h"
#include "engine/UPlug.h"
#include "modules/pin_access.h"
#include "registry/UgDatabase.h"

namespace
{
const int registered = ModuleFactory_RegisterModule(L"Slider", 405, 144, nullptr, &ug_slider::CreateObject, 0x180);

constexpr double largeChange = 0.45; // 4.5 V
constexpr double buttonRate = 0.25;  // four samples
} // namespace

void mv_static_library_init_ug_slider()
{
    (void)registered;
}

ug_base* ug_slider::CreateObject()
{
    return new ug_slider;
}

ug_base* ug_slider::Create()
{
    return new ug_slider;
}

bool ug_slider::IsButton(int16_t appearance) noexcept
{
    return appearance == 4 || appearance == 5 || appearance == 6 || appearance == 8;
}

void ug_slider::ListInterface2(std::vector<InterfaceObject*>& pins)
{
    // Listed first because the Pin enum puts Signal Out at index 6, after these pins, and onSetPin
    // finds the patch value by its index.
    automation.list(pins);
    ListPin(pins, nullptr, L"Signal Out", DR_OUT, DT_AUDIO, L"", L"", 0x2000000, L"", &outputBuffer);
    ListPin(pins, nullptr, L"Lo Value", DR_IN, DT_FLOAT, L"0", L"", 0x100);
    ListPin(pins, nullptr, L"Hi Value", DR_IN, DT_FLOAT, L"10", L"", 0x100);
    ListPin(pins, &appearance, L"Appearance", DR_IN, DT_ENUM, L"1",
            L"None=-1,Plain Slider, Vert Slider, Horiz Slider, Knob, Button, Button (toggle),Plain Button, Small Knob, "
            L"Small Button, Small Button (Toggle)",
            0x40000, L"Sets the appearance of the control");
    ListPin(pins, nullptr, L"Show Readout", DR_IN, DT_BOOL, L"1", L"", 0x40000, L"Adds text readout of value");
    ListPin(pins, nullptr, L"Show Title On Panel", DR_IN, DT_BOOL, L"1", L"", 0x40000,
            L"Leaves control's title blank on Control Panel");
    ListPin(pins, &patchValue, L"patchValue", DR_IN, DT_FLOAT, L"0", L"", 0x10100);
    ListPin(pins, nullptr, L"patchValue", DR_OUT, DT_FLOAT, L"", L"", 0x10500);
    ListPin(pins, nullptr, L"Hint", DR_OUT, DT_TEXT, L"", L"", 0x40400);
}

void ug_slider::Open()
{
    ug_base::Open();
    const double sampleRate = getSampleRate();
    // The base rate is a glide of 15 ms, against 1 ms for the fast one: at 44100 Hz, 1/661.5 and
    // 1/44.1 of the distance per sample.
    adaptiveRate = 1.0 / (0.015 * sampleRate);
    fastRate = 1.0 / (0.001 * sampleRate);
}

void ug_slider::onSetPin(int64_t time, UPlug* pin, state_type /*state*/) noexcept
{
    if (pin->getPlugIndex() != PN_PATCH_VALUE)
        return;
    const double value = static_cast<double>(0.1f * patchValue);
    if (!std::isfinite(value))
        return; // a value that is no number would hold the output there for good
    const double distance = value - current;
    const bool first = current == noValue;

    if (IsButton(appearance))
    {
        target = value;
        if (first)
        {
            increment = 0.0;
            current = value;
        }
        else
        {
            adaptiveRate = buttonRate;
            increment = distance * buttonRate;
        }
    }
    else if (first || std::fabs(distance) < static_cast<double>(1e-6f))
    {
        increment = 0.0;
        target = current = value;
    }
    else if (value != target)
    {
        target = value;
        if (std::fabs(distance) > largeChange)
        {
            increment = distance * fastRate;
        }
        else
        {
            // Each new small change raises the rate by 5 percent, so after 56 of them the 15 ms
            // have shrunk to the 1 ms limit.
            adaptiveRate = std::min(adaptiveRate * 1.05, fastRate);
            increment = adaptiveRate * distance;
        }
    }

    ResetStaticOutput();
    pin_access::transmit(*this, PN_SIGNAL_OUT, time, ST_RUN);
    SetProcessFunction(&ug_slider::sub_process);
}

void ug_slider::sub_process(int bufferOffset, int sampleFrames) noexcept
{
    int count = sampleFrames;
    if (increment == 0.0)
    {
        // Only calls that begin at rest use up the count; a glide that ends within a call starts
        // it on the next one.
        count = std::min(sampleFrames, static_output_count);
        static_output_count -= count;
    }
    float* out = outputBuffer + bufferOffset;
    for (int i = 0; i < count; ++i)
    {
        current += increment;
        // The last step can carry current past the target, so it is clamped in the direction of
        // travel. At rest the second test holds with both equal and changes nothing.
        if ((increment > 0.0 && current >= target) || (increment <= 0.0 && target >= current))
        {
            current = target;
            increment = 0.0;
        }
        out[i] = static_cast<float>(current);
    }
    if (increment == 0.0 && static_output_count <= 0)
    {
        SetProcessFunction(&ug_base::process_sleep);
        pin_access::transmit(*this, PN_SIGNAL_OUT, sampleClock, ST_ONE_OFF);
    }
}
