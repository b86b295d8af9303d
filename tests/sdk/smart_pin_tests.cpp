// The smart audio pin's constant, glide and pulse outputs with the streaming
// states they report, and the ramp generator.

#include "sdk/SmartAudioPin.h"

#include <gtest/gtest.h>

#include "sdk/sdk_test_support.h"

namespace {

// Drives a single smart output pin by hand, without the module's block processing, and checks the
// samples it writes and the streaming messages the host receives. A test sets a value or a pulse
// at a position, renders a stretch into the pin's buffer, then compares both. Offsets are
// positions in that one buffer, so successive stretches in a test must follow on from each other.
// The last test uses the ramp generator alone, with no host.
class SmartModule : public MpBase2 {
public:
    SmartModule() { initializePin(0, pin); }
    SmartAudioPin pin;
    std::vector<std::string>* log = nullptr;
};

class SmartPinTest : public ::testing::Test {
protected:
    void SetUp() override {
        driven.open({0});
        // Without this stretch the first value set in a test would be there at once instead of
        // gliding.
        run(0, 96);  // the first segment: the constant 0
        driven.host.take();
    }
    bool run(int offset, int count) {
        // Starts true because the pin reports motion by clearing it. A stretch that contains the
        // end of a glide still gives false; the next one gives true.
        bool settled = true;
        pin().subProcess(offset, count, settled);
        return settled;
    }
    SmartAudioPin& pin() { return driven.module->pin; }
    const std::vector<float>& out() { return driven.buffers.front(); }

    sdk_test::Driven<SmartModule> driven;
};

TEST_F(SmartPinTest, ACurveReachesItsTargetExactlyOnItsLastSampleAndThenStops) {
    pin().setCurveType(1);
    pin().setValue(1.0f, 0);
    EXPECT_FALSE(run(0, 96));
    // The curve is 3t² - 2t³ over 40 samples, with t = 1/40 at the first: 0.001875 - 0.00003125 =
    // 0.00184375.
    EXPECT_FLOAT_EQ(out()[0], 0.00184375f);
    EXPECT_FLOAT_EQ(out()[1], 0.00725f);
    EXPECT_FLOAT_EQ(out()[2], 0.01603125f);
    EXPECT_FLOAT_EQ(out()[38], 0.99815625f);
    // Compared exactly, since a rounding remainder would leave the pin slightly off its target for
    // good.
    EXPECT_EQ(out()[39], 1.0f);
    EXPECT_EQ(out()[95], 1.0f);
    const std::vector<std::string> expected = {"streaming 0 @0 on", "streaming 0 @39 off"};
    EXPECT_EQ(driven.host.take(), expected);
    EXPECT_TRUE(run(0, 96));
}

// Forty samples from position 10 are 10 to 49, so 50 is the first one back at zero. Both edges are
// reported as not streaming, since the value is constant on either side.
TEST_F(SmartPinTest, APulseCoversItsTransitionTimeFromItsPositionAndIsSentAsTwoConstants) {
    pin().setTransitionTime(40.0f);
    pin().pulse(1.0f, 10);
    run(10, 86);
    EXPECT_EQ(out()[9], 0.0f);
    EXPECT_EQ(out()[10], 1.0f);
    EXPECT_EQ(out()[49], 1.0f);
    EXPECT_EQ(out()[50], 0.0f);
    const std::vector<std::string> expected = {"streaming 0 @10 off", "streaming 0 @50 off"};
    EXPECT_EQ(driven.host.take(), expected);
}

TEST_F(SmartPinTest, ATransitionTimeBelowOneSampleIsOneSample) {
    // Each pulse is over after one sample, so the next time value starts from 0 again. NaN is in
    // the list because it fails every ordinary comparison with a limit.
    for (float time : {0.5f, 0.0f, -3.0f, std::numeric_limits<float>::quiet_NaN()}) {
        SCOPED_TRACE(time);
        pin().setTransitionTime(time);
        pin().pulse(1.0f, 0);
        run(0, 4);
        EXPECT_EQ(out()[0], 1.0f);
        EXPECT_EQ(out()[1], 0.0f);
    }
}

TEST_F(SmartPinTest, ALinearRampStopsWhereItIsWhenSetToItsCurrentValue) {
    pin().setTransitionTime(10.0f);
    pin().setValue(1.0f, 0);
    run(0, 4);
    // Ten samples for a distance of 1 give steps of 0.1, so the fourth sample is 0.4.
    EXPECT_FLOAT_EQ(out()[3], 0.4f);
    pin().setValue(pin().getInstantValue(), 4);
    EXPECT_TRUE(run(4, 4));
    EXPECT_FLOAT_EQ(out()[7], 0.4f);
    const std::vector<std::string> expected = {"streaming 0 @0 on", "streaming 0 @4 off"};
    EXPECT_EQ(driven.host.take(), expected);
}

TEST_F(SmartPinTest, AnAdaptiveRampSlowsDownAfterSettlingAndSpeedsUpWhileGliding) {
    // 48 kHz: the ramp rate starts at 1 / 15 ms, between 1 / 50 ms and 1 / 1 ms.
    pin().setCurveType(2);
    const double start = 1.0 / (48000.0 * 0.015);
    pin().setValue(1.0f, 0);  // settled before: the rate falls by 10%
    run(0, 1);
    EXPECT_FLOAT_EQ(out()[0], static_cast<float>(start * 0.9));
    pin().setValue(0.0f, 1);  // still gliding: the rate rises by 5%
    run(1, 1);
    const double rate = start * 0.9 * 1.05;
    // Each step is the rate times the distance left. The start rate is 1/720, so the first step is
    // 0.00125; the second rate is 0.0013125, and moves the value down by that share of 0.00125.
    EXPECT_FLOAT_EQ(out()[1], static_cast<float>(start * 0.9 - rate * start * 0.9));
}

TEST(SmartPinFirstValueTest, AValueSetBeforeAnyBlockIsThereAtOnce) {
    sdk_test::Driven<SmartModule> driven;
    driven.open({0});
    driven.module->pin.setValue(0.75f, 0);
    bool settled = true;
    driven.module->pin.subProcess(0, 8, settled);
    EXPECT_TRUE(settled);
    EXPECT_EQ(driven.buffers.front()[0], 0.75f);
}

TEST(RampGeneratorTest, WithoutATransitionTimeItJumpsUpAndStaysBelowALowerTarget) {
    RampGenerator ramp;
    ramp.setValueInstant(0.5f);
    ramp.setTarget(0.8f);
    EXPECT_EQ(ramp.getNext(), 0.8f);
    // With no transition time set, a lower target is not reached by itself: the output stays at
    // 0.8.
    ramp.setTarget(0.2f);
    EXPECT_EQ(ramp.getNext(), 0.8f);

    ramp.setTransitionTime(4.0f);
    ramp.setTarget(0.0f);
    // From 0.8 to 0 in four steps is 0.2 a step, so the first gives 0.6.
    EXPECT_FLOAT_EQ(ramp.getNext(), 0.6f);
    ramp.jumpToTarget();
    EXPECT_EQ(ramp.getNext(), 0.0f);
}

}  // namespace
