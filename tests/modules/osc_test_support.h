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

/// Pin defaults as (index, text) pairs.
using Defaults = std::vector<std::pair<int, std::string>>;

/// 2^32: one cycle of a 32-bit phase.
inline constexpr double twoPow32 = 4294967296.0;

/// Links every built-in module file: the ones under test and the default setter among them. [test thread]
inline void linkModules()
{
    linkBuiltInModules();
}

/// Pin defaults as (index, text) pairs, as the patch's Plugs element.
inline std::string defaults(const Defaults& values)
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
                                 const Defaults& pinDefaults,
                                 const std::string& extraModules = {}, const std::string& extraLines = {})
{
    return p::document(p::modules(p::module(type, moduleHandle, defaults(pinDefaults)) +
                                  p::module("Test Recorder", recorderHandle) + extraModules) +
                       p::lines(p::line(moduleHandle, outputPin, recorderHandle, 0) + extraLines));
}

/// recordedPatch with a Test Source (handle 4) held at `sourceLevel` driving the module's pin 0 (its pitch).
inline std::string pitchSourcedPatch(const std::string& type, int outputPin, const Defaults& pinDefaults,
                                     const std::string& sourceLevel)
{
    return recordedPatch(type, outputPin, pinDefaults,
                         p::module("Test Source", sourceHandle, defaults({{1, sourceLevel}})),
                         p::line(sourceHandle, 0, moduleHandle, 0));
}

/// A module of kind `type` (handle 2) whose output pin `outputPin` feeds a recorder (handle 3), built with the
/// given pin defaults and opened when it built.
template <class Module>
struct RecordedRun
{
    RecordedRun(const std::string& type, int outputPin, const Defaults& pinDefaults, float rate)
        : engine(rate, 96)
    {
        linkModules();
        built = engine.build(recordedPatch(type, outputPin, pinDefaults));
        if (built)
            engine.open();
    }
    Module* osc() { return engine.module<Module>(moduleHandle); }
    /// Runs `frames` samples and returns what the recorder took in them.
    std::vector<float> run(int frames)
    {
        auto* recorder = engine.module<engine_test::TestRecorder>(recorderHandle);
        const size_t before = recorder->samples.size();
        engine.process(frames);
        return {recorder->samples.begin() + static_cast<long>(before), recorder->samples.end()};
    }

    engine_test::EngineHarness engine;
    bool built = false;
};

} // namespace osc_test
