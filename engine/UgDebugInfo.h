#pragma once

// CPU figures of a module that the user debugs, and a count of the states it put
// back to rest. The prototype's debug info is registered with the audio master and
// collects the CPU time and the resets of all its clones.

#include <cstdint>

class ug_base;

class UgDebugInfo
{
public:
    /// Clears the figures; the debug info of a prototype registers itself with the module's master. // [thread that builds the graph]
    explicit UgDebugInfo(ug_base* module);
    UgDebugInfo(const UgDebugInfo&) = delete;
    UgDebugInfo& operator=(const UgDebugInfo&) = delete;
    /// [thread that builds the graph]
    virtual ~UgDebugInfo() = default;

    /// Runs the module's block processing. // [audio thread]
    void Process(int bufferOffset, int sampleFrames) noexcept;
    /// Posts the "cpu" record of the module and its clones to the GUI, then clears the figures. // [audio thread]
    void CpuToGui() noexcept;

    /// Most clone states one record carries.
    static constexpr int maxReportedClones = 128;

    ug_base* module;
    float cpuTotal = 0.0f;
    float cpuPeak = 0.0f;
    /// States of the module and its clones put back to rest since the debugger was attached
    /// (ug_base::CountStateReset); the CPU report leaves it alone.
    int32_t stateResets = 0;
};
