#pragma once

// A module that holds other document objects (modules, wires, containers) in an
// ordered child list, with its selection, lock, the state of its two views, its
// panel rectangles and, for the root and containers with a patch selector, its
// own patch manager.
//
// GUI thread only.

#include <functional>
#include <list>
#include <memory>
#include <set>
#include <vector>

#include "document/CUG_with_patches.h"
#include "registry/EDirection.h"
#include "registry/HostControls.h"

class CMorvalentDocBase;
class CPatchManager;
class IPlug;
class Module_Info;
class PatchParameter_base;
class SkinInfo;
class XmlOut;

namespace tinyxml2
{
class XMLDocument;
}

class CContainer : public CUG_with_patches
{
public:
    explicit CContainer(Module_Info* description);
    ~CContainer() override;
    static CContainer* Make(Module_Info* description) { return new CContainer(description); }

    void RegisterHandles(bool loading) override;
    void Initialise(bool loading) override;
    void GetTimingRequirements(int& flags) override;
    CMorvalentDocBase* Document() override;
    RectL GetViewPos(int viewType) override;
    void SetViewPos(int viewType, RectL rect) override;
    void SetParentPointersRecursive(CContainer* newParent) override;
    RectL getViewObRect(int viewType) override;
    void setViewObRect(int viewType, RectL& rect) override;
    void offsetViewObRect(int viewType, int dx, int dy) override;
    bool EditEnabled() override { return !m_locked; }
    bool IsCopyTagged() override;
    void AdjustModuleTypePointer() override;
    CPatchManager* get_patch_manager() override;
    bool isRackModule() const override { return rack_module; }
    void preSaveState() override;
    /// The container's project-file element: the module content, the patch manager, the children, the views.
    void Export(tinyxml2::XMLElement* element, ExportFormatType format) override;
    void Import(std::map<int, CUG*>& loaded, tinyxml2::XMLElement* element, ExportFormatType format) override;
    /// The container's part of the engine patch: its element, modules (last child first), wires and parameters.
    TiXmlElement* ExportXml(TiXmlElement* parent, ExportFormatType format) override;
    bool writeXml(XmlOut& out, ExportFormatType format) override;
    /// Writes `Modules`, `Lines` and the patch manager into the container's open element.
    void ExportXml_Pt2(XmlOut& out, ExportFormatType format);
    /// Copies the current program into programs first to last, named "(Copy n) " and the current name.
    void CopyPatch(int first, int last) override;
    /// The plug-in's numeric id: of the four-character code, or (true) of the processor id, 0 when that is not
    /// a class id.
    int VstUniqueID(bool fromProcessorId) override;
    /// Reads a preset or bank into the own patch manager, by extension: "vstpreset" and "aupreset" through
    /// their readers, anything else as XML. A file that does not read changes nothing and is reported.
    void ImportPreset(const std::string& fileName, bool single) override;
    /// Writes one program or the bank: XML, a VST3 or an AU preset by extension (a single program of another
    /// extension writes nothing; a bank is always XML). A failed write is reported and leaves the old file.
    void ExportPreset(const std::string& fileName, bool single, int program) override;
    /// Commands 20 (save sub-preset), 21 and 22 (load one, by handle or by name); others go to the base.
    void DoHostCommand(int command) override;
    void setProgramName(const std::wstring& name) override { SetProgramNameIndexed(-1, name); }
    /// Names a program (-1 the current one) in the own patch manager.
    void SetProgramNameIndexed(int program, const std::wstring& name);
    /// Asks for an "xmlpreset" file and loads it into the current program of the parameters inside.
    void LoadSubPreset(bool byHandle);
    /// Asks for an "xmlpreset" file and saves the current program of the parameters inside into it.
    void SaveSubPreset();
    /// This container or an ancestor has a patch selector.
    bool hasPatches();
    /// Makes ownership of a patch manager follow hasPatchSelector, moving parameters between managers.
    void OnHasPatchSelectionChanged();
    /// Before a plug-in export: a container below the root gets programs of its own, taking over the parameters
    /// that answer to it and the host controls it lacks; then its children are prepared.
    void OnSaveVST(int flag) override;
    /// Collects the patch managers owned here and below, and the module-owned host-control parameters some
    /// module's pin still refers to.
    void gatherModuleOwnedHostControls(std::set<PatchParameter_base*>& referenced, std::vector<CPatchManager*>& managers);
    /// Removes module-owned host-control parameters that no module's pin refers to any more.
    void RemoveOrphanedHostControls();
    /// Whether any pin of the description is bound to a host control a module owns.
    static bool hasModuleOwnedHostControlPin(const Module_Info* description);
    /// Notifies this container and its ancestors, up to the first with its own patch manager.
    void NotifyParameterChange(int code, void* parameter);
    /// Appends `modules` and `lines`.
    void ExportChildren(tinyxml2::XMLElement* element, ExportFormatType format);
    /// The container's view model (2 structure, 3 panel, 4 plug-in GUI) into an object.
    void ExportMain(Json::Value& model, ExportFormatType format);
    /// Writes "modules" and "connections" of the children.
    void ExportChildren(Json::Value& model, ExportFormatType format);
    /// The entry of a sub-container in its parent's model; none in the panel unless shown embedded.
    void Export(Json::Value& entry, ExportFormatType format) override;
    /// Reads `PatchManager`, `modules` and `lines` under the element; unknown kinds and broken wires are dropped.
    void ImportChildren(std::map<int, CUG*>& loaded, tinyxml2::XMLElement* element, ExportFormatType format);
    /// The skin's name as stored in the file.
    std::wstring skinName = L"default3";
    void debugpoly() override;
    int GetProgram() override;
    void SetProgram(int program) override;
    std::wstring getProgramName() override { return GetProgramNameIndexed(-1); }
    /// The own patch manager's name, else the serving one's, else empty.
    std::wstring GetProgramNameIndexed(int program) override;

