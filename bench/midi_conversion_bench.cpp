// The MIDI conversions on the audio thread, per message: MIDI 1.0 to MIDI 2.0,
// back, and MPE note-ons that search the note slots.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "modules/midi_2_0/midi_2_0.h"

namespace
{
using namespace vorn::midi_2_0;

// Prebuilt messages go through a converter whose output lands in a sink that adds up message
// sizes. The total is passed to DoNotOptimize after the loop, so the conversions have a visible
// result. The sink captures its owner's address, so a Counter has to stay where it was created.
struct Counter
{
    uint64_t bytes = 0;
    Sink sink = [this](const vorn::midi::message_view& m, int32_t) { bytes += m.size; };
};

void BM_Midi1ToMidi2(benchmark::State& state)
{
    Counter out;
    MidiConverter2 converter;
    // The note-on is matched by a note-off for the same note, so no note stays held between
    // rounds. The bend bytes 0 and 64 mean 64 * 128 = 8,192, the centre.
    const uint8_t messages[][3] = {{0x90, 60, 100}, {0xB0, 7, 64}, {0xE0, 0, 64}, {0x80, 60, 0}};
    for (auto _ : state)
        for (const auto& m : messages)
            converter.processMidi(vorn::midi::message_view(m), 0, out.sink);
    benchmark::DoNotOptimize(out.bytes);
    state.SetItemsProcessed(state.iterations() * 4);
}
BENCHMARK(BM_Midi1ToMidi2);

void BM_Midi2ToMidi1(benchmark::State& state)
{
    Counter out;
    MidiConverter1 converter;
    // The same events in wide form: the top seven bits of 0xC992 are 100, those of 0x81020400 are
    // 64, and 0x80000000 is the bend centre.
    const Packet packets[] = {notePacket(opcode::noteOn, 0, 60, 0xC992), packet(opcode::controlChange, 0, 7, 0, 0x81020400),
                              packet(opcode::pitchBend, 0, 0, 0, 0x80000000), notePacket(opcode::noteOff, 0, 60, 0)};
    for (auto _ : state)
        for (const auto& p : packets)
            converter.processMidi({p.data(), p.size()}, 0, out.sink);
    benchmark::DoNotOptimize(out.bytes);
    state.SetItemsProcessed(state.iterations() * 4);
}
BENCHMARK(BM_Midi2ToMidi1);

// Every slot held: each further note-on searches all 128.
void BM_MpeNoteOnWithEverySlotHeld(benchmark::State& state)
{
    Counter out;
    MpeConverter mpe(out.sink);
    for (uint8_t channel = 1; channel <= 2; ++channel)
        for (uint8_t note = 0; note < 64; ++note)
        {
            const uint8_t on[] = {static_cast<uint8_t>(0x90 | channel), note, 100};
            mpe.processMidi(vorn::midi::message_view(on), 0);
        }
    uint8_t note = 0;
    for (auto _ : state)
    {
        // Channel nibble 3 was not used in the fill, so these notes match none of the 2 * 64 = 128
        // held ones.
        const uint8_t on[] = {0x93, note, 100};
        mpe.processMidi(vorn::midi::message_view(on), 0);
        note = static_cast<uint8_t>((note + 1) & 0x7F);
    }
    benchmark::DoNotOptimize(out.bytes);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MpeNoteOnWithEverySlotHeld);
} // namespace
