#pragma once

// Every object that lives in a project document (module, container, wire): its
// module description, handle, parent container, selection and highlight bits,
// and the virtual operations through which views, edits and serialisers reach
// any object without knowing its kind.
//
// GUI thread only.

#include <cstdint>
#include <map>
#include <string>

#include "foundation/Notifier.h"
#include "foundation/vorn_drawing_types.h"
#include "parameters/ui_msg_target.h"
#include "registry/DocumentServices.h"
#include "registry/ExportFormatType.h"

class CContainer;
class CModuleFactory;
class CMorvalentDocBase;
class CPatchManager;
class CUG;
class DocumentApplication;
class Module_Info;

namespace Json
{
class Value;
}
namespace tinyxml2
{
class XMLElement;
}

using vorn::drawing::PointL;
using vorn::drawing::RectL;

/// View types passed to document objects.
inline constexpr int kStructureView = 256;
inline constexpr int kPanelView = 128;

/// Codes that document objects send to their observers.
namespace DocNotify
{
inline constexpr int32_t ChildRemoved = 6;
inline constexpr int32_t GoingAway = 8;
inline constexpr int32_t ShowProperties = 11;
inline constexpr int32_t ChildAdded = 17;
inline constexpr int32_t ChildRemoving = 18;
inline constexpr int32_t PinsChanged = 25;
inline constexpr int32_t SelectionChanged = 30;
inline constexpr int32_t Moved = 32;
inline constexpr int32_t HighlightChanged = 33;
inline constexpr int32_t PanelRectChanged = 34;
inline constexpr int32_t LockToggled = 44;
inline constexpr int32_t ViewChanged = 74;
} // namespace DocNotify

class CDocOb : public Notifier, public ui_msg_target, public DocObStatics
{
public:
    explicit CDocOb(Module_Info* description);
    ~CDocOb() override;

    /// Registers the handle with the document's handle owner.
    virtual void RegisterHandles(bool loading);
    /// false: an object made by editing gets (or keeps) a registered handle; true: after a load.
    virtual void Initialise(bool loading);
    virtual void GetTimingRequirements(int& flags) { (void)flags; }
    virtual CMorvalentDocBase* Document();
    /// The object's view-model entry: "type", "handle" and, in the structure and panel models, "selected".
    virtual void Export(Json::Value& entry, ExportFormatType format);
    /// Writes `type` and `handle` into the object's project-file element.
    virtual void Export(tinyxml2::XMLElement* element, ExportFormatType format);
    /// Reads `handle` and, lacking a description, the one `type` names.
    virtual void Import(std::map<int, CUG*>& loaded, tinyxml2::XMLElement* element, ExportFormatType format);
    /// A context-menu command; the object's own table (delete), unknown ids do nothing.
    virtual void OnMenuCommand(int viewType, unsigned id, PointL point);
    virtual RectL GetViewPos(int) { return {}; }
    virtual void SetViewPos(int, RectL) {}
    /// Opens the help page of the object's module kind, or says there is none.
    virtual void OnHelp();
    /// Shows the object's kind, handle and module interface in a message box.
    virtual void DoAboutBox();
    /// Removes the object from its container, deletes it and frees its handle.
    virtual void OnDelete();
    /// The object left the container; a patch selector leaving makes it re-decide its programs.
    virtual void OnRemoved(CContainer* container);
    virtual void SetParentPointersRecursive(CContainer* newParent) { parent = newParent; }
    virtual RectL getViewObRect(int) { return {}; }
    virtual void setViewObRect(int, RectL&) {}
    virtual void offsetViewObRect(int, int, int) {}
    virtual void Drag(int viewType, int dx, int dy) { offsetViewObRect(viewType, dx, dy); }
    virtual std::wstring GetName() { return {}; }
    virtual void SetName(const std::wstring&) {}
    virtual bool EditEnabled();
    virtual void SetSelected(bool isSelected, bool deselectOthers);
    /// The module flags of the description.
    virtual int32_t GetFlags();
    /// Whether a copy or prefab serialisation includes the object.
    virtual bool IsCopyTagged();
    /// Re-resolves the description by id after loading.
    virtual void AdjustModuleTypePointer();
    virtual CPatchManager* get_patch_manager();
    virtual bool isRackModule() const { return false; }
    /// Prepares the object for a plug-in export; only containers have anything to do.
    virtual void OnSaveVST(int) {}
    virtual void preSaveState() {}

    /// v < 0 clears bits (AND), v >= 0 sets them (OR); a change notifies the parent with 33.
    void Highlight(int v);
    /// A mouse click in a view; 0x10000 extends the selection, 0x20000 toggles it.
    void OnClicked(int modifiers);
    /// Shows the object in the properties panel.
    void OnProperty();
    /// Selects the object, centres and opens its container's structure view.
    void Locate();
    /// Moves the view rectangle's top-left corner to the point, keeping its size.
    void MoveTo(PointL topLeft, int viewType);
    bool OnAdded(CContainer* container);
    void SetModifiedFlag();
    /// The application of the object's document, or null outside a document.
    DocumentApplication* Application();
    bool IsChildOf(CContainer* container) const;
    static int LoadingVersion() { return m_loading_version; }
    const std::wstring& moduleId() const;

    /// The module database that document objects resolve ids in (the program's unless a test installed one).
    static CModuleFactory* moduleFactory();
    static void setModuleFactory(CModuleFactory* factory);

    bool selected = false;
    Module_Info* moduleType;
    CContainer* parent = nullptr;
    int32_t highlightFlags = 0;

    static inline CContainer* m_copy_container = nullptr;
    static inline bool serialise_all_mode = false;
    static inline bool serialise_copy_mode = false;
    static inline int32_t exportFlags = 0;
};

/// Abstract walk over document objects: First(), then while !IsDone(): CurrentItem(), Next().
class Iterator
{
public:
    virtual void First() = 0;
    virtual void Next() = 0;
    virtual bool IsDone() = 0;
    virtual ~Iterator() = default;
    virtual CDocOb* CurrentItem() = 0;
};
