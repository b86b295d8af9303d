#pragma once

// The patch manager of a container that has programs of its own: the registry of
// the editor-side parameters of the modules and host controls it serves, the
// current program with its names, and the host interface through which GUI code
// reads, writes and watches those parameters.
//
// The manager knows its container and modules only as owners; what it needs of
// them goes through the document's services (PatchManagerDocument), so it sits
// below the document.

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "parameters/ExportTables.h"
#include "parameters/IGuiHost2.h"
#include "parameters/PatchManagerDocument.h"
#include "parameters/PatchParameter_base.h"
#include "registry/ExportFormatType.h"
#include "registry/HostControls.h"

class CContainer;
class CUG;
class UniqueSnowflakeOwner;
class TiXmlNode;
class XmlOut;
struct parameter_description;

class CPatchManager : public IGuiHost2
{
public:
    /// Notification code the application's observers receive after a program switch.
    static constexpr int32_t ProgramChangedCode = 67;
    /// Parameter-change notification: a parameter came or went.
    static constexpr int32_t ParametersChangedCode = 24;

    /// The manager owned by `container`. // [GUI thread]
    explicit CPatchManager(CContainer* container);
    /// Unregisters and deletes every parameter; observers are not told. // [GUI thread]
    ~CPatchManager() override;
    CPatchManager(const CPatchManager&) = delete;
    CPatchManager& operator=(const CPatchManager&) = delete;

    CContainer* getContainer() const { return container_; }
    /// Records the container that owns this manager. // [GUI thread]
    void setContainer(CContainer* container) { container_ = container; }

    // ---- registry ----

    /// The module's parameter with the description's id, made (once per module and id) of the kind its datatype
    /// calls for; null for a datatype without a kind. // [GUI thread]
    PatchParameter_base* RegisterParameter(CUG* module, const parameter_description* description);
    /// Takes the parameter over and appends it; a handle another object holds is replaced. // [GUI thread]
    void AddParameter(std::unique_ptr<PatchParameter_base> parameter);
    /// Removes and deletes the module's parameter with that id, or all of them for -1. // [GUI thread]
    void UnRegister(CUG* module, int32_t parameterId);
    /// The parameter registered under the handle in the document (of any manager), else one of this manager's;
    /// null when none. // [GUI thread]
    PatchParameter_base* GetParameter(int32_t handle) const;
    /// The module's parameter with that id; null for a negative id or none. // [GUI thread]
    PatchParameter_base* GetParameter(CUG* module, int32_t parameterId) const;
    /// Binds parameters read from a file to their modules; a handle not in the map leaves the parameter without a
    /// module. // [GUI thread]
    void InitModulePointers(const std::map<int32_t, CUG*>& modules,
                            const std::vector<std::pair<PatchParameter_base*, int32_t>>& pairs);
    /// Registers every parameter's handle with the owner; a handle that had to change loses its plug-in number,
    /// and handles the manager holds twice are drawn anew. // [GUI thread]
    void RegisterHandles(UniqueSnowflakeOwner* owner, bool loading);
    /// Tells every observer about a changed field, in the order they were added. // [GUI thread]
    virtual void OnParameterUpdate(PatchParameter_base* parameter, int32_t field, int32_t voice, const void* data,
                           int32_t size);
    /// Creates an iterator over the parameters of the module or container with that handle; 0. // [GUI thread]
    int32_t GetParameterIterator(int32_t moduleHandle, IGuiHostParameterIterator** iterator);
    /// Number of parameters held. // [GUI thread]
    std::size_t parameterCount() const { return parameters_.size(); }
    /// The parameter at that registry position. // [GUI thread]
    PatchParameter_base* parameterAt(std::size_t index) const { return parameters_[index].get(); }
    /// [GUI thread]
    int32_t getMidiChannel() const { return midiChannel_; }
    /// [GUI thread]
    void setMidiChannel(int32_t channel) { midiChannel_ = channel; }

    // ---- the GUI host ----

    int32_t RegisterGui2(vorn::api::IParameterObserver* observer) override;
    int32_t UnRegisterGui2(vorn::api::IParameterObserver* observer) override;
    /// Every observer that is a GUI patch automator forgets this manager and leaves its observers. // [GUI thread]
    void DeregisterAllGuiPatchAutomators();
    /// The field of this manager's parameter with the handle at the effective patch; empty when none. // [GUI thread]
    RawView getParameterValue(int32_t handle, int32_t field, int32_t voice) override;
    int32_t setParameterValue(RawView value, int32_t handle, int32_t field, int32_t voice) override;
    /// Pushes the field's current value, voice by voice, to that one observer. // [GUI thread]
    int32_t initializeGui(vorn::api::IParameterObserver* observer, int32_t handle, int32_t field) override;
    int32_t sendSdkMessageToAudio(int32_t handle, int32_t id, int32_t size, const void* data) override;
    /// The parameter's handle; a host control (id = ~host control) is made when missing; -1 when none. // [GUI thread]
    int32_t getParameterHandle(int32_t moduleHandle, int32_t parameterId) override;
    /// The reverse of getParameterHandle: 0, or -1 (outputs untouched) when no parameter has the handle. // [GUI thread]
    int32_t getParameterModuleAndParamId(int32_t handle, int32_t* moduleHandle, int32_t* parameterId) override;
    int32_t resolveFilename(const wchar_t* name, int32_t capacity, wchar_t* result) override;
    int32_t getController(int32_t moduleHandle, vorn::IMpController** controller) override;
    /// Delivers pending parameter changes: the queue step of the application's tick. // [GUI thread]
    void serviceGuiQueue() override;
    void setMainPresenter(MV2::IPresenter*) override {}
    void undoTransanctionStart() override {}
    void undoTransanctionEnd() override {}

