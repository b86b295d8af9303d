// SIGTERM becomes one orderly quit on the message thread.

#include "frontend-juce/TerminationWatch.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

TEST(TerminationWatch, ASignalQuitsOnceAtTheNextPollAndTheDefaultComesBackAfterwards) {
    int quits = 0;
    {
        TerminationWatch watch([&] { ++quits; });
        watch.poll();
        EXPECT_EQ(quits, 0) << "nothing asked yet";
        std::raise(SIGTERM);  // handled: the test goes on
        EXPECT_EQ(quits, 0) << "the handler only raises the flag";
        watch.poll();
        watch.poll();
        EXPECT_EQ(quits, 1);
        std::raise(SIGTERM);
        watch.poll();
        EXPECT_EQ(quits, 2);
    }
    struct sigaction now = {};
    sigaction(SIGTERM, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
}

}  // namespace
