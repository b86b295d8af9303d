#pragma once

// One instance of an exported plug-in as a host sees it: a processor of the
// current module interface whose pins are the descriptor's, in its order, and
// behind them the design's engine in its plug-in form. Audio pins feed "VST
// Input" and read "VST Output"; "MIDI In" goes to the input module; parameter
// pins automate the exported parameters by plug-in parameter number; host
// time pins set the tempo and position. Each instance owns its own engine, so
// instances share nothing but the bundle's documents.

#include <atomic>
#include <memory>
#include <vector>

#include <tinyxml.h>

#include "engine/AudioCallbackScope.h"
#include "engine/my_VstTimeInfo.h"
#include "export/runtime/PluginBundle.h"
#include "export/runtime/PluginShell.h"
#include "foundation/vorn_processor_api.h"

class MvAudioMaster;

namespace vorn_runtime
{

class VornPluginProcessor final : public vorn::api::IProcessor
{
public:
    /// A processor of the bundle's design, not yet open. // [thread that creates the processor]
    explicit VornPluginProcessor(std::shared_ptr<const PluginBundle> bundle);
    ~VornPluginProcessor();

    vorn::ReturnCode queryInterface(const vorn::api::Guid* iid, void** returnInterface) override;
    std::int32_t addRef() override;
    std::int32_t release() override;

    /// Builds and opens the engine at the host's rate and block size; -1 when the patch does not build. // [thread of open]
    vorn::ReturnCode open(vorn::api::IUnknown* host) override;
    /// Stores the host buffer of an audio pin; -1 for any other pin. // [audio thread]
    vorn::ReturnCode setBuffer(std::int32_t pinId, float* buffer) override;
    /// Runs the engine, applying each event at its sample. // [audio thread]
    void process(std::int32_t count, const vorn::api::Event* events) override;

private:
    /// process() cut at each event and into blocks the engine takes; kept apart so that the usual call needs no frame. // [audio thread]
    [[gnu::noinline]] void processInPieces(int32_t count, const vorn::api::Event* events) noexcept;
    void runEngine(int32_t offset, int32_t frames) noexcept;
    void routeChannels() noexcept;
    void applyEvent(const vorn::api::Event& event) noexcept;
    void applyHostTime(int32_t which, const vorn::api::Event& event) noexcept;

    std::atomic<int32_t> references_{1};
    std::shared_ptr<const PluginBundle> bundle_;
    PluginShell shell_;
    TiXmlDocument patch_; ///< the master reads its elements while it lives
    std::unique_ptr<MvAudioMaster> master_;
    std::vector<float*> pinBuffers_;        ///< per pin; null for pins without audio
    std::vector<const float*> inputs_;      ///< per audio input, at the start of the host's buffer
    std::vector<float*> outputs_;           ///< per audio output, at the start of the host's buffer
    std::vector<const float*> inputsAt_;    ///< inputs_ offset to an event inside the current call
    std::vector<float*> outputsAt_;         ///< outputs_ offset to an event inside the current call
    std::vector<float> silence_;            ///< read by inputs the host gave no buffer
    int32_t chunk_ = 0;                     ///< most frames one engine call takes
    my_VstTimeInfo time_;
    bool timeChanged_ = false;
    audio_callback::Reserved audioCall_;    ///< marks the host's audio thread inside process()
};

} // namespace vorn_runtime
