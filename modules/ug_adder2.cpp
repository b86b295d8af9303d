/*
 * Implements three modules that bring several audio inputs to one output: an adder, a voice
 * combiner and a poly-to-mono switch that copies one selected voice. Pin changes choose the
 * processing routine, so the block routines need not look at pin states. The adder caches which
 * inputs stream and the sum of the rest. The switch learns of voice starts and ends from MIDI
 * messages on its LastVoice pin, fed by a helper module it builds, and keeps start times to find
 * the voice to fall back on. Once its static output has been written long enough, the switch
 * sleeps.
 */
#include "modules/ug_adder2.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include "engine/MorvalentEvent.h"
#include "engine/UPlug.h"
#include "engine/ug_container.h"
#include "registry/InterfaceObject.h"
#include "registry/UgDatabase.h"

namespace
{
constexpr const char* polyToMonoXml = R"(<?xml version="1.0" encoding="utf-8" ?>
<PluginList>
  <Plugin id="MV Poly to Mono" name="Poly to Mono" category="Special">
    <Audio>
      <Pin name="Output" datatype="float" rate="audio" direction="out" />
      <Pin name="LastVoice" datatype="midi" direction="in" private="true" />
      <Pin name="Input" datatype="float" rate="audio" isAdderInputPin="true" />
    </Audio>
  </Plugin>
</PluginList>
)";

bool registerAdders()
{
    ModuleFactory_RegisterModule(L"Float Adder2", 155, 32829, nullptr, &ug_adder2::CreateObject, 0);
    ModuleFactory_RegisterModule(L"Voice Combiner", 518, 324, nullptr, &ug_voice_combiner::CreateObject, 0x100);
    internalSdk::RegisterPlugin(&ug_poly_to_monoB::CreateObject, polyToMonoXml);
    return true;
}

// Initialising this constant registers the modules as a side effect, before anything asks the
// factory for them by name.
const bool registered = registerAdders();

// The first index refers to the helper's pins, the other two to this module's own. Those follow
// the order in the XML: output 0, LastVoice 1, first voice input 2.
constexpr int helperInputPin = 0;
constexpr int lastVoicePin = 1;
constexpr int firstVoicePin = 2;

bool isAudioInput(const UPlug* pin) noexcept
{
    return pin->Direction == DR_IN && pin->DataType == DT_AUDIO;
}
} // namespace

// A reference to this function makes the linker take this object out of a static library, and the
// registering constant comes with it.
void mv_static_library_init_ug_adder2()
{
    (void)registered;
}

// ---------------------------------------------------------------------------
// Adder

ug_adder2::ug_adder2()
{
    flags |= UgFlags::SIMD_OVERWRITES_BUFFER_END;
}

ug_base* ug_adder2::CreateObject()
{
    return new ug_adder2;
}

ug_base* ug_adder2::Create()
{
    return new ug_adder2;
}

void ug_adder2::ListInterface2(std::vector<InterfaceObject*>& pins)
{
    ListPin(pins, nullptr, L"Out", DR_OUT, DT_AUDIO, L"0", L"", 0, L"", &outputBuffer);
    ListPin(pins, nullptr, L"In", DR_IN, DT_AUDIO, L"0", L"", IO_FLAGS::ADDER_INPUT | IO_FLAGS::LINEAR_INPUT);
}

void ug_adder2::Open()
{
    ug_base::Open();
    inputCount = static_cast<int32_t>(plugs.empty() ? 0 : plugs.size() - 1);
    // One pin is the output, so the remaining pins bound how many inputs can stream. Sizing the
    // table here spares CacheRunningInputs any allocation while audio runs.
    runningInputs.assign(static_cast<size_t>(inputCount), nullptr);
}

// Splits the inputs in two: buffers of streaming ones are packed at the front of runningInputs, up
// to index lastRunning, and the current values of the others add up in staticSum. One streaming
// input beside static values 0.25 and 0.5 gives lastRunning 0 and staticSum 0.75; no streaming
// input gives lastRunning -1.
void ug_adder2::CacheRunningInputs() noexcept
{
    lastRunning = -1;
    staticSum = 0.0f;
    for (UPlug* pin : plugs)
    {
        if (!isAudioInput(pin))
            continue;
        float* samples = pin->GetSamplePtr();
        const auto slot = static_cast<size_t>(lastRunning + 1);
        // A streaming pin that has no buffer, or finds the table full, is counted by its current
        // value, so the write stays inside the table.
        if (pin->state == ST_RUN && samples && slot < runningInputs.size())
        {
            runningInputs[slot] = samples;
            lastRunning = static_cast<int32_t>(slot);
        }
        else
        {
            staticSum += pin->getValue();
        }
    }
}

