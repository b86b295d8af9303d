#pragma once

// The host transport as the engine receives it: positions, tempo, time
// signature and flags, in the host's record order.

#include <cstdint>

struct my_VstTimeInfo
{
    /// Flag bits.
    static constexpr int32_t transportPlaying = 0x2;
    static constexpr int32_t tempoValid = 0x400;
    static constexpr int32_t timeSignatureValid = 0x2000;

    double samplePos = 0.0;
    double sampleRate = 0.0;
    double nanoSeconds = 0.0;
    double ppqPos = 0.0;       ///< position in quarter notes
    double tempo = 0.0;        ///< beats per minute
    double barStartPos = 0.0;  ///< in quarter notes
    double cycleStartPos = 0.0;
    double cycleEndPos = 0.0;
    int32_t timeSigNumerator = 0;
    int32_t timeSigDenominator = 0;
    int32_t smpteOffset = 0;
    int32_t smpteFrameRate = 0;
    int32_t samplesToNextClock = 0;
    int32_t flags = 0;
};
