// The program's timer pump: a fixed 16 ms step per firing for both managers.

#include "frontend-juce/Main.h"

#include "foundation/TimerManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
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

namespace {

struct Counted : vorn::TimerClient {
    int firings = 0;
    bool onTimer() override {
        ++firings;
        return true;
    }
};

TEST(TimerPump, OnBlanksItStepsOnceForEach16MsAndTheTimerTakesOverWhenTheyStop) {
    using namespace std::chrono;
    Counted every16;
    every16.startTimer(16);
    VornTimerPump pump;
    pump.startTimer(VornTimerPump::stepMs);

    // In the past, so that the watch finds the last blank long gone.
    const auto start = steady_clock::now() - seconds(2);
    auto at = [&](int ms) { return start + milliseconds(ms); };
    pump.onBlank(at(0));  // the first blank only switches over
    EXPECT_TRUE(pump.onBlanks());
    EXPECT_EQ(pump.getTimerInterval(), VornTimerPump::watchMs);
    EXPECT_EQ(every16.firings, 0);

    // Blanks every 10 ms for 800 ms: 50 steps, as the 16 ms timer would take.
    for (int ms = 10; ms <= 800; ms += 10)
        pump.onBlank(at(ms));
    EXPECT_EQ(every16.firings, 50);

    // A stall of half a second gives one step, not a burst of catch-up steps.
    pump.onBlank(at(1300));
    EXPECT_EQ(every16.firings, 51);
    pump.onBlank(at(1310));
    EXPECT_EQ(every16.firings, 51);
    pump.onBlank(at(1316));
    EXPECT_EQ(every16.firings, 52);

    // Blanks that stopped coming: the watch hands the steps back to a 16 ms timer.
    pump.timerCallback();
    EXPECT_FALSE(pump.onBlanks());
    EXPECT_EQ(pump.getTimerInterval(), VornTimerPump::stepMs);
    EXPECT_EQ(every16.firings, 53);
    pump.timerCallback();
    EXPECT_EQ(every16.firings, 54);

    pump.stopTimer();
    every16.stopTimer();
}

}  // namespace
