/*
 * Appends what arrives at the enum pin to one static log shared by all instances, until its 256
 * entries are full; later values are dropped until clear() resets the count.
 */
#include "enum_probe.h"

#include "registry/UgDatabase.h"

namespace modules_test
{

void EnumProbe::ListInterface2(std::vector<InterfaceObject*>& pins)
{
    ListPin(pins, &input, L"Choice", DR_IN, DT_ENUM, L"0");
}

void EnumProbe::onSetPin(int64_t time, UPlug* /*pin*/, state_type /*state*/) noexcept
{
    const int at = count_.load(std::memory_order_relaxed);
    if (at >= capacity)
        return;
    log_[at] = {time, input};
    // Stored after the entry is written, so a values() call that loads this count also sees the
    // entry.
    count_.store(at + 1, std::memory_order_release);
}

void EnumProbe::registerKind()
{
    static const bool registered = ModuleFactory_RegisterModule(enumProbeId, L"Enum Probe", L"Test", nullptr,
                                                                []() -> ug_base* { return new EnumProbe; }, 0) != 0;
    (void)registered;
}

void EnumProbe::clear()
{
    count_.store(0, std::memory_order_release);
}

std::vector<EnumProbe::Value> EnumProbe::values()
{
    const int count = count_.load(std::memory_order_acquire);
    return {log_, log_ + count};
}

} // namespace modules_test
