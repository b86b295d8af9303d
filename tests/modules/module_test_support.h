#pragma once

// Support for the tests of the engine modules. modules_test: linking the module
// kinds into the test program, a probe that records float values with their
// times, and the GUI records the tests send or read. moduletest: a stand-in
// default setter (for programs that do not link the real one), a source that
// plays a given list of samples, and the texts of the message boxes the engine
// posted.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/EngineMessages.h"
#include "engine/UPlug.h"
#include "engine/harness/EngineHarness.h"
#include "engine/harness/StandInShell.h"
#include "engine/ug_base.h"
#include "registry/UgDatabase.h"

namespace modules_test
{

/// Module id of the float probe.
inline constexpr const wchar_t* floatProbeId = L"Modules Test Float Probe";

/// Links the module files under test (their static initialisers register the kinds) and registers the probe. [test thread]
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

/// Payload of a "setd" record: a new default text for a pin.
std::vector<uint8_t> pinDefaultPayload(int32_t pin, const std::wstring& text);

/// The texts of the message boxes among the records the engine sent to the GUI.
std::vector<std::wstring> messageBoxTexts(const std::vector<engine_test::CapturedRecord>& records);

} // namespace modules_test

namespace moduletest
{

/// Sends the defaults set before the graph ran at its first block, then sleeps.
class StandInDefaultSetter : public ug_base
{
public:
    StandInDefaultSetter() { flags = UgFlags::DEFAULT_SETTER | UgFlags::POLYPHONIC_AGGREGATOR | UgFlags::TIED_PINS; }
    ug_base* Create() override { return new StandInDefaultSetter; }
    void Open() override
    {
        ug_base::Open();
        SetProcessFunction(&ug_base::process_sleep);
        RunDelayed<&ug_base::SendPendingOutputChanges>(sampleClock);
    }
};

inline constexpr const wchar_t* patternSourceId = L"Test Pattern Source";

/// Pin 0 "Audio" out (streaming): sample t of the run is pattern[t], or the last entry after its end.
class PatternSource : public ug_base
{
public:
    ug_base* Create() override { return new PatternSource; }
    void ListInterface2(std::vector<InterfaceObject*>& pins) override
    {
        ListPin(pins, nullptr, L"Audio", DR_OUT, DT_AUDIO, L"", L"", 0, L"", &out);
    }
    void Open() override
    {
        ug_base::Open();
        SetProcessFunction(&PatternSource::process);
        if (UPlug* pin = GetPlug(static_cast<int>(0)))
            pin->TransmitState(sampleClock, ST_RUN);
    }
    void process(int bufferOffset, int sampleFrames) noexcept
    {
        for (int i = 0; i < sampleFrames; ++i)
        {
            const auto t = static_cast<size_t>(sampleClock + i);
            out[bufferOffset + i] = pattern.empty() ? 0.0f : pattern[t < pattern.size() ? t : pattern.size() - 1];
        }
    }

    float* out = nullptr;
    std::vector<float> pattern;
};

/// Registers the stand-in setter (when no real one is linked) and the pattern source, once.
inline void registerSupportModules()
{
    static const bool registered = [] {
        if (!CModuleFactory::Instance()->GetById(L"MV Default Setter"))
            ModuleFactory_RegisterModule(L"MV Default Setter", L"Default Setter", L"Debug", nullptr,
                                         []() -> ug_base* { return new StandInDefaultSetter; }, 0);
        ModuleFactory_RegisterModule(patternSourceId, L"Pattern Source", L"Test", nullptr,
                                     []() -> ug_base* { return new PatternSource; }, 0);
        return true;
    }();
    (void)registered;
}

/// The texts of the "mbox" records the engine has posted since the last call.
inline std::vector<std::wstring> takeMessageBoxes(engine_test::EngineHarness& engine)
{
    std::vector<std::wstring> texts;
    for (const auto& record : engine.shell().takeGuiRecords())
    {
        if (record.id != mboxMessageId || record.payload.size() < 4)
            continue;
        int32_t count = 0;
        std::memcpy(&count, record.payload.data(), 4);
        if (count < 0 || record.payload.size() < 4 + 4 * static_cast<size_t>(count))
            continue;
        std::wstring text(static_cast<size_t>(count), L'\0');
        std::memcpy(text.data(), record.payload.data() + 4, 4 * text.size());
        texts.push_back(text);
    }
    return texts;
}

/// Sends a wide text to an input pin of a running module, at the master's current time.
inline void sendText(engine_test::EngineHarness& engine, int handle, int pinIndex, const std::wstring& text)
{
    ug_base* module = engine.module(handle);
    module->SetPinValue(engine.master().SampleClock(), pinIndex, DT_TEXT, text.data(),
                        static_cast<int>(text.size() * sizeof(wchar_t)));
}

} // namespace moduletest
