/*
 * Runs logic gates with a variable number of inputs over audio buffers. sub_process turns the
 * samples of each input into a stored true/false reading; when a reading flips, RecalcOutput asks
 * the derived gate for its result through OnInputLogicChange, and a new result is stored,
 * announced and written from that same sample on. The five gates differ only in how they judge
 * highCount(). Open sizes the per-input vectors, so until it has run no pin event is recorded and
 * no input is scanned.
 */
#include "modules/ug_logic_gate.h"

#include <algorithm>

#include "engine/UPlug.h"
#include "modules/logic_levels.h"
#include "modules/pin_access.h"
#include "modules/static_countdown.h"
#include "registry/ModuleAnchors.h"
#include "registry/UgDatabase.h"

namespace
{
bool registerGates()
{
    ModuleFactory_RegisterModule(L"AND Gate", 452, 325, nullptr, &ug_logic_AND::CreateObject, 0x100);
    ModuleFactory_RegisterModule(L"OR Gate", 453, 325, nullptr, &ug_logic_OR::CreateObject, 0x100);
    ModuleFactory_RegisterModule(L"XOR Gate", 454, 325, nullptr, &ug_logic_XOR::CreateObject, 0x100);
    ModuleFactory_RegisterModule(L"NAND Gate", 455, 325, nullptr, &ug_logic_NAND::CreateObject, 0x100);
    ModuleFactory_RegisterModule(L"NOR Gate", 357, 325, nullptr, &ug_logic_NOR::CreateObject, 0x100);
    return true;
}

// Initialising this constant is what calls registerGates(), so the modules are registered during
// static initialisation.
const bool registered = registerGates();
} // namespace

void mv_static_library_init_ug_logic_gate()
{
    (void)registered;
}

ug_logic_gate::ug_logic_gate() noexcept
{
    SetProcessFunction(&ug_logic_gate::sub_process);
}

void ug_logic_gate::ListInterface2(std::vector<InterfaceObject*>& pins)
{
    ListPin(pins, nullptr, L"Output", DR_OUT, DT_AUDIO, L"", L"", 0, L"", &outputBuffer);
    ListPin(pins, nullptr, L"Input", DR_IN, DT_AUDIO, L"", L"", 0x49);
}

void ug_logic_gate::Open()
{
    // One pin is the output, so four pins give three inputs; the empty case is tested first
    // because size() - 1 would wrap around.
    inputCount = plugs.empty() ? 0 : static_cast<int32_t>(plugs.size() - 1);
    const auto count = static_cast<size_t>(inputCount);
    inputReadings.assign(count, false);
    inputStates.assign(count, ST_ONE_OFF);
    inputCursors.assign(count, nullptr);
    ug_base::Open();
    RunDelayed<&ug_logic_gate::OnFirstSample>(sampleClock);
}

void ug_logic_gate::OnFirstSample() noexcept
{
    RecalcOutput(sampleClock);
}

void ug_logic_gate::RecalcOutput(int64_t time) noexcept
{
    const float value = OnInputLogicChange() ? logic_level::high : logic_level::low;
    if (value == outputValue)
        return;
    // Stored before the return to sub_process, which then writes the new level at the very sample
    // that caused it.
    outputValue = value;
    pin_access::transmit(*this, PN_OUTPUT, time, ST_ONE_OFF);
    ResetStaticOutput();
    SetProcessFunction(&ug_logic_gate::sub_process);
}

void ug_logic_gate::onSetPin(int64_t /*time*/, UPlug* pin, state_type state) noexcept
{
    // The output pin gives -1 here and is turned away, as is an index beyond the inputs counted in
    // Open.
    const int i = pin->getPlugIndex() - PN_FIRST_INPUT;
    if (i < 0 || i >= inputCount)
        return;
    // A one-off marks a single event, so one left from an earlier call is lowered to static before
    // the new state is recorded and the maximum taken.
    for (int8_t& recorded : inputStates)
    {
        if (recorded == ST_ONE_OFF)
            recorded = ST_STATIC;
    }
    inputStates[static_cast<size_t>(i)] = static_cast<int8_t>(state);
    highestInputState = *std::max_element(inputStates.begin(), inputStates.end());
    SetProcessFunction(&ug_logic_gate::sub_process);
}

