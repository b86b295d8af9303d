#pragma once

// Editor-side parameter of a module or of a host control. It keeps its value for
// every voice and program (the patch memory), answers the further properties by
// field id, tells the patch manager and its watchers of changes, and keeps its
// twin in the engine up to date through the GUI-to-engine queue: values by the
// waiting-senders service, settings directly.
//
// Everything here runs on the GUI thread.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/PatchStorage.h"
#include "foundation/ParameterFieldType.h"
#include "foundation/RawView.h"
#include "foundation/TimerManager.h"
#include "foundation/queued_users.h"
#include "parameters/ui_msg_target.h"
#include "registry/ExportFormatType.h"
#include "uikit/state.h"

class CPatchManager;
class IPluginGui;
class TiXmlElement;
class XmlOut;
struct parameter_description;

namespace tinyxml2
{
class XMLElement;
}
namespace vorn::hosting
{
class IWriteableQue;
class my_input_stream;
class my_output_stream;
} // namespace vorn::hosting

class PatchParameter_base : public ui_msg_target, public vorn::hosting::QueClient, public mv_sdk::TimerClient
{
public:
    /// Programs a parameter that follows program changes keeps.
    static constexpr int32_t programCount = 128;
    /// Voices of a polyphonic parameter.
    static constexpr int32_t polyphonicVoiceCount = 128;
    /// Period of the grab timer, in ms.
    static constexpr int32_t grabTimerMs = 50;

    /// A parameter of `owner` (a module, or a container for a host control) with that id; plain defaults,
    /// no patch memory. // [GUI thread]
    PatchParameter_base(const void* owner, int32_t id, int32_t hostControl);
    /// The parameter `description` declares for `module`. // [GUI thread]
    PatchParameter_base(const void* module, const parameter_description& description);
    /// Leaves the waiting senders and the timer; frees the patch memory. // [GUI thread]
    ~PatchParameter_base() override;
    PatchParameter_base(const PatchParameter_base&) = delete;
    PatchParameter_base& operator=(const PatchParameter_base&) = delete;

    // Identity

    /// The module (or, for a host control, the container) it belongs to; null when read from a file. // [GUI thread]
    const void* owner() const { return owner_; }
    /// [GUI thread]
    void setOwner(const void* owner) { owner_ = owner; }
    /// The parameter's id in its module; the complement of the host control for host parameters. // [GUI thread]
    int32_t getId() const { return id_; }
    /// [GUI thread]
    void setParameterId(int32_t id) { id_ = id; }
    /// The host control it stands for; -1 for a module parameter. // [GUI thread]
    int32_t getHostControl() const { return hostControl_; }
    /// [GUI thread]
    void setHostControl(int32_t hostControl) { hostControl_ = hostControl; }
    /// The module's document handle; -1 without a module and for host controls (the engine patch's view). // [GUI thread]
    int32_t ModuleHandle() const;
    /// The document handle of the owner, also the container of a host control; -1 without one. // [GUI thread]
    int32_t ownerHandle() const;

    /// The manager that holds the parameter; null until it is added. // [GUI thread]
    CPatchManager* getPatchManager() const { return patchManager_; }
    /// Records the manager that holds the parameter. // [GUI thread]
    void setPatchManager(CPatchManager* manager) { patchManager_ = manager; }
    /// The parameter's short name. // [GUI thread]
    const std::wstring& getName() const { return name_; }
    /// [GUI thread]
    void setName(std::wstring name) { name_ = std::move(name); }
    /// The module's path, "/" and the name; the name alone without a module. // [GUI thread]
    std::wstring fullPath() const;

    // Kind (the typed kinds override these)

    /// Persistence class id; -1 for kinds that are not saved by kind. // [GUI thread]
    virtual int32_t ClassTypeId() const { return -1; }
    /// Datatype id of the engine-side twin. // [GUI thread]
    virtual int32_t DspDataTypeID() const { return -1; }
    /// Texts and blobs: the value's size varies. // [GUI thread]
    virtual bool typeIsVariableSize() const { return false; }
    /// Whether the parameter has an engine-side twin. // [GUI thread]
    virtual bool instansiateDsp() const { return true; }
    /// [GUI thread]
    virtual bool can_automate() const { return true; }
    virtual bool is_read_only() const { return false; }
    virtual bool can_rename() const { return true; }

