#pragma once

// Periodic work of GUI objects. A client registers with a process-wide manager
// under a period in milliseconds; the manager keeps one group per period and
// the front end pumps it with the elapsed time on every tick (16 ms), current
// interface first, then the older one. A group fires when its elapsed time
// reaches its period and then restarts from 0, so with the 16 ms pump a 24 ms
// timer fires every 32 ms.
//
// Both managers share one implementation (TimerManagerCore.h) and differ only
// in their names. GUI thread only: the pump, registering and unregistering all
// run there, and nothing is locked.

#include "foundation/TimerManagerCore.h"

#include <cstdint>
#include <list>
#include <vector>

// --- Current interface -----------------------------------------------------

namespace vorn
{

class TimerClient;

namespace mv_sdk_timers
{

/// The clients of one period; owned by the manager. The fields belong to the
/// manager, other code uses the operations.
struct Timer
{
    using Client = vorn::TimerClient;

    explicit Timer(int32_t periodMs) : period(periodMs) {}
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    /// Stops, then runs from 0 when there is at least one client.
    void start();
    /// Clears the running token.
    void stop();
    /// Whether the group runs.
    bool isRunning() const { return token != nullptr; }
    /// Calls the clients; one returning false leaves the group, which stops when emptied.
    void onTimer();

    static bool callClient(Client& client);

    void* token = nullptr; // the group's own address while it runs
    int32_t period;
    int32_t elapsed = 0;
    std::vector<Client*> clients;
    int firing = 0;        // depth of firings under way
    bool retired = false;  // removed from the manager, freed when its firing ends
};

} // namespace mv_sdk_timers

/// The process-wide manager of the current interface. Destroying a manager
/// frees its groups; no client is called.
class TimerManager
{
public:
    /// A private manager; the program uses instance().
    TimerManager() = default;
    TimerManager(const TimerManager&) = delete;
    TimerManager& operator=(const TimerManager&) = delete;

    /// The process-wide manager, made on first use.
    static TimerManager& instance();

    /// Sets the default period (later startTimer() calls only).
    void setInterval(int32_t ms);
    /// Adds the client to the group of `ms`; a client already there is left as it is.
    void registerClient(TimerClient* client, int32_t ms);
    /// Removes the client from the first group holding it; an emptied group is removed.
    void unRegisterClient(TimerClient* client);
    /// Advances every running group by `elapsedMs` and fires those that are due.
    void pump(int32_t elapsedMs);
    /// Fires the first group running under `token`, if any.
    void onTimer(void* token);
    /// The groups in list order.
    const std::list<mv_sdk_timers::Timer>& groups() const { return core.groups(); }

private:
    friend class TimerClient;
    struct ProcessWide
    {
    };
    explicit TimerManager(ProcessWide);

    timers_detail::ManagerCore<mv_sdk_timers::Timer> core;
};

/// Base of objects that do periodic work through the current-interface manager.
class TimerClient
{
public:
    /// Leaves every group of the process-wide manager.
    virtual ~TimerClient();

    /// The periodic call; false ends the membership in the group.
    virtual bool onTimer() = 0;

    /// Registers with the process-wide manager under `ms`.
    void startTimer(int32_t ms);
    /// Registers under 1000 / hz ms; hz of 0 or below starts nothing.
    void startTimerHz(int32_t hz);
    /// Registers under the manager's default period.
    void startTimer();
    /// Sets the manager's default period, for every client.
    void setTimerIntervalMs(int32_t ms);
    /// Leaves the first group holding this client.
    void stopTimer();
};

} // namespace vorn

// --- Older interface ---------------------------------------------------------

namespace mv_sdk
{
class TimerClient;
}

namespace mv_sdk_timers
{

/// The clients of one period; owned by the manager. The fields belong to the
/// manager, other code uses the operations.
struct Timer
{
    using Client = mv_sdk::TimerClient;

    explicit Timer(int32_t periodMs) : period(periodMs) {}
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    /// Stops, then runs from 0 when there is at least one client.
    void Start();
    /// Clears the running token.
    void Stop();
    /// Whether the group runs.
    bool isRunning() const { return token != nullptr; }
    /// Calls the clients; one returning false leaves the group, which stops when emptied.
    void OnTimer();

    static bool callClient(Client& client);

    void* token = nullptr; // the group's own address while it runs
    int32_t period;
    std::vector<Client*> clients;
    int32_t elapsed = 0;
    int firing = 0;        // depth of firings under way
    bool retired = false;  // removed from the manager, freed when its firing ends
};

} // namespace mv_sdk_timers

/// The process-wide manager of the older interface. Destroying a manager
/// frees its groups; no client is called.
class TimerManager
{
public:
    /// A private manager; the program uses Instance().
    TimerManager() = default;
    TimerManager(const TimerManager&) = delete;
    TimerManager& operator=(const TimerManager&) = delete;

    /// The process-wide manager, made on first use.
    static TimerManager& Instance();

    /// Sets the default period (later StartTimer() calls only).
    void SetInterval(int32_t ms);
    /// Adds the client to the group of `ms`; a client already there is left as it is.
    void RegisterClient(mv_sdk::TimerClient* client, int32_t ms);
    /// Removes the client from the first group holding it; an emptied group is removed.
    void UnRegisterClient(mv_sdk::TimerClient* client);
    /// Advances every running group by `elapsedMs` and fires those that are due.
    void Pump(int32_t elapsedMs);
    /// Fires the first group running under `token`, if any.
    void OnTimer(void* token);
    /// The groups in list order.
    const std::list<mv_sdk_timers::Timer>& groups() const { return core.groups(); }

private:
    friend class mv_sdk::TimerClient;
    struct ProcessWide
    {
    };
    explicit TimerManager(ProcessWide);

    vorn::timers_detail::ManagerCore<mv_sdk_timers::Timer> core;
};

namespace mv_sdk
{

/// Base of objects that do periodic work through the older-interface manager.
class TimerClient
{
public:
    /// Leaves every group of the process-wide manager.
    virtual ~TimerClient();

    /// The periodic call; false ends the membership in the group.
    virtual bool OnTimer() = 0;

    /// Registers with the process-wide manager under `ms`.
    void StartTimer(int32_t ms);
    /// Registers under the manager's default period.
    void StartTimer();
    /// Sets the manager's default period, for every client.
    void SetTimerIntervalMs(int32_t ms);
    /// Leaves the first group holding this client.
    void StopTimer();
};

} // namespace mv_sdk
