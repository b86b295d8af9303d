/*
 * Builds or adopts the oscillators' shared lookup tables and picks among the wave tables by phase
 * increment. FillWaveTable gathers a set that is already registered or synthesises it: Harmonics
 * and TableTops decide what each table holds, HarmonicWaves works out the terms and Synthesise
 * sums them. Three header words in each record then tell SelectWaveTable which increments it
 * serves. Within a set, index 0 is the richest table and the last index the poorest.
 * InitSilenceTable reads its bound from the sine table, so that one is best made first.
 */
#include "modules/osc_tables.h"

#include <array>
#include <climits>
#include <cmath>
#include <numbers>

#include "engine/ug_base.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace osc_tables
{
#if defined(__x86_64__)
namespace detail
{
const bool wideReads = [] {
    // This runs during static initialisation, possibly before the compiler's own processor data is
    // set up, so the data is initialised before the query.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();

// AVX2 without FMA: a multiply and an add stay two roundings, as in the scalar read. (Gathers cost
// more here than eight 8-byte loads through a stored index vector.)
__attribute__((target("avx2"))) uint32_t ReadInterpolatedRunWide(const float* samples, uint32_t p, uint32_t step,
                                                                  float* out, int count) noexcept
{
    const __m256i mantissa = _mm256_set1_epi32(0x7FFFFF);
    const __m256i exponent = _mm256_set1_epi32(0x3F800000);
    const __m256 one = _mm256_set1_ps(1.0f);
    // Unsigned arithmetic wraps modulo 2^32 just as the phase does, so a large step still lands on
    // the right point of the cycle.
    const __m256i eightSteps = _mm256_set1_epi32(static_cast<int32_t>(step * 8u));
    __m256i phases = _mm256_add_epi32(
        _mm256_set1_epi32(static_cast<int32_t>(p)),
        _mm256_mullo_epi32(_mm256_set1_epi32(static_cast<int32_t>(step)), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)));
    const auto pair = [samples](uint32_t index) noexcept { return reinterpret_cast<const __m64*>(samples + index); };
    alignas(32) uint32_t index[8];
    int j = 0;
    for (; j + 8 <= count; j += 8)
    {
        // Each sample's two neighbours are adjacent in the table: one 8-byte load takes both. Pairs
        // 0 1 | 4 5 and 2 3 | 6 7 part lane by lane into the left and right samples in order.
        _mm256_store_si256(reinterpret_cast<__m256i*>(index), _mm256_srli_epi32(phases, 23));
        const __m128 pairs01 = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), pair(index[0])), pair(index[1]));
        const __m128 pairs23 = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), pair(index[2])), pair(index[3]));
        const __m128 pairs45 = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), pair(index[4])), pair(index[5]));
        const __m128 pairs67 = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), pair(index[6])), pair(index[7]));
        const __m256 first = _mm256_set_m128(pairs45, pairs01);
        const __m256 second = _mm256_set_m128(pairs67, pairs23);
        const __m256 left = _mm256_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0));
        const __m256 right = _mm256_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1));
        // The low 23 bits under the exponent of 1.0 make a float in [1, 2), and subtracting one
        // leaves the fraction. Phase 0x00C00000 gives index 1 and 1.5 - 1 = 0.5, halfway between
        // samples 1 and 2.
        const __m256 fraction =
            _mm256_sub_ps(_mm256_castsi256_ps(_mm256_or_si256(exponent, _mm256_and_si256(phases, mantissa))), one);
        _mm256_storeu_ps(out + j, _mm256_add_ps(left, _mm256_mul_ps(fraction, _mm256_sub_ps(right, left))));
        phases = _mm256_add_epi32(phases, eightSteps);
    }
    // The loop advanced only the vector of phases, so p catches up here before the scalar tail.
    // With count 20, 16 samples are read wide and 4 one by one.
    p += static_cast<uint32_t>(j) * step;
    for (; j < count; ++j, p += step)
        out[j] = ReadInterpolated(samples, p);
    return p;
}
} // namespace detail
#endif

