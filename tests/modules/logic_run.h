#pragma once

// One module under test with its inputs fed by pattern sources or static
// defaults and each watched output heard by a recorder, so a test reads whole
// output signals sample by sample and the states announced on them.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/conversion.h"
#include "signal_run.h"

namespace modules_test
{

class ModuleUnderTest
{
public:
    static constexpr int handle = 2;

    struct Feed
    {
        int pin;
        std::vector<float> pattern; ///< sample t of the run; the last entry holds on
    };

    /// `pins` is the inner XML of the module's <Plugs> (defaults, auto-copied pins). [test thread]
    ModuleUnderTest(const std::string& type, const std::string& pins, std::vector<Feed> feeds,
                    std::vector<int> watchedOutputs)
        : watched_(std::move(watchedOutputs))
    {
        namespace p = engine_test::patch;
        std::string modules = p::module(type, handle, pins.empty() ? std::string{} : p::plugs(pins));
        std::string lines;
        for (size_t i = 0; i < feeds.size(); ++i)
        {
            modules += p::module("Test Pattern Source", sourceHandle(i));
            lines += p::line(sourceHandle(i), 0, handle, feeds[i].pin);
        }
        for (size_t j = 0; j < watched_.size(); ++j)
        {
            modules += p::module("Test Recorder", recorderHandle(j));
            lines += p::line(handle, watched_[j], recorderHandle(j), 0);
        }
        run = std::make_unique<SignalRun>(modules, lines);
        if (!run->built)
            return;
        for (size_t i = 0; i < feeds.size(); ++i)
            run->pattern(sourceHandle(i), std::move(feeds[i].pattern));
        run->open();
    }

    bool built() const { return run->built; }
    void blocks(int count) { run->blocks(count); }
    /// Every sample of the j-th watched output so far. [test thread]
    const std::vector<float>& samples(size_t j) { return run->recorder(recorderHandle(j))->samples; }
    /// The states announced on the j-th watched output. [test thread]
    std::vector<engine_test::TestRecorder::Update> reports(size_t j)
    {
        return reportsOf(*run->recorder(recorderHandle(j)), 0);
    }
    template <class T>
    T* module()
    {
        return run->module<T>(handle);
    }
    /// Gives input `pin` a new static value (volts text) at the current time. [test thread]
    void setStatic(int pin, const std::wstring& volts)
    {
        run->engine.sendToEngine(handle, id_to_long("setd"), pinDefaultPayload(pin, volts));
    }

    std::unique_ptr<SignalRun> run;

private:
    static int sourceHandle(size_t i) { return 10 + static_cast<int>(i); }
    static int recorderHandle(size_t j) { return 30 + static_cast<int>(j); }

    std::vector<int> watched_;
};

/// `count` copies of `value` followed by `rest`.
inline std::vector<float> held(size_t count, float value, std::vector<float> rest = {})
{
    std::vector<float> samples(count, value);
    samples.insert(samples.end(), rest.begin(), rest.end());
    return samples;
}

/// A clock of `period` samples, high (0.5) for the first half of each period, starting high at sample 0.
inline std::vector<float> clock(int period, int periods)
{
    std::vector<float> samples;
    for (int k = 0; k < periods; ++k)
        for (int s = 0; s < period; ++s)
            samples.push_back(s < period / 2 ? 0.5f : 0.0f);
    return samples;
}

} // namespace modules_test
