/*
 * Computes a two-integrator filter and defers its static low-pass work so that clones in several
 * voices can be stepped together. Open prepares the tables, notes the wired outputs and joins a
 * clone to its prototype's backlog; onSetPin then sets the coefficients and lets ChooseRoutine
 * pick a loop. DoProcess puts a block off in the backlog, adds it to the walk's batch or hands it
 * to the base class. While a stretch is pending, low and band are out of date, so it must be
 * settled before an event handler or another routine uses them. OverflowCheck repeats through
 * delayed events until the filter settles, and the next pin change starts it again.
 */
#include "modules/ug_filter_sv.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <new>

#include "engine/DeferredRun.h"
#include "engine/IMvAudioMaster.h"
#include "modules/sv_low_pass_backlog.h"
#include "modules/sv_low_pass_lanes.h"
#include "modules/pin_access.h"
#include "modules/shared_curves.h"
#include "registry/ModuleAnchors.h"
#include "registry/UgDatabase.h"

namespace
{
const int registered =
    ModuleFactory_RegisterModule(L"SV Filter", 412, 144, nullptr, &ug_filter_sv::CreateObject, 0x100);

// Pitch 0 to 1 spans entries 0 to 512 of the cutoff table; one more entry follows for
// interpolation.
constexpr int tableSize = 514;
constexpr double twoPi = 6.283185307179586;
constexpr float settleTolerance = 0.000001f;
// Blocks a filter may owe: a voice the refresh wakes runs six at 48 kHz and a block of 96.
constexpr int backlogBlocks = 8;

// The lock has internal linkage, so it orders SV filters among themselves only.
std::mutex& safeInit()
{
    static std::mutex lock;
    return lock;
}

using shared_curves::clampPosition;

/// Resonance held to [0, 0.9992]; NaN as 0.
inline float clampResonance(float r) noexcept
{
    return clampPosition(r, ug_filter_sv::maxResonance);
}
} // namespace

void mv_static_library_init_ug_filter_sv()
{
    (void)registered;
}

ug_filter_sv::ug_filter_sv() = default;

// Defined here, where Backlog is a complete type: the header only declares it, and the unique_ptr
// member needs the full type to delete it.
ug_filter_sv::~ug_filter_sv() = default;

ug_base* ug_filter_sv::CreateObject()
{
    return new ug_filter_sv;
}

ug_base* ug_filter_sv::Create()
{
    return new ug_filter_sv;
}

void ug_filter_sv::ListInterface2(std::vector<InterfaceObject*>& pins)
{
    ListPin(pins, nullptr, L"Signal", DR_IN, DT_AUDIO, L"0", L"", 0x200, L"", &signalBuffer);
    ListPin(pins, nullptr, L"Pitch", DR_IN, DT_AUDIO, L"5", L"", 0x1,
            L"Controls the Filter's 'Cutoff'. 1 Volt per Octave", &pitchBuffer);
    ListPin(pins, nullptr, L"Resonance", DR_IN, DT_AUDIO, L"5", L"", 0x1, L"Emphasises the Cutoff frequency",
            &resonanceBuffer);
    ListPin(pins, nullptr, L"Low Pass", DR_OUT, DT_AUDIO, L"0", L"", 0, L"", &lowPassBuffer);
    ListPin(pins, nullptr, L"Hi Pass", DR_OUT, DT_AUDIO, L"0", L"", 0, L"", &highPassBuffer);
    ListPin(pins, nullptr, L"Band Pass", DR_OUT, DT_AUDIO, L"0", L"", 0, L"", &bandPassBuffer);
    ListPin(pins, nullptr, L"Band Reject", DR_OUT, DT_AUDIO, L"0", L"", 0, L"", &bandRejectBuffer);
    ListPin(pins, &freqScale, L"Freq Scale", DR_IN, DT_ENUM, L"0", L"1 Volt/Octave, 1 Volt/kHz ", 0x40001,
            L"Switches between 1 Volt per Octave or 1 Volt per kHz response.");
}

