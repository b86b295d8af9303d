#pragma once

// "Wave Player": plays a mono or stereo WAVE file streamed from disk. A rising
// edge on "Gate" starts the file from its beginning, "Pitch Shift" sets the speed
// (1 V per octave, 5 V the file's own pitch), and the file's sampler loop repeats
// while the gate is high. Samples between frames come from an 8-tap windowed-sinc
// interpolator; a full-scale file plays at ±0.5 (±5 V).
//
// When the "File Name" value changes, a real-time run has the file worker
// resolve, check and open it; the player keeps playing what it played until the
// worker hands over the open cursor, which it takes at the start of a block. An
// offline run opens it in line. Streaming block by block through the cursor
// allocates nothing.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/ug_base.h"
#include "modules/wav_file.h"

/// Link anchor of this file's module entry.
void mv_static_library_init_ug_wave_player();

/// A file the worker opened: its parsed header and a cursor on it.
struct OpenedWave
{
    std::wstring name; ///< the "File Name" value it was opened for
    WavFileStreaming streaming;
    std::unique_ptr<WavFileCursor> cursor;
};

class WavePlayerLoader;

class ug_wave_player : public ug_base
{
public:
    using file_routine = void (ug_wave_player::*)(int bufferOffset, int sampleFrames) noexcept;

    /// Phase of the current source frame: 24 fractional bits.
    static constexpr int phaseBits = 24;

    /// A new player. // [thread that builds the graph]
    static ug_base* CreateObject();
    /// A new player. // [thread that builds the graph]
    ug_base* Create() override;
    /// Pins: "Gate", "Pitch Shift", "Left Out", "Right Out", "File Name". // [thread that builds the graph]
    void ListInterface2(std::vector<InterfaceObject*>& pins) override;
    /// Detaches the loader from the file worker. // [thread that builds the graph]
    ~ug_wave_player() override;
    /// Takes the interpolation table; both outputs start static; attaches the loader. // [render-host thread]
    void Open() override;
    /// File name changes ask for the file, gate changes start edge scanning, pitch changes set the speed. // [audio thread]
    void onSetPin(int64_t time, UPlug* pin, state_type state) noexcept override;

    /// The gate scanner around the current file routine. // [audio thread]
    void sub_process_file(int bufferOffset, int sampleFrames) noexcept;
    /// Zeros until the static-output countdown runs out, then sleep. // [audio thread]
    void sub_process_file_silence(int bufferOffset, int sampleFrames) noexcept;
    /// Playback of a one-channel file to both outputs. // [audio thread]
    void sub_process_file_mono(int bufferOffset, int sampleFrames) noexcept;
    /// Playback of a two-channel file. // [audio thread]
    void sub_process_file_stereo(int bufferOffset, int sampleFrames) noexcept;

    /// The phase step for pitch `v` (0.5 = the file's own pitch, 0.1 per octave); 0 for a value that is not a number. // [audio thread]
    int32_t calc_increment(float v) const noexcept;

    std::wstring fileNameValue;
    float* gateBuffer = nullptr;
    float* pitchBuffer = nullptr;
    float* leftBuffer = nullptr;
    float* rightBuffer = nullptr;

    /// What plays now, owned here until the loader takes it back; null: nothing.
    OpenedWave* opened = nullptr;
    WavFileCursor* cursor = nullptr; ///< opened's cursor
    const float* interpolationTable = nullptr; ///< 33 rows of 8 weights
    /// Fraction of the current source frame (unsigned, so that the largest step cannot overflow it).
    uint32_t phase = 0;
    int32_t increment = 0;
    const float* readPointer = nullptr;
    const float* blockEnd = nullptr;
    file_routine fileRoutine = &ug_wave_player::sub_process_file_silence;
    int gateCheck = 0;     ///< 0 not scanned, 1 scan one stretch, 2 scan every stretch
    int pitchState = 0;
    bool gateHigh = false;
    bool realTime = false;             ///< file work on the worker; offline it is done in line
    int pollFrames = 1;                ///< how often a request under way is looked at
    bool nameChangedMeanwhile = false; ///< a newer name waits for the request under way
    bool loading = false;              ///< a request is under way
    bool edgeWhileLoading = false;     ///< the gate rose while it was
    std::shared_ptr<WavePlayerLoader> loader;

private:
    /// Hands the name to the loader, or notes that it must follow the request under way. // [audio thread]
    void askForFile() noexcept;
    /// Takes what the loader opened once it is done; otherwise looks again a block later. // [audio thread]
    void takeLoadedFile(int64_t time) noexcept;
    /// takeLoadedFile at the clock, as a delayed call. // [audio thread]
    void pollLoader() noexcept;

    /// Starts the file from its beginning at `time`.
    void retrigger_sample(int64_t time) noexcept;
    /// Stops both outputs at `time`.
    void stopOutputs(int64_t time) noexcept;
    /// Zeros on both outputs.
    void writeSilence(int bufferOffset, int sampleFrames) noexcept;

    template <int Channels>
    void play(int bufferOffset, int sampleFrames) noexcept;
};
