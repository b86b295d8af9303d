/*
 * Builds the table of all 65536 half-float values once, on first call; the static's initialisation
 * makes concurrent first calls wait.
 */
#include "cpugfx/HalfFloat.h"

namespace vorn::drawing::detail {

const std::array<float, 65536>& halfFloatTable() noexcept {
    static const std::array<float, 65536> table = [] {
        std::array<float, 65536> values{};
        for (std::size_t h = 0; h < values.size(); ++h)
            values[h] = halfToFloat(static_cast<std::uint16_t>(h));
        return values;
    }();
    return table;
}

}  // namespace vorn::drawing::detail
