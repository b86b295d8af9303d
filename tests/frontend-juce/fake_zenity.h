#pragma once
// A zenity of the tests' own, first on PATH, for JUCE's native file chooser:
// writes its arguments down and answers with $FAKE_ZENITY_ANSWER after
// $FAKE_ZENITY_DELAY seconds, or cancels when the answer is empty. With
// $FAKE_ZENITY_GATE set it first waits (two minutes at most) for that file,
// so a test can look at the open chooser before it answers.

#include <juce_core/juce_core.h>

#include <cstdlib>

namespace host_test {

struct FakeZenity {
    juce::File folder =
        juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("fake-zenity", "");
    juce::File arguments = folder.getChildFile("arguments");
    juce::String oldPath = juce::SystemStats::getEnvironmentVariable("PATH", {});

    FakeZenity() {
        folder.createDirectory();
        const juce::File script = folder.getChildFile("zenity");
        script.replaceWithText("#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + arguments.getFullPathName() +
                                   "'\n"
                                   "if [ -n \"$FAKE_ZENITY_GATE\" ]; then i=0; while [ ! -e \"$FAKE_ZENITY_GATE\" ] && "
                                   "[ $i -lt 1200 ]; do sleep 0.1; i=$((i+1)); done; fi\n"
                                   "sleep \"${FAKE_ZENITY_DELAY:-0}\"\n[ -n \"$FAKE_ZENITY_ANSWER\" ] || exit 1\n"
                                   "echo \"$FAKE_ZENITY_ANSWER\"\n",
                               false, false, "\n");
        script.setExecutePermission(true);
        setenv("PATH", (folder.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);
    }
    ~FakeZenity() {
        setenv("PATH", oldPath.toRawUTF8(), 1);
        unsetenv("FAKE_ZENITY_ANSWER");
        unsetenv("FAKE_ZENITY_DELAY");
        unsetenv("FAKE_ZENITY_GATE");
        folder.deleteRecursively();
    }
};

}  // namespace host_test
