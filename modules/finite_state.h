#pragma once

// The check a module runs on its state once a block: an infinite or NaN input leaves a
// recursive state (a filter's, an envelope's) that is not finite for good, so the
// module puts such a state back to rest and counts it (ug_base::CountStateReset).

#include <cmath>

namespace finite_state
{
/// True when every value is finite. // [any thread]
template <class... T>
bool all(T... values) noexcept
{
    return (std::isfinite(values) && ...);
}
} // namespace finite_state
