/*
 * Binds two parallel timer interfaces to one shared core template. Clients register through their
 * interface's process-wide manager; a pump or token firing goes through the core to the group,
 * then callClient, then the client's virtual method. The core's static pointer exists once per
 * group type, so the two managers share no groups or default period.
 */
#include "foundation/TimerManager.h"

// --- Current interface -----------------------------------------------------

namespace vorn
{

namespace mv_sdk_timers
{

void Timer::start()
{
    timers_detail::startGroup(*this);
}

void Timer::stop()
{
    // Clients and elapsed time stay; the pump skips the group until it is started again.
    token = nullptr;
}

void Timer::onTimer()
{
    timers_detail::fireGroup(*this);
}

bool Timer::callClient(Client& client)
{
    return client.onTimer();
}

} // namespace mv_sdk_timers

TimerManager::TimerManager(ProcessWide)
{
    // Only a core published here is reached by client destructors; clients of a private manager
    // must be unregistered before they die.
    core.makeProcessWide();
}

TimerManager& TimerManager::instance()
{
    static TimerManager manager{ProcessWide{}};
    return manager;
}

void TimerManager::setInterval(int32_t ms)
{
    core.setInterval(ms);
}

void TimerManager::registerClient(TimerClient* client, int32_t ms)
{
    core.registerClient(client, ms);
}

void TimerManager::unRegisterClient(TimerClient* client)
{
    core.unRegisterClient(client);
}

void TimerManager::pump(int32_t elapsedMs)
{
    core.pump(elapsedMs);
}

void TimerManager::onTimer(void* token)
{
    // Firing by token leaves the elapsed time alone, so the next pump may fire the group again.
    core.fireToken(token);
}

TimerClient::~TimerClient()
{
    // Goes to the core directly, because instance() could create a manager or return one already
    // destroyed at exit.
    timers_detail::ManagerCore<mv_sdk_timers::Timer>::clientGone(this);
}

void TimerClient::startTimer(int32_t ms)
{
    // A client already registered under another period stays there too and is then called by both
    // groups.
    TimerManager::instance().registerClient(this, ms);
}

void TimerClient::startTimerHz(int32_t hz)
{
    if (hz <= 0)
        return;
    // Whole milliseconds: 60 Hz gives 16, and above 1000 Hz gives 0, which is due on every pump.
    startTimer(1000 / hz);
}

void TimerClient::startTimer()
{
    TimerManager& manager = TimerManager::instance();
    // The period is read now, 50 ms unless changed; a later change doesn't move this client.
    manager.registerClient(this, manager.core.interval());
}

void TimerClient::setTimerIntervalMs(int32_t ms)
{
    TimerManager::instance().setInterval(ms);
}

void TimerClient::stopTimer()
{
    TimerManager::instance().unRegisterClient(this);
}

} // namespace vorn

// --- Older interface ---------------------------------------------------------

namespace mv_sdk_timers
{

void Timer::Start()
{
    vorn::timers_detail::startGroup(*this);
}

void Timer::Stop()
{
    token = nullptr;
}

void Timer::OnTimer()
{
    vorn::timers_detail::fireGroup(*this);
}

bool Timer::callClient(Client& client)
{
    // The shared firing code needs one name, while the virtual method is spelled differently in
    // each interface.
    return client.OnTimer();
}

} // namespace mv_sdk_timers

TimerManager::TimerManager(ProcessWide)
{
    core.makeProcessWide();
}

TimerManager& TimerManager::Instance()
{
    static TimerManager manager{ProcessWide{}};
    return manager;
}

void TimerManager::SetInterval(int32_t ms)
{
    core.setInterval(ms);
}

void TimerManager::RegisterClient(mv_sdk::TimerClient* client, int32_t ms)
{
    core.registerClient(client, ms);
}

void TimerManager::UnRegisterClient(mv_sdk::TimerClient* client)
{
    core.unRegisterClient(client);
}

void TimerManager::Pump(int32_t elapsedMs)
{
    core.pump(elapsedMs);
}

void TimerManager::OnTimer(void* token)
{
    core.fireToken(token);
}

namespace mv_sdk
{

TimerClient::~TimerClient()
{
    vorn::timers_detail::ManagerCore<::mv_sdk_timers::Timer>::clientGone(this);
}

void TimerClient::StartTimer(int32_t ms)
{
    ::TimerManager::Instance().RegisterClient(this, ms);
}

void TimerClient::StartTimer()
{
    ::TimerManager& manager = ::TimerManager::Instance();
    // Uses this manager's own default, which the current interface's setter doesn't touch.
    manager.RegisterClient(this, manager.core.interval());
}

void TimerClient::SetTimerIntervalMs(int32_t ms)
{
    ::TimerManager::Instance().SetInterval(ms);
}

// A client registered under several periods needs one call for each.
void TimerClient::StopTimer()
{
    ::TimerManager::Instance().UnRegisterClient(this);
}

} // namespace mv_sdk
