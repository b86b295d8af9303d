#pragma once

// The application's heartbeat: a timer client that hands every firing to the
// application's tick.

#include "foundation/TimerManager.h"

class ApplicationBase;

class AppTimerHelper : public mv_sdk::TimerClient
{
public:
    /// Period of the application's tick.
    static constexpr int periodMs = 24;

    /// Ticks `application`, which must outlive this object. // [GUI thread]
    explicit AppTimerHelper(ApplicationBase* application) : application_(application) {}
    /// The application's OnTimer. // [GUI thread]
    bool OnTimer() override;

private:
    ApplicationBase* application_;
};
