/*
 * Turns load reports from a stream into meter and graph data. staticUpdate parses and bounds a
 * payload, then Update stores the state bytes, moves the followers and writes one slot in both
 * histories.
 */
#include "engine/cpu_accumulator.h"

#include <algorithm>
#include <cmath>

#include "foundation/my_streams.h"

namespace
{
float followStep(float target, float current, float limit) noexcept
{
    return std::clamp(target - current, -limit, limit);
}

float logFraction(float fraction) noexcept
{
    // The clamp keeps zero or negative input out of log10 and yields -7, matching floorLog.
    return std::log10(std::max(0.0000001f, fraction));
}
} // namespace

cpu_accumulator::cpu_accumulator()
{
    displayHistory.fill(floorLog);
    peakHistory.fill(floorLog);
}

void cpu_accumulator::staticUpdate(cpu_accumulator* accumulator, vorn::hosting::my_input_stream& stream)
{
    float cpu = 0.0f;
    float peak = 0.0f;
    int32_t count = 0;
    stream >> cpu >> peak >> count;
    if (stream.failed())
        return;
    // Must precede the read, since bytes holds only 128 entries.
    count = std::clamp<int32_t>(count, 0, maxInstances);
    char bytes[maxInstances] = {};
    stream.Read(bytes, static_cast<uint32_t>(count));
    if (accumulator && !stream.failed())
        accumulator->Update(cpu, peak, count, bytes);
}

void cpu_accumulator::Update(float cpu, float peak, int count, const char* bytes)
{
    count = std::clamp(count, 0, maxInstances);
    instanceStates.assign(bytes, bytes + count);
    instanceStates.push_back(255);

    // Advancing before the writes leaves ringIndex on the newest entry; 99 wraps to 0.
    ringIndex = (ringIndex + 1) % historySize;

    // The weight is computed in single precision on purpose: meters on both sides agree bit for bit.
    const float weight = 1.0f - 0.95f;
    smoothed = 0.95f * smoothed + weight * cpu;

    // With smoothed at 0.5, displayed moves at most 0.02 per report; the minimum keeps it moving
    // near zero load.
    const float limit = std::max(0.04f * smoothed, 0.00001f);
    displayed += followStep(cpu, displayed, limit);
    const float slowLimit = std::max(0.005f * smoothed, 0.000001f);
    slow += followStep(cpu, slow, slowLimit);

    displayHistory[static_cast<size_t>(ringIndex)] = logFraction(displayed);
    peakHistory[static_cast<size_t>(ringIndex)] = logFraction(peak);
}
