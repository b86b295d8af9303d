/*
 * Stateless helpers whose results depend on their arguments alone, so they can be called in any
 * order.
 */
#include "engine/MidiDriverTiming.h"

#include <cstdint>

namespace midi_driver
{
void timeSync(bool outputOpen, bool inputOpen, int offsetMs, int latencyMs, int& offsetOut, int& correctionOut,
              int& inputDelayOut, int startOffsetMs, int& driverCorrection) noexcept
{
    if (outputOpen)
    {
        offsetOut = offsetMs;
        correctionOut = 2 * latencyMs;
        driverCorrection = correctionOut;
    }
    // With latency 10, start offset 5 and offset 3 the delay is 10 + 5 - 3 + 1 = 13.
    if (inputOpen)
        inputDelayOut = latencyMs + startOffsetMs - offsetMs + 1;
}

int sendTimeMs(int correctionMs, int timeMs) noexcept
{
    // Summed wide: a time near the end of the int range must not wrap to an early one.
    const int64_t t = static_cast<int64_t>(correctionMs) + timeMs;
    if (t < 0)
        return 0;
    return t > INT32_MAX ? INT32_MAX : static_cast<int>(t);
}

bool inputSelected(std::string_view selection, std::string_view id) noexcept
{
    if (selection.empty())
        return true;
    while (!selection.empty())
    {
        const size_t end = selection.find('\n');
        if (selection.substr(0, end) == id)
            return true;
        // That was the last line. Going on would compute npos + 1, which wraps to 0, so nothing
        // would be removed and the loop would not end.
        if (end == std::string_view::npos)
            break;
        selection.remove_prefix(end + 1);
    }
    return false;
}
} // namespace midi_driver
