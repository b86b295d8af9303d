#pragma once

// The engine's module base, as far as the module database uses it: the
// description pointer, the reported latency, the flags word and the pin listing
// of modules that declare their pins in code. The engine grows this class; keep
// these members when it does. Header only, so the registry never links engine code.

#include <cstdint>
#include <vector>

class InterfaceObject;
class Module_Info;

class ug_base
{
public:
    ug_base() = default;
    ug_base(const ug_base&) = delete;
    ug_base& operator=(const ug_base&) = delete;
    virtual ~ug_base() = default;

    /// Latency in samples that the module itself adds.
    virtual int32_t getReportedSelfLatency() { return latencySamples; }
    /// Appends one new pin description per pin the module declares in code; the caller owns them. The base declares none.
    virtual void ListInterface2(std::vector<InterfaceObject*>& /*pins*/) {}

    Module_Info* moduleType = nullptr; ///< the module's description in the module database
    int32_t latencySamples = 0;        ///< reported self latency
    int32_t flags = 0;                 ///< module flags word of the engine
};