void ug_adder2::onSetPin(int64_t time, UPlug* /*pin*/, state_type /*state*/) noexcept
{
    const float oldSum = staticSum;
    const int32_t oldRunning = lastRunning;
    CacheRunningInputs();

    UPlug* out = outputPin();
    if (lastRunning < 0)
    {
        // No input streamed before or streams now and the sum is unchanged, so there is nothing
        // new to tell downstream. A NaN sum compares unequal to itself and goes on.
        if (oldRunning < 0 && staticSum == oldSum)
            return;
        ResetStaticOutput();
        SetProcessFunction(&ug_adder2::sub_process_static);
        if (out)
            out->TransmitState(time, ST_ONE_OFF);
        return;
    }
    // A NaN sum is not 0: it has to reach the output.
    if (staticSum != 0.0f)
        SetProcessFunction(&ug_adder2::sub_process_mixed);
    else
        SetProcessFunction(&ug_adder2::sub_process);
    // This goes out at every pin change while an input streams, even when the output was already
    // running.
    if (out)
        out->TransmitState(time, ST_RUN);
}

// The first input arrives with its offset already applied; the others come from the table and get
// the offset here. That is why the loops over the table stop before entry 0, which would otherwise
// be added twice.
void sumRunningInputs(float* out, const float* first, float* const* inputs, int32_t last, int offset,
                      int count) noexcept
{
    int j = 0;
#if defined(__SSE2__)
    // Thirty-two samples' sums stay in registers while every input is added to them: one load per
    // input and vector instead of the output's load and store besides. Each sample still gets its
    // additions in the same order, so the same sum. An input that is the output itself has to see
    // the sum so far, and takes the sample-by-sample loop below.
    bool outputIsInput = false;
    // Input 0 needs no such test: its samples are loaded before the output is stored over them.
    for (int32_t k = last; k > 0; --k)
        outputIsInput |= inputs[k] + offset == out;
    constexpr int lanes = 32;
    // A count of 100 takes three rounds for 96 samples and leaves 4 to the loop below.
    for (; !outputIsInput && j + lanes <= count; j += lanes)
    {
        __m128 sum[lanes / 4];
#pragma GCC unroll 8
        for (int v = 0; v < lanes / 4; ++v)
            sum[v] = _mm_loadu_ps(first + j + 4 * v);
        for (int32_t k = last; k > 0; --k)
        {
            const float* in = inputs[k] + offset + j;
#pragma GCC unroll 8
            for (int v = 0; v < lanes / 4; ++v)
                sum[v] = _mm_add_ps(sum[v], _mm_loadu_ps(in + 4 * v));
        }
#pragma GCC unroll 8
        for (int v = 0; v < lanes / 4; ++v)
            _mm_storeu_ps(out + j + 4 * v, sum[v]);
    }
#endif
    if (j == count)
        return;
    // When the first input is the output buffer, its samples are already in place.
    if (first != out)
        std::copy(first + j, first + count, out + j);
    for (int32_t k = last; k > 0; --k)
    {
        const float* in = inputs[k] + offset;
        for (int i = j; i < count; ++i)
            out[i] += in[i];
    }
}

void ug_adder2::sub_process(int bufferOffset, int sampleFrames) noexcept
{
    // With nothing streaming, entry 0 of the table holds no current buffer and must not be read.
    if (!outputBuffer || lastRunning < 0)
        return;
    sumRunningInputs(outputBuffer + bufferOffset, runningInputs[0] + bufferOffset, runningInputs.data(), lastRunning,
                     bufferOffset, sampleFrames);
}

void ug_adder2::sub_process_mixed(int bufferOffset, int sampleFrames) noexcept
{
    if (!outputBuffer || lastRunning < 0)
        return;
    float* out = outputBuffer + bufferOffset;
    const float* first = runningInputs[0] + bufferOffset;
    const float sum = staticSum;
    // Adding the constant along with the first input saves a separate pass over the block.
    for (int j = 0; j < sampleFrames; ++j)
        out[j] = first[j] + sum;
    for (int32_t k = lastRunning; k > 0; --k)
    {
        const float* in = runningInputs[static_cast<size_t>(k)] + bufferOffset;
        for (int j = 0; j < sampleFrames; ++j)
            out[j] += in[j];
    }
}

// The bit comparison matches +0.0 alone. A sum of -0.0 equals zero as a float but has its sign bit
// set, so it takes the fill and keeps its sign.
void ug_adder2::sub_process_static(int bufferOffset, int sampleFrames) noexcept
{
    if (!outputBuffer || sampleFrames <= 0)
        return;
    // The silent sum of a container whose voices all sleep: one block store rather than a loop.
    if (std::bit_cast<uint32_t>(staticSum) == 0)
        std::memset(outputBuffer + bufferOffset, 0, static_cast<size_t>(sampleFrames) * sizeof(float));
    else
        std::fill_n(outputBuffer + bufferOffset, sampleFrames, staticSum);
}