void ug_filter_sv::Open()
{
    // Held for the whole of Open: it guards the filling of the tables and also the prototype's
    // backlog, which the first clone to need it creates.
    std::lock_guard<std::mutex> lock(safeInit());
    sampleRate = getSampleRate();
    const double rate = sampleRate;
    cutoffTable = shared_curves::sharedTable(
        this, L"ug_filter_sv Cutoff", shared_curves::rateKey(sampleRate), tableSize, [rate](int t) {
            // The exponent runs from -5 to 5: entry 0 is 13.75 Hz, entry 256 is 440 Hz and entry
            // 512 is 14080 Hz, each capped at Nyquist. At 44100 Hz, 440 Hz is stored as about
            // 0.0627.
            const float hz = std::min(static_cast<float>(0.5 * rate),
                                      440.0f * std::exp2(static_cast<float>(t) * 10.0f * 0.001953125f - 5.0f));
            return static_cast<float>(hz * twoPi / rate);
        });
    // The key is a constant -1 because the limit does not depend on the sample rate, so one table
    // serves all rates.
    resonanceLimitTable = shared_curves::sharedTable(this, L"ug_filter_sv Resonance Limit", -1, tableSize, [](int t) {
        const auto x = static_cast<float>(t);
        // The limit grows with resonance, from 0.78 at entry 0 to about 1.89 at entry 511, the
        // highest that a clamped resonance reaches.
        return (0.000025f * x * x + 0.009f * x + 7.8f) * 0.1f;
    });
    cutoffData = cutoffTable ? cutoffTable->GetData() : nullptr;
    limitData = resonanceLimitTable ? resonanceLimitTable->GetData() : nullptr;

    ug_base::Open();
    RunDelayed<&ug_filter_sv::OnFirstSample>(sampleClock);
    if (cutoffData && limitData)
        SetProcessFunction(&ug_filter_sv::process_all);

    // With no output wired both flags end up true, and ChooseRoutine then takes the low pass
    // because it tests that flag first.
    lowPassOnly = highPassOnly = false;
    if (pin_access::unconnected(*this, PN_BAND_PASS) && pin_access::unconnected(*this, PN_BAND_REJECT))
    {
        lowPassOnly = pin_access::unconnected(*this, PN_HI_PASS);
        highPassOnly = pin_access::unconnected(*this, PN_LOW_PASS);
    }

    // Clones of one filter in the voices of a container share the prototype's backlog. A clone puts
    // blocks off only for a low pass read by one module directly (no bypassed module in between).
    backlog_ = nullptr;
    backlogLane_ = -1;
    reader_ = nullptr;
    blockSize_ = audioMaster ? audioMaster->BlockSize() : 0;
    // With two or more connections reader_ stays null, since one reader being asleep would not
    // show that nobody reads the output.
    if (const UPlug* output = GetPlug(PN_LOW_PASS);
        lowPassOnly && output && output->connections.size() == 1 && !output->connections.front()->GetProxy())
        reader_ = output->connections.front()->UG();
    // A prototype without clones has no other lanes to step with, so it puts nothing off.
    auto* prototype = dynamic_cast<ug_filter_sv*>(CloneOf());
    if (reader_ && prototype && blockSize_ > 0 && prototype->audioMaster == audioMaster &&
        (prototype != this || m_next_clone))
    {
        if (!prototype->ownBacklog_)
            prototype->ownBacklog_ = std::make_unique<sv_low_pass::Backlog>(backlogBlocks * blockSize_);
        else if (prototype == this)
            ownBacklog_->clear(); // opened again: nothing is owed from the last run
        // A lane must hold at least a block (a backlog made for a smaller one holds less).
        if (prototype->ownBacklog_->laneCapacity() >= blockSize_)
            backlog_ = prototype->ownBacklog_.get();
    }
}

// ---------------------------------------------------------------------------
// Coefficients

float ug_filter_sv::CalcQ(float resonance) noexcept
{
    // A resonance of 0.5 gives a damping of 1; the clamp keeps the result above zero.
    return 2.0f - 2.0f * clampResonance(resonance);
}