namespace
{
constexpr double sqrt2 = 1.4142135623730949;
constexpr double twoPiBy512 = 0.01227184630308513;
constexpr double twoPow31 = 2147483648.0;
constexpr double twoPow32 = 4294967296.0;
constexpr int maxSetSize = 256; // more tables than any kind has

/// Amplitude of harmonic i of a kind.
double Amplitude(osc_waveform2 kind, int i)
{
    switch (kind)
    {
    case OWF_SAW:
        return -0.32 / (i + 1);
    case OWF_TRIANGLE:
    {
        const double n = 2.0 * i + 1.0;
        return (i % 2 == 0 ? 0.405 : -0.405) / (n * n);
    }
    default:
        return 0.5;
    }
}

/// The sine (cosine for that kind) of harmonic i at sample s, at [i * waveSamples + s], for harmonics 0 to
/// `top`: every table of a set sums the same terms, so each is worked out once for the set.
std::vector<double> HarmonicWaves(osc_waveform2 kind, const std::vector<int>& harmonics, int top)
{
    const bool cosine = kind == OWF_COSINE;
    std::vector<double> waves((static_cast<size_t>(top) + 1) * waveSamples);
    for (int i = 0; i <= top; ++i)
        for (int s = 0; s < waveSamples; ++s)
        {
            // Sample 512 is a full turn, so samples 512 and 513 repeat 0 and 1 up to rounding.
            // Interpolation at index 511 reads sample 512 and needs no wrap.
            const double x = s * twoPiBy512;
            const double angle = harmonics[static_cast<size_t>(i)] * x;
            waves[static_cast<size_t>(i) * waveSamples + static_cast<size_t>(s)] =
                cosine ? std::cos(angle) : std::sin(angle);
        }
    return waves;
}

/// Fills one record's samples with harmonics 0 to `top`, rolled off towards `top` when smoothing.
void Synthesise(ULookup& table, osc_waveform2 kind, const std::vector<int>& harmonics, const std::vector<double>& waves,
                int top, bool smoothPeaks)
{
    std::vector<double> weights(static_cast<size_t>(top) + 1);
    for (int i = 0; i <= top; ++i)
    {
        double weight = Amplitude(kind, i);
        if (smoothPeaks)
        {
            // A Hamming-shaped taper. For a saw with top 3, harmonics 1 to 4 are scaled by 1.0,
            // about 0.865, 0.54 and about 0.215; a lone fundamental keeps its full weight.
            const auto angle = static_cast<float>(std::numbers::pi * (harmonics[i] - 1) / (top + 1));
            weight *= 0.54 + 0.46 * std::cos(angle);
        }
        weights[static_cast<size_t>(i)] = weight;
    }
    for (int s = 0; s < waveSamples; ++s)
    {
        double sum = 0.0;
        // Running from the top harmonic down adds the smallest saw and triangle terms first, which
        // loses less to rounding.
        for (int i = top; i >= 0; --i)
            sum += weights[static_cast<size_t>(i)] * waves[static_cast<size_t>(i) * waveSamples + static_cast<size_t>(s)];
        table.SetValue(waveHeaderWords + s, static_cast<float>(sum));
    }
}

/// A found table of at least a record's size, or null.
ULookup* FindRecord(ug_base* module, const std::wstring& name, int key)
{
    ULookup* table = nullptr;
    module->CreateSharedLookup2(name, table, key, SharedOscWaveTable::tableSize, false, SLS_ALL_MODULES);
    return table && table->GetSize() >= SharedOscWaveTable::tableSize ? table : nullptr;
}

void WriteIfDifferent(float* record, int index, uint32_t word) noexcept
{
    // Tables in use by a running engine are only read; rewriting an equal word is no write at all.
    if (RecordWord(record, index) != word)
        SetRecordWord(record, index, word);
}
} // namespace

// The functions here that build tables do not take this lock themselves; the caller holds it
// around them. It is not recursive.
std::mutex& oscTableLock()
{
    static std::mutex lock;
    return lock;
}

// A saw's table 3 with smoothing is "MvOsc2Wave2H3G1". Modules share a table only when name and
// rate key both agree, so whatever changes the samples has to show in one of them.
std::wstring WaveTableName(osc_waveform2 kind, int index, bool smoothPeaks)
{
    return L"MvOsc2Wave" + std::to_wstring(static_cast<int>(kind)) + L"H" + std::to_wstring(index) + L"G" +
           (smoothPeaks ? L"1" : L"0");
}

std::vector<int> Harmonics(osc_waveform2 kind)
{
    std::vector<int> harmonics;
    switch (kind)
    {
    case OWF_SINE:
    case OWF_COSINE:
        harmonics.push_back(1);
        break;
    case OWF_SAW:
        // Harmonic 256 has two samples per cycle, the limit of a 512-step table.
        for (int i = 0; i < 256; ++i)
            harmonics.push_back(i + 1);
        break;
    case OWF_TRIANGLE:
        for (int i = 0; i < 128; ++i)
            harmonics.push_back(2 * i + 1);
        break;
    }
    return harmonics;
}

