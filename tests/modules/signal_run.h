#pragma once

// A small patch of real modules run block by block in the engine harness: the
// fixture of the filter, delay and level module tests.

#include <string>
#include <vector>

#include "engine/harness/EngineHarness.h"
#include "module_test_support.h"

namespace modules_test
{

class SignalRun
{
public:
    static constexpr int blockSize = 96;

    /// Builds the modules and wires (patch XML fragments) at 44.1 kHz. [test thread]
    SignalRun(const std::string& modules, const std::string& lines, int32_t latency = LatencyNone)
        : engine(44100.0f, blockSize, latency)
    {
        registerModuleKinds();
        built = engine.build(engine_test::patch::document(engine_test::patch::modules(modules) +
                                                           engine_test::patch::lines(lines)));
    }

    /// Gives a pattern source its samples; call before open. [test thread]
    void pattern(int handle, std::vector<float> samples)
    {
        if (auto* source = engine.module<PatternSource>(handle))
            source->pattern = std::move(samples);
    }
    void open() { engine.open(); }
    /// Runs `count` blocks. [test thread]
    void blocks(int count)
    {
        for (int i = 0; i < count; ++i)
            engine.process(blockSize);
    }
    /// The sample of an audio pin at a block position of the last block. [test thread]
    float at(int handle, int pin, int position = blockSize - 1) { return engine.audio(handle, pin)[position]; }
    template <class T>
    T* module(int handle)
    {
        return engine.module<T>(handle);
    }
    engine_test::TestRecorder* recorder(int handle) { return engine.module<engine_test::TestRecorder>(handle); }

    engine_test::EngineHarness engine;
    bool built = false;
};

/// A "Test Source" streaming `level` (its Level pin's default). [test thread]
inline std::string testSource(int handle, const std::string& level)
{
    return engine_test::patch::module("Test Source", handle,
                                      engine_test::patch::plugs(engine_test::patch::pinDefault(1, level)));
}

/// The recorder's state reports of one pin.
inline std::vector<engine_test::TestRecorder::Update> reportsOf(const engine_test::TestRecorder& recorder, int pin)
{
    std::vector<engine_test::TestRecorder::Update> found;
    for (const auto& update : recorder.updates)
        if (update.pin == pin)
            found.push_back(update);
    return found;
}

} // namespace modules_test
