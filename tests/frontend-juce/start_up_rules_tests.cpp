// Which file the command line opens.

#include "frontend-juce/StartUpRules.h"

#include <gtest/gtest.h>

using morvalent::juce_frontend::documentToOpen;

namespace {

// Each test gets its own temporary folder holding one real document, since the rule under test
// depends on what exists on disk.
class CommandLine : public ::testing::Test {
protected:
    void SetUp() override {
        folder = juce::File::createTempFile("morvalent-args");
        ASSERT_TRUE(folder.createDirectory());
        // The blank in the name makes the unquoted case prove that a path is not cut at its
        // blanks.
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
    // Empty, blank, empty quotes, a relative path, a folder and a missing file all fail. The last
    // line wraps an existing file in two pairs of quotes, so stripping more than one pair would
    // wrongly open it.
    for (const juce::String& line : {juce::String(), juce::String("   "), juce::String("\"\""), relative,
                                     folder.getFullPathName(), folder.getChildFile("missing.morvalent")
                                                                   .getFullPathName(),
                                     "\"\"" + song.getFullPathName() + "\"\""}) {
        EXPECT_TRUE(documentToOpen(line).isEmpty()) << line;
    }
}

}  // namespace