bool ug_adder2::BypassPin(UPlug* source, UPlug* dest)
{
    ug_base::BypassPin(source, dest);
    // The cached buffers and static sum are gathered again after the base class has bypassed the
    // pin. The processing routine is not chosen anew here.
    CacheRunningInputs();
    return true;
}

// Gives each source an input pin of its own, because the sum is taken over pins. The first source
// uses the free last pin, and each later one gets a new pin modelled on it: three sources end up
// on three inputs. If the last pin is no audio input, the call does nothing.
void ug_adder2::NewConnection(UPlug* from)
{
    if (!from || plugs.empty())
        return;
    UPlug* pin = plugs.back();
    if (!isAudioInput(pin))
        return;
    if (!pin->connections.empty())
    {
        pin = new UPlug(this, pin);
        AddPlug(pin);
        pin->CreateBuffer();
    }
    connect(from, pin);
}

// ---------------------------------------------------------------------------
// Voice combiner

ug_voice_combiner::ug_voice_combiner()
{
    flags |= UgFlags::POLYPHONIC_AGGREGATOR;
}

ug_base* ug_voice_combiner::CreateObject()
{
    return new ug_voice_combiner;
}

ug_base* ug_voice_combiner::Create()
{
    return new ug_voice_combiner;
}

// ---------------------------------------------------------------------------
// Poly to mono

ug_poly_to_monoB::ug_poly_to_monoB()
{
    flags |= UgFlags::POLYPHONIC_AGGREGATOR | UgFlags::VOICE_MONITOR_IGNORE;
}

ug_base* ug_poly_to_monoB::CreateObject()
{
    return new ug_poly_to_monoB;
}

ug_base* ug_poly_to_monoB::Create()
{
    // A copy or clone must follow voices too, not merely add them.
    return new ug_poly_to_monoB;
}

// Pin 0 is the output, and the processing routines write through outputBuffer, so the two are tied
// together here.
void ug_poly_to_monoB::assignPlugVariable(int pinId, UPlug* pin)
{
    if (pinId == 0)
        pin->bufferVariable = &outputBuffer;
}

// Builds the helper in this module's container and wires its pin 1 to LastVoice, the path by which
// voice messages reach HandleEvent. Without a container or a registered helper type it returns
// early, and helper_ is not set.
void ug_poly_to_monoB::BuildHelperModule()
{
    if (!parent_container)
        return;
    Module_Info* description = CModuleFactory::Instance()->GetById(L"MV Poly to MonoA");
    ug_base* module = description ? description->BuildSynthOb() : nullptr;
    if (!module)
        return;
    parent_container->AddUG(module);
    module->SetupWithoutCug();
    UPlug* helperVoice = module->GetPlug(1);
    UPlug* ownVoice = GetPlug(lastVoicePin);
    if (helperVoice && ownVoice)
        connect(helperVoice, ownVoice);
    if (UPlug* input = module->GetPlug(helperInputPin))
        input->SetDefault("0");
    module->cpuParent = cpuParent;
    helper_ = module;
}

FeedbackTrace* ug_poly_to_monoB::PPSetDownstream()
{
    UPlug* helperInput = helper_ ? helper_->GetPlug(helperInputPin) : nullptr;
    UPlug* firstInput = GetPlug(firstVoicePin);
    if (helperInput && firstInput)
    {
        // The earlier connection goes first, so a repeated call replaces the helper's source
        // instead of adding a second one.
        if (!helperInput->connections.empty())
            helperInput->DeleteConnection(helperInput->connections.front());
        if (!firstInput->connections.empty())
            connect(firstInput->connections.front(), helperInput);
    }
    // The base class comes last so that it sees the helper's finished wiring.
    return ug_adder2::PPSetDownstream();
}

void ug_poly_to_monoB::Open()
{
    const UPlug* voices = GetPlug(lastVoicePin);
    // There is one slot per connection on LastVoice, and a start time of 0 marks a voice that is
    // not sounding.
    voiceStartTimes.assign(voices ? voices->connections.size() : 0, 0);
    RunDelayed<&ug_poly_to_monoB::OnFirstSample>(sampleClock);
    ug_adder2::Open();
}

