#pragma once

// Editor-side parameter of a module or of a host control. This is the small core
// the document needs: who it belongs to and a raw value per field. Per-program and
// per-voice values, text forms and the engine link build on it.

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "foundation/ParameterFieldType.h"
#include "parameters/ui_msg_target.h"

class CPatchManager;

class PatchParameter_base : public ui_msg_target
{
public:
    /// A parameter of `owner` (a module, or a container for a host control) with that id. // [GUI thread]
    PatchParameter_base(const void* owner, int32_t id, int32_t hostControl);

    const void* owner() const { return owner_; }
    int32_t getId() const { return id_; }
    /// The host control it stands for; -1 for a module parameter. // [GUI thread]
    int32_t getHostControl() const { return hostControl_; }

    /// The manager that holds the parameter; null until it is added. // [GUI thread]
    CPatchManager* getPatchManager() const { return patchManager_; }
    /// Records the manager that holds the parameter. // [GUI thread]
    void setPatchManager(CPatchManager* manager) { patchManager_ = manager; }
    /// The parameter's short name. // [GUI thread]
    const std::wstring& getName() const { return name_; }
    /// [GUI thread]
    void setName(std::wstring name) { name_ = std::move(name); }

    /// Stores the raw bytes of a field. // [GUI thread]
    void SetValueRaw(int32_t field, const void* data, int32_t size, int32_t voice = 0, int32_t program = -1);
    /// The raw bytes of a field; empty when never set. // [GUI thread]
    const std::vector<char>& GetValueRaw(int32_t field, int32_t voice = 0, int32_t program = -1) const;
    /// The field read as a 32-bit integer; 0 when it holds fewer than 4 bytes. // [GUI thread]
    int32_t GetValueInt(int32_t field, int32_t voice = 0, int32_t program = -1) const;

    /// Binds the parameter to its module (or a host control's container); null for none. // [GUI thread]
    void setOwner(const void* owner) { owner_ = owner; }
    /// Binds the parameter to a host control. // [GUI thread]
    void setHostControl(int32_t hostControl) { hostControl_ = hostControl; }
    /// Whether the parameter has an engine-side counterpart. // [GUI thread]
    virtual bool instansiateDsp() const { return true; }
    /// The current program changed; the value is shown again. // [GUI thread]
    virtual void SetProgram() {}
    /// Copies the current program's voice-0 value into programs first to last. // [GUI thread]
    virtual void CopyPatch(int32_t source, int32_t first, int32_t last);
    /// Number of voices that hold a value. // [GUI thread]
    virtual int32_t getVoiceCount() const { return isPolyphonic ? 128 : 1; }
    /// Number of programs that hold a value. // [GUI thread]
    virtual int32_t getPatchCount() const { return ignorePatchChange ? 1 : 128; }
    /// Queues the value of that patch and voice for the engine. // [GUI thread]
    virtual void UpdateDspValue(int32_t patch, int32_t voice)
    {
        (void)patch;
        (void)voice;
    }
    /// Rebuilds the patch memory; with `initialise` every patch holds the default. // [GUI thread]
    virtual void InitializePatchMemory(bool initialise, int32_t patchCount)
    {
        (void)initialise;
        (void)patchCount;
    }
    /// Tells the manager's observers and the watchers the field's current value. // [GUI thread]
    virtual void UpdateGui(int32_t field, int32_t voice)
    {
        (void)field;
        (void)voice;
    }
    /// The value of that patch and voice mapped to 0 to 1. // [GUI thread]
    virtual float getValueNormalised(int32_t patch, int32_t voice) const
    {
        (void)patch;
        (void)voice;
        return 0.0f;
    }
    /// [GUI thread]
    virtual bool is_read_only() const { return false; }
    /// The datatype of the Value field; -1 unknown. // [GUI thread]
    virtual int32_t valueDatatype() const { return -1; }
    /// Whether the parameter becomes a parameter of an exported plug-in. // [GUI thread]
    bool doesExportToPlugin() const;

    bool stateful = true;
    bool isPrivate = false;
    bool ignorePatchChange = true;
    bool isPolyphonic = false;
    bool isPolyphonicGate = false;
    bool sdk2BackwardCompatibility = false;
    int32_t automation = -1;
    int32_t vstParameterNumber = -1;

private:
    const void* owner_;
    int32_t id_;
    int32_t hostControl_;
    CPatchManager* patchManager_ = nullptr;
    std::wstring name_;
    int32_t effectivePatch(int32_t program) const;

    std::map<std::tuple<int32_t, int32_t, int32_t>, std::vector<char>> fields_;
};
