#pragma once

// The logic both timer managers share, written once over the group type. A
// group type provides the fields `token`, `period`, `elapsed`, `clients`,
// `firing` and `retired`, the type `Client` and `static bool callClient(Client&)`.
//
// GUI thread only: nothing here is locked.

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <list>
#include <vector>

namespace vorn::timers_detail
{

/// Stops the group, then runs it from 0 when it has clients.
template <class Group>
void startGroup(Group& group);

/// Calls each client of the group that is still in it when its turn comes.
template <class Group>
void fireGroup(Group& group);

/// One manager's groups, default period and pump.
template <class Group>
class ManagerCore
{
public:
    using Client = typename Group::Client;

    ManagerCore() = default;
    ManagerCore(const ManagerCore&) = delete;
    ManagerCore& operator=(const ManagerCore&) = delete;
    /// Frees every group; no client is called. The process-wide core stops being reachable first.
    ~ManagerCore();

    /// Makes this the core that clientGone() reaches while it exists.
    void makeProcessWide() { processWide = this; }
    /// Takes a client going away out of every group of the process-wide core;
    /// nothing once that core is gone (clients destroyed after it at exit).
    static void clientGone(Client* client);

    /// Sets the period of later registrations without one.
    void setInterval(int32_t ms) { defaultPeriod = ms; }
    /// The default period.
    int32_t interval() const { return defaultPeriod; }
    /// Adds the client to the group of that period, making or starting it as needed.
    void registerClient(Client* client, int32_t ms);
    /// Removes the client from the first group holding it; frees that group when emptied.
    void unRegisterClient(Client* client);
    /// Removes every entry of the client from every group (a client going away).
    void removeEverywhere(Client* client);
    /// Advances every running group and fires those whose period is reached.
    void pump(int32_t elapsedMs);
    /// Fires the first group running under this token.
    void fireToken(void* token);
    /// The groups, in list order.
    const std::list<Group>& groups() const { return live; }

private:
    using Iterator = typename std::list<Group>::iterator;

    // A pump or token firing is under way: groups emptied now are only retired.
    struct Busy
    {
        ManagerCore& core;
        explicit Busy(ManagerCore& c) : core(c) { ++core.busy; }
        ~Busy()
        {
            if (--core.busy == 0)
                core.sweep();
        }
        Busy(const Busy&) = delete;
        Busy& operator=(const Busy&) = delete;
    };

    void release(Iterator group);
    void sweep();

    std::list<Group> live;
    // Groups taken out of `live` while something may still be firing them;
    // splicing keeps their addresses valid until the firing ends.
    std::list<Group> retired;
    int32_t defaultPeriod = 50;
    int busy = 0;

    static inline ManagerCore* processWide = nullptr;
};

// ---------------------------------------------------------------------------

template <class Group>
void startGroup(Group& group)
{
    group.token = nullptr;
    if (group.clients.empty())
        return;
    group.token = &group;
    group.elapsed = 0;
}

template <class Group>
void fireGroup(Group& group)
{
    if (group.clients.empty())
    {
        group.token = nullptr;
        return;
    }

    struct Firing
    {
        Group& g;
        explicit Firing(Group& target) : g(target) { ++g.firing; }
        ~Firing() { --g.firing; }
        Firing(const Firing&) = delete;
        Firing& operator=(const Firing&) = delete;
    } firing(group);

    // Clients may stop, start or destroy clients (themselves included) while
    // they run, so walk a copy and ask the live list before every call.
    const auto snapshot = group.clients;
    for (auto* client : snapshot)
    {
        if (std::find(group.clients.begin(), group.clients.end(), client) == group.clients.end())
            continue;
        if (!Group::callClient(*client))
            std::erase(group.clients, client);
    }

    if (group.clients.empty())
        group.token = nullptr;
}

template <class Group>
ManagerCore<Group>::~ManagerCore()
{
    if (processWide == this)
        processWide = nullptr;
}

template <class Group>
void ManagerCore<Group>::clientGone(Client* client)
{
    if (processWide != nullptr)
        processWide->removeEverywhere(client);
}

template <class Group>
void ManagerCore<Group>::registerClient(Client* client, int32_t ms)
{
    for (Group& group : live)
    {
        if (group.period != ms)
            continue;
        if (std::find(group.clients.begin(), group.clients.end(), client) != group.clients.end())
            return;
        group.clients.push_back(client);
        // A running group keeps its elapsed time; only a stopped one starts from 0.
        if (group.token == nullptr)
            startGroup(group);
        return;
    }

    Group& group = live.emplace_back(ms);
    group.clients.push_back(client);
    startGroup(group);
}

template <class Group>
void ManagerCore<Group>::unRegisterClient(Client* client)
{
    for (auto it = live.begin(); it != live.end(); ++it)
    {
        auto& clients = it->clients;
        const auto position = std::find(clients.begin(), clients.end(), client);
        if (position == clients.end())
            continue;
        clients.erase(position);
        if (clients.empty())
        {
            it->token = nullptr;
            release(it);
        }
        return;
    }
}

template <class Group>
void ManagerCore<Group>::removeEverywhere(Client* client)
{
    for (auto it = live.begin(); it != live.end();)
    {
        const auto next = std::next(it);
        if (std::erase(it->clients, client) > 0 && it->clients.empty())
        {
            it->token = nullptr;
            release(it);
        }
        it = next;
    }
}

template <class Group>
void ManagerCore<Group>::pump(int32_t elapsedMs)
{
    const Busy busyScope(*this);

    // Groups made by clients during this pump wait for the next one.
    std::vector<Group*> order;
    order.reserve(live.size());
    for (Group& group : live)
        order.push_back(&group);

    for (Group* group : order)
    {
        if (group->retired || group->token == nullptr)
            continue;
        const int64_t sum = int64_t{group->elapsed} + elapsedMs;
        if (sum >= group->period)
        {
            group->elapsed = 0;
            fireGroup(*group);
        }
        else
        {
            group->elapsed = static_cast<int32_t>(std::max<int64_t>(sum, std::numeric_limits<int32_t>::min()));
        }
    }
}

template <class Group>
void ManagerCore<Group>::fireToken(void* token)
{
    if (token == nullptr)
        return; // stopped groups carry a null token and must not fire
    const Busy busyScope(*this);
    for (Group& group : live)
    {
        if (group.token == token)
        {
            fireGroup(group);
            return;
        }
    }
}

template <class Group>
void ManagerCore<Group>::release(Iterator group)
{
    if (busy == 0 && group->firing == 0)
    {
        live.erase(group);
        sweep();
        return;
    }
    group->retired = true;
    retired.splice(retired.end(), live, group);
}

template <class Group>
void ManagerCore<Group>::sweep()
{
    if (busy == 0)
        retired.remove_if([](const Group& group) { return group.firing == 0; });
}

} // namespace vorn::timers_detail
