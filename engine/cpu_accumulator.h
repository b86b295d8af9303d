#pragma once

// The GUI side's record of one debugged module's CPU use: followers of the
// reported load for meters and 100-entry logarithmic histories for graphs.

#include <array>
#include <cstdint>
#include <vector>

namespace vorn::hosting
{
class my_input_stream;
}

class cpu_accumulator
{
public:
    static constexpr int historySize = 100;
    /// log10 of the smallest fraction shown.
    static constexpr float floorLog = -7.0f;
    /// Most instance states one report carries.
    static constexpr int maxInstances = 128;

    /// Empty histories at the floor, followers at 0. // [GUI thread]
    cpu_accumulator();

    /// Reads one "cpu" payload; feeds it to the accumulator when there is one, else drops it. // [GUI thread]
    static void staticUpdate(cpu_accumulator* accumulator, vorn::hosting::my_input_stream& stream);
    /// One report: load fraction over the period, largest block, and the state byte of each instance. // [GUI thread]
    void Update(float cpu, float peak, int count, const char* bytes);

    std::array<float, historySize> displayHistory;
    std::array<float, historySize> peakHistory;
    std::vector<uint8_t> instanceStates{255}; ///< states of the last report, then 255
    float smoothed = 0.0f;
    float displayed = 0.0f;
    float slow = 0.0f;
    int ringIndex = 0; ///< newest history entry
};
