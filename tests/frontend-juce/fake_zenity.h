#pragma once
// A zenity of the tests' own, first on PATH, for JUCE's native file chooser:
// writes its arguments down and answers with $FAKE_ZENITY_ANSWER, or cancels
// when that is empty.

#include <juce_core/juce_core.h>

#include <cstdlib>

struct FakeZenity {
    juce::File folder =
        juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("fake-zenity", "");
    juce::File arguments = folder.getChildFile("arguments");
    juce::String oldPath = juce::SystemStats::getEnvironmentVariable("PATH", {});
    // The chooser moves the working folder to the home folder.
    juce::File workingFolder = juce::File::getCurrentWorkingDirectory();

    FakeZenity() {
        folder.createDirectory();
        const juce::File script = folder.getChildFile("zenity");
        script.replaceWithText("#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + arguments.getFullPathName() +
                                   "'\n[ -n \"$FAKE_ZENITY_ANSWER\" ] || exit 1\necho \"$FAKE_ZENITY_ANSWER\"\n",
                               false, false, "\n");
        script.setExecutePermission(true);
        setenv("PATH", (folder.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);
    }
    ~FakeZenity() {
        setenv("PATH", oldPath.toRawUTF8(), 1);
        unsetenv("FAKE_ZENITY_ANSWER");
        workingFolder.setAsCurrentWorkingDirectory();
        folder.deleteRecursively();
    }
    FakeZenity(const FakeZenity&) = delete;
    FakeZenity& operator=(const FakeZenity&) = delete;

    /// The next chooser answers this path; empty cancels.
    static void answer(const juce::String& path) { setenv("FAKE_ZENITY_ANSWER", path.toRawUTF8(), 1); }
    /// The arguments of the last chooser, one a line.
    juce::String passed() const { return arguments.loadFileAsString(); }
};
