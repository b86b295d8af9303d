/*
 * Holds a per-thread pointer to the walk in progress, which constructing an Entered replaces.
 */
#include "engine/DeferredRun.h"

namespace
{
thread_local deferred_run::Walk* currentWalk = nullptr;
}

deferred_run::Walk* deferred_run::current() noexcept
{
    return currentWalk;
}

deferred_run::Entered::Entered(Walk& walk) noexcept : slot_(currentWalk), outer_(currentWalk)
{
    slot_ = &walk;
}