    // Properties

    /// [GUI thread]
    bool isStateful() const { return stateful_.get(); }
    bool isPrivate() const { return private_.get(); }
    bool isPolyphonic() const { return polyphonic_; }
    bool isPolyphonicGate() const { return polyphonicGate_; }
    void setPolyphonic(bool polyphonic) { polyphonic_ = polyphonic; }
    void setPolyphonicGate(bool gate) { polyphonicGate_ = gate; }
    int32_t automation() const { return automation_; }
    const std::wstring& automationSysex() const { return automationSysex_; }
    const std::string& hint() const { return hint_; }
    bool isGrabbed() const { return grabbed_; }
    int32_t vstParameterNumber() const { return vstParameterNumber_; }
    /// The number an export gives a parameter that has none yet, as SetValueRaw of that field does,
    /// but without marking the document modified: numbering is no edit of the design. // [GUI thread]
    void assignExportNumber(int32_t number);
    bool sdk2BackwardCompatibility() const { return sdk2BackwardCompatibility_; }
    void setSdk2BackwardCompatibility(bool on) { sdk2BackwardCompatibility_ = on; }

    // Programs and patch memory

    /// The parameter's own ignore-program-change setting. // [GUI thread]
    bool ownIgnoreProgramChange() const { return ignorePatchChange_.get(); }
    /// Sets the own setting; the patch memory takes the new shape. // [GUI thread]
    void setIgnoreProgramChange(bool ignore) { ignorePatchChange_.set(ignore); }
    /// The three flags as observable states, for views that edit them. // [GUI thread]
    vorn_forms::State<bool>& statefulState() { return stateful_; }
    vorn_forms::State<bool>& privateState() { return private_; }
    vorn_forms::State<bool>& ignoreProgramChangeState() { return ignorePatchChange_; }
    /// The own setting, or the module's container's when that is off. // [GUI thread]
    bool ignoreProgramChange() const;
    /// 0 when it ignores program changes, else the manager's current program. // [GUI thread]
    int32_t EffectivePatch() const;
    /// 1 when it ignores program changes, else 128. // [GUI thread]
    int32_t calcPatchMemorySize() const;
    /// Rebuilds the patch memory with patchCount patches (-1: calcPatchMemorySize()). Every patch starts at the
    /// default, also without initialise: a file read next may not fill them all. // [GUI thread]
    void InitializePatchMemory(bool initialise, int32_t patchCount = -1);
    /// Frees every voice's storage. // [GUI thread]
    void clearPatchMemory();
    /// Reshapes the patch memory after the setting (own or the container's) changed. // [GUI thread]
    void onSetIgnoreProgramChange();
    /// The current program changed. // [GUI thread]
    virtual void SetProgram();
    /// Copies the effective patch's value of voice 0 into patches first to last. // [GUI thread]
    virtual void CopyPatch(int32_t source, int32_t first, int32_t last);
    /// Patches of voice 0's storage. // [GUI thread]
    virtual int32_t getPatchCount() const;
    /// Voice storages. // [GUI thread]
    virtual int32_t getVoiceCount() const;
    /// The storage of a voice; null outside the patch memory. // [GUI thread]
    PatchStorageBase* voiceStorage(int32_t voice) const;

    // Fields

