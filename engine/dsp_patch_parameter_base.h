#pragma once

// The engine-side twin of one parameter of a container's parameter set: the
// fields of its patch element, the value of each voice slot, and the traffic
// around a change (pin events, "ppc" reports to the editor, MIDI automation).
// The value type and its metadata come from the typed dsp_patch_parameter.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/EventProcessor.h"
#include "engine/PatchStorage.h"
#include "foundation/RawView.h"
#include "foundation/queued_users.h"

class IDspPatchManager;
class IMvShellDsp;
class TiXmlElement;
class UPlug;
class ug_container;

class dsp_patch_parameter_base : public dsp_msg_target, public vorn::hosting::QueClient
{
public:
    ~dsp_patch_parameter_base() override;

    /// Whether a class id names a parameter class. // [any thread]
    static bool isParameterClass(int32_t classId) noexcept;
    /// A new parameter of a class id (19, 20, 21, 22, 23, 24, 28 or 30); null for other ids. // [thread that builds the graph]
    static std::unique_ptr<dsp_patch_parameter_base> create(int32_t classId);

    // Value type

    /// [any thread]
    virtual bool typeIsVariableSize() const noexcept = 0;
    virtual int32_t typeSize() const noexcept = 0;
    virtual int32_t dataType() const noexcept = 0;

    /// Automation: a normalised value into a slot; flags bit 0 set means the host. // [audio thread]
    virtual void vst_automate(int64_t timestamp, int32_t slot, float normalised, int32_t flags) noexcept = 0;
    /// The slot's value in 0..1; 0 for types without a range. // [audio thread]
    virtual float GetValueNormalised(int32_t slot) const noexcept { (void)slot; return 0.0f; }
    /// A normalised value into slot 0, reported to the pins and the editor when it changed. // [audio thread]
    virtual void setValueNormalised(float normalised) noexcept = 0;
    /// Reads a "meta" payload; false (metadata unchanged) for a bad one. // [audio thread]
    virtual bool SerialiseMetaData(vorn::hosting::my_input_stream& stream) noexcept = 0;
    /// Stores the default text into every slot. // [thread that builds the graph]
    virtual void InitializePatchMemory(const std::wstring& defaultText) = 0;
    /// [thread that builds the graph]
    virtual void setMetadataRangeMinimum(double minimum) = 0;
    virtual void setMetadataRangeMaximum(double maximum) = 0;
    virtual void setMetadataTextMetadata(const std::wstring& text) = 0;
    /// The slot takes the pin's current value; true when it changed. // [audio thread]
    bool CopyPlugValue(int32_t slot, UPlug* pin) noexcept;

    // Set-up

    /// Reads the parameter element: fields, slot count and the values of the slots. // [thread that builds the graph]
    virtual void Initialize(TiXmlElement* element);
    /// Slot storage for count voices, each with one patch. // [thread that builds the graph]
    void createPatchMemory(int32_t count);
    /// Parses a value text of the parameter's type into one slot; true when it changed. // [thread that builds the graph]
    bool SetValueFromXml(const std::string& text, int32_t slot, int32_t patch);
    /// The text form of a slot's value (patch 0), as SetValueFromXml reads it. // [thread that owns the graph]
    std::string GetValueAsXml(int32_t slot) const;
    /// Adds an output pin that the parameter drives; other pins are ignored. // [thread that builds the graph]
    void ConnectPin2(UPlug* pin);

    // Values

    /// The raw value of a slot (patch 0 only); empty outside the storage. // [any thread]
    RawView GetValueRaw2(int32_t patch, int32_t slot) const noexcept;
    /// Stores a raw value into a slot; true when it changed. // [audio thread]
    bool SetValueRaw2(RawView value, int32_t patch, int32_t slot) noexcept;
    /// Reads a value in the stream form (variable types: int32 length first) into a slot; true when it changed. // [audio thread]
    bool SerialiseValue(vorn::hosting::my_input_stream& stream, int32_t slot, int32_t patch) noexcept;
    /// Writes a slot's value in the stream form. // [audio thread]
    void SerialiseValue(vorn::hosting::my_output_stream& stream, int32_t slot, int32_t patch) const;

    // Changes

