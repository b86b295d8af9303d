/*
 * Feeds test signals into modules and measures what comes out. The source computes its output from
 * the sample clock alone, so instances with the same settings play identical signals, while the
 * probe tallies non-finite samples and stores a late stretch for comparison. Their public fields
 * are the settings and results, and process() reads the settings on each call, so they are set
 * before the engine runs.
 */
#include "poison_modules.h"

#include <bit>
#include <cmath>
#include <numbers>

#include "engine/UPlug.h"
#include "registry/UgDatabase.h"

namespace every_kind
{

void registerPoisonModules()
{
    static const bool registered = [] {
        ModuleFactory_RegisterModule(poisonSourceId, L"Poison Source", L"Test", nullptr,
                                     []() -> ug_base* { return new PoisonSource; }, 0);
        ModuleFactory_RegisterModule(poisonProbeId, L"Poison Probe", L"Test", nullptr,
                                     []() -> ug_base* { return new PoisonProbe; }, 0);
        return true;
    }();
    (void)registered;
}

void PoisonSource::ListInterface2(std::vector<InterfaceObject*>& pins)
{
    ListPin(pins, nullptr, L"Audio", DR_OUT, DT_AUDIO, L"", L"", 0, L"", &audioOut_);
    ListPin(pins, &floatOut_, L"Float", DR_OUT, DT_FLOAT, L"");
}

void PoisonSource::Open()
{
    ug_base::Open();
    SetProcessFunction(&PoisonSource::process);
    if (UPlug* out = GetPlug(static_cast<int>(0)))
        out->TransmitState(sampleClock, streaming ? ST_RUN : ST_ONE_OFF);
}

float PoisonSource::valueAt(int64_t t) const noexcept
{
    // Without poisons the range is empty and the index is never reached. With poisonStart 11040,
    // blockSize 96 and two poisons, t = 11136 gives 96 / 96 = 1, the second one, and t = 11232 is
    // normal again.
    if (t >= poisonStart && t < poisonStart + static_cast<int64_t>(poisons.size()) * blockSize)
        return poisons[static_cast<size_t>((t - poisonStart) / blockSize)];
    if (!streaming)
        return 0.4f;
    const double seconds = static_cast<double>(t) / getSampleRate();
    return static_cast<float>(0.25 + 0.2 * std::sin(2.0 * std::numbers::pi * 5.0 * seconds));
}

void PoisonSource::process(int bufferOffset, int sampleFrames) noexcept
{
    const float first = valueAt(sampleClock);
    // Compares bits because NaN never equals itself: a plain float comparison would resend a NaN
    // every block.
    if (!sentOnce_ || std::bit_cast<uint32_t>(first) != std::bit_cast<uint32_t>(lastSent_))
    {
        // Values change at block starts only: one message a block at most.
        floatOut_ = first;
        if (UPlug* out = GetPlug(1))
            out->Transmit(sampleClock, sizeof floatOut_, &floatOut_);
        // Open() has already announced the first static value, so only later changes are announced
        // here.
        if (!streaming && sentOnce_)
            if (UPlug* out = GetPlug(static_cast<int>(0)))
                out->TransmitState(sampleClock, ST_ONE_OFF);
        lastSent_ = first;
        sentOnce_ = true;
    }
    for (int i = 0; i < sampleFrames; ++i)
        audioOut_[bufferOffset + i] = streaming ? valueAt(sampleClock + i) : first;
}

void PoisonProbe::ListInterface2(std::vector<InterfaceObject*>& pins)
{
    ListPin(pins, nullptr, L"Audio", DR_IN, DT_AUDIO, L"0", L"", 0, L"", &audioIn_);
    ListPin(pins, &floatIn_, L"Float", DR_IN, DT_FLOAT, L"0");
}

void PoisonProbe::Open()
{
    ug_base::Open();
    SetProcessFunction(&PoisonProbe::process);
}

void PoisonProbe::process(int bufferOffset, int sampleFrames) noexcept
{
    for (int i = 0; i < sampleFrames; ++i)
    {
        const float x = readsFloat ? floatIn_ : audioIn_[bufferOffset + i];
        const int64_t t = sampleClock + i;
        if (!std::isfinite(x) && (t < excusedFrom || t >= excusedTo))
        {
            ++nonFiniteOutside;
            if (firstNonFinite < 0)
                firstNonFinite = t;
            lastNonFinite = t;
        }
        // The constructor's reserve sets the limit, at least 16384 samples; later ones are
        // dropped, so push_back never reallocates during processing.
        if (t >= keepFrom && kept.size() < kept.capacity())
            kept.push_back(x);
    }
}

} // namespace every_kind
