/*
 * Splits one signal into a left and a right output, with gains that depend on pan position, fade
 * law and volume. Open collects the lookup tables, and onSetPin then picks a routine to suit the
 * pins' states. With Pan and Volume static it uses leftGain and rightGain worked out in advance;
 * when either streams, panFilter computes both gains for each sample. When the outputs are
 * constant, a static routine renders them for a while and then puts the module to sleep.
 */
#include "modules/ug_pan.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "engine/UPlug.h"
#include "modules/pin_access.h"
#include "modules/shared_curves.h"
#include "modules/ug_vca.h"
#include "registry/ModuleAnchors.h"
#include "registry/UgDatabase.h"

namespace
{
const int registered = ModuleFactory_RegisterModule(L"Pan", 437, 303, nullptr, &ug_pan::CreateObject, 0x100);

// The value is pi/2, so with the 2^-9 factor entry 256 is sin(pi/4) = 0.7071 and entry 512 is 1.
constexpr double quarterPi = 1.5707963267948966; // times 2^-9 per entry: sin(j pi / 1024)

std::mutex& safeInit()
{
    static std::mutex lock;
    return lock;
}

bool carriesVoices(const UPlug* pin) noexcept
{
    return pin && (pin->flags & PF::POLYPHONIC);
}
} // namespace

void mv_static_library_init_ug_pan()
{
    (void)registered;
}

ug_base* ug_pan::CreateObject()
{
    return new ug_pan;
}

ug_base* ug_pan::Create()
{
    return new ug_pan;
}

void ug_pan::ListInterface2(std::vector<InterfaceObject*>& pins)
{
    ListPin(pins, nullptr, L"Input", DR_IN, DT_AUDIO, L"0", L"", 0x200, L"Audio signal input", &inputBuffer);
    ListPin(pins, nullptr, L"Pan", DR_IN, DT_AUDIO, L"0", L"5,-5,5,-5", 0x1, L"-5V = Left, +5V = Right", &panBuffer);
    ListPin(pins, nullptr, L"Left Out", DR_OUT, DT_AUDIO, L"5", L"", 0, L"", &leftBuffer);
    ListPin(pins, nullptr, L"Right Out", DR_OUT, DT_AUDIO, L"5", L"", 0, L"", &rightBuffer);
    ListPin(pins, nullptr, L"Volume", DR_IN, DT_AUDIO, L"8", L"", 0x1,
            L"Controls the Volume of the input signal. 10 V = original volume, 0 V = silence", &volumeBuffer);
    ListPin(pins, &fadeLaw, L"Fade Law", DR_IN, DT_ENUM, L"1", L"Equal Intensity (0dB), Equal Power(+3dB), Sqr Root",
            0x40000, L"Chooses different cross fade laws");
}

void ug_pan::InitFadeTables(ug_base* module, ULookup*& sine, ULookup*& root)
{
    // The tables are shared by name, so one static lock covers their creation for all instances of
    // the module.
    std::lock_guard<std::mutex> lock(safeInit());
    sine = shared_curves::sharedTable(module, L"Sin Equal Power Curve", -1, lawSize, [](int j) {
        return std::sin(static_cast<float>(j * quarterPi * 0.001953125));
    });
    root = shared_curves::sharedTable(module, L"Equal Power Curve", -1, lawSize,
                                      [](int j) { return std::sqrt(static_cast<float>(j) * 0.001953125f); });
}

void ug_pan::Open()
{
    InitFadeTables(this, sineTable, rootTable);
    ug_vca::InitVolTable(this, volumeTable);
    SetLookupTable();
    ug_base::Open();
}

bool ug_pan::PPGetActiveFlag()
{
    const ug_base& self = *this;
    // Pins 0, 1 and 4 are Input, Pan and Volume: a polyphonic Input alone is not enough, Pan or
    // Volume must be polyphonic too.
    return carriesVoices(self.GetPlug(0)) && (carriesVoices(self.GetPlug(1)) || carriesVoices(self.GetPlug(4)));
}

// ---------------------------------------------------------------------------
// Gains

void ug_pan::SetLookupTable() noexcept
{
    // Law 0 also takes the square-root table although its gains are linear, because onSetPin does
    // not install the streaming routines while lawTable is null.
    const ULookup* table = fadeLaw == 1 ? sineTable : rootTable;
    lawTable = table ? table->GetData() : nullptr;
}

float ug_pan::PositionOf(float pan) noexcept
{
    // Gives the left share: pan -0.5 gives 1, and pan 0.2 gives 0.3, which leaves 0.7 for the
    // right.
    return shared_curves::clampPosition(0.5f - pan, 1.0f);
}

float ug_pan::LawGain(float position) const noexcept
{
    return shared_curves::readLinear(lawTable, position * 512.0f);
}

float ug_pan::VolumeGain(float volume) const noexcept
{
    return volumeTable ? ug_vca::TableGain(volumeTable->GetData(), volume) : 0.0f;
}

