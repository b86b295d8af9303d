#pragma once

// The patch manager of a container that has programs of its own: the registry of
// the editor-side parameters of the modules and host controls it serves, and the
// current program. This is the registry core; programs, names, the engine link
// and the XML forms build on it.
//
// The manager knows its container and modules only as owners (it never calls
// them), so it sits below the document.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "parameters/PatchParameter_base.h"
#include "registry/HostControls.h"

class CContainer;
class CUG;
class UniqueSnowflakeOwner;
struct parameter_description;

class CPatchManager
{
public:
    /// The manager owned by `container`. // [GUI thread]
    explicit CPatchManager(CContainer* container);
    virtual ~CPatchManager();
    CPatchManager(const CPatchManager&) = delete;
    CPatchManager& operator=(const CPatchManager&) = delete;

    CContainer* getContainer() const { return container_; }
    /// Records the container that owns this manager. // [GUI thread]
    void setContainer(CContainer* container) { container_ = container; }

    /// Adds the parameter of the kind the description's datatype calls for (once per module and id); returns it, or
    /// null for a datatype without a kind. // [GUI thread]
    PatchParameter_base* RegisterParameter(CUG* module, const parameter_description* description);
    /// Removes the module's parameter with that id, or all of them for -1. // [GUI thread]
    void UnRegister(CUG* module, int32_t parameterId);
    /// The module's parameter with that id, or null. // [GUI thread]
    PatchParameter_base* GetParameter(CUG* module, int32_t parameterId) const;
    /// The host control's parameter of that container; made when missing and `create` is set. // [GUI thread]
    PatchParameter_base* GetHostGeneratedParameter(HostControls hostControl, bool create, CContainer* container,
                                                   const std::wstring& name);
    /// Registers every parameter's handle with the owner, generating one where there is none. // [GUI thread]
    void RegisterHandles(UniqueSnowflakeOwner* owner, bool loading);
    /// Number of parameters held. // [GUI thread]
    std::size_t parameterCount() const { return parameters_.size(); }

    /// The current program, 0 to 127. // [GUI thread]
    int32_t GetProgram() const { return program_; }
    /// Selects a program; indexes outside 0 to 127 are ignored. // [GUI thread]
    virtual void SetProgram(int32_t program);
    /// The name of a program (-1 the current one); empty when none is stored. // [GUI thread]
    virtual std::wstring getProgramNameIndexed(int32_t program) const;
    /// Stores a program's name (-1 the current one) without "=" and ",", the separators of the names list.
    /// // [GUI thread]
    virtual void setProgramNameIndexed(std::wstring name, int32_t program);
    /// Always 128. // [GUI thread]
    int32_t getNumPrograms() const;
    /// The 128 program names joined by ","; an unnamed program reads "Patch " and its number from 001. // [GUI thread]
    std::wstring programNamesListText() const;

    /// A parameter's field changed: the parameter observers hear of it. // [GUI thread]
    virtual void OnParameterUpdate(PatchParameter_base* parameter, int32_t field, int32_t voice, const void* data,
                                   int32_t size);
    /// Marks the current program modified (or not). // [GUI thread]
    void setModified(bool modified) { programModified_ = modified; }
    /// [GUI thread]
    bool isModified() const { return programModified_; }

private:
    CContainer* container_;
    int32_t program_ = 0;
    bool programModified_ = false;
    std::map<int32_t, std::wstring> programNames_;
    std::vector<std::unique_ptr<PatchParameter_base>> parameters_;
};
