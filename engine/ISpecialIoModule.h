#pragma once

// The I/O modules that exchange audio and MIDI with the driver or the plug-in
// host: the audio master finds them when they register and forwards the
// driver's buffers and the plug-in host's questions to them.

#include <cstdint>

/// Base of every live I/O module (sound card, MIDI, plug-in input and output).
class ISpecialIoModule
{
public:
    virtual ~ISpecialIoModule() = default;
};

/// The module that reads the driver's (or host's) audio inputs.
class ISpecialIoModuleAudioIn : public virtual ISpecialIoModule
{
public:
    /// The input buffers of the coming callback. // [audio thread]
    virtual void setIoBuffers(const float* const* inputs, int count) noexcept = 0;
    /// MIDI from the host at a sample time. // [audio thread]
    virtual void sendMidi(int64_t time, const uint8_t* message, int size) noexcept = 0;
    /// An input is silent from now on (or not). // [audio thread]
    virtual void setInputSilent(int input, bool silent) noexcept = 0;
    /// Audio inputs it offers. // [any thread]
    virtual int getAudioInputCount() = 0;
    /// Whether it passes MIDI on. // [any thread]
    virtual bool wantsMidi() = 0;
    /// MPE mode of the plug-in input. // [audio thread]
    virtual void setMpeMode(int32_t mode) noexcept = 0;
};

/// The module that writes the driver's (or host's) audio outputs.
class ISpecialIoModuleAudioOut : public virtual ISpecialIoModule
{
public:
    /// The output buffers of the coming callback. // [audio thread]
    virtual void setIoBuffers(float* const* outputs, int count) noexcept = 0;
    /// Audio outputs it offers. // [any thread]
    virtual int getAudioOutputCount() = 0;
    /// Whether it sends MIDI out. // [any thread]
    virtual bool sendsMidi() = 0;
    /// The MIDI it sent in the last callback. // [audio thread]
    virtual void* getMidiOutputBuffer() = 0;
    /// Starts a fade-out (true) or fade-in; calls the master's onFadeOutComplete when a fade-out ends. // [audio thread]
    virtual void startFade(bool fadeOut) noexcept = 0;
    /// Bit per output: silent in the last callback. // [audio thread]
    virtual uint64_t getSilenceFlags(int output, int count) noexcept = 0;
    /// The whole plug-in's latency in samples. // [any thread]
    virtual int getOverallPluginLatencySamples() = 0;
};
