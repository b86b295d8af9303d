#include "engine/DeferredRun.h"

namespace
{
thread_local deferred_run::Walk* currentWalk = nullptr;
}

deferred_run::Walk* deferred_run::current() noexcept
{
    return currentWalk;
}

deferred_run::Walk* deferred_run::enter(Walk* walk) noexcept
{
    Walk* previous = currentWalk;
    currentWalk = walk;
    return previous;
}