    /// Sets the child's parent, inserts it, initialises it (a handle; a new container's IO modules), notifies 17.
    void addToContainer(CDocOb* child);
    /// Inserts by the child-order rule: wires at the end, everything else at the front.
    void AddSorted(CDocOb* child);
    /// Takes the child out (not deleted) and returns it.
    CDocOb* Remove(CDocOb* child);
    /// Deletes every child, last first, freeing their handles.
    void DeleteAll();
    /// Makes a wire between the pins and adds it (a negative handle draws a fresh one).
    CLine2* AddLine(IPlug* a, IPlug* b, int handle);

    void GetSelection(std::list<CDocOb*>& out);
    void setAllSelected(bool select, CDocOb* except);
    void OnEditSelectAll() { setAllSelected(true, nullptr); }
    void setLocked(bool locked);
    void toggleLocked();

    RectL GetPanelRect() const { return panel_rect; }
    void SetPanelRect(RectL rect);
    void setPanelWndOffset(vorn::drawing::SizeL offset) { PanelWndOffset = offset; }
    vorn::drawing::Point GetViewCenter(int viewType) const;
    float GetZoom(int viewType) const;
    void SetViewCenter(int viewType, vorn::drawing::Point centre);
    void SetZoom(int viewType, float zoom);
    void SetPanZoom(int viewType, vorn::drawing::Point centre, float zoom);
    RectL getVisibleRect(int viewType) const;
    /// The view centre with a small random offset, where inserted objects go.
    PointL getViewVisibleCenter(int viewType) const;
    bool IsImbeddedView(int viewType);
    void OpenViews();
    void onViewClosed(int viewType) { ViewOpenFlags &= ~viewType; }
    /// The skin the container's views draw with: the stored name's skin, resolved when first asked for.
    SkinInfo* getSkin();
    void setSkin(SkinInfo* newSkin) { skin = newSkin; }
    void NotifyAllViews2(int code, void* data) { VO_Notify(code, data); }

