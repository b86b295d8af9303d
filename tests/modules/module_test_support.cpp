/*
 * Supplies the helper modules and record readers that the module tests share. Registration comes
 * first, since a patch can name the probe and the pattern source only once they are in the module
 * factory. In a running engine the source plays a prepared list of samples and the probe stores
 * the values that reach it. The remaining functions translate between wide strings and the
 * engine's records, which hold 32-bit counts and one 32-bit integer per character, whatever the
 * size of wchar_t.
 */
#include "module_test_support.h"

#include <cstring>

#include "engine/UPlug.h"
#include "foundation/conversion.h"
#include "modules/BuiltInModules.h"
#include "registry/UgDatabase.h"

namespace modules_test
{

void registerModuleKinds()
{
    linkBuiltInModules();
    // The initialiser of a local static runs once per process, so every test may call this
    // function without registering the two ids again.
    static const bool registered = [] {
        ModuleFactory_RegisterModule(floatProbeId, L"Float Probe", L"Test", nullptr,
                                     []() -> ug_base* { return new FloatProbe; }, 0);
        ModuleFactory_RegisterModule(patternSourceId, L"Pattern Source", L"Test", nullptr,
                                     []() -> ug_base* { return new PatternSource; }, 0);
        return true;
    }();
    (void)registered;
}

void FloatProbe::ListInterface2(std::vector<InterfaceObject*>& pins)
{
    // Binding the pin to input means the new value can be read from that member when onSetPin is
    // called.
    ListPin(pins, &input, L"Float", DR_IN, DT_FLOAT, L"0");
}

void FloatProbe::onSetPin(int64_t time, UPlug* /*pin*/, state_type /*state*/) noexcept
{
    // The constructor reserved the space, so push_back here does not allocate or throw inside a
    // noexcept callback. Once the reserve is full, further values are dropped.
    if (values.size() < values.capacity())
        values.push_back({time, input});
}

void PatternSource::ListInterface2(std::vector<InterfaceObject*>& pins)
{
    // The address of the out pointer is passed, not a buffer; the engine points it at the block
    // memory that process writes to.
    ListPin(pins, nullptr, L"Audio", DR_OUT, DT_AUDIO, L"", L"", 0, L"", &out);
}

void PatternSource::Open()
{
    ug_base::Open();
    SetProcessFunction(&PatternSource::process);
    // Announces the output as running from the current sample, so that modules downstream treat it
    // as a changing signal and not a constant.
    if (UPlug* pin = GetPlug(static_cast<int>(0)))
        pin->TransmitState(sampleClock, ST_RUN);
}

void PatternSource::process(int bufferOffset, int sampleFrames) noexcept
{
    for (int i = 0; i < sampleFrames; ++i)
    {
        // The pattern index comes from the absolute clock, while bufferOffset just places the
        // sample in the buffer. With 200 entries, sample 250 reads entry 199.
        const auto t = static_cast<size_t>(sampleClock + i);
        // The empty check has to come first, because size() - 1 on an empty pattern would wrap
        // round to a huge index.
        out[bufferOffset + i] = pattern.empty() ? 0.0f : pattern[t < pattern.size() ? t : pattern.size() - 1];
    }
}

std::vector<uint8_t> pinDefaultPayload(int32_t pin, const std::wstring& text)
{
    const auto count = static_cast<int32_t>(text.size());
    // Layout: pin number, character count, then four bytes per character. The text "10" takes 8 +
    // 4 * 2 = 16 bytes.
    std::vector<uint8_t> bytes(8 + 4 * text.size());
    std::memcpy(bytes.data(), &pin, 4);
    std::memcpy(bytes.data() + 4, &count, 4);
    for (size_t i = 0; i < text.size(); ++i)
    {
        const auto c = static_cast<int32_t>(text[i]);
        std::memcpy(bytes.data() + 8 + 4 * i, &c, 4);
    }
    return bytes;
}

std::vector<std::wstring> messageBoxTexts(const std::vector<engine_test::CapturedRecord>& records)
{
    std::vector<std::wstring> texts;
    for (const engine_test::CapturedRecord& record : records)
    {
        // Records of other kinds are skipped, and so are those too short to hold the count read
        // next.
        if (record.id != id_to_long("mbox") || record.payload.size() < 4)
            continue;
        int32_t count = 0;
        std::memcpy(&count, record.payload.data(), 4);
        // The negative test must precede the size test, as a negative count cast to size_t becomes
        // enormous. Bytes beyond the counted text are tolerated.
        if (count < 0 || record.payload.size() < 4 + 4 * static_cast<size_t>(count))
            continue;
        std::wstring text;
        for (int32_t i = 0; i < count; ++i)
        {
            int32_t c = 0;
            std::memcpy(&c, record.payload.data() + 4 + 4 * i, 4);
            text.push_back(static_cast<wchar_t>(c));
        }
        texts.push_back(text);
    }
    return texts;
}

std::vector<std::wstring> consoleLines(const std::vector<engine_test::CapturedRecord>& records)
{
    std::vector<std::wstring> lines;
    for (const engine_test::CapturedRecord& record : records)
    {
        // Same reading as for message boxes, but four other bytes come first, so the count is at
        // offset 4 and the text at offset 8.
        if (record.id != id_to_long("cons") || record.payload.size() < 8)
            continue;
        int32_t count = 0;
        std::memcpy(&count, record.payload.data() + 4, 4);
        if (count < 0 || record.payload.size() < 8 + 4 * static_cast<size_t>(count))
            continue;
        std::wstring text;
        for (int32_t i = 0; i < count; ++i)
        {
            int32_t c = 0;
            std::memcpy(&c, record.payload.data() + 8 + 4 * i, 4);
            text.push_back(static_cast<wchar_t>(c));
        }
        lines.push_back(text);
    }
    return lines;
}

std::vector<std::wstring> takeMessageBoxes(engine_test::EngineHarness& engine)
{
    // Taking the records removes all of them from the shell, not just the message boxes. A test
    // that also wants console lines should take the records once and pass them to both readers.
    return messageBoxTexts(engine.shell().takeGuiRecords());
}

void sendText(engine_test::EngineHarness& engine, int handle, int pinIndex, const std::wstring& text)
{
    ug_base* module = engine.module(handle);
    // The size is given in bytes and leaves out the terminating zero: three characters are 12
    // bytes where wchar_t has four.
    module->SetPinValue(engine.master().SampleClock(), pinIndex, DT_TEXT, text.data(),
                        static_cast<int>(text.size() * sizeof(wchar_t)));
}

} // namespace modules_test
