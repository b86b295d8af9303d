#pragma once

// "Controllers": channel pressure, pitch bend and four chosen controllers of
// the MIDI input as control voltages, each change glided over about 1/60 s.

#include <cstdint>
#include <vector>

#include "modules/OutputRamp.h"
#include "modules/midi_2_0/MidiConverter2.h"
#include "modules/ug_midi_device.h"

class ug_midi_controllers : public ug_midi_device
{
public:
    enum Pin : int
    {
        PN_MIDI_IN = 0,
        PN_CHANNEL,
        PN_TYPE_1,
        PN_AFTERTOUCH = 6,
        PN_BENDER,
        PN_CONTROLLER_1,
    };
    static constexpr int controllerCount = 4;
    static constexpr int outputCount = 6;

    ug_midi_controllers();
    /// The factory the module database holds. // [thread that builds the graph]
    static ug_base* CreateObject();
    ug_base* Create() override;
    void ListInterface2(std::vector<InterfaceObject*>& pins) override;
    /// Sets up one ramp per output. // [render-host thread]
    void Open() override;
    /// Re-arms the ramps' countdowns. // [audio thread]
    void Resume() noexcept override;
    /// Moves output `pin`'s ramp to `value` from `time`. // [audio thread]
    void ChangeOutput(int64_t time, int pin, float value) noexcept;
    void sub_process(int start, int count) noexcept;

    int16_t controllers[controllerCount] = {1, 2, 3, 4};
    OutputRamp ramps[outputCount];

protected:
    void OnMidiData(int32_t size, const uint8_t* data) noexcept override;

private:
    void onMidi2Message(const vorn::midi::message_view& packet) noexcept;
    int32_t blockSize() const noexcept;

    vorn::midi_2_0::MidiConverter2 converter;
    vorn::midi_2_0::Sink sink;
};
