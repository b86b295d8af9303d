#pragma once

// The MIDI conversions used inside patches, which work in MIDI 2.0: MIDI 1.0 to
// MIDI 2.0 (MidiConverter2), back (MidiConverter1), and MPE to per-note MIDI 2.0
// (MpeConverter, FatMpeConverter), with the scaling rules they share.

#include "modules/midi_2_0/Midi2Packet.h"
#include "modules/midi_2_0/Midi2Scaling.h"
#include "modules/midi_2_0/MidiConverter1.h"
#include "modules/midi_2_0/MidiConverter2.h"
#include "modules/midi_2_0/MpeConverter.h"
#include "modules/midi_2_0/NoteMapper.h"
#include "modules/midi_2_0/message_view.h"
