#pragma once
// Message boxes one at a time. A box asked for while another is up waits until
// that one has closed, so the box a person sees is the one that takes the keys
// and the clicks, and boxes show in the order they were asked for.
//
// Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstddef>
#include <deque>
#include <functional>

namespace morvalent_juce {

class MessageBoxQueue final : private juce::DeletedAtShutdown {
public:
    ~MessageBoxQueue() override;

    /// Shows the box from the message loop once every box asked for before it has closed, and
    /// hands JUCE's result to `done`. A box of an `owner` is dropped, unshown, when the owner
    /// has gone by its turn. Returns before the box shows, so it may be called inside another
    /// modal loop. // [GUI thread]
    void show(const juce::MessageBoxOptions& options, std::function<void(int)> done = {},
              juce::Component* owner = nullptr);
    /// Drops the waiting boxes of `owner` and of its children, and closes its box on screen. // [GUI thread]
    void forget(juce::Component& owner);

    /// The box on screen, or null. // [GUI thread]
    juce::Component* current() const noexcept { return shown_.getComponent(); }
    /// How many boxes wait behind it. // [GUI thread]
    std::size_t waiting() const noexcept { return waiting_.size(); }

    // getInstance(): the program's queue, made on first use and deleted when JUCE shuts down.
    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL(MessageBoxQueue)

private:
    struct Box {
        juce::MessageBoxOptions options;
        std::function<void(int)> done;
        juce::Component::SafePointer<juce::Component> owner;
        bool owned = false;
    };

    MessageBoxQueue() = default;
    bool boxUp() const noexcept;
    void showNextLater();
    void showNext();
    void closed(int result, const std::function<void(int)>& done);

    std::deque<Box> waiting_;
    bool open_ = false;  // from a box's showing to its result
    bool nextPosted_ = false;
    juce::Component::SafePointer<juce::Component> shown_;
    juce::Component::SafePointer<juce::Component> shownOwner_;
};

}  // namespace morvalent_juce
