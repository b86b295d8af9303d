#pragma once

// A termination signal (SIGTERM: the session ending, `kill`) turned into a call
// on the message thread, so the program can ask about unsaved changes first
// instead of dying with them.
//
// Message thread only; one at a time.

#include <csignal>
#include <functional>

namespace morvalent::juce_frontend
{

class TerminationSignal
{
public:
    /// Catches SIGTERM from now on; `onTerminate` runs on the message thread for the
    /// signals that arrived since it last ran. Without a pipe the signal keeps its old
    /// action. // [GUI thread]
    explicit TerminationSignal(std::function<void()> onTerminate);
    /// Gives SIGTERM its previous action back. // [GUI thread]
    ~TerminationSignal();
    TerminationSignal(const TerminationSignal&) = delete;
    TerminationSignal& operator=(const TerminationSignal&) = delete;

    /// Whether the signal is caught. // [GUI thread]
    bool installed() const noexcept { return installed_; }

private:
    void drain();

    std::function<void()> onTerminate_;
    int pipe_[2] = {-1, -1};
    struct sigaction previous_ = {};
    bool installed_ = false;
};

}  // namespace morvalent::juce_frontend
