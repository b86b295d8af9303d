#pragma once

// The parameter set of a container that has a "PatchManager" element: owns the
// container's DSP-side parameters and finds them by handle, module and host
// control. This form carries what the graph build uses; MIDI controllers,
// automation and preset texts build on it.

#include <array>
#include <map>
#include <memory>
#include <vector>

#include "engine/IDspPatchManager.h"

class DspPatchManager : public IDspPatchManager
{
public:
    /// An empty set of the container; MIDI channel -1. // [thread that builds the graph]
    explicit DspPatchManager(ug_container* container);
    ~DspPatchManager() override;

    void InitializeAllParameters() override;
    /// Waits for the container's automator output when it has not opened yet. // [render-host or audio thread, when the container opens]
    void SendInitialUpdates() override;
    void automatorOutputOpened() override;
    void setParameterNormalized(int64_t timestamp, int32_t hostIndex, float normalised, int32_t flags) override;
    void setParameterNormalizedDaw(int64_t timestamp, int32_t handle, float normalised, int32_t flags) override;
    void setPreset(const DawPreset* preset) override;
    void vst_setAutomationId(dsp_patch_parameter_base* parameter, int32_t controllerId) override;

    /// Interprets one MIDI message for the container's parameters; a message too short for its form is ignored. // [audio thread]
    void OnMidi(ug_container* container, int64_t timestamp, const uint8_t* message, int32_t size,
                bool controllersOnly) override;
    /// A normalised controller value to the parameters it drives; a parameter waiting for learn takes the id. // [audio thread]
    void vst_Automation(ug_container* container, int64_t timestamp, int32_t controllerId, float normalised,
                        bool driveHostControls, bool driveParameters) override;
    /// Raw bytes into slot 0 of every parameter registered under exactly the id. // [audio thread]
    void vst_Automation2(int64_t timestamp, int32_t controllerId, const void* data, int32_t size);
    /// The parameter waiting for MIDI learn, or null. // [audio thread]
    dsp_patch_parameter_base* learningParameter() const { return learning_; }
    void OnUiMsg(int32_t messageId, vorn::hosting::my_input_stream& payload) override;
    /// Whether preset loads leave parameters that ignore program changes alone. // [audio thread]
    bool ignoresProgramChange() const { return ignoreProgramChange_; }
    /// Applies a preset-state text; one that does not parse changes nothing, unknown ids are skipped. // [thread that builds the graph, audio thread]
    void setPresetState(const std::string& text, bool building) override;
    /// The values and MIDI assignments as a preset-state text; `engineState` adds what a rebuild must keep. // [audio thread]
    void getPresetState(std::string& text, bool engineState) override;
    dsp_patch_parameter_base* GetHostControl(int32_t hostControl, int32_t moduleHandle) override;
    dsp_patch_parameter_base* createPatchParameter(int32_t classId) override;
    void ConnectHostControl2(int32_t hostControl, UPlug* pin) override;
    FeedbackTrace* InitSetDownstream(ug_container* container) override;
    void setMidiChannel(int32_t channel) override { midiChannel_ = channel; }
    int32_t getMidiChannel() override { return midiChannel_; }
    void setMidiCvVoiceControl() override { midiCvVoiceControl_ = true; }
    /// Whether a MIDI-CV redirect feeds this parameter set. // [any thread]
    bool midiCvVoiceControl() const { return midiCvVoiceControl_; }
    ug_container* Container() override { return container_; }
    void setupContainerHandles(ug_container* container) override;
    dsp_patch_parameter_base* GetParameter(int32_t moduleHandle, int32_t moduleParamId) override;

    /// The first parameter with that handle. // [any thread that owns the graph]
    virtual dsp_patch_parameter_base* GetParameter(int32_t handle);
    /// The first parameter of the host control whose module handle is -1 or the container's handle. // [thread that builds the graph]
    dsp_patch_parameter_base* GetParameter(ug_container* container, int32_t hostControl);
    /// Appends a parameter it then owns. // [thread that builds the graph]
    void AddParam(dsp_patch_parameter_base* parameter);
    /// The parameters in creation order. // [any thread that owns the graph]
    const std::vector<std::unique_ptr<dsp_patch_parameter_base>>& parameters() const { return parameters_; }
    /// Parameters by host index, null where none has it; filled when processing starts. // [audio thread]
    const std::vector<dsp_patch_parameter_base*>& hostIndexTable() const { return hostIndexTable_; }

private:
    std::vector<std::unique_ptr<dsp_patch_parameter_base>> parameters_;
    ug_container* container_;
    void controlChange(ug_container* container, int64_t timestamp, int32_t controller, int32_t value, bool controllersOnly);
    void resetControllers(ug_container* container, int64_t timestamp, bool midi2, bool controllersOnly);
    void systemExclusive(ug_container* container, int64_t timestamp, const uint8_t* message, int32_t size,
                         bool controllersOnly);
    void midi2Packet(ug_container* container, int64_t timestamp, const uint8_t* packet, bool controllersOnly);

    std::vector<dsp_patch_parameter_base*> hostIndexTable_;
    dsp_patch_parameter_base* learning_ = nullptr;
    std::multimap<int32_t, dsp_patch_parameter_base*> automation_; ///< controller id to the parameters it drives
    std::array<int16_t, 32> controllerValues_{};
    uint16_t rpn_ = 0xFFFF;
    uint16_t nrpn_ = 0xFFFF;
    /// Last 14-bit value per data-entry key: NRPN 0-0x3FFF, RPN + 0x4000, 0x8000 with neither chosen.
    /// Every key has its slot from the start, so the audio thread never inserts.
    std::vector<uint16_t> dataEntry_ = std::vector<uint16_t>(0x8001, 0);
    int32_t midiChannel_ = -1;
    bool midiCvVoiceControl_ = false;
    bool ignoreProgramChange_ = false;
    bool initialUpdatesWaiting_ = false; ///< the automator opened before its output
};