    /// Stores into a slot and, when changed, reports it (to the editor when flags & 3) and sends it. // [audio thread]
    void vst_automate2(int64_t timestamp, int32_t slot, RawView value, int32_t flags) noexcept;
    /// A change that came from the editor. // [audio thread]
    void OnValueChangedFromGUI(int32_t slot, bool initial) noexcept;
    /// Sends a slot's value to the driven pins and the voice list; timestamp < 0 means the next block. // [audio thread]
    void OnValueChanged(int32_t slot, int64_t timestamp, bool initial) noexcept;
    /// Sends a slot's value to the driven pins; voice -1 for a parameter that is not per-voice. // [audio thread]
    void SendValuePt2(int64_t timestamp, int32_t slot, int32_t voice, bool initial) noexcept;
    /// Marks a slot for the next "ppc" report; fromGui false marks the change as the engine's. // [audio thread]
    void UpdateUI(bool fromGui, int32_t slot) noexcept;
    /// A module output changed the parameter: the slot takes the pin's value and the editor hears of it. // [audio thread]
    void UpdateOutputParameter(int32_t slot, UPlug* pin) noexcept;
    /// The controller that drives the parameter; -2 waits for MIDI learn. // [audio thread]
    void setAutomation(int32_t controllerId, bool notify) noexcept;
    /// Sends the slot's value out as MIDI through the container's automator output, by the controller id. // [audio thread]
    void outputMidiAutomation(int32_t slot) noexcept;

    // Messages

    /// "ppc", "CCID", "CCSX", "GRAB", "meta"; a bad record changes nothing. // [audio thread]
    void OnUiMsg(int32_t messageId, vorn::hosting::my_input_stream& payload) override;
    /// [audio thread]
    int32_t queryQueMessageLength(int32_t available) override;
    void getQueMessage(vorn::hosting::my_output_stream& stream, int32_t length) override;

    // Fields of the parameter element. // [any thread that owns the graph]
    void setPatchMgr(IDspPatchManager* manager) { patchManager_ = manager; }
    IDspPatchManager* getPatchMgr() const { return patchManager_; }
    void setShell(IMvShellDsp* shell) { shell_ = shell; }
    void setVoiceList(ug_container* voices) { voiceList_ = voices; }
    void SetGrabbed(bool grabbed) { grabbed_ = grabbed; }
    bool isGrabbed() const { return grabbed_; }
    void setEngineOnly(bool engineOnly) { engineOnly_ = engineOnly; }
    int32_t classId() const { return classId_; }
    int32_t HostControl() const { return hostControl_; }
    int32_t ModuleHandle() const { return moduleHandle_; }
    int32_t ModuleParameterId() const { return moduleParamId_; }
    int32_t HostIndex() const { return hostIndex_; }
    bool isPolyphonic() const { return perVoice_; }
    bool isPolyphonicGate() const { return gate_; }
    bool isPersistant() const { return persistant_; }
    bool ignoresProgramChange() const { return ignoreProgramChange_; }
    int32_t controllerId() const { return controllerId_; }
    const std::wstring& sysexText() const { return sysexText_; }
    void setSysexText(std::wstring text) { sysexText_ = std::move(text); }
    bool changedInEngine() const { return changedInEngine_; }
    bool isSlotDirty(int32_t slot) const noexcept;
    int32_t slotCount() const { return static_cast<int32_t>(slots_.size()); }
    const std::vector<UPlug*>& drivenPins() const { return pins_; }

protected:
    explicit dsp_patch_parameter_base(int32_t classId);
    /// The pin datatype whose raw form the class stores. // [any thread]
    int32_t storedDatatype() const noexcept;
    /// The shell given at start, else the one of the container's audio master. // [audio thread]
    IMvShellDsp* shell() const noexcept;

    /// Reused by the message readers so steady traffic does not allocate.
    std::wstring scratchText_;
    std::string scratchBytes_;

private:
    int32_t slotOf(int32_t slot) const noexcept { return perVoice_ ? slot : 0; }
    /// Appends one value in its stream form to scratchBytes_; false when the record ends first. // [audio thread]
    bool readValue(vorn::hosting::my_input_stream& stream) noexcept;
    /// Reads a whole "ppc" record into the scratch entries; false when it is cut short. // [audio thread]
    bool readValueRecord(vorn::hosting::my_input_stream& stream) noexcept;

    /// One value of a "ppc" record: its slot and its bytes in scratchBytes_.
    struct ScratchEntry
    {
        int32_t slot;
        size_t offset;
        size_t size;
    };
    std::vector<ScratchEntry> scratchEntries_;
    std::string scratchValue_;

    int32_t classId_;
    int32_t hostIndex_ = -1;
    IDspPatchManager* patchManager_ = nullptr;
    int32_t controllerId_ = -1;
    std::wstring sysexText_;
    bool grabbed_ = false;
    bool perVoice_ = false;
    bool gate_ = false;
    int32_t hostControl_ = -1;
    std::vector<std::unique_ptr<PatchStorageBase>> slots_;
    bool changedInEngine_ = false;
    bool sdk2BackwardCompatibility_ = false;
    std::vector<UPlug*> pins_;
    bool engineOnly_ = false;
    ug_container* voiceList_ = nullptr; ///< the container whose voices the slots address
    int32_t moduleHandle_ = -1;
    int32_t moduleParamId_ = 0;
    bool persistant_ = true;
    bool ignoreProgramChange_ = false;
    IMvShellDsp* shell_ = nullptr;
    std::array<int32_t, 128> lastMidiOutput_{}; ///< per voice slot: the value the automator output sent last
};
