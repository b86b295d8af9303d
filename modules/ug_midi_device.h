#pragma once

// The base of the MIDI modules: a "Channel" setting and a "MIDI In" pin. It
// filters incoming MIDI by channel and hands what passes to OnMidiData.

#include <cstdint>
#include <vector>

#include "engine/ug_base.h"

class ug_midi_device : public ug_base
{
public:
    /// Pin indexes of the base; derived modules list theirs after these.
    static constexpr int channelPin = 0;
    static constexpr int midiInPin = 1;

    /// The module runs only when events wake it. // [thread that builds the graph]
    void Open() override;
    /// MIDI events pass the channel filter to OnMidiData; other events go to the base. // [audio thread]
    void HandleEvent(MorvalentEvent* event) noexcept override;
    /// "Channel", "MIDI In". // [thread that builds the graph]
    void ListInterface2(std::vector<InterfaceObject*>& pins) override;

    /// Whether a message passes a channel (-1: all). // [any thread]
    static bool passesChannel(int32_t channel, const uint8_t* data, int32_t size) noexcept;
    /// The channel setting; -1 all. // [audio thread]
    int16_t channel() const noexcept { return channel_; }

protected:
    /// A message that passed the filter. // [audio thread]
    virtual void OnMidiData(int32_t size, const uint8_t* data) noexcept;

    int16_t channel_ = -1;
};
