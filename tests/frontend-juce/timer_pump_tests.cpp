// The program's timer pump: a fixed 16 ms step per firing for both managers.

#include "frontend-juce/Main.h"

#include "foundation/TimerManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::vector<std::string> fired;

struct CurrentClient : vorn::TimerClient {
    std::string name;
    bool onTimer() override {
        fired.push_back(name);
        return true;
    }
};

struct OlderClient : mv_sdk::TimerClient {
    std::string name;
    bool OnTimer() override {
        fired.push_back(name);
        return true;
    }
};

TEST(TimerPump, EachFiringStepsBothManagersBy16SoPeriodsRoundUpToWholeSteps) {
    fired.clear();
    CurrentClient every24;
    every24.name = "current 24";
    OlderClient every50;
    every50.name = "older 50";
    CurrentClient every16;
    every16.name = "current 16";
    every24.startTimer(24);
    every50.StartTimer(50);
    every16.startTimer(16);

    VornTimerPump pump;
    std::vector<std::vector<std::string>> perFiring;
    for (int i = 0; i < 8; ++i) {
        pump.timerCallback();
        std::vector<std::string> names = fired;
        std::sort(names.begin(), names.end());
        perFiring.push_back(names);
        fired.clear();
    }
    every24.stopTimer();
    every50.StopTimer();
    every16.stopTimer();

    using N = std::vector<std::string>;
    const std::vector<N> expected = {
        {"current 16"},
        {"current 16", "current 24"},  // 32 ms
        {"current 16"},
        {"current 16", "current 24", "older 50"},  // 64 ms
        {"current 16"},
        {"current 16", "current 24"},
        {"current 16"},
        {"current 16", "current 24", "older 50"},  // 128 ms
    };
    EXPECT_EQ(perFiring, expected);
}

}  // namespace
