/*
 * Passes each timer firing to the application and returns its answer unchanged.
 */
#include "app/AppTimerHelper.h"

#include "app/ApplicationBase.h"

bool AppTimerHelper::OnTimer()
{
    return application_->OnTimer();
}
