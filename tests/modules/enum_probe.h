#pragma once

// An enum input that logs every value with its time, readable after the
// engine that wrote it is gone (runtime runs free their engine on another
// thread).

#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/ug_base.h"

namespace modules_test
{

/// Module id of the enum probe.
inline constexpr const wchar_t* enumProbeId = L"Modules Test Enum Probe";

/// Pin 0 "Choice" enum in: every value goes to the shared log.
class EnumProbe : public ug_base
{
public:
    struct Value
    {
        int64_t time;
        int16_t value;
    };

    ug_base* Create() override { return new EnumProbe; }
    void ListInterface2(std::vector<InterfaceObject*>& pins) override;
    void onSetPin(int64_t time, UPlug* pin, state_type state) noexcept override;

    /// Registers the kind, once. [test thread]
    static void registerKind();
    /// Forgets the log. [test thread, no engine running]
    static void clear();
    /// The values logged so far. [test thread]
    static std::vector<Value> values();

    int16_t input = 0;

private:
    static constexpr int capacity = 256;
    static inline Value log_[capacity]{};
    static inline std::atomic<int> count_{0};
};

} // namespace modules_test
