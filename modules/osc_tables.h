#pragma once

// The oscillators' shared tables: the volts-to-hertz and pitch tables, the sets
// of band-limited single-cycle wave tables and the silence table, with the rule
// that picks a table for a phase increment. Every table lives in the engine's
// shared-table registry: the first module that asks builds it, later ones find
// it by name. Building happens in the modules' Open, under oscTableLock().

#include <bit>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/SharedTables.h"

class ug_base;

/// Waveform kinds of the wave tables (the number in the table names).
enum osc_waveform2 : int32_t
{
    OWF_SINE = 0,
    OWF_COSINE = 1,
    OWF_SAW = 2,
    OWF_TRIANGLE = 5,
};

namespace osc_tables
{
inline constexpr int voltToHzSize = 1058;     ///< "osc VtoHz": 48 entries per volt from -10 V, entry 1056 at +12 V
inline constexpr int voltToHzLast = 1056;
inline constexpr int pitchLookupSize = 514;   ///< "osc pitch lookup": one octave (8 V to 9 V) in 512 steps
inline constexpr int waveSamples = 514;       ///< one cycle in 512 steps plus two guard samples
inline constexpr int waveHeaderWords = 3;     ///< lower bound, upper bound, select threshold
inline constexpr double nyquistMargin = 0.8908987181403393;  ///< 2^(-1/6): a top harmonic stays below 0.4454 x rate
inline constexpr double handBackRatio = 0.9438743126816934;  ///< 2^(-1/12): the poorer table hands back a semitone lower
inline constexpr uint32_t sineUpperBound = 1913190429u;     ///< trunc(2^31 x nyquistMargin)
inline constexpr const wchar_t* voltToHzName = L"osc VtoHz";
inline constexpr const wchar_t* pitchLookupName = L"osc pitch lookup";
inline constexpr const wchar_t* silenceName = L"Osc-Silence";

/// The lock under which oscillators build and collect their tables. // [thread that builds the graph]
std::mutex& oscTableLock();

/// "MvOsc2Wave" + kind + "H" + index + "G" + smoothing. // [any thread]
std::wstring WaveTableName(osc_waveform2 kind, int index, bool smoothPeaks);
/// Harmonic numbers of a kind (empty for kinds without tables). // [any thread]
std::vector<int> Harmonics(osc_waveform2 kind);
/// Indexes into Harmonics(kind) of the top harmonic of each table, poorest first. // [any thread]
std::vector<int> TableTops(osc_waveform2 kind);

/// The rate key of a table: the sample rate truncated, 0 when it is not a finite number. // [any thread]
int RateKey(float sampleRate) noexcept;

/// Gets or creates "osc VtoHz" for the module's rate and fills it when nobody has. // [thread that builds the graph]
void InitVoltToHzTable(ug_base* module, ULookup*& table);
/// Gets or creates "osc pitch lookup" for the module's rate and fills it when nobody has. // [thread that builds the graph]
void InitPitchTable(ug_base* module, ULookup_Integer*& table);
/// Makes `set` hold every table of that kind, smoothing and rate key, building the ones nobody has built. // [thread that builds the graph]
void FillWaveTable(ug_base* module, float sampleRate, std::vector<SharedOscWaveTable>& set, osc_waveform2 kind,
                   bool smoothPeaks);
/// Gets or creates "Osc-Silence"; its bounds start where the sine table's upper bound ends. // [thread that builds the graph]
void InitSilenceTable(ug_base* module, SharedOscWaveTable& silence, const SharedOscWaveTable& sine);

// Access to a wave-table record (517 words: three u32 bounds, then the samples).

/// Word `index` of a record as u32. // [any thread]
inline uint32_t RecordWord(const float* record, int index) noexcept
{
    uint32_t word;
    std::memcpy(&word, record + index, sizeof word);
    return word;
}
/// Writes word `index` of a record as u32 (not through SetValue, which would zero small bit patterns). // [thread that builds the graph]
inline void SetRecordWord(float* record, int index, uint32_t word) noexcept
{
    std::memcpy(record + index, &word, sizeof word);
}
/// Increment below which the table is left, going down. // [any thread]
inline uint32_t LowerBound(const float* record) noexcept { return RecordWord(record, 0); }
/// Increment above which the table is left, going up. // [any thread]
inline uint32_t UpperBound(const float* record) noexcept { return RecordWord(record, 1); }
/// Increment at or above which the table is chosen over its richer neighbour. // [any thread]
inline uint32_t SelectThreshold(const float* record) noexcept { return RecordWord(record, 2); }
/// The 514 samples of a record. // [any thread]
inline const float* Samples(const float* record) noexcept { return record + waveHeaderWords; }
/// The record of a handle, or null. // [any thread]
inline const float* Record(const SharedOscWaveTable& handle) noexcept
{
    return handle.table ? handle.table->GetData() : nullptr;
}

/// The table for increment `a`: the silence record above the poorest table's range, else the poorest table
/// whose select threshold is at or below `a`; null for an empty set. // [audio thread]
const float* SelectWaveTable(const std::vector<SharedOscWaveTable>& set, const float* silence, uint32_t a) noexcept;

/// The samples of a table at 32-bit phase `p`, interpolated linearly between the two around it: the index is
/// the top 9 bits, the fraction the low 23 bits read as a float mantissa. // [audio thread]
inline float ReadInterpolated(const float* samples, uint32_t p) noexcept
{
    const uint32_t index = p >> 23;
    const float fraction = std::bit_cast<float>(0x3F800000u | (p & 0x7FFFFFu)) - 1.0f;
    return samples[index] + fraction * (samples[index + 1] - samples[index]);
}

#if defined(__x86_64__)
namespace detail
{
/// Whether the processor has AVX2, asked once at start-up.
extern const bool wideReads;
/// ReadInterpolatedRun eight samples at a time with AVX2; only where wideReads holds. // [audio thread]
uint32_t ReadInterpolatedRunWide(const float* samples, uint32_t p, uint32_t step, float* out, int count) noexcept;
} // namespace detail
#endif

/// ReadInterpolatedRun without AVX2: four samples at a time where SSE2 is there. // [audio thread]
inline uint32_t ReadInterpolatedRunNarrow(const float* samples, uint32_t p, uint32_t step, float* out,
                                          int count) noexcept
{
    int j = 0;
#if defined(__SSE2__)
    const __m128i mantissa = _mm_set1_epi32(0x7FFFFF);
    const __m128i exponent = _mm_set1_epi32(0x3F800000);
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128i fourSteps = _mm_set1_epi32(static_cast<int32_t>(step * 4u));
    __m128i phases = _mm_setr_epi32(static_cast<int32_t>(p), static_cast<int32_t>(p + step),
                                    static_cast<int32_t>(p + 2u * step), static_cast<int32_t>(p + 3u * step));
    for (; j + 4 <= count; j += 4)
    {
        // Each sample's two neighbours are adjacent in the table: one 8-byte load takes both, and two
        // shuffles part the left and right samples.
        const __m128i index = _mm_srli_epi32(phases, 23);
        const auto pair = [samples](__m128i indices) noexcept {
            return reinterpret_cast<const __m64*>(samples + static_cast<uint32_t>(_mm_cvtsi128_si32(indices)));
        };
        const __m128 pairs01 = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), pair(index)),
                                            pair(_mm_shuffle_epi32(index, 0x55)));
        const __m128 pairs23 = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), pair(_mm_shuffle_epi32(index, 0xAA))),
                                            pair(_mm_shuffle_epi32(index, 0xFF)));
        const __m128 left = _mm_shuffle_ps(pairs01, pairs23, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 right = _mm_shuffle_ps(pairs01, pairs23, _MM_SHUFFLE(3, 1, 3, 1));
        const __m128 fraction = _mm_sub_ps(_mm_castsi128_ps(_mm_or_si128(exponent, _mm_and_si128(phases, mantissa))), one);
        _mm_storeu_ps(out + j, _mm_add_ps(left, _mm_mul_ps(fraction, _mm_sub_ps(right, left))));
        phases = _mm_add_epi32(phases, fourSteps);
    }
    p += static_cast<uint32_t>(j) * step;
#endif
    for (; j < count; ++j, p += step)
        out[j] = ReadInterpolated(samples, p);
    return p;
}

/// `count` samples of a table read as ReadInterpolated reads them, from phase `p` on in steps of `step`;
/// returns the phase after the last. Eight samples at a time where the processor has AVX2, else four where
/// SSE2 is there: the same operations in the same order, so the same values. // [audio thread]
inline uint32_t ReadInterpolatedRun(const float* samples, uint32_t p, uint32_t step, float* out, int count) noexcept
{
#if defined(__x86_64__)
    if (count >= 8 && detail::wideReads)
        return detail::ReadInterpolatedRunWide(samples, p, step, out, count);
#endif
    return ReadInterpolatedRunNarrow(samples, p, step, out, count);
}

/// 514 zero samples for modules whose tables could not be made. // [any thread]
const float* ZeroSamples() noexcept;

} // namespace osc_tables
