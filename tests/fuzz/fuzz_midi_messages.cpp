// fuzz-links: midi_2_0 engine
// MIDI bytes as a driver, a host or another module may deliver them: the input
// is cut into messages (a length byte, then that many bytes) and each goes
// through every converter and a polyphonic container. Nothing may read past a
// message or index a table out of range.

#include <cstddef>
#include <cstdint>

#include "engine/VoiceControlState.h"
#include "engine/Voice.h"
#include "engine/ug_container.h"
#include "fuzz/FuzzStartup.h"
#include "modules/midi_2_0/midi_2_0.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::startAsThePrograms();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace vorn::midi_2_0;
    size_t produced = 0;
    const Sink sink = [&produced](const vorn::midi::message_view& m, int32_t) { produced += m.size; };

    MidiConverter2 toMidi2;
    MidiConverter1 toMidi1;
    MpeConverter mpe(sink);
    FatMpeConverter fatMpe;
    fatMpe.sink = sink;
    fatMpe.lowerMaster = 0;
    fatMpe.lowerZoneChannels = 7;
    fatMpe.upperMaster = 15;
    fatMpe.upperZoneChannels = 7;

    ug_container container;
    container.SetContainerPolyphonic();
    for (int32_t v = 1; v <= 4; ++v)
        container.push_back(new Voice(&container, v));
    VoiceControlState state(&container);

    for (size_t at = 0; at < size;)
    {
        const size_t length = data[at++];
        const size_t available = length < size - at ? length : size - at;
        const vorn::midi::message_view message(data + at, available);
        toMidi2.processMidi(message, 0, sink);
        toMidi1.processMidi(message, 0, sink);
        mpe.processMidi(message, 0);
        fatMpe.processMidi(message, 0);
        container.OnMidi(&state, 0, data + at, static_cast<int32_t>(available));
        at += available;
    }
    return produced == SIZE_MAX ? 1 : 0;
}
