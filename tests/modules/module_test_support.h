#pragma once

// Support for the tests of the engine modules: linking the module kinds into the
// test program, a probe that records float values with their times, a source that
// plays a given list of samples, and the GUI records the tests send or read.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/ug_base.h"
#include "engine/harness/EngineHarness.h"
#include "engine/harness/StandInShell.h"

namespace modules_test
{

/// Module id of the float probe.
inline constexpr const wchar_t* floatProbeId = L"Modules Test Float Probe";

/// Module id of the pattern source.
inline constexpr const wchar_t* patternSourceId = L"Test Pattern Source";

/// Links every built-in module file (their static initialisers register the kinds) and registers the
/// probe and the pattern source. [test thread]
void registerModuleKinds();

/// Pin 0 "Float" in: every value that arrives, with its time.
class FloatProbe : public ug_base
{
public:
    struct Value
    {
        int64_t time;
        float value;
    };

    FloatProbe() { values.reserve(4096); }
    ug_base* Create() override { return new FloatProbe; }
    void ListInterface2(std::vector<InterfaceObject*>& pins) override;
    void onSetPin(int64_t time, UPlug* pin, state_type state) noexcept override;

    float input = 0.0f;
    std::vector<Value> values;
};

/// Pin 0 "Audio" out (streaming): sample t of the run is pattern[t], or the last entry after its end.
class PatternSource : public ug_base
{
public:
    ug_base* Create() override { return new PatternSource; }
    void ListInterface2(std::vector<InterfaceObject*>& pins) override;
    void Open() override;
    void process(int bufferOffset, int sampleFrames) noexcept;

    float* out = nullptr;
    std::vector<float> pattern;
};

/// Payload of a "setd" record: a new default text for a pin.
std::vector<uint8_t> pinDefaultPayload(int32_t pin, const std::wstring& text);

/// The texts of the message boxes among the records the engine sent to the GUI.
std::vector<std::wstring> messageBoxTexts(const std::vector<engine_test::CapturedRecord>& records);
/// The texts of the console-line records among them, in order.
std::vector<std::wstring> consoleLines(const std::vector<engine_test::CapturedRecord>& records);

/// The texts of the message boxes the engine has posted since the last call.
std::vector<std::wstring> takeMessageBoxes(engine_test::EngineHarness& engine);

/// Sends a wide text to an input pin of a running module, at the master's current time.
void sendText(engine_test::EngineHarness& engine, int handle, int pinIndex, const std::wstring& text);

} // namespace modules_test