float ug_filter_sv::CalcMSF(float resonance) const noexcept
{
    if (!limitData)
        return 0.0f;
    // The index is truncated, not interpolated: a resonance of 0.5 reads entry 256, about 1.174.
    // The clamp keeps it at 511 or below.
    return limitData[static_cast<int>(512.0f * clampResonance(resonance))];
}

// Applies no stability limit, so each loop that calls it takes the minimum with the limit itself.
float ug_filter_sv::FreqFactorOf(float pitch) const noexcept
{
    if (freqScale != 1 && pitch >= 0.0f && pitch < 1.0f)
        return shared_curves::readLinear(cutoffData, 512.0f * pitch); // the common case, first
    if (freqScale == 1)
    {
        // A pitch of 0.1 means 1000 Hz, which at 44100 Hz gives a factor of about 0.1425.
        const auto f = static_cast<float>(pitch * 10000.0f * twoPi / sampleRate);
        return f > 0.0f ? f : 0.0f; // also NaN
    }
    if (pitch >= 0.0f || pitch != pitch) // NaN reads entry 0
        return shared_curves::readClamped512(cutoffData, 512.0f * pitch);
    // Negative pitches lie below the table's first entry and are computed directly.
    return static_cast<float>(shared_curves::octavePitchToHz(pitch) * twoPi / sampleRate);
}

float ug_filter_sv::CalcFreqFactor(float pitch) const noexcept
{
    if (!cutoffData)
        return 0.0f;
    float f;
    if (freqScale == 1)
    {
        f = static_cast<float>(pitch * 10000.0f * twoPi / sampleRate);
        f = f > 0.00001f ? f : 0.00001f;
    }
    else if (pitch >= 0.0f || pitch != pitch)
    {
        f = shared_curves::readClamped512(cutoffData, 512.0f * pitch);
    }
    else
    {
        f = std::max(0.00001f, static_cast<float>(shared_curves::octavePitchToHz(pitch) * twoPi / sampleRate));
    }
    // The limit is applied last so that it wins over the floor. It is read from maxFreqFactor,
    // which must already belong to the current resonance.
    return std::min(maxFreqFactor, f);
}

// ---------------------------------------------------------------------------
// Pins and checks

void ug_filter_sv::onSetPin(int64_t /*time*/, UPlug* pin, state_type state) noexcept
{
    const int index = pin->getPlugIndex();
    // A streaming control is evaluated sample by sample in the loops, so the stored coefficients
    // are refreshed only when the pin that changed is not running.
    if ((index == PN_RESONANCE || index == PN_PITCH || index == PN_FREQ_SCALE) && state != ST_RUN)
    {
        const float resonance = pin_access::value(*this, PN_RESONANCE);
        damping = CalcQ(resonance);
        // Must come before the next line, because CalcFreqFactor reads maxFreqFactor.
        maxFreqFactor = CalcMSF(resonance);
        freqFactor = std::min(maxFreqFactor, CalcFreqFactor(pin_access::value(*this, PN_PITCH)));
    }
    if (index == PN_SIGNAL)
        SetOutputState(sampleClock, ST_RUN);

    // Also takes the filter out of process_static or sleep. It must precede the check below, which
    // may install process_static again.
    ChooseRoutine();

    // Settling ended the chain of delayed checks, so it is restarted here. The flag starts out
    // true, which lets the first pin update begin the chain.
    if (settled)
    {
        settled = false;
        OverflowCheck();
    }
}

// A streaming resonance needs process_all whatever is wired, as the other loops use the stored
// damping. A high pass with a streaming pitch has no loop of its own and takes process_all too.
void ug_filter_sv::ChooseRoutine() noexcept
{
    if (!cutoffData || !limitData)
        return;
    const bool pitchStreams = pin_access::streams(*this, PN_PITCH);
    if (pin_access::streams(*this, PN_RESONANCE))
        SetProcessFunction(&ug_filter_sv::process_all);
    else if (lowPassOnly)
        SetProcessFunction(pitchStreams ? &ug_filter_sv::process_both_run : &ug_filter_sv::process_fixed_lp);
    else if (highPassOnly && !pitchStreams)
        SetProcessFunction(&ug_filter_sv::process_fixed_hp);
    else
        SetProcessFunction(&ug_filter_sv::process_all);
}

