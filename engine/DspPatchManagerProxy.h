#pragma once

// The parameter set of a container inside an oversampler that has none of its
// own: everything is the parameter set around the oversampler, with times
// converted from the inner clock to the outer one on the way out.

#include "engine/IDspPatchManager.h"

class ug_oversampler;

class DspPatchManagerProxy : public IDspPatchManager
{
public:
    /// Keeps only the oversampler (not owned; it owns the proxy). // [thread that builds the graph]
    DspPatchManagerProxy(ug_container* container, ug_oversampler* oversampler);

    // Forwarded, MIDI and automation at the outer time
    void OnMidi(ug_container* container, int64_t timestamp, const uint8_t* message, int32_t size,
                bool controllersOnly) override;
    void vst_Automation(ug_container* container, int64_t timestamp, int32_t controllerId, float normalised,
                        bool driveHostControls, bool driveParameters) override;
    dsp_patch_parameter_base* GetHostControl(int32_t hostControl, int32_t moduleHandle) override;
    dsp_patch_parameter_base* GetParameter(int32_t moduleHandle, int32_t moduleParamId) override;
    void ConnectHostControl2(int32_t hostControl, UPlug* pin) override;
    FeedbackTrace* InitSetDownstream(ug_container* container) override;
    void setupContainerHandles(ug_container* container) override;

    // The outer set owns these: nothing here
    dsp_patch_parameter_base* createPatchParameter(int32_t) override { return nullptr; }
    ug_container* Container() override { return nullptr; }
    int32_t getMidiChannel() override { return 0; }
    void InitializeAllParameters() override {}
    void SendInitialUpdates() override {}
    void OnUiMsg(int32_t, vorn::hosting::my_input_stream&) override {}
    void setParameterNormalized(int64_t, int32_t, float, int32_t) override {}
    void setParameterNormalizedDaw(int64_t, int32_t, float, int32_t) override {}
    void setPreset(const DawPreset*) override {}
    void setPresetState(const std::string&, bool) override {}
    void getPresetState(std::string&, bool) override {}
    void setMidiChannel(int32_t) override {}
    void setMidiCvVoiceControl() override {}
    void vst_setAutomationId(dsp_patch_parameter_base*, int32_t) override {}

private:
    IDspPatchManager* outer() const;

    ug_oversampler* oversampler_;
};