    // ---- programs, names and categories ----

    /// Always 128. // [GUI thread]
    int32_t getNumPrograms() const;
    /// The current program, 0 to 127. // [GUI thread]
    int32_t GetProgram() const { return program_; }
    /// Switches program: every parameter shows and sends its new value, the category is refreshed, the modified
    /// flag cleared and the application told (67). The current program and indexes outside 0 to 127 do
    /// nothing. // [GUI thread]
    virtual void SetProgram(int32_t program);
    /// Every parameter copies its current program's value into programs first to last. // [GUI thread]
    void CopyPatch(int32_t first, int32_t last);
    /// The name of a program (-1 the current one); empty when none is stored. // [GUI thread]
    virtual std::wstring getProgramNameIndexed(int32_t program) const;
    /// Stores a program's name (-1 the current one) without "=" and ",", the separators of the names list.
    /// // [GUI thread]
    virtual void setProgramNameIndexed(std::wstring name, int32_t program);
    /// The program's category (-1 the current one); empty without a category parameter. // [GUI thread]
    std::wstring getProgramCategoryIndexed(int32_t program);
    /// Writes a program's category (-1 the current one) when the container has a category parameter. // [GUI thread]
    void setProgramCategoryIndexed(std::wstring category, int32_t program);
    /// Rewrites the current program's category. // [GUI thread]
    void UpdateProgramCategory();
    /// Refreshes the categories list parameter. // [GUI thread]
    void UpdateProgramCategoryList();
    /// Refreshes the categories list parameter, made when the text is not empty. // [GUI thread]
    void updateProgramCategoryListItem(const std::wstring& category, int32_t index);
    /// The manager's reaction to a GUI write of a host-generated parameter. // [GUI thread]
    void OnSetHostControl(int32_t hostControl, int32_t field, int32_t size, const void* data, int32_t voice);
    /// Sets the program-modified flag. // [GUI thread]
    void setModified(bool modified);
    /// The program-modified flag; false before it was ever set. // [GUI thread]
    bool isModified() const;
    /// Hands a patch command to the container. // [GUI thread]
    void DoHostCommand(int32_t command);
    /// The container's ignore-program-change setting changed: every parameter reshapes its programs. // [GUI thread]
    void onContainerIgnoreProgramChangeUpdate();
    /// The 128 program names joined by ","; an unnamed program reads "Patch " and its number from 001. // [GUI thread]
    std::wstring programNamesListText() const;
    /// The 128 program categories joined by ",". // [GUI thread]
    std::wstring programCategoriesListText();

    // ---- host-generated parameters ----

    /// The host control's parameter for that container; made when missing and `create` is set. `name` names the
    /// user-integer controls. Null for controls without a parameter. // [GUI thread]
    PatchParameter_base* GetHostGeneratedParameter(HostControls hostControl, bool create, CContainer* container,
                                                   const std::wstring& name);
    /// Removes the stateful module-owned host-control parameters not in the set. // [GUI thread]
    void RemoveUnreferencedModuleOwnedHostControls(const std::set<PatchParameter_base*>& referenced);

    // ---- transfer ----

    /// Moves module parameters to the managers their modules answer with now, and with a target the host-generated
    /// parameters it lacks. // [GUI thread]
    void TransferPatchData(CPatchManager* target);

    // ---- XML forms ----

    /// Appends the project-file element ("PatchManager") under `parent`; nothing for the panel and plug-in GUI
    /// models. // [GUI thread]
    void Export(tinyxml2::XMLElement* parent, ExportFormatType format);
    /// Reads a project-file "PatchManager" element into this (fresh) manager; parameters whose kind is unknown
    /// are skipped. Module bindings are appended to `modules`; handles are not registered here. // [GUI thread]
    void Import(tinyxml2::XMLElement* element, ExportFormatType format,
                std::vector<std::pair<PatchParameter_base*, int32_t>>& modules);
    /// Appends the engine-patch element under `parent`; nothing for the plug-in GUI model. // [GUI thread]
    void ExportXml(TiXmlElement* parent, ExportFormatType format);
    /// Writes the engine-patch element; nothing for the plug-in GUI model. // [GUI thread]
    void writeXml(XmlOut& out, ExportFormatType format);
    /// The stateful parameters of modules inside `container` (or of the container itself), by name
    /// descending. // [GUI thread]
    std::vector<PatchParameter_base*> GetSubParameters(CContainer* container) const;