void ug_filter_sv::SetOutputState(int64_t time, state_type state) noexcept
{
    for (int pin : {PN_LOW_PASS, PN_HI_PASS, PN_BAND_PASS, PN_BAND_REJECT})
        pin_access::transmit(*this, pin, time, state);
}

void ug_filter_sv::OnFirstSample() noexcept
{
    // With low equal to the input and band at 0, the high pass is x - 0 - x = 0 and nothing moves:
    // this is the filter's resting point.
    if (!pin_access::streams(*this, PN_SIGNAL))
        low = pin_access::value(*this, PN_SIGNAL);
}

void ug_filter_sv::PutStateToRest() noexcept
{
    low = band = 0.0f;
    CountStateReset();
}

void ug_filter_sv::OverflowCheck() noexcept
{
    KeepStateFinite();
    // Returning without queueing another check ends the chain; onSetPin starts a new one.
    if (settled)
        return;

    if (!pin_access::streams(*this, PN_SIGNAL) && lowPassBuffer)
    {
        const float x = pin_access::value(*this, PN_SIGNAL);
        const int position = getBlockPosition();
        // At position 0 the neighbour is the last sample of the block: with blocks of 96, samples
        // 0 and 95 are compared.
        const int previous = position > 0 ? position - 1 : (AudioMaster() ? AudioMaster()->BlockSize() : 1) - 1;
        const bool flat = position >= 0 && previous >= 0 && lowPassBuffer[position] == lowPassBuffer[previous];
        if (flat || std::fabs(low - x) + std::fabs(band) < settleTolerance)
        {
            // The state is moved exactly onto the resting point, so process_static writes the
            // input value itself and not one slightly off it.
            band = 0.0f;
            low = x;
            settled = true;
            ResetStaticOutput();
            SetProcessFunction(&ug_filter_sv::process_static);
            return;
        }
    }
    RunDelayed<&ug_filter_sv::OverflowCheck>(sampleClock + static_cast<int64_t>(sampleRate));
}

// ---------------------------------------------------------------------------
// Static low passes of several voices at once

namespace
{
// The static low passes of one module's clones, left by their DoProcess for the walk to step
// together (see DeferredRun.h). It lives in the walk's own data.
struct LowPassBatch
{
    ug_filter_sv* modules[sv_low_pass::maxLanes];
    sv_low_pass::Lane lanes[sv_low_pass::maxLanes];
    int size;
    int count;
};
// The batch is constructed inside the walk's raw bytes, so it has to fit there in size and
// alignment.
static_assert(sizeof(LowPassBatch) <= deferred_run::Walk::dataBytes && alignof(LowPassBatch) <= 16);

// Valid only while the walk holds a batch that DoProcess constructed there; launder gives access
// to the object made by placement new.
LowPassBatch& batchOf(deferred_run::Walk& walk) noexcept
{
    return *std::launder(reinterpret_cast<LowPassBatch*>(walk.data));
}

void runLowPasses(LowPassBatch& batch) noexcept
{
    const int used = batch.size;
    // Emptied before stepping, so a later run of the same batch finds nothing and no stretch is
    // stepped twice.
    batch.size = 0;
    if (used == 0)
        return;
    sv_low_pass::step(batch.lanes, used, batch.count);
    for (int k = 0; k < used; ++k)
    {
        // Until this write-back the modules' own low and band still hold the values from before
        // the stretch.
        batch.modules[k]->low = batch.lanes[k].low;
        batch.modules[k]->band = batch.lanes[k].band;
        batch.modules[k]->KeepStateFinite();
    }
}

void runPendingLowPasses(deferred_run::Walk& walk) noexcept
{
    runLowPasses(batchOf(walk));
}
} // namespace

