// Which file the command line opens, and which audio output start-up keeps.

#include "frontend-juce/StartUpRules.h"

#include "app/MorvalentApp.h"
#include "engine/IO_None.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using morvalent::juce_frontend::documentToOpen;
using morvalent::juce_frontend::keepOfferedAudioOutput;

namespace {

class CommandLine : public ::testing::Test {
protected:
    void SetUp() override {
        folder = juce::File::createTempFile("morvalent-args");
        ASSERT_TRUE(folder.createDirectory());
        song = folder.getChildFile("my song.morvalent");
        ASSERT_TRUE(song.replaceWithText("<Document/>"));
    }
    void TearDown() override { folder.deleteRecursively(); }

    juce::File folder;
    juce::File song;
};

TEST_F(CommandLine, AnAbsolutePathOfAnExistingFileOpensWithOrWithoutQuotesAndBlanks) {
    const juce::String path = song.getFullPathName();
    // JUCE hands over an argument with a blank inside in double quotes.
    for (const juce::String& line : {path, "\"" + path + "\"", "'" + path + "'", "  " + path + " \t"}) {
        EXPECT_EQ(documentToOpen(line), path) << line;
    }
}

TEST_F(CommandLine, AnythingElseGivesANewDocument) {
    const juce::String relative = folder.getFileName() + "/" + song.getFileName();
    for (const juce::String& line : {juce::String(), juce::String("   "), juce::String("\"\""), relative,
                                     folder.getFullPathName(), folder.getChildFile("missing.morvalent")
                                                                   .getFullPathName(),
                                     "\"\"" + song.getFullPathName() + "\"\""}) {
        EXPECT_TRUE(documentToOpen(line).isEmpty()) << line;
    }
}

// A driver offering one device of another program's kind or of this one's.
class OneDeviceDriver : public IO_None {
public:
    explicit OneDeviceDriver(std::wstring id) : id_(std::move(id)) {}
    void MakeDriverList() override {
        if (descriptions().empty())
            AddDriverDescription(new IO_output_info(L"device", id_, this));
    }

private:
    std::wstring id_;
};

TEST(AudioOutput, OnlyAnIdSomeDriverOffersStaysEverythingElseBecomesTheDefault) {
    struct Case {
        const wchar_t* stored;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {L"", L"JUCE:default"},
        {L"PipeWire:default", L"JUCE:default"},
        {L"JUCE:ALSA:gone", L"JUCE:default"},
        {L"JUCE:ALSA:card", L"JUCE:ALSA:card"},
        {L"<none>", L"<none>"},
    };
    for (const Case& c : cases) {
        MorvalentApp app;
        app.addAudioDriver(std::make_unique<IO_None>());
        app.addAudioDriver(std::make_unique<OneDeviceDriver>(L"JUCE:ALSA:card"));
        app.SetAudioOutput(c.stored);
        EXPECT_EQ(keepOfferedAudioOutput(app), std::wstring(c.stored) != c.expected) << c.stored;
        EXPECT_EQ(app.settings.AudioOutDevice, c.expected) << c.stored;
    }
}

}  // namespace