    /// The leftmost IO module for DR_OUT, the rightmost for DR_IN; makes two when there are fewer.
    CUG* GetIoModule(EDirection direction);
    /// Appends a container IO spare pin unless the last pin already is an unused spare.
    void EnsureSparePlug();
    int CountPlugs(EDirection direction);
    bool GetNoteSource();
    CContainer* getVoiceControlContainer();
    bool ExpandInline();
    int GetHostControlInt(HostControls hostControl);
    int GetOversamplingRate() { return GetHostControlInt(HC_OVERSAMPLING_RATE); }
    int GetOversamplingFilterPoles();
    int getPolyphony();
    int getPolyphonyReserve();
    /// Of a container that plays voices, makes its voice settings (polyphony, reserve voices,
    /// allocation mode, portamento) where they are missing; the engine's patch needs them too.
    /// Other containers have none. // [GUI thread]
    void makeVoiceSettings();
    void setVoiceAllocationMode(int mode);
    bool getIgnoreProgramChange();
    bool hasPatchSelector();

    CPatchManager* my_patch_manager() const { return patchManager.get(); }
    bool PatchSlavedToParent() const { return parent != nullptr; }
    void setDocument(CMorvalentDocBase* owner) { document = owner; }

    /// The container's own upgrade, then its children's.
    void Upgrade(int fileVersion) override;
    /// Upgrades every child, last first; an upgrade may replace the child it runs on.
    void UpgradeAll(int fileVersion);
    /// What ReplaceModule may do for a slider replaced by "Fixed Values".
    enum ReplaceModuleAction : int
    {
        kReplace = 0,
        kReplaceOrSetPinDefaults = 1,
    };
    /// Replaces a child module by a new one of that id, which keeps its place, handle, wires and matching values;
    /// null when nothing was replaced or pin defaults were set instead.
    CDocOb* ReplaceModule(CUG* module, const std::wstring& newId, int action);
    /// Asks first when pin defaults could be set instead; `done` gets the new module (or null) when over.
    void ReplaceModuleAsync(CUG* module, const std::wstring& newId, std::function<void(CUG*)> done);
    /// Whether a slider replaced by "Fixed Values" could set its destinations' defaults instead.
    bool canSetPinDefaultsInstead(CUG* module, const std::wstring& newId);
    /// Puts `added` into the child order directly before `existing`, as a child of this container.
    CDocOb* AddReplacementUg(CDocOb* existing, CDocOb* added);

    CUG* FindNextModule(CUG* current, bool descend);
    CUG* FindPrevModule(CUG* current, bool descend);

    const std::list<CDocOb*>& childList() const { return children; }
    std::list<CDocOb*>& childList() { return children; }

    /// Source of the placement offsets of getViewVisibleCenter; tests install their own.
    static inline std::function<int()> placementRandom;

    int32_t ViewOpenFlags = 0;
    CMorvalentDocBase* document = nullptr;
    RectL panel_rect{3732, 3732, 4212, 4212};
    RectL PanelWndPosition{};
    vorn::drawing::SizeL PanelWndOffset{-99999, -99999};
    PointL PanelScroll{};
    PointL StructScroll{};
    RectL PanelLocation{30, 30, 530, 330};
    RectL StructLocation{0, 0, 500, 400};
    vorn::drawing::Point PanelLocationCenter{3984.0f, 3984.0f};
    vorn::drawing::Point StructLocationCenter{3984.0f, 3984.0f};
    float PanelLocationZoom = 1.0f;
    float StructLocationZoom = 1.0f;
    SkinInfo* skin = nullptr;
    bool m_locked = false;
    bool rack_module = false;
    bool show_controls_on_panel_legacy = false;
    bool initialising = false;
    int32_t draggingLineFromMod = -1;
    int32_t draggingLineFromPin = -1;
    int32_t draggingLineToMod = -1;
    int32_t draggingLineToPin = -1;