// Each table reaches up to the first harmonic at least sqrt2 times the previous top, or to the
// last one there is. The saw's tops are harmonics 1, 2, 3, 5, 8, 12, 17, 25, 36, 51, 73, 104, 148,
// 210 and 256, so 15 tables; sine and cosine get one.
std::vector<int> TableTops(osc_waveform2 kind)
{
    const std::vector<int> harmonics = Harmonics(kind);
    std::vector<int> tops;
    if (harmonics.empty())
        return tops;
    const int last = static_cast<int>(harmonics.size()) - 1;
    int top = 0;
    tops.push_back(top);
    while (top < last)
    {
        int next = top + 1;
        while (next < last && harmonics[static_cast<size_t>(next)] < sqrt2 * harmonics[static_cast<size_t>(top)])
            ++next;
        top = next;
        tops.push_back(top);
    }
    return tops;
}

int RateKey(float sampleRate) noexcept
{
    if (!std::isfinite(sampleRate))
        return 0;
    // Clamped first, because converting a value outside int's range is undefined.
    return static_cast<int>(std::fmax(std::fmin(static_cast<double>(sampleRate), INT_MAX), INT_MIN));
}

void InitVoltToHzTable(ug_base* module, ULookup*& table)
{
    const double rate = module->getSampleRate();
    module->CreateSharedLookup2(voltToHzName, table, RateKey(module->getSampleRate()), voltToHzSize, true,
                                SLS_ALL_MODULES);
    if (table && table->GetSize() < voltToHzSize)
        table = nullptr; // someone else's smaller table of that name would be read past its end
    if (!table || table->IsFilled())
        return;
    for (int j = 0; j < voltToHzSize; ++j)
    {
        // Entry j stands for j / 48 - 10 volts, and 5 V is 440 Hz: j = 720 gives 15 - 15 = 0
        // octaves, so 440 Hz. Entry 1056 would be 56,320 Hz, which the cap cuts to 24,255 Hz at a
        // rate of 44,100.
        const double hz = 440.0 * std::pow(2.0, j * 22.0 / 1056.0 - 10.0 - 5.0);
        table->SetValue(j, static_cast<float>(std::fmin(0.55 * rate, hz)));
    }
    // Marked only after the last value is written, since a module that finds the mark uses the
    // table as it stands.
    table->MarkFilled();
}

void InitPitchTable(ug_base* module, ULookup_Integer*& table)
{
    const double rate = module->getSampleRate();
    module->CreateSharedLookup2(pitchLookupName, table, RateKey(module->getSampleRate()), pitchLookupSize, true,
                                SLS_ALL_MODULES);
    if (table && table->GetSize() < pitchLookupSize)
        table = nullptr;
    if (!table || table->IsFilled())
        return;
    for (int j = 0; j < pitchLookupSize; ++j)
    {
        // Comes to 3 + j / 512 octaves above 440 Hz, so entry 0 is 3,520 Hz and entry 512 is 7,040
        // Hz. The increment is the share of a 2^32 cycle covered per sample, rounded to nearest:
        // about 342.8 million for entry 0 at 44,100 Hz.
        const float volts = (j * 0.1f * (1.0f / 512.0f) + 0.8f) * 10.0f - 5.0f;
        const float hz = std::pow(2.0f, volts) * 440.0f;
        double increment = rate > 0.0 ? std::trunc(hz * twoPow32 / rate + 0.5) : 0.0;
        // Below 14,080 Hz the top of the octave (7,040 Hz) no longer fits 32 signed bits.
        increment = std::fmin(increment, static_cast<double>(INT32_MAX));
        table->SetValue(j, static_cast<int32_t>(increment));
    }
    table->MarkFilled();
}