// Passed to the backlog's settle as its callback; owner is the filter that PutOff handed to take.
// Resetting the lane to -1 makes the next put-off block take a new one with the current state.
void ug_filter_sv::writeBackLowPass(void* owner, float low, float band, const float* lastBlock, int count) noexcept
{
    auto& filter = *static_cast<ug_filter_sv*>(owner);
    filter.low = low;
    filter.band = band;
    filter.KeepStateFinite();
    std::copy_n(lastBlock, count, filter.lowPassBuffer);
    filter.backlogLane_ = -1;
    filter.outputOwed = false;
}

void ug_filter_sv::DoProcess(int bufferOffset, int sampleFrames) noexcept
{
    deferred_run::Walk* walk = audioMaster ? audioMaster->currentWalk() : nullptr;
    const auto fixedLowPass = static_cast<process_func_ptr>(&ug_filter_sv::process_fixed_lp);
    const bool batchable = walk && sampleFrames > 0 && !debugInfo;
    // Events due at the start (a resumed voice finds its once-a-second check overdue) are handled
    // first, as the base would, so that the stretch can still step with the clones'.
    if (const MorvalentEvent* first = FirstEvent();
        batchable && process_function == fixedLowPass && first && first->timeStamp <= sampleClock)
    {
        SettleOwedOutput(); // the handlers read the state and the output
        HandleDueEvents();
    }
    const MorvalentEvent* next = FirstEvent();
    // An event inside the stretch would change it midway. At clock 960 with 96 frames, an event at
    // 1055 prevents joining, while one at 1056 belongs to the next stretch.
    const bool joins = batchable && process_function == fixedLowPass &&
                       (!next || next->timeStamp >= sampleClock + sampleFrames);
    if (!joins)
    {
        SettleOwedOutput();
        // Whatever runs here may read a pending clone's state: the pending ones go first.
        if (walk)
            deferred_run::runPending(*walk);
        ug_base::DoProcess(bufferOffset, sampleFrames);
        return;
    }
    if (PutOff(bufferOffset, sampleFrames))
    {
        // The base class does not run on this path, so the clock is advanced here.
        sampleClock += sampleFrames;
        return;
    }
    // Earlier put-off blocks must be stepped first, because the lane below copies low and band as
    // its starting state.
    SettleOwedOutput();
    // A batch takes only stretches of one run order and one length. The pending test comes first,
    // since batchOf may be read only when the walk holds a low-pass batch.
    if (walk->pending != &runPendingLowPasses || walk->runOrder != runOrder || batchOf(*walk).count != sampleFrames)
    {
        deferred_run::runPending(*walk);
        LowPassBatch* fresh = new (walk->data) LowPassBatch;
        fresh->size = 0;
        fresh->count = sampleFrames;
        walk->pending = &runPendingLowPasses;
        walk->runOrder = runOrder;
    }
    LowPassBatch& batch = batchOf(*walk);
    batch.modules[batch.size] = this;
    batch.lanes[batch.size] = {signalBuffer + bufferOffset, lowPassBuffer + bufferOffset, freqFactor, damping, low, band};
    if (++batch.size == sv_low_pass::maxLanes)
        runLowPasses(batch); // the walk's runner finds the batch empty, or the next sixteen
    sampleClock += sampleFrames;
}

bool ug_filter_sv::PutOff(int bufferOffset, int sampleFrames) noexcept
{
    // Whole blocks only, and only while the reader sleeps: settled, the output buffer then holds
    // the last block, as if it had run, and a reader that wakes has the backlog settled first.
    if (!backlog_ || !(reader_->sleeping || (reader_->flags & UgFlags::SUSPENDED)) || bufferOffset != 0 ||
        sampleFrames != blockSize_ || !putOffWhileUnread)
        return false;
    // A new lane is needed when this filter has none, or when its lane has no room for another
    // block.
    if (backlogLane_ < 0 || !backlog_->fits(backlogLane_, sampleFrames))
    {
        // Settling frees the lanes and, through writeBackLowPass, brings low and band up to date.
        // It therefore has to happen before take reads them.
        if (backlogLane_ >= 0 || backlog_->used() == sv_low_pass::maxLanes)
            backlog_->settle(writeBackLowPass);
        // The coefficients are fixed for the life of the lane; DoProcess settles it before
        // handling events that could change them.
        backlogLane_ = backlog_->take(this, freqFactor, damping, low, band);
        // The two flags record the debt on both sides, here and at the reader.
        outputOwed = true;
        reader_->inputOwed = true;
    }
    backlog_->append(backlogLane_, signalBuffer, sampleFrames);
    return true;
}

