#pragma once

// Builds a DSP patch into an audio master through the module database and runs
// it block by block against a stand-in host, so that a test can read output
// buffers, pin updates and the messages sent to the GUI.
//
//   EngineHarness engine;
//   ASSERT_TRUE(engine.build(patch::document(patch::module("Test Source", 2) + ...)));
//   engine.open();
//   engine.process(96);
//   auto* recorder = engine.module<TestRecorder>(3);

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/DspPatchXml.h"
#include "engine/FeedbackTrace.h"
#include "engine/MvAudioMaster.h"
#include "engine/harness/PatchXml.h"
#include "engine/harness/StandInShell.h"
#include "engine/harness/TestModules.h"
#include "engine/ug_container.h"

class TiXmlDocument;
class UPlug;
class ug_base;

namespace engine_test
{

/// The modules of type T in the first voice of `container`, in list order. [test thread]
template <class T>
std::vector<T*> modulesOf(const ug_container& container)
{
    std::vector<T*> found;
    for (ug_base* module : container.front()->UGList)
        if (auto* typed = dynamic_cast<T*>(module))
            found.push_back(typed);
    return found;
}

class EngineHarness
{
public:
    /// A master at this rate and driver buffer size (block size as the engine derives it); the shell
    /// records the times of up to `serviceRecords` ring services and has queues of `queueBytes`. [test thread]
    explicit EngineHarness(float sampleRate = 44100.0f, int driverBufferSize = 96,
                           int32_t latencyConstraint = LatencyNone, size_t serviceRecords = 1 << 16,
                           int32_t queueBytes = 1 << 16);
    ~EngineHarness();
    EngineHarness(const EngineHarness&) = delete;
    EngineHarness& operator=(const EngineHarness&) = delete;

    /// Parses and builds a patch; false when the XML does not parse or a feedback loop stops the build. [test thread]
    bool build(const std::string& patchXml, const dsp_patch::PresetStates& presets = {});
    /// Opens the built graph for processing. [test thread]
    void open();
    /// One driver callback of `frames` samples, with the given driver buffers (or none). [test thread]
    void process(int frames, std::vector<float*> outputs = {}, std::vector<const float*> inputs = {});

    MvAudioMaster& master() { return *master_; }
    StandInShell& shell() { return shell_; }
    /// The root container, null before a build. [test thread]
    ug_container* root() const;
    /// The module registered under a handle, or null. [test thread]
    ug_base* module(int handle);
    /// The module under a handle as T, or null. [test thread]
    template <class T>
    T* module(int handle)
    {
        return dynamic_cast<T*>(module(handle));
    }
    /// The modules of type T in the root container's first voice, in list order. [test thread]
    template <class T>
    std::vector<T*> modulesOf() const
    {
        return engine_test::modulesOf<T>(*root());
    }
    /// Pin `index` of the module under a handle, or null. [test thread]
    UPlug* pin(int handle, int index);
    /// The sample buffer of an audio pin (its own or its source's), or null. [test thread]
    const float* audio(int handle, int index);
    /// Sends a GUI record to the engine and lets the master take it. [test thread]
    void sendToEngine(int handle, int32_t id, const std::vector<uint8_t>& payload);
    /// The feedback loop that stopped the last build, if any. [test thread]
    const std::optional<FeedbackTrace>& feedbackTrace() const { return trace_; }

private:
    StandInShell shell_;
    std::unique_ptr<MvAudioMaster> master_;
    std::unique_ptr<TiXmlDocument> document_;
    std::optional<FeedbackTrace> trace_;
};

} // namespace engine_test
