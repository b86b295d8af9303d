#pragma once

// Shared set-up of the oscillator and source module tests: links the module
// files (with the default setter, which gives unconnected inputs their values)
// and builds a patch of one module feeding a recorder.

#include <string>
#include <vector>

#include "engine/harness/EngineHarness.h"
#include "modules/BuiltInModules.h"

namespace osc_test
{
namespace p = engine_test::patch;

/// Links every built-in module file: the ones under test and the default setter among them. [test thread]
inline void linkModules()
{
    linkBuiltInModules();
}

/// Pin defaults as (index, text) pairs, as the patch's Plugs element.
inline std::string defaults(const std::vector<std::pair<int, std::string>>& values)
{
    std::string inner;
    for (const auto& [index, text] : values)
        inner += p::pinDefault(index, text);
    return inner.empty() ? std::string{} : p::plugs(inner);
}

inline constexpr int moduleHandle = 2;
inline constexpr int recorderHandle = 3;
inline constexpr int sourceHandle = 4;

/// A module of `type` (handle 2) whose output pin `outputPin` feeds a recorder (handle 3), plus the
/// given extra modules and lines.
inline std::string recordedPatch(const std::string& type, int outputPin,
                                 const std::vector<std::pair<int, std::string>>& pinDefaults,
                                 const std::string& extraModules = {}, const std::string& extraLines = {})
{
    return p::document(p::modules(p::module(type, moduleHandle, defaults(pinDefaults)) +
                                  p::module("Test Recorder", recorderHandle) + extraModules) +
                       p::lines(p::line(moduleHandle, outputPin, recorderHandle, 0) + extraLines));
}

} // namespace osc_test