void ug_logic_gate::sub_process(int bufferOffset, int sampleFrames) noexcept
{
    for (int32_t k = 0; k < inputCount; ++k)
    {
        const UPlug* pin = GetPlug(k + PN_FIRST_INPUT);
        const float* samples = pin ? pin->GetSamplePtr() : nullptr;
        // An input without samples gets a null cursor; the scan skips it and its reading stays as
        // it was, low from Open on.
        inputCursors[static_cast<size_t>(k)] = samples ? samples + bufferOffset : nullptr;
    }
    float* out = outputBuffer ? outputBuffer + bufferOffset : nullptr;
    int framesSinceChange = sampleFrames;
    for (int s = 0; s < sampleFrames; ++s)
    {
        bool changed = false;
        for (size_t k = 0; k < inputCursors.size(); ++k)
        {
            const float* cursor = inputCursors[k];
            if (!cursor)
                continue;
            const bool reading = logic_level::read(inputReadings[k], cursor[s]);
            if (reading != inputReadings[k])
            {
                inputReadings[k] = reading;
                changed = true;
            }
        }
        // Evaluated once after all inputs are read, so two inputs that flip at the same sample
        // give one result and no false step between.
        if (changed)
        {
            RecalcOutput(sampleClock + s);
            // Only frames from the last flip on count as static: with 64 frames and a last flip at
            // s = 60, the countdown gets 4.
            framesSinceChange = sampleFrames - s;
        }
        if (out)
            out[s] = outputValue;
    }
    // A streaming input may flip at a later sample, so the countdown must not run and the scan
    // stays selected.
    if (highestInputState == ST_RUN)
        return;
    static_countdown::count(*this, framesSinceChange);
}

int32_t ug_logic_gate::highCount() const noexcept
{
    return static_cast<int32_t>(std::count(inputReadings.begin(), inputReadings.end(), true));
}

// ---------------------------------------------------------------------------
// The five gates

ug_base* ug_logic_AND::CreateObject()
{
    return new ug_logic_AND;
}

ug_base* ug_logic_AND::Create()
{
    return new ug_logic_AND;
}

// With no inputs this is high, since 0 == 0.
bool ug_logic_AND::OnInputLogicChange() const noexcept
{
    return highCount() == inputCount;
}

ug_base* ug_logic_OR::CreateObject()
{
    return new ug_logic_OR;
}

ug_base* ug_logic_OR::Create()
{
    return new ug_logic_OR;
}

bool ug_logic_OR::OnInputLogicChange() const noexcept
{
    return highCount() > 0;
}

ug_base* ug_logic_XOR::CreateObject()
{
    return new ug_logic_XOR;
}

ug_base* ug_logic_XOR::Create()
{
    return new ug_logic_XOR;
}

// High for an odd number of high inputs: three give high, two give low.
bool ug_logic_XOR::OnInputLogicChange() const noexcept
{
    return (highCount() & 1) != 0;
}

ug_base* ug_logic_NAND::CreateObject()
{
    return new ug_logic_NAND;
}

ug_base* ug_logic_NAND::Create()
{
    return new ug_logic_NAND;
}

// The exact inverse of AND, so with no inputs it is low.
bool ug_logic_NAND::OnInputLogicChange() const noexcept
{
    return highCount() < inputCount;
}

ug_base* ug_logic_NOR::CreateObject()
{
    return new ug_logic_NOR;
}

ug_base* ug_logic_NOR::Create()
{
    return new ug_logic_NOR;
}

bool ug_logic_NOR::OnInputLogicChange() const noexcept
{
    return highCount() == 0;
}
