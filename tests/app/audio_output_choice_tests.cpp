// Which audio output start-up keeps from the shared settings file.

#include "app/AudioOutputChoice.h"

#include "app/MorvalentApp.h"
#include "engine/IO_None.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{

// A driver offering one device of another program's kind or of this one's.
class OneDeviceDriver : public IO_None
{
public:
    // The id is the only thing that varies between cases; the rest of the driver behaves as
    // IO_None.
    explicit OneDeviceDriver(std::wstring id) : id_(std::move(id)) {}
    void MakeDriverList() override
    {
        // Adds the device only to an empty list, so a repeated call makes no duplicate.
        if (descriptions().empty())
            AddDriverDescription(new IO_output_info(L"device", id_, this));
    }

private:
    std::wstring id_;
};

TEST(AudioOutputChoice, OnlyAnIdSomeDriverOffersStaysEverythingElseBecomesTheFallback)
{
    struct Case
    {
        const wchar_t* offered;
        const wchar_t* fallback;
        const wchar_t* stored;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {L"JUCE:ALSA:card", L"JUCE:default", L"", L"JUCE:default"},
        {L"JUCE:ALSA:card", L"JUCE:default", L"PipeWire:default", L"JUCE:default"},
        {L"JUCE:ALSA:card", L"JUCE:default", L"JUCE:ALSA:gone", L"JUCE:default"},
        {L"JUCE:ALSA:card", L"JUCE:default", L"JUCE:ALSA:card", L"JUCE:ALSA:card"},
        {L"JUCE:ALSA:card", L"JUCE:default", L"<none>", L"<none>"},
        {L"PipeWire:default", L"PipeWire:default", L"JUCE:default", L"PipeWire:default"},
        {L"PipeWire:default", L"PipeWire:default", L"PipeWire:default", L"PipeWire:default"},
        {L"PipeWire:default", L"PipeWire:default", L"", L"PipeWire:default"},
    };
    for (const Case& c : cases)
    {
        MorvalentApp app;
        app.addAudioDriver(std::make_unique<IO_None>());
        app.addAudioDriver(std::make_unique<OneDeviceDriver>(c.offered));
        app.SetAudioOutput(c.stored);
        // The result tells whether the stored id was replaced: true for "JUCE:ALSA:gone", which
        // becomes "JUCE:default", and false for "JUCE:ALSA:card", which stays. The std::wstring
        // makes this compare text, not pointers.
        EXPECT_EQ(keepOfferedAudioOutput(app, c.fallback), std::wstring(c.stored) != c.expected) << c.stored;
        EXPECT_EQ(app.settings.AudioOutDevice, c.expected) << c.stored;
    }
}

} // namespace
