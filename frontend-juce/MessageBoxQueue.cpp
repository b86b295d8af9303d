#include "frontend-juce/MessageBoxQueue.h"

#include <utility>

namespace morvalent_juce {

JUCE_IMPLEMENT_SINGLETON(MessageBoxQueue)

MessageBoxQueue::~MessageBoxQueue() { clearSingletonInstance(); }

void MessageBoxQueue::show(const juce::MessageBoxOptions& options, std::function<void(int)> done,
                           juce::Component* owner) {
    waiting_.push_back({options, std::move(done), owner, owner != nullptr});
    showNextLater();
}

void MessageBoxQueue::forget(juce::Component& owner) {
    const auto ownedBy = [&owner](const juce::Component* c) { return c == &owner || owner.isParentOf(c); };
    std::erase_if(waiting_, [&](const Box& box) { return box.owned && ownedBy(box.owner.getComponent()); });
    if (boxUp() && ownedBy(shownOwner_.getComponent()))
        if (juce::Component* box = shown_.getComponent())
            box->exitModalState(0);
}

bool MessageBoxQueue::boxUp() const noexcept {
    // A box deleted without reporting its result (its owner took it down) no longer holds the queue.
    return open_ && shown_ != nullptr;
}

void MessageBoxQueue::showNextLater() {
    if (nextPosted_ || boxUp() || waiting_.empty())
        return;
    nextPosted_ = true;
    juce::MessageManager::callAsync([] {
        if (MessageBoxQueue* queue = getInstanceWithoutCreating()) {
            queue->nextPosted_ = false;
            queue->showNext();
        }
    });
}

void MessageBoxQueue::showNext() {
    while (!boxUp() && !waiting_.empty()) {
        Box box = std::move(waiting_.front());
        waiting_.pop_front();
        if (box.owned && box.owner == nullptr)
            continue;
        open_ = true;
        juce::AlertWindow::showAsync(box.options, [done = std::move(box.done)](int result) {
            if (MessageBoxQueue* queue = getInstanceWithoutCreating())
                queue->closed(result, done);
            else if (done)
                done(result);
        });
        // The box has just entered its modal state, so it is the topmost modal component.
        shown_ = juce::Component::getCurrentlyModalComponent();
        shownOwner_ = box.owner;
    }
}

void MessageBoxQueue::closed(int result, const std::function<void(int)>& done) {
    open_ = false;
    shown_ = nullptr;
    shownOwner_ = nullptr;
    if (done)
        done(result);
    // From the message loop: JUCE deletes the closed box after this returns.
    showNextLater();
}

}  // namespace morvalent_juce