    // ---- structure edits ----

    /// Inserts a module of the id (or the prefab a "*P=" id names) at the point of the view; null on failure or
    /// for a prefab. The handle is the one the undo history recorded for the object. // [GUI thread]
    CDocOb* OnNewUG(int viewType, const std::wstring& moduleId, int handle, PointL point);
    /// Deletes the selected children, wires first; false when nothing was selected. // [GUI thread]
    bool DeleteSelection();
    /// The Delete command: deletes the selection and records "Delete". // [GUI thread]
    void OnEditDelete();
    /// A wire between the pins exactly as given, without connection notifications (bulk rewiring). // [GUI thread]
    CLine2* AddLineQuiet(IPlug* from, IPlug* to);
    /// Removes the wire and keeps its ends as the drag line, `fromFirst` choosing the grabbed end. // [GUI thread]
    void PickupLine(int lineHandle, bool fromFirst);
    /// [GUI thread]
    void ClearDragLine();
    void OnNewConnection(CLine2* line) override;
    void OnPlugDefaultChange(IPlug* pin) override;
    /// Moves a child to the front of its group (a module first, a wire last). // [GUI thread]
    void MoveChildToFront(CDocOb* child);
    /// Moves a child to the back of its group (a module before the first wire, a wire last). // [GUI thread]
    void MoveChildToBack(CDocOb* child);
    /// [GUI thread]
    void OnEditMoveFront();
    /// [GUI thread]
    void OnEditMoveBack();
    /// Moves the selection (and in the structure view the wires' bend points that follow it). // [GUI thread]
    void DragSelection(int viewType, int dx, int dy);
    /// Moves every child that has a rectangle in the view. // [GUI thread]
    void OffsetChildren(int viewType, vorn::drawing::SizeL offset);
    /// Inserts a prefab or project file at the point of the view. // [GUI thread]
    void LoadPrefab(int viewType, const std::wstring& fileName, PointL point);
    /// Proposes a file name and asks where to save the selection as a prefab; the answer writes it. // [GUI thread]
    void OnEditToPrefab();

    // ---- clipboard ----

    /// Clears the document and writes the selection form of this container into it. // [GUI thread]
    void SerialiseSelectedModules(tinyxml2::XMLDocument& doc, bool withDescriptions);
    /// Copies the selection into the clipboard; false, with a message, when an IO module is selected. // [GUI thread]
    bool OnEditCopy();
    /// Pastes the document (the clipboard when null) at the point of the view, (-1, -1) placing it
    /// automatically; the pasted objects end up selected. Damaged wires are named with the source. // [GUI thread]
    void OnEditPaste(PointL point, int viewType, tinyxml2::XMLDocument* doc,
                     const std::wstring& source = L"the pasted selection");
    /// The process-wide clipboard in the selection form. // [GUI thread]
    static tinyxml2::XMLDocument PasteBuffer;

    // ---- contain and uncontain ----

    /// Moves the selected modules into a new container in their place, rerouting every crossing wire
    /// through its pins, and records "Containerize"; null when nothing was done. // [GUI thread]
    CContainer* OnEditContain();
    /// Dissolves this container into its parent, joining the wires that ran through its pins. // [GUI thread]
    void OnEditUnContain();

    // ---- menu commands ----

    void OnMenuCommand(int viewType, unsigned id, PointL point) override;

private:
    CUG* findModule(CUG* current, bool descend, bool forward);
    static void writeChild(XmlOut& out, CUG& module, ExportFormatType format);

    std::list<CDocOb*> children;
    std::unique_ptr<CPatchManager> patchManager;
};

/// True when a comes before b in reading order (row bands of 50, then left edge, then handle).
bool DocObgreater(CDocOb* a, CDocOb* b);
bool DocObless(CDocOb* a, CDocOb* b);

PointL snap_to_grid_struct(PointL point);
PointL snap_to_grid_panel(PointL point);