void ug_pan::CalcFixedMultipliers(float pan) noexcept
{
    const float a = PositionOf(pan);
    if (fadeLaw == 0 || !lawTable)
    {
        leftGain = a;
        rightGain = 1.0f - a;
    }
    else
    {
        // At the centre both sides read entry 256, about 0.7071 in either table, against 0.5 for
        // the linear law.
        leftGain = LawGain(a);
        rightGain = LawGain(1.0f - a);
    }
}

// ---------------------------------------------------------------------------
// Pins

void ug_pan::onSetPin(int64_t time, UPlug* pin, state_type state) noexcept
{
    const int index = pin->getPlugIndex();
    if (index == PN_FADE_LAW)
        SetLookupTable();
    if ((index == PN_VOLUME || index == PN_PAN || index == PN_FADE_LAW) && state == ST_ONE_OFF)
    {
        // This overwrites both gains from Pan alone, so Volume has to be multiplied in afterwards;
        // the table for a new Fade Law was already taken above.
        CalcFixedMultipliers(pin_access::value(*this, PN_PAN));
        const float v = VolumeGain(pin_access::value(*this, PN_VOLUME));
        leftGain *= v;
        rightGain *= v;
    }

    const bool inputStreams = pin_access::streams(*this, PN_INPUT);
    const bool panStreams = pin_access::streams(*this, PN_PAN);
    const bool volumeStreams = pin_access::streams(*this, PN_VOLUME);
    state_type f = std::max({pin_access::state(*this, PN_INPUT), pin_access::state(*this, PN_PAN),
                             pin_access::state(*this, PN_VOLUME)});
    // A static input of 0 stays silent whatever Pan and Volume do, so the outputs count as static
    // even if those stream.
    if (!inputStreams && pin_access::value(*this, PN_INPUT) == 0.0f)
        f = ST_ONE_OFF;
    if (!volumeStreams && pin_access::value(*this, PN_VOLUME) == 0.0f)
        f = ST_ONE_OFF;

    state_type left = f;
    state_type right = f;
    // panFilter uses volumeTable and lawTable without a check, so a missing table must end up in
    // this branch.
    if (f <= ST_ONE_OFF || !(panStreams || volumeStreams || inputStreams) || !lawTable || !volumeTable)
    {
        ResetStaticOutput();
        SetProcessFunction(&ug_pan::sub_process_static);
    }
    else if (panStreams || volumeStreams)
    {
        if (fadeLaw == 0)
            SetProcessFunction(&ug_pan::sub_process_pan_linear);
        else
            SetProcessFunction(&ug_pan::sub_process_pan);
    }
    else
    {
        SetProcessFunction(&ug_pan::sub_process);
        // Hard right, pan 0.5, gives a left gain of 0: that output is constant silence and is
        // announced as static while the other still streams.
        if (leftGain == 0.0f)
            left = ST_ONE_OFF;
        if (rightGain == 0.0f)
            right = ST_ONE_OFF;
    }
    pin_access::transmit(*this, PN_LEFT_OUT, time, left);
    pin_access::transmit(*this, PN_RIGHT_OUT, time, right);
}

// ---------------------------------------------------------------------------
// Process routines

void ug_pan::sub_process(int position, int count) noexcept
{
    const float* in = inputBuffer + position;
    float* l = leftBuffer + position;
    float* r = rightBuffer + position;
    const float lg = leftGain;
    const float rg = rightGain;
    for (int j = 0; j < count; ++j)
    {
        const float x = in[j];
        l[j] = x * lg;
        r[j] = x * rg;
    }
}

void ug_pan::sub_process_static(int position, int count) noexcept
{
    sub_process(position, count);
    // Sleep starts only once static_output_count samples have been rendered, so the constant value
    // is written out before the routine stops.
    static_output_count -= count;
    if (static_output_count <= 0)
        SetProcessFunction(&ug_base::process_sleep);
}

template <bool linear>
void ug_pan::panFilter(int position, int count) noexcept
{
    const float* in = inputBuffer + position;
    const float* pan = panBuffer + position;
    const float* volume = volumeBuffer + position;
    const float* db = volumeTable->GetData();
    const float* law = lawTable;
    float* l = leftBuffer + position;
    float* r = rightBuffer + position;
    float lg = leftGain;
    float rg = rightGain;
    for (int j = 0; j < count; ++j)
    {
        // Position, law and volume are looked up as for the static gains, so equal pin values give
        // equal gains in either routine.
        const float a = PositionOf(pan[j]);
        const float v = ug_vca::TableGain(db, volume[j]);
        if constexpr (linear)
        {
            lg = a * v;
            rg = (1.0f - a) * v;
        }
        else
        {
            lg = shared_curves::readLinear(law, a * 512.0f) * v;
            rg = shared_curves::readLinear(law, (1.0f - a) * 512.0f) * v;
        }
        const float x = in[j];
        l[j] = x * lg;
        r[j] = x * rg;
    }
    if constexpr (!linear)
    {
        // The law routine keeps its last gains, as a static Pan would have them.
        leftGain = lg;
        rightGain = rg;
    }
}

void ug_pan::sub_process_pan_linear(int position, int count) noexcept
{
    panFilter<true>(position, count);
}

void ug_pan::sub_process_pan(int position, int count) noexcept
{
    panFilter<false>(position, count);
}
