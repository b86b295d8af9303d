#pragma once

// Small engine modules for tests, registered in the module database under ids
// that begin with "Test ". They do the least that shows what the engine did:
// a source of audio and values, and a recorder of what reaches its inputs.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/ug_base.h"

namespace engine_test
{

/// Module ids of the test modules.
inline constexpr const wchar_t* sourceId = L"Test Source";
inline constexpr const wchar_t* recorderId = L"Test Recorder";
inline constexpr const wchar_t* busyId = L"Test Busy";

/// Registers the test modules once per process (safe to call from every test). [test thread]
void registerTestModules();

/// Pins: 0 "Audio" out (filled with "Level" every sample, streaming), 1 "Level" float in (default 0),
/// 2 "Float" float out, 3 "Int" int out.
class TestSource : public ug_base
{
public:
    ug_base* Create() override { return new TestSource; }
    void ListInterface2(std::vector<InterfaceObject*>& pins) override;
    void Open() override;

    void process(int bufferOffset, int sampleFrames) noexcept;

    float* audioOut = nullptr;
    float level = 0.0f;
    float floatOut = 0.0f;
    int32_t intOut = 0;
};

/// Pins: 0 "Audio" in, 1 "Float" in, 2 "Int" in, 3 "MIDI" in, 4 "Bool" in, 5 "Text" in, 6 "Audio 2" in.
/// Records every pin update and every audio sample of pin 0.
class TestRecorder : public ug_base
{
public:
    /// One pin update as the module saw it.
    struct Update
    {
        int64_t time;
        int pin;
        state_type state;
    };
    /// One MIDI message.
    struct Midi
    {
        int64_t time;
        std::vector<uint8_t> bytes;
    };

    TestRecorder();
    ug_base* Create() override { return new TestRecorder; }
    void ListInterface2(std::vector<InterfaceObject*>& pins) override;
    void Open() override;
    void onSetPin(int64_t time, UPlug* pin, state_type state) noexcept override;
    void HandleEvent(MorvalentEvent* event) noexcept override;

    void process(int bufferOffset, int sampleFrames) noexcept;

    float* audioIn = nullptr;
    float* audioIn2 = nullptr;
    float floatIn = 0.0f;
    int32_t intIn = 0;
    bool boolIn = false;
    std::wstring textIn;
    int graphStarts = 0;
    std::vector<Update> updates;
    std::vector<Midi> midi;
    std::vector<float> samples; ///< every sample of pin 0, in order
};

/// The clock of the engine's CPU figures, in nanoseconds, moved only by "Test Busy" modules while
/// an instance lives. [test thread, while no engine runs]
class ControlledCpuClock
{
public:
    ControlledCpuClock();
    ~ControlledCpuClock();
    ControlledCpuClock(const ControlledCpuClock&) = delete;
    ControlledCpuClock& operator=(const ControlledCpuClock&) = delete;
};

/// No pins. Never sleeps; each run of n samples moves the controlled clock on by `fraction` of the
/// time those samples last at the module's rate.
class TestBusy : public ug_base
{
public:
    ug_base* Create() override { return new TestBusy; }
    void Open() override;

    void process(int bufferOffset, int sampleFrames) noexcept;

    double fraction = 0.5;
};

} // namespace engine_test