void ug_filter_sv::SettleOwedOutput() noexcept
{
    if (backlogLane_ >= 0)
        backlog_->settle(writeBackLowPass);
}

// ---------------------------------------------------------------------------
// Process routines

void ug_filter_sv::process_all(int position, int count) noexcept
{
    const float* in = signalBuffer + position;
    const float* pitch = pitchBuffer + position;
    const float* resonance = resonanceBuffer + position;
    float* lp = lowPassBuffer + position;
    float* hp = highPassBuffer + position;
    float* bp = bandPassBuffer + position;
    float* br = bandRejectBuffer + position;
    float l = low;
    float b = band;
    for (int j = 0; j < count; ++j)
    {
        const float r = clampResonance(resonance[j]);
        const float f = std::min(limitData[static_cast<int>(512.0f * r)], FreqFactorOf(pitch[j]));
        const float q = 2.0f - 2.0f * r;
        // The order matters: low moves first, the high pass uses the new low, and band then uses
        // that high pass. From rest with f = 0.1, q = 1 and an input of 1, band becomes 0.1; the
        // next sample gives low 0.01, high pass 0.89 and band 0.189.
        l += f * b;
        const float h = in[j] - q * b - l;
        b += f * h;
        lp[j] = l;
        hp[j] = h;
        bp[j] = b;
        br[j] = h + l;
    }
    low = l;
    band = b;
    KeepStateFinite();
}

// The same step as process_all with stored coefficients; the output is chosen at compile time, so
// the loop has no branch for it.
template <bool lowPassOut>
void ug_filter_sv::fixedFilter(int position, int count) noexcept
{
    const float* in = signalBuffer + position;
    float* out = (lowPassOut ? lowPassBuffer : highPassBuffer) + position;
    const float f = freqFactor;
    const float q = damping;
    float l = low;
    float b = band;
    for (int j = 0; j < count; ++j)
    {
        l += f * b;
        const float h = in[j] - q * b - l;
        b += f * h;
        out[j] = lowPassOut ? l : h;
    }
    low = l;
    band = b;
    KeepStateFinite();
}

void ug_filter_sv::process_fixed_lp(int position, int count) noexcept
{
    fixedFilter<true>(position, count);
}

void ug_filter_sv::process_fixed_hp(int position, int count) noexcept
{
    fixedFilter<false>(position, count);
}

// Here the pitch streams but the resonance is static, so damping and the limit come from the last
// onSetPin while the factor is computed for each sample.
void ug_filter_sv::process_both_run(int position, int count) noexcept
{
    const float* in = signalBuffer + position;
    const float* pitch = pitchBuffer + position;
    float* lp = lowPassBuffer + position;
    const float q = damping;
    const float limit = maxFreqFactor;
    float l = low;
    float b = band;
    for (int j = 0; j < count; ++j)
    {
        const float f = std::min(limit, FreqFactorOf(pitch[j]));
        l += f * b;
        b += f * (in[j] - q * b - l);
        lp[j] = l;
    }
    low = l;
    band = b;
    KeepStateFinite();
}

void ug_filter_sv::process_static(int position, int count) noexcept
{
    // These are the resting values of the four outputs: high and band pass are 0, and band reject,
    // their sum with the low pass, equals low.
    std::fill_n(lowPassBuffer + position, count, low);
    std::fill_n(highPassBuffer + position, count, 0.0f);
    std::fill_n(bandPassBuffer + position, count, 0.0f);
    std::fill_n(bandRejectBuffer + position, count, low);
    static_output_count -= count;
    if (static_output_count <= 0)
    {
        SetProcessFunction(&ug_base::process_sleep);
        // The outputs are reported static from the first sample after this stretch: with the clock
        // at 4800 and 96 samples, from 4896.
        SetOutputState(sampleClock + count, ST_STATIC);
    }
}
