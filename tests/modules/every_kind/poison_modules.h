#pragma once

// The two modules of the every-kind property test: a source that plays a normal
// signal and, in one stretch of blocks, one extreme value a block; and a probe
// that keeps what arrives at its input once the run is past a given time.

#include <cstdint>
#include <vector>

#include "engine/ug_base.h"

namespace every_kind
{

inline constexpr const wchar_t* poisonSourceId = L"Test Poison Source";
inline constexpr const wchar_t* poisonProbeId = L"Test Poison Probe";

/// Registers both kinds once per process. [test thread]
void registerPoisonModules();

/// Pins: 0 "Audio" out, 1 "Float" out. Plays the normal signal (a 5 Hz sine between 0.5 V and 4.5 V when
/// streaming, a constant 4 V when static, which logic inputs read high), except that from sample `poisonStart` on each block of
/// `blockSize` samples carries the next of `poisons` instead. Static mode announces each change as a
/// one-off; the float output sends its value whenever it changes.
class PoisonSource : public ug_base
{
public:
    ug_base* Create() override { return new PoisonSource; }
    void ListInterface2(std::vector<InterfaceObject*>& pins) override;
    void Open() override;
    void process(int bufferOffset, int sampleFrames) noexcept;

    /// The value at sample t of the run.
    float valueAt(int64_t t) const noexcept;

    bool streaming = true;
    int64_t poisonStart = 0;
    int blockSize = 96;
    std::vector<float> poisons;

private:
    float* audioOut_ = nullptr;
    float floatOut_ = 0.0f;
    float lastSent_ = 0.0f;
    bool sentOnce_ = false;
};

/// Pins: 0 "Audio" in, 1 "Float" in. Reads the float pin when `readsFloat`, else the audio pin:
/// counts the samples that are not finite outside [excusedFrom, excusedTo) (first and last time)
/// and keeps every sample from `keepFrom` on.
class PoisonProbe : public ug_base
{
public:
    PoisonProbe() { kept.reserve(1 << 14); }
    ug_base* Create() override { return new PoisonProbe; }
    void ListInterface2(std::vector<InterfaceObject*>& pins) override;
    void Open() override;
    void process(int bufferOffset, int sampleFrames) noexcept;

    bool readsFloat = false;
    int64_t keepFrom = INT64_MAX;
    int64_t excusedFrom = 0;
    int64_t excusedTo = 0;
    int64_t nonFiniteOutside = 0;
    int64_t firstNonFinite = -1;
    int64_t lastNonFinite = -1;
    std::vector<float> kept;

private:
    float* audioIn_ = nullptr;
    float floatIn_ = 0.0f;
};

} // namespace every_kind