    /// Writes a field from raw bytes (patch -1: the effective patch), notifies and queues the change. // [GUI thread]
    virtual void SetValueRaw(int32_t field, const void* data, int32_t size, int32_t voice = 0, int32_t patch = -1);
    /// A field's raw bytes, valid until the next call on the parameter; empty for a field it lacks. // [GUI thread]
    virtual RawView GetValueImpl(int32_t field, int32_t voice = 0, int32_t patch = -1);
    /// The field's datatype code; -1 when unknown. // [GUI thread]
    virtual int32_t GetDatatype(int32_t field) const;
    /// A copy of a field's raw bytes; empty for a field it lacks. // [GUI thread]
    const std::vector<char>& GetValueRaw(int32_t field, int32_t voice = 0, int32_t patch = -1) const;
    /// The field as int32 when its datatype is int, bool or enum, else 0. // [GUI thread]
    int32_t GetValueInt(int32_t field, int32_t voice = 0, int32_t patch = -1) const;
    /// The field as double when its datatype is float or double, else 0. // [GUI thread]
    double GetValueReal(int32_t field, int32_t voice = 0, int32_t patch = -1) const;
    /// The field's bytes read as wide text. // [GUI thread]
    std::wstring GetValueString(int32_t field, int32_t voice = 0, int32_t patch = -1) const;
    /// Parses a default text into the default value. // [GUI thread]
    virtual void setDefault(const std::wstring& text) { (void)text; }

    /// [GUI thread]
    virtual void setValueNormalised(float normalised, bool mirror) { (void)normalised, (void)mirror; }
    virtual float getValueNormalised(int32_t patch = -1, int32_t voice = 0) { (void)patch, (void)voice; return 0.0f; }

    // Watchers and notification

    /// Adds an object told about every field change (not owned). // [GUI thread]
    void RegisterWatcher(IPluginGui* watcher);
    /// Removes the watcher's first entry. // [GUI thread]
    void UnRegisterWatcher(IPluginGui* watcher);
    /// Tells the manager's observers and the watchers the field's current bytes. // [GUI thread]
    void UpdateGui(int32_t field, int32_t voice);
    /// Marks the owning document modified. // [GUI thread]
    void setDocModified();

    // Text and XML forms

    /// The value text of a voice and patch (UTF-8, never in exponent form). // [GUI thread]
    virtual std::string ToXmlStringSafe(int32_t voice, int32_t patch, int32_t precision) { (void)voice, (void)patch, (void)precision; return {}; }
    /// Stores a value text at a voice and patch. // [GUI thread]
    virtual void FromXmlString(const std::string& text, int32_t voice, int32_t patch);
    /// The current value as the user reads it. // [GUI thread]
    virtual std::wstring vst_getValueAsText() { return {}; }
    /// Appends the project-file element; null when the parameter is not written. // [GUI thread]
    virtual tinyxml2::XMLElement* Export(tinyxml2::XMLElement* parent, ExportFormatType format);
    /// Reads a project-file element into a default-constructed parameter. // [GUI thread]
    virtual void Import(tinyxml2::XMLElement* element, ExportFormatType format);
    /// Appends the engine-patch element, or nothing without an engine twin. // [GUI thread]
    virtual void ExportXml(TiXmlElement* parent, ExportFormatType format);
    /// Writes the engine-patch element, or nothing without an engine twin. // [GUI thread]
    void writeXml(XmlOut& out, ExportFormatType format);
    /// Voice 0's value at the effective patch; a byte count first for variable-size kinds. // [GUI thread]
    void SerialiseValue(vorn::hosting::my_output_stream& stream);
    /// The metadata payload of the "meta" record. // [GUI thread]
    virtual void SerialiseMetaData(vorn::hosting::my_output_stream& stream) { (void)stream; }
    /// Reads the value records of an engine "ppc" record (after its first byte). // [GUI thread]
    virtual void dsp_SerialiseValue(vorn::hosting::my_input_stream& stream);

    // Engine link

    /// The GUI-to-engine queue while the engine runs, else null. // [GUI thread]
    vorn::hosting::IWriteableQue* MessageQueToDsp() const;
    /// Marks the voice's value at the effective patch as not sent and joins the waiting senders; nothing while
    /// the engine does not run. // [GUI thread]
    void UpdateDspValue(int32_t patch, int32_t voice);
    /// Payload length of the "ppc" record it would write now. // [GUI thread]
    int32_t queryQueMessageLength(int32_t available) override;
    /// Writes the "ppc" record; the header always announces exactly the payload written. // [GUI thread]
    void getQueMessage(vorn::hosting::my_output_stream& stream, int32_t length) override;
    /// An engine record addressed to the parameter: "ppc", "ppca", "lern"; others are ignored. // [GUI thread]
    void OnDspMsg(int32_t id, vorn::hosting::my_input_stream& payload) override;
    /// The grab countdown; false stops the timer. // [GUI thread]
    bool OnTimer() override;
    /// Sends "meta" for the kinds that have metadata. // [GUI thread]
    virtual void UpdateDspMetaData() {}
    /// Sends "CCID". // [GUI thread]
    void UpdateDspControllerId();
    /// Sends "CCSX"; a text that does not fit the queue is not sent. // [GUI thread]
    void UpdateDspSysex();

