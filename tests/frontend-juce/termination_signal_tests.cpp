// A termination signal reaches the program as a call on the message thread.

#include "frontend-juce/TerminationSignal.h"
#include "host_test_support.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

using morvalent::juce_frontend::TerminationSignal;

void otherHandler(int) {}

TEST(TerminationSignal, ASignalBecomesOneCallOnTheMessageLoopAndTheOldActionReturns) {
    // A known action goes in first, so that the end of the test can tell whether it came back. The
    // process's own action is kept in before.
    struct sigaction other = {};
    other.sa_handler = otherHandler;
    sigemptyset(&other.sa_mask);
    struct sigaction before = {};
    ASSERT_EQ(sigaction(SIGTERM, &other, &before), 0);
    {
        int calls = 0;
        TerminationSignal termination([&calls] { ++calls; });
        ASSERT_TRUE(termination.installed());

        ASSERT_EQ(std::raise(SIGTERM), 0);
        EXPECT_EQ(calls, 0) << "the call must wait for the message loop, not run in the handler";
        host_test::pumpFor(50);
        EXPECT_EQ(calls, 1);

        // Signals that arrive together are one request.
        std::raise(SIGTERM);
        // raise returns only after the handler has run, so both signals are in before the loop
        // gets a turn.
        std::raise(SIGTERM);
        host_test::pumpFor(50);
        EXPECT_EQ(calls, 2);
    }
    struct sigaction after = {};
    // One call does two things: it restores the process's own action and reads the one
    // TerminationSignal left on destruction.
    ASSERT_EQ(sigaction(SIGTERM, &before, &after), 0);
    EXPECT_EQ(after.sa_handler, &otherHandler);
}

}  // namespace
