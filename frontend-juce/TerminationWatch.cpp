/*
 * Turns SIGTERM into a callback by polling: the handler sets a flag, and the timer's poll() clears
 * it and calls onTerminate_ on the message thread.
 */
#include "frontend-juce/TerminationWatch.h"

#include <csignal>

namespace
{
volatile std::sig_atomic_t terminationRequested = 0;

extern "C" void onTerminationSignal(int)
{
    terminationRequested = 1;
}
} // namespace

TerminationWatch::TerminationWatch(std::function<void()> onTerminate) : onTerminate_(std::move(onTerminate))
{
    terminationRequested = 0;
    struct sigaction action = {};
    action.sa_handler = &onTerminationSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    startTimer(50);
}

TerminationWatch::~TerminationWatch()
{
    stopTimer();
    // A second SIGTERM during shut-down ends the process as usual.
    std::signal(SIGTERM, SIG_DFL);
}

void TerminationWatch::poll()
{
    if (terminationRequested == 0)
        return;
    // Cleared before the callback, so a signal that arrives while it runs is kept for the next
    // poll.
    terminationRequested = 0;
    if (onTerminate_)
        onTerminate_();
}
