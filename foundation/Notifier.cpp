/*
 * Registering adds one entry to the notifier's list and one to the observer's, and unregistering
 * removes one from each, so the two lists stay matched. The three ways of sending differ in how
 * they withstand list changes made inside OnNotify: a corrected live index, draining from the
 * back, or a checked snapshot. Both destructors empty their lists through UnRegisterObserver.
 */
#include "foundation/Notifier.h"

#include <algorithm>

Notifier::~Notifier()
{
    NotifySafe(GoingAwayCode);
}

void Notifier::RegisterObserver(Notifiable* observer)
{
    observers.push_back(observer);
    observer->watchers.push_back(this);
}

void Notifier::UnRegisterObserver(Notifiable* observer)
{
    const auto it = std::find(observers.begin(), observers.end(), observer);
    if (it == observers.end())
        return;

    const auto position = static_cast<std::size_t>(it - observers.begin());
    observers.erase(it);
    for (Walk* walk = walks; walk != nullptr; walk = walk->outer)
    {
        // With next at 2, entry 1 is being called: removing entry 0 or 1 moves next to 1, while
        // removing entry 2 leaves it.
        if (position < walk->next)
            --walk->next;
    }
    observer->RemoveWatcher(this);
}

bool Notifier::IsRegistered(const Notifiable* observer) const
{
    return std::find(observers.begin(), observers.end(), observer) != observers.end();
}

void Notifier::VO_Notify(int32_t code, void* data)
{
    Walk walk{0, walks};
    walks = &walk;
    // Restores the outer walk even when OnNotify throws, so walks never points into a finished
    // call.
    struct Unlink
    {
        Notifier* notifier;
        Walk* outer;
        ~Unlink() { notifier->walks = outer; }
    } unlink{this, walk.outer};

    while (walk.next < observers.size())
    {
        Notifiable* observer = observers[walk.next++];
        observer->OnNotify(this, code, data);
    }
}

void Notifier::NotifySafe(int32_t code)
{
    while (!observers.empty())
    {
        Notifiable* last = observers.back();
        // Counting entries lets an observer registered twice drop one per call.
        const auto before = std::count(observers.begin(), observers.end(), last);
        last->OnNotify(this, code, nullptr);
        // An observer that kept all its entries would be called for ever.
        if (std::count(observers.begin(), observers.end(), last) >= before)
            UnRegisterObserver(last);
    }
}

void Notifier::NotifySafe2(int32_t code, void* data)
{
    const std::vector<Notifiable*> snapshot = observers;
    for (Notifiable* observer : snapshot)
    {
        if (IsRegistered(observer))
            observer->OnNotify(this, code, data);
    }
}

Notifiable::~Notifiable()
{
    while (!watchers.empty())
        watchers.back()->UnRegisterObserver(this);
}

void Notifiable::RemoveWatcher(Notifier* notifier)
{
    const auto it = std::find(watchers.begin(), watchers.end(), notifier);
    if (it != watchers.end())
        watchers.erase(it);
}
