#pragma once

// The engine-side twin of one parameter of a container's parameter set, as far
// as the graph build needs it: the fields of its patch element and the value of
// each voice slot in raw form. The typed parameter classes, their messages and
// MIDI automation build on this.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/EventProcessor.h"
#include "foundation/RawView.h"

class IDspPatchManager;
class TiXmlElement;
class UPlug;

class dsp_patch_parameter_base : public dsp_msg_target
{
public:
    /// A parameter of a class id (19, 20, 21, 22, 23, 24, 28 or 30). // [thread that builds the graph]
    explicit dsp_patch_parameter_base(int32_t classId);
    ~dsp_patch_parameter_base() override;

    /// Whether a class id names a parameter class. // [any thread]
    static bool isParameterClass(int32_t classId) noexcept;

    /// Reads the parameter element: fields, slot count and the values of the slots. // [thread that builds the graph]
    virtual void Initialize(TiXmlElement* element);
    /// Parses a value text of the parameter's type into one slot; slots outside the storage are skipped. // [thread that builds the graph]
    void SetValueFromXml(const std::string& text, int32_t slot, int32_t patch);
    /// The raw value of a slot (patch 0 only); empty outside the storage. // [any thread]
    RawView GetValueRaw2(int32_t patch, int32_t slot) const noexcept;
    /// Stores a raw value into a slot; true when it changed. // [thread that builds the graph]
    bool SetValueRaw2(RawView value, int32_t patch, int32_t slot);
    /// Adds an output pin that the parameter drives. // [thread that builds the graph]
    void ConnectPin2(UPlug* pin);

    // Fields of the parameter element. // [any thread that owns the graph]
    void setPatchMgr(IDspPatchManager* manager) { patchManager_ = manager; }
    IDspPatchManager* getPatchMgr() const { return patchManager_; }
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
    int32_t slotCount() const { return static_cast<int32_t>(slots_.size()); }
    const std::vector<UPlug*>& drivenPins() const { return pins_; }

private:
    int32_t classId_;
    int32_t hostIndex_ = -1;
    IDspPatchManager* patchManager_ = nullptr;
    int32_t controllerId_ = -1;
    std::string sysexText_;
    bool perVoice_ = false;
    bool gate_ = false;
    bool sdk2BackwardCompatibility_ = false;
    int32_t hostControl_ = -1;
    std::vector<std::string> slots_; ///< raw value of patch 0 per slot
    std::vector<UPlug*> pins_;
    int32_t moduleHandle_ = -1;
    int32_t moduleParamId_ = 0;
    bool persistant_ = true;
    bool ignoreProgramChange_ = false;
};
