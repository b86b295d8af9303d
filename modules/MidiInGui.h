#pragma once

// "MIDI In": the MIDI of the MIDI input driver enters a patch here. The I/O
// manager writes each message, stamped in samples, into the module's ring on
// the MIDI input thread; once a block the module takes the messages that are
// due, converts them to MIDI 2.0 (through the MPE converter while MPE is on)
// and sends the packets on "MIDI Data" at their block positions. Messages with
// one time stamp are spread a little apart; late ones play at once. "Activity"
// counts the blocks that passed MIDI on. The GUI part that shares the id is a
// small light that turns green for a moment whenever "Activity" moves.

#include <array>
#include <cstdint>

#include "engine/ISpecialIoModuleMidi.h"
#include "engine/MidiBuffer3.h"
#include "modules/midi_2_0/MidiConverter2.h"
#include "modules/midi_2_0/MpeConverter.h"
#include "foundation/TimerManager.h"
#include "sdk/MpGuiGfxBase.h"
#include "sdk/mp_sdk_audio.h"

class ug_base;

/// Link anchor of this file (see registry/ModuleAnchors.h).
void mv_static_library_init_MidiInGui();

class MidiIn : public MpBase2, public ISpecialIoModuleMidiIn
{
public:
    /// An empty ring, both converters, no MPE zones. // [thread that builds the graph]
    MidiIn();

    /// Registers with the I/O manager and starts reading every block; -1 (with a message) inside an
    /// oversampler. // [render-host thread, or audio thread for a swapped-in engine]
    vorn::ReturnCode open() override;
    /// The ring the I/O manager writes. // [any thread]
    MidiBuffer3* midiInputBuffer() noexcept override { return &midiBuffer_; }
    /// Takes the due messages from the ring and sends them on. // [audio thread]
    void subProcess(int sampleFrames) noexcept;

    /// Least distance, in samples, between two messages taken in one block. // [audio thread]
    int32_t minimumSpacing() const noexcept { return minimumSpacing_; }
    /// Messages stamped this far after the block start or further play at once. // [audio thread]
    int32_t lookahead() const noexcept { return lookahead_; }
    /// Whether MPE configuration messages have set up a zone. // [audio thread]
    bool mpeActive() const noexcept { return mpeActive_; }

protected:
    BoolInPin pinMpeMode;
    MidiOutPin pinMidiOut;
    IntOutPin pinActivity;

private:
    void trackMpeConfiguration(const uint8_t* bytes, int32_t size) noexcept;
    void convert(const uint8_t* bytes, int32_t size, int32_t position) noexcept;
    void sendPacket(const vorn::midi::message_view& packet, int32_t position) noexcept;

    MidiBuffer3 midiBuffer_;
    int32_t minimumSpacing_ = 4;
    ug_base* hostModule_ = nullptr;
    int32_t lookahead_ = 4410;
    vorn::midi_2_0::Sink sink_;
    vorn::midi_2_0::MidiConverter2 converter_;
    vorn::midi_2_0::MpeConverter mpeConverter_;
    int32_t lowerZoneChannels_ = 0;
    int32_t upperZoneChannels_ = 0;
    bool mpeActive_ = false;
    std::array<uint16_t, 16> selectedParameter_;
    int32_t activity_ = 0;
};

/// The activity light: lit from each activity until the eleventh 10 ms firing after the last one.
class MidiInGui : public vorn_gui::MpGuiGfxBase, public mv_sdk::TimerClient
{
public:
    /// Binds pin 0 ("Activity"); the light is off. [GUI thread]
    MidiInGui();

    /// Always 8 by 14. [GUI thread]
    vorn::ReturnCode measure(VornDrawing_API::MP1_SIZE availableSize,
                             VornDrawing_API::MP1_SIZE* returnDesiredSize) override;
    /// Draws the light at the centre of the module's rectangle; -1 when the context is not an
    /// older drawing context. [GUI thread]
    vorn::ReturnCode OnRender(VornDrawing_API::IMpDeviceContext* drawingContext) override;
    /// Counts the light down; once it runs out, redraws and leaves the timer. [GUI thread]
    bool OnTimer() override;
    /// A positive "Activity" lights the light and restarts its countdown. [GUI thread]
    void onActivity();

    /// Whether the light is drawn lit. [GUI thread]
    bool isLit() const { return lightCountdown > 0; }

private:
    MpGuiPin<int32_t> pinActivity;
    int32_t lightCountdown = -1;
};
