/*
 * Exercises the observer list and its behaviour when either side disappears or the list changes
 * during a walk. Probes append each call to a shared log, so a test can compare the exact order of
 * calls across observers. VO_Notify and NotifySafe2 go in registration order, while destroying a
 * Notifier calls its observers last first with code 8. Destroying a probe takes it off the lists
 * it is on, so a notifier and its observers may be destroyed in either order.
 */
#include "foundation/UniqueSnowflake.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace
{

// The sender is kept as an address to compare and is not followed, so an entry stays usable after
// its notifier is gone.
struct Call
{
    std::string who;
    Notifier* sender;
    int32_t code;
    void* data;

    bool operator==(const Call&) const = default;
};

// Records every notification; on code 8 it unregisters unless told not to,
// and `react` lets a test do something from inside OnNotify.
class Probe : public Notifiable
{
public:
    // The log is held by reference and must outlive the probe. Several probes share one log, which
    // is what makes their relative order visible.
    Probe(std::string name, std::vector<Call>& log) : name_(std::move(name)), log_(log) {}

    void OnNotify(Notifier* sender, int32_t code, void* data) override
    {
        // Logging comes first because the steps below may take this probe off the list or even
        // destroy it.
        log_.push_back({name_, sender, code, data});
        if (code == Notifier::GoingAwayCode && unregisterOnGoingAway)
            sender->UnRegisterObserver(this);
        if (react)
        {
            // A copy, because the reaction may destroy this probe.
            const auto reaction = react;
            // Must stay the last statement: after a reaction such as DestroysItself, the members
            // of this probe no longer exist.
            reaction(sender, code);
        }
    }

    std::function<void(Notifier*, int32_t)> react;
    bool unregisterOnGoingAway = true;

private:
    std::string name_;
    std::vector<Call>& log_;
};

// Shortens each entry to name and code, for example "A:8", for tests where sender and data do not
// matter.
std::vector<std::string> names(const std::vector<Call>& log)
{
    std::vector<std::string> result;
    for (const Call& call : log)
        result.push_back(call.who + ":" + std::to_string(call.code));
    return result;
}

using Names = std::vector<std::string>;

TEST(Notifier, DestroyingItCallsObserversLastFirstWithCodeEightAndNullData)
{
    std::vector<Call> log;
    Probe a("A", log);
    Probe b("B", log);
    auto notifier = std::make_unique<Notifier>();
    // Saved before the reset because the log entries are compared with this address afterwards.
    Notifier* const sender = notifier.get();
    notifier->RegisterObserver(&a);
    notifier->RegisterObserver(&b);

    notifier.reset();

    EXPECT_EQ(log, (std::vector<Call>{{"B", sender, 8, nullptr}, {"A", sender, 8, nullptr}}));
    // The observers' destructors run after this; a stale entry for the freed
    // notifier would be touched there (caught by the address sanitizer).
}

TEST(Notifier, ObserverThatIgnoresGoingAwayIsUnregisteredAfterItsCall)
{
    std::vector<Call> log;
    Probe stubborn("S", log);
    // This probe stays registered through its own code 8 call, so the notifier's destructor has to
    // remove the entry itself to get to the end of the list.
    stubborn.unregisterOnGoingAway = false;
    Probe polite("P", log);
    {
        Notifier notifier;
        notifier.RegisterObserver(&polite);
        notifier.RegisterObserver(&stubborn);
    } // must end, and must leave no entry behind in `stubborn`
    EXPECT_EQ(names(log), (Names{"S:8", "P:8"}));
}

TEST(Notifier, DoubleRegistrationIsCalledTwiceAndOneRemovalLeavesOneEntry)
{
    std::vector<Call> log;
    Probe a("A", log);
    Notifier notifier;
    notifier.RegisterObserver(&a);
    // Registration does not merge duplicates: the list now holds two entries for one observer, and
    // a notification logs A twice.
    notifier.RegisterObserver(&a);

    int payload = 0;
    notifier.VO_Notify(3, &payload);
    EXPECT_EQ(log, (std::vector<Call>{{"A", &notifier, 3, &payload}, {"A", &notifier, 3, &payload}}));

    log.clear();
    // Takes out one of the two entries, which is why IsRegistered still holds and the next
    // notification logs A once.
    notifier.UnRegisterObserver(&a);
    EXPECT_TRUE(notifier.IsRegistered(&a));
    notifier.VO_Notify(4, nullptr);
    EXPECT_EQ(names(log), (Names{"A:4"}));
}

TEST(Notifier, UnregisteringAStrangerChangesNothing)
{
    std::vector<Call> log;
    Probe a("A", log);
    Probe stranger("X", log);
    Notifier notifier;
    notifier.RegisterObserver(&a);

    notifier.UnRegisterObserver(&stranger);

    EXPECT_TRUE(notifier.IsRegistered(&a));
    EXPECT_FALSE(notifier.IsRegistered(&stranger));
    notifier.VO_Notify(1, nullptr);
    EXPECT_EQ(names(log), (Names{"A:1"}));
}

TEST(Notifier, DestroyingAnObserverRemovesItFromEveryNotifier)
{
    std::vector<Call> log;
    // Both notifiers are on the stack and outlive the probe, so their lists can be examined after
    // it is destroyed.
    Notifier first;
    Notifier second;
    Probe stays("S", log);
    auto leaving = std::make_unique<Probe>("L", log);
    first.RegisterObserver(leaving.get());
    second.RegisterObserver(&stays);
    second.RegisterObserver(leaving.get());
    const Notifiable* const gone = leaving.get();

    leaving.reset();

    EXPECT_FALSE(first.IsRegistered(gone));
    EXPECT_FALSE(second.IsRegistered(gone));
    first.VO_Notify(1, nullptr);
    second.VO_Notify(2, nullptr);
    // The call on first logs nothing because its one observer is gone; second still reaches the
    // probe that stayed.
    EXPECT_EQ(names(log), (Names{"S:2"}));
}

TEST(Notifier, NotifySafe2SkipsAnObserverAnEarlierOneUnregistered)
{
    std::vector<Call> log;
    Probe a("A", log);
    Probe b("B", log);
    Probe c("C", log);
    Notifier notifier;
    notifier.RegisterObserver(&a);
    notifier.RegisterObserver(&b);
    notifier.RegisterObserver(&c);
    // A runs first, so B is removed while its turn is still to come, and C must be called all the
    // same.
    a.react = [&](Notifier* sender, int32_t) { sender->UnRegisterObserver(&b); };

    notifier.NotifySafe2(5, nullptr);

    EXPECT_EQ(names(log), (Names{"A:5", "C:5"}));
    EXPECT_TRUE(notifier.IsRegistered(&a));
    EXPECT_TRUE(notifier.IsRegistered(&c));
}

// VO_Notify walks the live list; removals during the walk must neither skip
// nor repeat any observer that is still registered.
struct WalkCase
{
    const char* name;
    // Which observer (0..3) reacts, and what it does on code 1.
    int actor;
    // The self argument is the actor's index in the probe vector, so one action can be written for
    // whichever probe reacts.
    std::function<void(Notifier&, std::vector<std::unique_ptr<Probe>>&, int self)> act;
    // The log of the walk with code 1, during which the removal happens; secondWalk is the log of
    // the next walk, with code 2, over what is left.
    Names firstWalk;
    Names secondWalk;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name instead of
// the raw bytes of the struct.
void PrintTo(const WalkCase& c, std::ostream* os)
{
    *os << c.name;
}

class VoNotifyWalk : public testing::TestWithParam<WalkCase>
{
};

TEST_P(VoNotifyWalk, ReachesEveryRemainingObserverOnce)
{
    const WalkCase& wc = GetParam();
    std::vector<Call> log;
    Notifier notifier;
    std::vector<std::unique_ptr<Probe>> probes;
    for (const char* name : {"A", "B", "C", "D"})
    {
        probes.push_back(std::make_unique<Probe>(name, log));
        notifier.RegisterObserver(probes.back().get());
    }
    Probe* actor = probes[static_cast<std::size_t>(wc.actor)].get();
    bool done = false;
    // The action may destroy the probe that owns this closure. The copy taken in Probe::OnNotify
    // keeps the captures alive until the call returns.
    actor->react = [&, self = wc.actor](Notifier* sender, int32_t code) {
        if (code == 1 && !done)
        {
            // Set before the action, so the removal happens once even if the actor is called again
            // with code 1.
            done = true;
            wc.act(*sender, probes, self);
        }
    };

    notifier.VO_Notify(1, nullptr);
    EXPECT_EQ(names(log), wc.firstWalk);

    log.clear();
    notifier.VO_Notify(2, nullptr);
    EXPECT_EQ(names(log), wc.secondWalk);
}

// The index is a position in the probe vector, which keeps its length, not in the notifier's list,
// so it stays right after earlier removals.
void unregister(Notifier& n, std::vector<std::unique_ptr<Probe>>& p, int index)
{
    n.UnRegisterObserver(p[static_cast<std::size_t>(index)].get());
}

// The expected walks catch a position that is not adjusted. In UnregistersAnEarlierOne, C at
// position 2 removes A, and D moves from position 3 to 2. A walk that simply stepped on to 3 would
// be past the end and miss "D:1".
INSTANTIATE_TEST_SUITE_P(
    Removals, VoNotifyWalk,
    testing::Values(
        WalkCase{"SelfUnregisters", 1,
                 [](Notifier& n, auto& p, int self) { unregister(n, p, self); },
                 {"A:1", "B:1", "C:1", "D:1"}, {"A:2", "C:2", "D:2"}},
        WalkCase{"FirstUnregistersItself", 0,
                 [](Notifier& n, auto& p, int self) { unregister(n, p, self); },
                 {"A:1", "B:1", "C:1", "D:1"}, {"B:2", "C:2", "D:2"}},
        WalkCase{"UnregistersAnEarlierOne", 2,
                 [](Notifier& n, auto& p, int) { unregister(n, p, 0); },
                 {"A:1", "B:1", "C:1", "D:1"}, {"B:2", "C:2", "D:2"}},
        WalkCase{"UnregistersALaterOne", 1,
                 [](Notifier& n, auto& p, int) { unregister(n, p, 3); },
                 {"A:1", "B:1", "C:1"}, {"A:2", "B:2", "C:2"}},
        WalkCase{"DestroysItself", 1,
                 [](Notifier&, auto& p, int self) { p[static_cast<std::size_t>(self)].reset(); },
                 {"A:1", "B:1", "C:1", "D:1"}, {"A:2", "C:2", "D:2"}},
        WalkCase{"RemovesSelfAndNeighbours", 1,
                 [](Notifier& n, auto& p, int self) {
                     // With A, B and C all removed during B's call, D is the one entry left and
                     // must still get its turn in the same walk.
                     unregister(n, p, 0);
                     unregister(n, p, self);
                     unregister(n, p, 2);
                 },
                 {"A:1", "B:1", "D:1"}, {"D:2"}}),
    [](const testing::TestParamInfo<WalkCase>& param) { return std::string(param.param.name); });

TEST(Notifier, NestedNotifyWithRemovalKeepsTheOuterWalkInStep)
{
    std::vector<Call> log;
    Notifier notifier;
    Probe a("A", log);
    Probe b("B", log);
    Probe c("C", log);
    notifier.RegisterObserver(&a);
    notifier.RegisterObserver(&b);
    notifier.RegisterObserver(&c);
    // The test on code 1 stops the recursion: the inner walk calls A again with code 2, which
    // starts nothing.
    a.react = [](Notifier* sender, int32_t code) {
        if (code == 1)
            sender->VO_Notify(2, nullptr);
    };
    b.react = [&](Notifier* sender, int32_t code) {
        if (code == 2)
            sender->UnRegisterObserver(&b);
    };

    notifier.VO_Notify(1, nullptr);

    // The inner walk runs to its end inside A's first call, giving A:2, B:2 and C:2. B has removed
    // itself by then, so the outer walk goes on with C:1 and there is no B:1.
    EXPECT_EQ(names(log), (Names{"A:1", "A:2", "B:2", "C:2", "C:1"}));
}

} // namespace