void FillWaveTable(ug_base* module, float sampleRate, std::vector<SharedOscWaveTable>& set, osc_waveform2 kind,
                   bool smoothPeaks)
{
    const int key = RateKey(sampleRate);
    set.clear();

    // Index 0 is created last below, and a failed creation returns before reaching it, so finding
    // it means the rest of the set was made earlier. The indexes are then collected until the
    // first gap.
    if (FindRecord(module, WaveTableName(kind, 0, smoothPeaks), key))
    {
        for (int index = 0; index < maxSetSize; ++index)
        {
            ULookup* table = FindRecord(module, WaveTableName(kind, index, smoothPeaks), key);
            if (!table)
                break;
            SharedOscWaveTable handle;
            handle.table = table;
            handle.sampleRate = -1.0f;
            set.push_back(handle);
        }
        return;
    }

    const std::vector<int> harmonics = Harmonics(kind);
    const std::vector<int> tops = TableTops(kind);
    const int count = static_cast<int>(tops.size());
    set.resize(static_cast<size_t>(count));
    bool filledRichest = false;
    std::vector<double> waves;

    for (int position = 0; position < count; ++position)
    {
        // Tops run poorest first but indexes richest first: for the saw, position 0 becomes index
        // 14 with harmonic 1 alone. The poorer neighbour therefore already has its table when its
        // header is completed below.
        const int index = count - 1 - position;
        const int top = tops[static_cast<size_t>(position)];
        SharedOscWaveTable& handle = set[static_cast<size_t>(index)];
        if (!handle.Create(module, WaveTableName(kind, index, smoothPeaks), static_cast<float>(key)))
        {
            if (!handle.table)
            {
                set.clear(); // out of memory: no set rather than one with holes
                return;
            }
            // A table that was already there keeps its header and samples; only the handle is
            // marked, as for the sets found above.
            handle.sampleRate = -1.0f;
            continue;
        }
        if (index == 0)
            filledRichest = true;

        float* record = handle.table->GetData();
        // An increment of 2^31 is half the sample rate, so dividing by the top harmonic gives the
        // highest increment at which that harmonic still fits, less the margin. Harmonic 2 gives
        // about 956.6 million.
        const double upper = twoPow31 / harmonics[static_cast<size_t>(top)] * nyquistMargin;
        SetRecordWord(record, 1, static_cast<uint32_t>(upper));
        if (index + 1 < count)
        {
            // The poorer table takes over where this one ends, but its lower bound lies a semitone
            // below that. For the saw's index 14 these are about 956.6 and 902.9 million, and the
            // gap keeps a pitch hovering at the border from switching back and forth.
            float* poorer = set[static_cast<size_t>(index) + 1].table->GetData();
            SetRecordWord(poorer, 2, static_cast<uint32_t>(upper));
            SetRecordWord(poorer, 0, static_cast<uint32_t>(upper * handBackRatio));
        }
        // Worked out only once a table really needs filling, and up to the richest top, so the
        // same terms serve each later table.
        if (waves.empty())
            waves = HarmonicWaves(kind, harmonics, tops.back());
        Synthesise(*handle.table, kind, harmonics, waves, top, smoothPeaks);
    }

    // The richest table has no richer neighbour to write these words, and zero means no increment
    // is too low for it.
    if (filledRichest)
    {
        float* richest = set.front().table->GetData();
        SetRecordWord(richest, 0, 0);
        SetRecordWord(richest, 2, 0);
    }
}

void InitSilenceTable(ug_base* module, SharedOscWaveTable& silence, const SharedOscWaveTable& sine)
{
    if (silence.Create(module, silenceName, -1.0f))
    {
        for (int s = 0; s < waveSamples; ++s)
            silence.table->SetValue(waveHeaderWords + s, 0.0f);
    }
    if (!silence.table)
        return;
    const float* sineRecord = Record(sine);
    const uint32_t start = sineRecord ? UpperBound(sineRecord) : sineUpperBound;
    float* record = silence.table->GetData();
    // The header is checked on a found table as well as a new one. With the highest 32-bit value
    // as upper bound, no increment lies above the silence.
    WriteIfDifferent(record, 1, 0xFFFFFFFFu);
    WriteIfDifferent(record, 0, start);
    WriteIfDifferent(record, 2, start);
}

const float* SelectWaveTable(const std::vector<SharedOscWaveTable>& set, const float* silence, uint32_t a) noexcept
{
    if (set.empty())
        return nullptr;
    size_t index = set.size() - 1;
    const float* record = Record(set[index]);
    if (!record)
        return nullptr;
    if (UpperBound(record) < a)
        return silence;
    // Walks from the poorest table towards richer ones. A saw increment of 100,000,000 goes from
    // index 14 to 8, whose threshold is about 76.5 million; its top harmonic, 17, then advances
    // 1.7 billion per sample, below 2^31.
    while (index > 0 && a < SelectThreshold(record))
    {
        --index;
        record = Record(set[index]);
        if (!record)
            return nullptr;
    }
    return record;
}

// These are bare samples without the three header words, so the pointer goes to the read functions
// directly and must not pass through Samples() or the bound readers.
const float* ZeroSamples() noexcept
{
    static constexpr std::array<float, waveSamples> zeros{};
    return zeros.data();
}

} // namespace osc_tables
