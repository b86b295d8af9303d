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

#include "document/CUG_with_patches.h"
#include "registry/EDirection.h"
#include "registry/HostControls.h"

class CMorvalentDocBase;
class CPatchManager;
class IPlug;
class SkinInfo;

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
    /// Writes `Modules`, `Lines` and the patch manager into the container's element.
    virtual void ExportXml_Pt2(TiXmlElement* element, ExportFormatType format);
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
    /// Notifies this container and its ancestors, up to the first with its own patch manager.
    void NotifyParameterChange(int code, void* parameter);
    /// Appends `modules` and `lines`.
    void ExportChildren(tinyxml2::XMLElement* element, ExportFormatType format);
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
    void SetPanelRect(RectL rect) { panel_rect = rect; }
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
    int CountPlugs(EDirection direction);
    bool GetNoteSource();
    CContainer* getVoiceControlContainer();
    bool ExpandInline();
    int GetHostControlInt(HostControls hostControl);
    int GetOversamplingRate() { return GetHostControlInt(HC_OVERSAMPLING_RATE); }
    int GetOversamplingFilterPoles();
    int getPolyphony();
    int getPolyphonyReserve();
    void setVoiceAllocationMode(int mode);
    bool getIgnoreProgramChange();
    bool hasPatchSelector();

    CPatchManager* my_patch_manager() const { return patchManager.get(); }
    bool PatchSlavedToParent() const { return parent != nullptr; }
    void setDocument(CMorvalentDocBase* owner) { document = owner; }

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

private:
    CUG* findModule(CUG* current, bool descend, bool forward);

    std::list<CDocOb*> children;
    std::unique_ptr<CPatchManager> patchManager;
};

/// True when a comes before b in reading order (row bands of 50, then left edge, then handle).
bool DocObgreater(CDocOb* a, CDocOb* b);
bool DocObless(CDocOb* a, CDocOb* b);

PointL snap_to_grid_struct(PointL point);
PointL snap_to_grid_panel(PointL point);
