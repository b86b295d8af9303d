#pragma once

// Observer lists. A Notifier sends integer codes (whose meaning belongs to the
// notifier) to its Notifiable observers; code 8 always means "the notifier is
// going away" and every observer answers it by unregistering itself. Both
// sides keep a list of the other, so destroying either leaves no dangling
// entry behind.
//
// GUI thread only: nothing here is locked.

#include <cstddef>
#include <cstdint>
#include <vector>

class Notifiable;

/// Keeps an ordered list of observers (duplicates allowed) and notifies them.
class Notifier
{
public:
    /// The code every notifier sends from its destructor.
    static constexpr int32_t GoingAwayCode = 8;

    Notifier() = default;
    Notifier(const Notifier&) = delete;
    Notifier& operator=(const Notifier&) = delete;

    /// Sends code 8 to every observer still registered (last registered first).
    virtual ~Notifier();

    /// Appends the observer; registering twice gives two entries on both sides.
    void RegisterObserver(Notifiable* observer);
    /// Removes the first entry of the observer on both sides; unknown observers change nothing.
    void UnRegisterObserver(Notifiable* observer);
    /// True while the observer has at least one entry.
    bool IsRegistered(const Notifiable* observer) const;

    /// Calls every observer, first registered first; observers may unregister
    /// themselves or others during the walk, and each remaining entry is reached once.
    void VO_Notify(int32_t code, void* data);
    /// Calls the last observer until the list is empty; one that does not
    /// unregister itself is unregistered after its call.
    void NotifySafe(int32_t code);
    /// Calls each observer registered at the start that is still registered when its turn comes.
    void NotifySafe2(int32_t code, void* data);

private:
    // Position of an active VO_Notify walk; removals before it move it back so
    // the walk neither skips nor repeats an entry. Walks nest when an observer
    // notifies again from inside OnNotify.
    struct Walk
    {
        std::size_t next;
        Walk* outer;
    };

    std::vector<Notifiable*> observers;
    Walk* walks = nullptr;
};

/// An observer: receives codes from the notifiers it is registered with.
class Notifiable
{
public:
    Notifiable() = default;
    Notifiable(const Notifiable&) = delete;
    Notifiable& operator=(const Notifiable&) = delete;

    /// Unregisters from every notifier, the one registered with last first.
    virtual ~Notifiable();

    /// Receives a notification; code 8 must be answered by unregistering from the sender.
    virtual void OnNotify(Notifier* sender, int32_t code, void* data) = 0;

private:
    friend class Notifier;

    // Only the notifier touches this list, so both sides stay in step.
    void RemoveWatcher(Notifier* notifier);

    std::vector<Notifier*> watchers;
};
