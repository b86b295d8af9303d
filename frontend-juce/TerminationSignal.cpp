/*
 * Carries SIGTERM to the message thread through a non-blocking pipe: the handler writes a byte,
 * JUCE's event loop sees the read end become readable, and drain() empties it and runs the
 * callback. The handler finds the pipe through a file-level variable, which has room for one
 * instance.
 */
#include "frontend-juce/TerminationSignal.h"

#include <juce_events/juce_events.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace morvalent::juce_frontend
{

namespace
{

// The write end, for the handler: a signal handler may only do async-signal-safe work.
volatile std::sig_atomic_t signalPipe = -1;

void onSignal(int)
{
    // write() may change errno under the code the signal interrupted.
    const int saved = errno;
    const char byte = 't';
    if (signalPipe >= 0 && ::write(signalPipe, &byte, 1) < 0)
    {
        // A full pipe already holds a request that has not been read.
    }
    errno = saved;
}

} // namespace

TerminationSignal::TerminationSignal(std::function<void()> onTerminate) : onTerminate_(std::move(onTerminate))
{
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0)
    {
        std::fprintf(stderr, "termination signal: no pipe (%s); SIGTERM ends the program at once\n",
                     std::strerror(errno));
        pipe_[0] = pipe_[1] = -1;
        return;
    }
    // The pipe and its reader are ready before the handler that needs them is installed.
    signalPipe = pipe_[1];
    juce::LinuxEventLoop::registerFdCallback(pipe_[0], [this](int) { drain(); });

    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    installed_ = ::sigaction(SIGTERM, &action, &previous_) == 0;
}

TerminationSignal::~TerminationSignal()
{
    if (installed_)
        ::sigaction(SIGTERM, &previous_, nullptr);
    if (pipe_[0] >= 0)
    {
        signalPipe = -1;
        juce::LinuxEventLoop::unregisterFdCallback(pipe_[0]);
        ::close(pipe_[0]);
        ::close(pipe_[1]);
    }
}

void TerminationSignal::drain()
{
    char bytes[16];
    bool requested = false;
    // Reading until the non-blocking pipe is empty merges requests: three waiting bytes give one
    // callback.
    while (::read(pipe_[0], bytes, sizeof bytes) > 0)
        requested = true;
    if (requested && onTerminate_)
        onTerminate_();
}

} // namespace morvalent::juce_frontend
