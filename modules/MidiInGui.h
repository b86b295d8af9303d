#pragma once

// "MIDI In": the MIDI of the MIDI input driver enters a patch here. The I/O
// manager writes each message, stamped in samples, into the module's ring on
// the MIDI input thread; once a block the module takes the messages that are
// due, converts them to MIDI 2.0 (through the MPE converter while MPE is on)
// and sends the packets on "MIDI Data" at their block positions. Messages with
// one time stamp are spread a little apart; late ones play at once. "Activity"
// counts the blocks that passed MIDI on. This file holds the audio part; the
// activity light that shares its id is a GUI module.

#include <array>
#include <cstdint>

#include "engine/ISpecialIoModuleMidi.h"
#include "engine/MidiBuffer3.h"
#include "modules/midi_2_0/MidiConverter2.h"
#include "modules/midi_2_0/MpeConverter.h"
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
