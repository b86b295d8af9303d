#pragma once

// Editor-side parameter of a module or of a host control. This is the small core
// the document needs: who it belongs to and a raw value per field. Per-program and
// per-voice values, text forms and the engine link build on it.

#include <cstdint>
#include <map>
#include <string>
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

private:
    const void* owner_;
    int32_t id_;
    int32_t hostControl_;
    CPatchManager* patchManager_ = nullptr;
    std::wstring name_;
    std::map<int32_t, std::vector<char>> fields_;
};