// Byte 1 of a LastVoice message is the voice number; byte 2 is nonzero for a start and zero for an
// end. A start selects its voice at once. An end changes the selection just when it concerns the
// selected voice, which then gives way to the most recently started voice still sounding.
void ug_poly_to_monoB::HandleEvent(MorvalentEvent* e) noexcept
{
    if (e->eventType != MvEventType::Midi)
    {
        ug_adder2::HandleEvent(e);
        return;
    }
    // At least three bytes are required because byte 2 is read below.
    if (e->parm1 != lastVoicePin || e->parm2 < 3)
        return;
    // The voice number indexes the start times and the input pins: a byte that is not a MIDI
    // data byte, or a voice this module has no slot or pin for, is dropped.
    const uint8_t* bytes = e->Data();
    const int voice = bytes[1];
    if (voice > 0x7F || static_cast<size_t>(voice) >= voiceStartTimes.size() || !GetPlug(voice + firstVoicePin))
        return;
    const bool start = bytes[2] != 0;
    const int64_t time = e->timeStamp;
    const auto slot = static_cast<size_t>(voice);

    // With a single slot an end is handled like a start, so the one voice stays selected and its
    // input is still followed after it ends.
    if (start || voiceStartTimes.size() == 1)
    {
        const int32_t previous = selectedVoice;
        selectedVoice = voice;
        voiceStartTimes[slot] = time;
        // A repeated start of the selected voice renews its time but leaves the output's routine
        // alone.
        if (previous != voice)
            followSelectedInput(time);
        return;
    }

    voiceStartTimes[slot] = 0;
    if (voice != selectedVoice)
        return;
    // Start times 100, 0 and 250 pick voice 2. Equal times keep the lower number, since the
    // comparison is strict, and -1 remains when no voice sounds.
    int32_t newest = -1;
    for (size_t v = 0; v < voiceStartTimes.size(); ++v)
    {
        if (voiceStartTimes[v] != 0 && (newest < 0 || voiceStartTimes[v] > voiceStartTimes[static_cast<size_t>(newest)]))
            newest = static_cast<int32_t>(v);
    }
    if (newest == selectedVoice)
        return;
    selectedVoice = newest;
    followSelectedInput(time);
}

// Whichever pin changed, the selected input alone decides the output. This replaces the adder's
// handling, so no inputs are summed.
void ug_poly_to_monoB::onSetPin(int64_t time, UPlug* /*pin*/, state_type /*state*/) noexcept
{
    followSelectedInput(time);
}

void ug_poly_to_monoB::OnFirstSample() noexcept
{
    followSelectedInput(0);
}

// Chooses the routine from the selected input's state. A streaming input is copied until something
// changes; otherwise the countdown is armed afresh, and the output is written until it runs out.
void ug_poly_to_monoB::followSelectedInput(int64_t time) noexcept
{
    // With no voice selected this is "LastVoice", which never streams audio.
    const UPlug* input = GetPlug(selectedVoice + firstVoicePin);
    UPlug* out = outputPin();
    if (input && input->getPlugIndex() >= firstVoicePin && input->state == ST_RUN)
    {
        if (out)
            out->TransmitState(time, ST_RUN);
        SetProcessFunction(&ug_poly_to_monoB::sub_process);
        return;
    }
    if (out)
        out->TransmitState(time, ST_ONE_OFF);
    ResetStaticOutput();
    if (selectedVoice < 0)
        SetProcessFunction(&ug_poly_to_monoB::sub_process_static_silence);
    else
        SetProcessFunction(&ug_poly_to_monoB::sub_process_static);
}

void ug_poly_to_monoB::sub_process(int bufferOffset, int sampleFrames) noexcept
{
    if (!outputBuffer)
        return;
    // Voice 3 reads pin 5. A static input is read from its buffer in the same way, and a missing
    // one gives silence.
    const UPlug* input = selectedVoice >= 0 ? GetPlug(selectedVoice + firstVoicePin) : nullptr;
    const float* samples = input && input->DataType == DT_AUDIO ? input->GetSamplePtr() : nullptr;
    float* out = outputBuffer + bufferOffset;
    if (samples)
        std::copy_n(samples + bufferOffset, sampleFrames, out);
    else
        std::fill_n(out, sampleFrames, 0.0f);
}

void ug_poly_to_monoB::sub_process_static(int bufferOffset, int sampleFrames) noexcept
{
    sub_process(bufferOffset, sampleFrames);
    countDownStatic(sampleFrames);
}

void ug_poly_to_monoB::sub_process_static_silence(int bufferOffset, int sampleFrames) noexcept
{
    if (outputBuffer)
        std::fill_n(outputBuffer + bufferOffset, sampleFrames, 0.0f);
    countDownStatic(sampleFrames);
}

// Called after the block is written, so the block that ends the countdown still reaches the
// output. With 256 armed and blocks of 96, the count goes 160, 64, -32, and the third block puts
// the module to sleep.
void ug_poly_to_monoB::countDownStatic(int sampleFrames) noexcept
{
    static_output_count -= sampleFrames;
    if (static_output_count <= 0)
        SetProcessFunction(&ug_base::process_sleep);
}