    // Queries of the GUI host interface; each returns 0 and writes its answer.

    /// [GUI thread]
    int32_t CanAutomate(bool* out) const;
    int32_t IsPolyphonic(bool* out) const;
    int32_t IsReadOnly(bool* out) const;
    int32_t IsPrivate(bool* out) const;
    int32_t GetHandle(int32_t* out) const;
    int32_t GetDatatype(int32_t field, int32_t* out) const;
    int32_t Release() { return 0; }

    // Plug-in export

    /// Whether the module is part of the copy being written; false without a module. // [GUI thread]
    bool IsCopyTagged() const;
    /// Whether the parameter becomes a parameter of an exported plug-in. // [GUI thread]
    bool doesExportToPlugin(ExportFormatType format);
    /// Decimals to show for a real value over that range (-1 for other kinds), and the step. // [GUI thread]
    int32_t WavesGetPrecision(float minimum, float maximum, float* step) const;
    /// A slider module whose "Appearance" is 5 or 9 shows its value normalised. // [GUI thread]
    bool WavesIsParamNormalized() const;

    /// The chosen item of the parameter menu ("Learn" 1, "UnLearn" 2, "Edit..." 3). // [GUI thread]
    void OnPopupParameterMenu(int32_t choice);

protected:
    /// Writes the value into the patch memory and notifies as a changed value does; false when unchanged.
    /// // [GUI thread]
    bool setValueBytes(RawView value, int32_t voice, int32_t patch);
    /// Tells the patch manager's observers, when there is a manager. // [GUI thread]
    void notifyManager(int32_t field, int32_t voice, RawView value);
    /// Writes one whole record when the queue has room for it; false (nothing written) otherwise. // [GUI thread]
    bool sendDirect(int32_t messageId, const std::vector<uint8_t>& payload);
    /// Sends "meta" with SerialiseMetaData's payload. // [GUI thread]
    void sendMetaData();
    /// Keeps the scratch bytes of a computed field. // [GUI thread]
    RawView scratch(const void* data, std::size_t size);
    /// Stops the grab a little after the last engine value. // [GUI thread]
    void prolongGrab();

    /// True while a value from the engine is being written: it is not sent back.
    bool updatingFromDsp_ = false;

private:
    void initStates();

    vorn_forms::State<bool> stateful_{true};
    vorn_forms::State<bool> private_{false};
    vorn_forms::State<bool> ignorePatchChange_{true};
    const void* owner_;
    int32_t id_;
    int32_t hostControl_;
    int32_t automation_ = -1;
    std::wstring name_;
    std::string hint_;
    std::vector<IPluginGui*> watchers_;
    CPatchManager* patchManager_ = nullptr;
    std::wstring automationSysex_;
    bool grabbed_ = false;
    int32_t grabCountdown_ = 0;
    bool grabTimerRunning_ = false;
    std::vector<std::unique_ptr<PatchStorageBase>> voices_;
    std::string scratch_;
    mutable std::vector<char> rawCopy_;
    bool polyphonic_ = false;
    bool polyphonicGate_ = false;
    int32_t vstParameterNumber_ = -1;
    int32_t vstDisplayType_ = 0;
    float vstDisplayMin_ = 0.0f;
    float vstDisplayMax_ = 0.0f;
    bool sdk2BackwardCompatibility_ = false;
    // The list this parameter joined, to leave it when destroyed while listed.
    vorn::hosting::QueuedUsers* waitingList_ = nullptr;
};
