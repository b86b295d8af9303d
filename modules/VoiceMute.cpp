/*
 * Passes a voice's audio through while the voice is active and fades it to silence when it stops.
 * open() obtains two fade curves, shared between instances where the host allows it. onSetPins
 * then picks one of four processing routines from the voice's level, and the routines move on by
 * themselves: the pre-gate ends in pass-through and the fade ends in silence.
 */
#include "modules/VoiceMute.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <numbers>

#include "sdk/mvsdk_register.h"

namespace {
constexpr const char* voiceMuteXml = R"(<?xml version="1.0" encoding="utf-8" ?>
<PluginList>
  <Plugin id="MV Voice Mute" name="Voice Mute" category="Debug" simdOverwritesBufferEnd="true" alwaysExport="true">
    <Audio>
      <Pin name="Input1" datatype="float" rate="audio" />
      <Pin name="VoiceActive" datatype="float" hostConnect="Voice/Active" isPolyphonic="true" />
      <Pin name="Output" datatype="float" rate="audio" direction="out" />
      <Pin name="legacyMode" datatype="bool" />
    </Audio>
  </Plugin>
</PluginList>
)";

const bool registered = mvsdk::Register<VoiceMute>::withXml(voiceMuteXml);

// The curves are filled by the first instance that finds them new; two instances must not fill at once.
std::mutex& curveMutex() {
    static std::mutex mutex;
    return mutex;
}

void fillCurve(float* curve, int length) noexcept {
    // Half a sine wave rises from 0 at index 0 through 0.5 in the middle to 1 at index length.
    // Both ends are stored, so the curve needs length + 1 floats.
    for (int i = 0; i <= length; ++i)
        curve[i] = static_cast<float>(0.5 + 0.5 * std::sin(std::numbers::pi * (static_cast<double>(i) / length - 0.5)));
}
}  // namespace

void mv_static_library_init_VoiceMute() {
    (void)registered;
}

VoiceMute::VoiceMute() {
    initializePin(0, input);
    initializePin(1, voiceActive);
    initializePin(2, output);
    initializePin(3, legacyMode);
}

const float* VoiceMute::sharedCurve(const wchar_t* name, int length, float sampleRate, std::vector<float>& fallback) {
    const std::int32_t bytes = static_cast<std::int32_t>((length + 1) * sizeof(float));
    void* memory = nullptr;
    std::int32_t mustInitialise = 0;
    vorn::IMpHost* h = getHost();
    // The host tells through mustInitialise whether this caller has to fill the block. Without
    // shared memory the instance fills a vector of its own.
    if (h && h->allocateSharedMemory(name, &memory, sampleRate, bytes, mustInitialise) == 0 && memory) {
        if (mustInitialise)
            fillCurve(static_cast<float*>(memory), length);
        return static_cast<const float*>(memory);
    }
    fallback.resize(static_cast<std::size_t>(length) + 1);
    fillCurve(fallback.data(), length);
    return fallback.data();
}

vorn::ReturnCode VoiceMute::open() {
    {
        // The lock covers allocation and filling together, so an instance told not to fill cannot
        // go on with a half-written curve.
        std::lock_guard<std::mutex> lock(curveMutex());
        float sampleRate = 44100.0f;
        if (vorn::IMpHost* h = getHost())
            h->getSampleRate(sampleRate);
        // The fades last a 200th and a 50th of a second: 220 and 882 samples at 44100 Hz. The
        // minimum of 1 keeps fillCurve from dividing by zero.
        fastLength = std::max(1, static_cast<int>(sampleRate / 200.0f));
        slowLength = std::max(1, static_cast<int>(sampleRate / 50.0f));
        fastCurve = sharedCurve(L"VoiceMute:FadeCurveFast", fastLength, sampleRate, fastFallback);
        slowCurve = sharedCurve(L"VoiceMute:FadeCurveSlow", slowLength, sampleRate, slowFallback);
        select(Processing::PassThrough);
    }
    return MpBase::open();
}

void VoiceMute::select(Processing next) noexcept {
    processing = next;
    switch (next) {
    case Processing::PassThrough: setSubProcess<&VoiceMute::subProcessPassThrough>(); break;
    case Processing::PreGate: setSubProcess<&VoiceMute::subProcessPreGate>(); break;
    case Processing::Muting: setSubProcess<&VoiceMute::subProcessMuting>(); break;
    case Processing::Silence: setSubProcess<&VoiceMute::subProcessSilence>(); break;
    }
}

void VoiceMute::onSetPins() noexcept {
    if (voiceActive.isUpdated()) {
        const float level = voiceActive;
        // Acts only when the voice crosses between active and inactive. A level going from 0 to -1
        // is no crossing, so a slow fade under way is not restarted as a fast one.
        if ((level > 0.0f) != active) {
            if (level > 0.0f) {
                if (legacyMode) {
                    preGateLeft = 4;
                    select(Processing::PreGate);
                } else {
                    select(Processing::PassThrough);
                }
            } else if (level < 0.0f) {
                fadeLeft = fastLength;
                curve = fastCurve;
                select(Processing::Muting);
            } else {
                fadeLeft = slowLength;
                curve = slowCurve;
                select(Processing::Muting);
            }
        }
        active = level > 0.0f;
    }

    // During a fade the output streams while fade samples remain, even if the input is steady,
    // because the curve keeps changing it.
    const bool passing = processing == Processing::PassThrough || processing == Processing::PreGate;
    output.setStreaming(passing ? input.isStreaming() : fadeLeft > 0);
}

void VoiceMute::subProcessPassThrough(int bufferOffset, int sampleFrames) noexcept {
    std::copy_n(input.getBuffer() + bufferOffset, sampleFrames, output.getBuffer() + bufferOffset);
}

void VoiceMute::subProcessPreGate(int bufferOffset, int sampleFrames) noexcept {
    float* out = output.getBuffer() + bufferOffset;
    int i = 0;
    // Counting from 4 down to 1 writes three zeros. The count outlives the block, so with blocks
    // of 2 the third zero opens the second block.
    for (; i < sampleFrames && preGateLeft > 1; ++i, --preGateLeft)
        out[i] = 0.0f;
    if (preGateLeft > 1)
        return;
    // Even a steady input makes the output step from zero to its level at this sample, so the
    // state is set at this offset.
    if (!input.isStreaming())
        output.setStreaming(false, bufferOffset + i);
    select(Processing::PassThrough);
    subProcessPassThrough(bufferOffset + i, sampleFrames - i);
}

void VoiceMute::subProcessMuting(int bufferOffset, int sampleFrames) noexcept {
    const float* in = input.getBuffer() + bufferOffset;
    float* out = output.getBuffer() + bufferOffset;
    for (int i = 0; i < sampleFrames; ++i) {
        // The curve is read backwards: a fade of 220 samples uses indices 219 down to 0, so its
        // last sample has gain 0.
        if (--fadeLeft >= 0) {
            out[i] = in[i] * curve[fadeLeft];
            continue;
        }
        output.setStreaming(false, bufferOffset + i);
        std::fill(out + i, out + sampleFrames, 0.0f);
        select(Processing::Silence);
        return;
    }
}

void VoiceMute::subProcessSilence(int bufferOffset, int sampleFrames) noexcept {
    std::fill_n(output.getBuffer() + bufferOffset, sampleFrames, 0.0f);
}
