#pragma once

// What everything outside a container sees of the container's parameter set.
// The graph build reaches the parameter set only through this interface.

#include <cstdint>
#include <string>

class TiXmlElement;
class UPlug;
namespace vorn::hosting
{
class my_input_stream;
}
class ug_container;
class dsp_patch_parameter_base;
struct FeedbackTrace;
struct DawPreset;

class IDspPatchManager
{
public:
    virtual ~IDspPatchManager() = default;

    /// Registers the parameters as message targets and sends their first values. // [render-host or audio thread, when the container opens]
    virtual void InitializeAllParameters() = 0;
    /// Every parameter that is not per-voice sends its value as a first, initial change. // [audio thread]
    virtual void SendInitialUpdates() = 0;
    /// The container's automator output has opened: initial updates that waited for it go out. // [render-host or audio thread, when the container opens]
    virtual void automatorOutputOpened() {}
    /// Host automation by host index; an index outside the table changes nothing. // [audio thread]
    virtual void setParameterNormalized(int64_t timestamp, int32_t hostIndex, float normalised, int32_t flags) = 0;
    /// Host automation by parameter handle; an unknown handle changes nothing. // [audio thread]
    virtual void setParameterNormalizedDaw(int64_t timestamp, int32_t handle, float normalised, int32_t flags) = 0;
    /// Loads a host's preset; unknown handles and voices are skipped. // [audio thread]
    virtual void setPreset(const DawPreset* preset) = 0;
    /// Messages addressed to the parameter set: "EIPC", "setc". // [audio thread]
    virtual void OnUiMsg(int32_t messageId, vorn::hosting::my_input_stream& payload) = 0;
    /// Applies a preset-state text; `building` while the graph is built. // [thread that builds the graph]
    virtual void setPresetState(const std::string& text, bool building) = 0;
    /// The preset-state text of the parameters; `engineState` for a rebuild. // [thread that builds the graph]
    virtual void getPresetState(std::string& text, bool engineState) = 0;
    /// The first parameter of that host control whose module handle matches. // [thread that builds the graph]
    virtual dsp_patch_parameter_base* GetHostControl(int32_t hostControl, int32_t moduleHandle) = 0;
    /// A new parameter of a class id, owned by this set; null for an unknown id. // [thread that builds the graph]
    virtual dsp_patch_parameter_base* createPatchParameter(int32_t classId) = 0;
    /// Connects a pin to a host-control value of this set or an enclosing one. // [thread that builds the graph]
    virtual void ConnectHostControl2(int32_t hostControl, UPlug* pin) = 0;
    /// Marks the pins that per-voice parameters of the container drive; a feedback trace or null. // [thread that builds the graph]
    virtual FeedbackTrace* InitSetDownstream(ug_container* container) = 0;
    /// Stores the MIDI channel. // [any thread that owns the graph]
    virtual void setMidiChannel(int32_t channel) = 0;
    /// The MIDI channel; -1 all. // [any thread that owns the graph]
    virtual int32_t getMidiChannel() = 0;
    /// Marks the parameter set as fed by a MIDI-CV redirect. // [render-host thread]
    virtual void setMidiCvVoiceControl() {}
    /// Re-registers a parameter in the automation map; -2 makes it the one waiting for MIDI learn. // [audio thread]
    virtual void vst_setAutomationId(dsp_patch_parameter_base* parameter, int32_t controllerId) = 0;
    /// The owning container. // [any thread that owns the graph]
    virtual ug_container* Container() = 0;
    /// Gives the container to the parameters whose module handle is its handle. // [thread that builds the graph]
    virtual void setupContainerHandles(ug_container* container) = 0;
    /// The first parameter of that module and module parameter id. // [thread that builds the graph]
    virtual dsp_patch_parameter_base* GetParameter(int32_t moduleHandle, int32_t moduleParamId) = 0;
    /// Interprets one MIDI message for the parameters; a message too short for its form is ignored. // [audio thread]
    virtual void OnMidi(ug_container* container, int64_t timestamp, const uint8_t* message, int32_t size,
                        bool controllersOnly) = 0;
    /// A normalised controller value to the parameters it drives. // [audio thread]
    virtual void vst_Automation(ug_container* container, int64_t timestamp, int32_t controllerId, float normalised,
                                bool driveHostControls, bool driveParameters) = 0;
};