    // ---- presets and banks ----

    /// Appends one `Preset` (single; program -1 the current one) or a bank of programs 0 to `program` (-1: 127)
    /// that ends with its last named program. // [GUI thread]
    void ExportPresetXml(int32_t pluginId, TiXmlNode* parent, bool single, int32_t program);
    /// The printed document of one `Preset` for a VST3 preset file; a program below 0 is the current
    /// one. // [GUI thread]
    std::string exportVst3Preset(int32_t pluginId, int32_t program);
    /// Reads a preset or bank document of any accepted layout into the current program (single) or programs
    /// 0, 1, ... A document of no known layout changes nothing. // [GUI thread]
    void ImportPresetXml(TiXmlNode* node, bool single, int32_t unused, std::string defaultCategory);
    /// Reads an older sub-preset into the current program of the parameters inside the container, found by
    /// handle or by name and datatype. // [GUI thread]
    void ImportSubPresetXml(TiXmlElement* element, CContainer* container, bool byHandle);
    /// Writes the current program of the parameters inside the container in the layout ImportSubPresetXml
    /// reads. // [GUI thread]
    void ExportSubPresetXml(TiXmlElement* element, CContainer* container);

    // ---- plug-in export ----

    /// Appends the parameters that export to the plug-in, ranked for export. // [GUI thread]
    void ExportGetSortedParameters(std::list<PatchParameter_base*>& list, ExportFormatType format);
    /// Numbers the exported parameters that lack a number or share one. // [GUI thread]
    void ExportAssignParamIndexes(ExportFormatType format);
    /// The numbered parameters of the plug-in, by number. // [GUI thread]
    std::vector<VornParamExport> ExportVornParameters();
    /// The parameter constants of the generated header, by handle. // [GUI thread]
    std::map<int32_t, paramSummary> ExportParameterEnums();

private:
    friend class PmParameterIterator;

    using Registry = std::vector<std::unique_ptr<PatchParameter_base>>;
    using ModuleKey = std::pair<ModuleRef, int32_t>;

    UniqueSnowflakeOwner* handleOwner() const;
    static void unregisterOwn(UniqueSnowflakeOwner* owner, PatchParameter_base* parameter);
    /// Appends without the collision check; keeps the indexes.
    void append(std::unique_ptr<PatchParameter_base> parameter);
    /// Takes the parameter at that position out of the registry and the indexes.
    std::unique_ptr<PatchParameter_base> takeAt(std::size_t index);
    void indexModuleParameter(PatchParameter_base* parameter);
    void unindexModuleParameter(PatchParameter_base* parameter);
    PatchParameter_base* ownParameter(int32_t handle) const;
    void notifyOwnerOfRemoval(ModuleRef module, bool deleting);
    /// Gives a host control read without its container to the container asking for it; null when there is none.
    PatchParameter_base* adoptOrphan(HostControls hostControl, ModuleRef attachTo);
    PatchParameter_base* makeHostGeneratedParameter(HostControls hostControl, CContainer* container,
                                                    ModuleRef attachTo, const std::wstring& name);
    bool isWithin(ModuleRef module, int32_t handle) const;
    /// Moves the cables between modules another manager now serves into that manager's cables, program by program.
    void mergePatchCables(PatchParameter_base& cables);
    void writePreset(TiXmlElement* preset, int32_t pluginId, int32_t program, bool vst3);
    void importParameterList(TiXmlElement* bank, bool single);
    void importPresetList(TiXmlElement* preset, bool single, const std::string& defaultCategory);

    int32_t program_ = 0;
    int32_t midiChannel_ = -1;
    bool programModified_ = false;
    std::map<int32_t, std::wstring> programNames_;
    Registry parameters_;
    CContainer* container_;
    std::vector<vorn::api::IParameterObserver*> observers_;

    // Lookups beside the ordered registry: module parameters by (module, id), the first in registry order.
    struct ModuleEntry
    {
        PatchParameter_base* first = nullptr;
        int32_t holders = 0; ///< registry parameters with this key; more than one only from a broken file
    };
    std::map<ModuleKey, ModuleEntry> byModule_;
    // By handle, as last seen; a parameter whose handle changed since is found by a walk and re-entered.
    mutable std::unordered_map<int32_t, PatchParameter_base*> byHandle_;

    // Position of an active observer walk; removals before it move it back, so an observer may leave.
    struct ObserverWalk
    {
        std::size_t next;
        ObserverWalk* outer;
    };
    ObserverWalk* observerWalks_ = nullptr;
};

/// True when the first parameter's handle is smaller than the second's. // [GUI thread]
bool ParametergreaterHandle(const PatchParameter_base* a, const PatchParameter_base* b);
/// True for the host controls a module pin owns: oversampling rate and filter, the user integers. // [any thread]
bool isModuleOwnedHostControl(HostControls hostControl);
