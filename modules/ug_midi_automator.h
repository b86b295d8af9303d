#pragma once

// "MIDI Automator" is the older user-placed automator: in the engine it only
// filters its input by channel. "MIDI Automator Output" is the hidden module of
// every container with parameters through which parameter changes leave as MIDI:
// control and (non-)registered parameter changes, system exclusive from a
// template, bend, pressure and per-voice notes.

#include <array>
#include <cstdint>
#include <vector>

#include "engine/HostControlRouting.h"
#include "modules/ug_midi_device.h"

/// Link anchor of this file (see registry/ModuleAnchors.h).
void mv_static_library_init_ug_midi_automator();

class ug_midi_automator : public ug_midi_device
{
public:
    /// Marks the module an automator (flag 0x2000). // [thread that builds the graph]
    ug_midi_automator();
    /// A new module (the database's factory). // [thread that builds the graph]
    static ug_base* CreateObject();
    ug_base* Create() override;
    /// "Channel", "MIDI In", "MIDI Out", "Hidden Output", "Send All On Patch Change". // [thread that builds the graph]
    void ListInterface2(std::vector<InterfaceObject*>& pins) override;

private:
    bool sendAllOnPatchChange_ = false;
};

class ug_patch_automator_out : public ug_base, public IAutomationMidiOutput, public IMidiChannelListener
{
public:
    /// Pin indexes.
    static constexpr int midiOutPin = 2;
    /// Longest system-exclusive message a template makes.
    static constexpr size_t maxSysexBytes = 64;

    /// Sleeps until a send wakes it. // [thread that builds the graph]
    ug_patch_automator_out();
    /// A new module (the database's factory). // [thread that builds the graph]
    static ug_base* CreateObject();
    ug_base* Create() override;
    /// "Channel", "Hidden Input", "MIDI Out", "Hidden Output", "Send All On Patch Change". // [thread that builds the graph]
    void ListInterface2(std::vector<InterfaceObject*>& pins) override;
    /// Remembers the "MIDI Out" pin once the pins exist. // [thread that builds the graph]
    void SetupDynamicPlugs() override;
    /// Remembers the "MIDI Out" pin and goes to sleep. // [render-host thread, or audio thread for a swapped-in engine]
    void Open() override;

    /// -1 sends on channel 1. // [audio thread]
    void setMidiChannel(int32_t channel) override { channel_ = static_cast<int16_t>(channel); }
    void SendAutomation2(float normalised, int32_t voice, int32_t code, const wchar_t* sysexTemplate,
                         int32_t* lastSent) noexcept override;
    void sendProgramChange(int32_t program) noexcept override;
    /// A control change and, for 6, 99 and 101, its LSB partner; `value14` is the 14-bit value. // [audio thread]
    void SendController(int64_t time, int16_t controller, int16_t value14) noexcept;

    /// Builds a system-exclusive message from a template; the value compared with the last sent
    /// one is the last placeholder met, or none (-1). Stops at `maxSysexBytes`. // [any thread]
    static size_t buildSysex(const wchar_t* sysexTemplate, int32_t value7, int32_t value14, int32_t channel,
                             uint8_t* out, int32_t& comparedValue) noexcept;

private:
    int32_t statusChannel() const noexcept { return channel_ < 0 ? 0 : (channel_ & 0x0F); }
    int64_t now() const noexcept;
    void send(const uint8_t* bytes, int32_t size) noexcept;
    void send3(uint8_t status, uint8_t data1, uint8_t data2) noexcept;

    UPlug* midiOut_ = nullptr;
    int64_t lastSendTime_ = 0;
    int16_t channel_ = 0;
    std::array<float, 128> keys_{};
    std::array<float, 128> velocityOn_{};
    std::array<float, 128> velocityOff_{};
    int32_t selectedParameter_ = 0x7FFFFFFF;
};
