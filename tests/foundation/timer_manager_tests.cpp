/*
 * Runs one set of tests against two timer managers whose operations differ in spelling, using an
 * adapter for each. Clients join a group per period; pumping a number of milliseconds advances the
 * groups, and a group whose period has been reached calls its clients. The earlier tests build a
 * manager of their own and register through the adapter. The later ones use the clients' own start
 * and stop, which act on the process-wide manager, so they pick distinct periods and must leave no
 * client or changed default behind.
 */
#include "foundation/TimerManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace
{

// One adapter per manager, so every test runs against both under their own names.
struct CurrentInterface
{
    using Manager = vorn::TimerManager;
    using Group = vorn::mv_sdk_timers::Timer;

    struct Client : vorn::TimerClient
    {
        // The call is counted before the body runs because a body may delete its own client.
        // Nothing in the object is touched after the body returns. Without a body the result is
        // true, which keeps the timer going.
        bool onTimer() override
        {
            ++calls;
            return body ? body() : true;
        }
        void start(int32_t ms) { startTimer(ms); }
        void startDefault() { startTimer(); }
        void stop() { stopTimer(); }
        void setDefault(int32_t ms) { setTimerIntervalMs(ms); }

        int calls = 0;
        std::function<bool()> body;
    };

    static Manager& process() { return Manager::instance(); }
    static void add(Manager& m, Client* c, int32_t ms) { m.registerClient(c, ms); }
    static void remove(Manager& m, Client* c) { m.unRegisterClient(c); }
    static void pump(Manager& m, int32_t ms) { m.pump(ms); }
    static void fireToken(Manager& m, void* token) { m.onTimer(token); }
    // groupOf hands out const groups, while start changes the group, hence the cast.
    static void startGroup(const Group& g) { const_cast<Group&>(g).start(); }
};

// The leading :: in the aliases selects the global types rather than those in vorn. The member
// names must match CurrentInterface exactly, since the typed tests are compiled against both.
struct OlderInterface
{
    using Manager = ::TimerManager;
    using Group = ::mv_sdk_timers::Timer;

    struct Client : mv_sdk::TimerClient
    {
        bool OnTimer() override
        {
            ++calls;
            return body ? body() : true;
        }
        void start(int32_t ms) { StartTimer(ms); }
        void startDefault() { StartTimer(); }
        void stop() { StopTimer(); }
        void setDefault(int32_t ms) { SetTimerIntervalMs(ms); }

        int calls = 0;
        std::function<bool()> body;
    };

    static Manager& process() { return Manager::Instance(); }
    static void add(Manager& m, Client* c, int32_t ms) { m.RegisterClient(c, ms); }
    static void remove(Manager& m, Client* c) { m.UnRegisterClient(c); }
    static void pump(Manager& m, int32_t ms) { m.Pump(ms); }
    static void fireToken(Manager& m, void* token) { m.OnTimer(token); }
    static void startGroup(const Group& g) { const_cast<Group&>(g).Start(); }
};

template <class Api>
class TimerManagers : public testing::Test
{
protected:
    using Manager = typename Api::Manager;
    using Group = typename Api::Group;
    using Client = typename Api::Client;

    // Returns the group with this period, or null. The pointer leads into the manager's own
    // storage, so it must not be used once that group has been removed.
    static const Group* groupOf(const Manager& m, int32_t period)
    {
        for (const Group& g : m.groups())
            if (g.period == period)
                return &g;
        return nullptr;
    }

    static std::vector<int32_t> periods(const Manager& m)
    {
        std::vector<int32_t> result;
        for (const Group& g : m.groups())
            result.push_back(g.period);
        return result;
    }

    // The pump numbers (1-based) at which the client fired.
    static std::vector<int> firings(Manager& m, Client& c, int pumps)
    {
        std::vector<int> result;
        for (int i = 1; i <= pumps; ++i)
        {
            // Comparing the count before and after lists a pump once, however many calls it
            // caused.
            const int before = c.calls;
            Api::pump(m, 16);
            if (c.calls != before)
                result.push_back(i);
        }
        return result;
    }
};

using Interfaces = testing::Types<CurrentInterface, OlderInterface>;
// Each TYPED_TEST below is compiled once per adapter. Fixture members depend on the template
// parameter there, so they need `this->` or `TestFixture::`.
TYPED_TEST_SUITE(TimerManagers, Interfaces);

TYPED_TEST(TimerManagers, SixteenMillisecondPumpFiresEachPeriodOnTheNextWholeTick)
{
    struct Case
    {
        int32_t period;
        std::vector<int> pumps;
    };
    // Elapsed time restarts from 0 at a firing and the excess is dropped. With period 24, two
    // pumps give 32 and fire, then two more are needed, hence 2, 4, 6, 8. Carrying the spare 8 ms
    // over would already fire at pump 3. With period 50 the sums are 16, 32, 48, 64, so pump 4
    // fires.
    for (const Case& c : {Case{24, {2, 4, 6, 8}}, Case{50, {4, 8}}, Case{10, {1, 2, 3, 4, 5, 6, 7, 8}},
                          Case{16, {1, 2, 3, 4, 5, 6, 7, 8}}, Case{62, {4, 8}}, Case{20, {2, 4, 6, 8}}})
    {
        typename TestFixture::Manager manager;
        typename TestFixture::Client client;
        TypeParam::add(manager, &client, c.period);
        EXPECT_EQ(this->firings(manager, client, 8), c.pumps) << "period " << c.period;
        // The client is declared after the manager and so is destroyed first; removing it keeps
        // the manager from holding a dead pointer.
        TypeParam::remove(manager, &client);
    }
}

TYPED_TEST(TimerManagers, JoiningARunningGroupKeepsItsElapsedTime)
{
    typename TestFixture::Manager manager;
    typename TestFixture::Client early;
    typename TestFixture::Client late;
    TypeParam::add(manager, &early, 24);
    TypeParam::pump(manager, 16);

    // The group already has 16 ms on it, so the next pump brings it to 32 and fires both clients,
    // although `late` has waited only 16 ms.
    TypeParam::add(manager, &late, 24);
    TypeParam::pump(manager, 16);

    EXPECT_EQ(early.calls, 1);
    EXPECT_EQ(late.calls, 1);
    TypeParam::remove(manager, &early);
    TypeParam::remove(manager, &late);
}

TYPED_TEST(TimerManagers, RegisteringTwiceWithOnePeriodKeepsOneEntry)
{
    typename TestFixture::Manager manager;
    typename TestFixture::Client client;
    TypeParam::add(manager, &client, 16);
    TypeParam::pump(manager, 8);
    // With a restart the group would have only 8 ms after the next pump and stay silent; with a
    // second entry the client would be called twice.
    TypeParam::add(manager, &client, 16); // neither a second entry nor a restart
    TypeParam::pump(manager, 8);

    EXPECT_EQ(client.calls, 1);
    ASSERT_EQ(manager.groups().size(), 1u);
    EXPECT_EQ(manager.groups().front().clients.size(), 1u);
    TypeParam::remove(manager, &client);
}

TYPED_TEST(TimerManagers, FalseFromOnTimerStopsTheGroupButKeepsIt)
{
    typename TestFixture::Manager manager;
    typename TestFixture::Client client;
    client.body = [] { return false; };
    TypeParam::add(manager, &client, 24);

    // Pump 2 reaches 32 ms and fires; the false result takes the client out, so pumps 3 to 6 do
    // nothing.
    EXPECT_EQ(this->firings(manager, client, 6), (std::vector<int>{2}));
    const auto* group = this->groupOf(manager, 24);
    ASSERT_NE(group, nullptr);
    EXPECT_FALSE(group->isRunning());
    EXPECT_TRUE(group->clients.empty());

    // A group without clients does not start.
    TypeParam::startGroup(*group);
    EXPECT_FALSE(group->isRunning());

    // The same group is reused and starts from 0.
    client.body = nullptr;
    TypeParam::add(manager, &client, 24);
    EXPECT_EQ(this->groupOf(manager, 24), group);
    EXPECT_EQ(manager.groups().size(), 1u);
    EXPECT_EQ(this->firings(manager, client, 2), (std::vector<int>{2}));
    TypeParam::remove(manager, &client);
}

TYPED_TEST(TimerManagers, RemovingTheLastClientRemovesTheGroup)
{
    typename TestFixture::Manager manager;
    typename TestFixture::Client a;
    typename TestFixture::Client b;
    TypeParam::add(manager, &a, 24);
    TypeParam::add(manager, &b, 50);
    TypeParam::remove(manager, &a);
    EXPECT_EQ(this->periods(manager), (std::vector<int32_t>{50}));

    TypeParam::remove(manager, &a); // not registered: nothing happens
    TypeParam::add(manager, &a, 24);
    // A group created again goes to the end of the list, not back to its former place.
    EXPECT_EQ(this->periods(manager), (std::vector<int32_t>{50, 24}));

    TypeParam::remove(manager, &a);
    TypeParam::remove(manager, &b);
    EXPECT_TRUE(manager.groups().empty());
}

TYPED_TEST(TimerManagers, TokenFiresTheRunningGroupOnly)
{
    typename TestFixture::Manager manager;
    typename TestFixture::Client running;
    typename TestFixture::Client quitter;
    quitter.body = [] { return false; };
    TypeParam::add(manager, &quitter, 10);
    TypeParam::add(manager, &running, 20);
    // The 20 ms group has only 16 ms by now and has not fired, so its single call below comes from
    // the token alone.
    TypeParam::pump(manager, 16); // the 10 ms group fires once and stops
    ASSERT_EQ(quitter.calls, 1);

    TypeParam::fireToken(manager, this->groupOf(manager, 20)->token);
    TypeParam::fireToken(manager, nullptr);
    // The address of a local variable stands for a token that belongs to no group; like null, it
    // must be ignored.
    int unknown = 0;
    TypeParam::fireToken(manager, &unknown);

    EXPECT_EQ(running.calls, 1);
    EXPECT_EQ(quitter.calls, 1);
    TypeParam::remove(manager, &running);
}

TYPED_TEST(TimerManagers, DestroyingTheManagerCallsNoClient)
{
    // Declared outside the block so that its counter can still be read after the manager is gone.
    // It is deliberately still registered at that point.
    typename TestFixture::Client client;
    {
        typename TestFixture::Manager manager;
        TypeParam::add(manager, &client, 16);
    }
    EXPECT_EQ(client.calls, 0);
}

// The following go through the clients' own operations, hence the
// process-wide manager; each uses periods of its own.

TYPED_TEST(TimerManagers, ClientTakenOutByAnotherDuringTheFiringIsNotCalled)
{
    auto& manager = TypeParam::process();
    for (const bool destroy : {true, false})
    {
        typename TestFixture::Client first;
        auto second = std::make_unique<typename TestFixture::Client>();
        typename TestFixture::Client third;
        // The first client takes the second out while the group is being fired. The manager must
        // notice this before it reaches the second entry; otherwise it would call a stopped client
        // or, in the destroy case, a dead object.
        first.body = [&] {
            if (destroy)
                second.reset();
            else
                second->stop();
            return true;
        };
        // Clients are called in the order they joined, so `first` has to start before `second` for
        // the removal to come in time.
        first.start(1001);
        second->start(1001);
        third.start(1001);

        // One pump of the full period is enough to fire the group once.
        TypeParam::pump(manager, 1001);

        EXPECT_EQ(first.calls, 1);
        if (second)
        {
            EXPECT_EQ(second->calls, 0);
        }
        EXPECT_EQ(third.calls, 1);
        // The body refers to `second`, which is destroyed before `first`, so it is dropped while
        // that reference is still valid.
        first.body = nullptr;
    }
    // The clients' destructors took them out at the end of each round, and the group went with the
    // last one.
    EXPECT_EQ(this->groupOf(manager, 1001), nullptr);
}

TYPED_TEST(TimerManagers, LastClientLeavingDuringItsOwnFiringIsSafe)
{
    auto& manager = TypeParam::process();
    for (const bool destroy : {true, false})
    {
        // Held by a plain pointer because in the first round the client deletes itself from inside
        // its own onTimer.
        auto* client = new typename TestFixture::Client;
        client->body = [client, destroy] {
            if (destroy)
                delete client;
            else
                client->stop();
            return true;
        };
        client->start(1002);
        ASSERT_NE(this->groupOf(manager, 1002), nullptr);

        TypeParam::pump(manager, 1002);

        // The group went away once its firing had ended.
        EXPECT_EQ(this->groupOf(manager, 1002), nullptr);
        // Only in the stop round is the client still alive here.
        if (!destroy)
            delete client;
    }
}

TYPED_TEST(TimerManagers, StopTimerLeavesTheFirstGroupButDestructionLeavesAll)
{
    auto& manager = TypeParam::process();
    typename TestFixture::Client other;
    {
        typename TestFixture::Client client;
        TypeParam::add(manager, &client, 1003);
        // This client shares the 1004 group, so that group survives when the other client leaves
        // it.
        other.start(1004);
        TypeParam::add(manager, &client, 1004);
        TypeParam::add(manager, &client, 1005);

        // Stopping leaves only 1003, the first group holding the client. It stays in 1004 and 1005
        // until its destructor takes it out of both.
        client.stop();
        EXPECT_EQ(this->groupOf(manager, 1003), nullptr);
        EXPECT_EQ(this->groupOf(manager, 1004)->clients.size(), 2u);
    }
    EXPECT_EQ(this->groupOf(manager, 1005), nullptr);
    const auto* shared = this->groupOf(manager, 1004);
    ASSERT_NE(shared, nullptr);
    ASSERT_EQ(shared->clients.size(), 1u);
    EXPECT_EQ(shared->clients.front(), &other);
}

TYPED_TEST(TimerManagers, DefaultPeriodIsFiftyAndSettingItAffectsLaterStartsOnly)
{
    auto& manager = TypeParam::process();
    typename TestFixture::Client before;
    typename TestFixture::Client after;
    before.startDefault();
    ASSERT_NE(this->groupOf(manager, 50), nullptr);

    // Called on one client, yet it sets the period the other starts with: the default is shared by
    // all clients. `before` itself stays in the 50 ms group it has already joined.
    before.setDefault(100);
    after.startDefault();

    EXPECT_EQ(this->groupOf(manager, 50)->clients.size(), 1u);
    ASSERT_NE(this->groupOf(manager, 100), nullptr);
    EXPECT_EQ(this->groupOf(manager, 100)->clients.size(), 1u);
    // Puts the shared default back for whatever runs later in this process.
    before.setDefault(50);
}

TEST(CurrentTimerClient, StartTimerHzDividesASecond)
{
    auto& manager = vorn::TimerManager::instance();
    CurrentInterface::Client client;
    client.startTimerHz(30);
    const auto& groups = manager.groups();
    // 1000 / 30 is 33 in whole milliseconds. The search is written out because groupOf belongs to
    // the typed fixture.
    const auto it = std::find_if(groups.begin(), groups.end(), [](const auto& g) { return g.period == 33; });
    ASSERT_NE(it, groups.end());
    EXPECT_EQ(it->clients.size(), 1u);
}

TEST(CurrentTimerClient, StartTimerHzOfZeroOrBelowStartsNothing)
{
    auto& manager = vorn::TimerManager::instance();
    const std::size_t groupsBefore = manager.groups().size();
    CurrentInterface::Client client;
    client.startTimerHz(0);
    client.startTimerHz(-5);
    // An unchanged number of groups would not show that the client had joined an existing one, so
    // each group's clients are searched as well.
    for (const auto& g : manager.groups())
        EXPECT_TRUE(g.clients.empty() || std::find(g.clients.begin(), g.clients.end(), &client) == g.clients.end());
    EXPECT_EQ(manager.groups().size(), groupsBefore);
}

} // namespace
