// Copy and paste of a container's selection through the process-wide clipboard,
// in the selection form that prefab files share.

#include <cstdlib>
#include <exception>
#include <map>
#include <memory>
#include <vector>

#include <tinyxml2.h>

#include "document/CContainer.h"
#include "document/CLine2.h"
#include "document/MorvalentDoc.h"
#include "document/SuspendDSP.h"
#include "document/plug4.h"
#include "foundation/conversion.h"
#include "parameters/CPatchManager.h"
#include "registry/ModuleDescriptionExport.h"
#include "registry/ModuleFactory_Editor.h"
#include "registry/UgDatabase.h"

// One buffer for the whole process: OnEditCopy fills it, and OnEditPaste reads it when it is given
// no document, so a selection can go from one container to another.
tinyxml2::XMLDocument CContainer::PasteBuffer;

namespace
{
constexpr int32_t kIoModuleFlag = 0x4;
constexpr int32_t kShownOnPanel = 0x80;
constexpr int32_t kShownInStructure = 0x100;
constexpr int kProjectFileMode = 3;
// Written into each copied selection, and assumed on paste when the root has no file_format
// attribute.
constexpr int kFileFormat = 150000;

bool isWire(CDocOb* object)
{
    return dynamic_cast<CLine2*>(object) != nullptr;
}

// An object without a description has no flags, so it never counts toward the average position of
// a paste.
int32_t descriptionFlags(CDocOb* object)
{
    return object->moduleType ? object->moduleType->flags : 0;
}

int placementDraw()
{
    // When placementRandom is set it replaces std::rand, which makes the scatter of automatic
    // placement controllable from outside.
    return CContainer::placementRandom ? CContainer::placementRandom() : std::rand();
}

// The statics a paste reads under, restored on every way out.
class PasteStatics
{
public:
    // Only the serializing mode is remembered. The copy flag and the loading version go back to
    // fixed values, so a second instance inside the first would end both for the outer one.
    explicit PasteStatics(int fileFormat) : savedMode_(MorvalentDocStatics::serializingMode)
    {
        CDocOb::serialise_copy_mode = true;
        MorvalentDocStatics::serializingMode = kProjectFileMode;
        DocObStatics::m_loading_version = fileFormat;
    }
    ~PasteStatics() { finish(); }
    void finish()
    {
        CDocOb::serialise_copy_mode = false;
        MorvalentDocStatics::serializingMode = savedMode_;
        DocObStatics::m_loading_version = kNotLoadingVersion;
    }
    PasteStatics(const PasteStatics&) = delete;
    PasteStatics& operator=(const PasteStatics&) = delete;

private:
    int savedMode_;
};

// Moves the average position 36 units right and down, keeps it inside the visible area by a
// margin, then adds 0 to 56 units of jitter in steps of 8. In a view from 0 to 800 by 0 to 600 the
// margin is 100: an average x of 100 with jitter 3 lands on 136 + 24 = 160, an offset of 60, while
// an average x of 900 is held at 700. The margin is at most half the view, so its two limits
// cannot cross.
PointL automaticOffset(PointL average, const RectL& visible, int jitterX, int jitterY)
{
    const int m = std::min({(visible.right - visible.left) / 2, (visible.bottom - visible.top) / 2, 100});
    const int x = std::min(std::max(average.x + 36, visible.left + m), visible.right - m) + (jitterX & 7) * 8;
    const int y = std::min(std::max(average.y + 36, visible.top + m), visible.bottom - m) + (jitterY & 7) * 8;
    return {x - average.x, y - average.y};
}

// A pasted module keeps its last unused spare pin and no other.
void tidySparePins(CUG* module)
{
    // Removing a pin shifts the indices, so each removal ends the pass and the scan starts again
    // from the end. With spares at 3, 4 and 5 the first pass removes 4, the second 3, and the
    // third finds only the kept one and stops.
    for (bool removed = true; removed;)
    {
        removed = false;
        bool keptOne = false;
        for (int i = module->plugCount() - 1; i >= 0; --i)
        {
            IPlug* pin = module->GetPlug(i);
            if (!pin->isUnusedSpare())
                continue;
            if (!keptOne)
            {
                keptOne = true;
                continue;
            }
            module->RemovePlug(pin);
            if (module->parent)
                module->parent->VO_Notify(DocNotify::PinsChanged, module);
            removed = true;
            break;
        }
    }
}
} // namespace

void CContainer::SerialiseSelectedModules(tinyxml2::XMLDocument& doc, bool withDescriptions)
{
    doc.Clear();
    doc.InsertEndChild(doc.NewDeclaration());
    tinyxml2::XMLElement* root = doc.NewElement("Document");
    doc.InsertEndChild(root);
    root->SetAttribute("file_format", kFileFormat);

    // Exports read these statics, so they are set before the first Export call. The mode is put
    // back to its earlier value at the end, while the copy flag is simply cleared.
    m_copy_container = this;
    serialise_copy_mode = true;
    const int savedMode = MorvalentDocStatics::serializingMode;
    if (CModuleFactory* factory = moduleFactory())
        factory->ClearSerialiseFlags(false);
    MorvalentDocStatics::serializingMode = SerializingMode::Normal;

    // The container's own patch manager comes first; without one, the manager that
    // get_patch_manager finds is exported. OnEditPaste chooses its target in the same way.
    if (CPatchManager* serving = patchManager ? patchManager.get() : get_patch_manager())
        serving->Export(root, EXPORT_DOCUMENT);
    tinyxml2::XMLElement* modules = root->InsertNewChildElement("modules");
    for (CDocOb* child : children)
    {
        if (isWire(child) || !child->IsCopyTagged())
            continue;
        child->Export(modules->InsertNewChildElement("module"), EXPORT_DOCUMENT);
        // Marks the type of each exported module. The flags were cleared before this loop, so the
        // marks made here are still in place when ExportModuleInfo runs.
        if (child->moduleType)
            child->moduleType->serialise = true;
    }
    tinyxml2::XMLElement* lines = root->InsertNewChildElement("lines");
    // Wires get a second pass of their own, so every module they may connect stands earlier in the
    // document.
    for (CDocOb* child : children)
    {
        if (isWire(child) && child->IsCopyTagged())
            child->Export(lines->InsertNewChildElement("line"), EXPORT_DOCUMENT);
    }
    CMorvalentDocBase* owner = Document();
    if (withDescriptions && owner && moduleFactory())
        owner->moduleDescriptions().ExportModuleInfo(root, EXPORT_DOCUMENT);

    serialise_copy_mode = false;
    MorvalentDocStatics::serializingMode = savedMode;
}

bool CContainer::OnEditCopy()
{
    for (CDocOb* child : children)
    {
        // The check runs over all children before anything is written, so a refused copy leaves
        // the previous contents of PasteBuffer in place.
        if (child->selected && (child->GetFlags() & kIoModuleFlag))
        {
            if (DocumentApplication* app = Application())
                app->MvMessageBox(L"Can't Copy (or Cut) an 'IO Module'. Please un-select it and try again", L"", 48);
            return false;
        }
    }
    SerialiseSelectedModules(PasteBuffer, false);
    return true;
}

// Reads the selection into a temporary container, moves the children over to this one, then
// shifts, selects and tidies them before the empty temporary is discarded. Reading apart means
// that a failed import adds nothing here. The source is the given document, or PasteBuffer when
// that is null.
void CContainer::OnEditPaste(PointL point, int viewType, tinyxml2::XMLDocument* doc, const std::wstring& sourceName)
{
    tinyxml2::XMLDocument* source = doc ? doc : &PasteBuffer;
    tinyxml2::XMLElement* root = source->FirstChildElement("Document");
    CMorvalentDocBase* owner = Document();
    CModuleFactory* factory = moduleFactory();
    Module_Info* containerKind = factory ? factory->GetById(L"Container") : nullptr;
    // These tests come before the selection or any static is touched, so a source without a
    // Document root changes nothing.
    if (!root || !owner || !containerKind)
        return;

    DocumentApplication* app = Application();
    SuspendDSP guard(app);
    const int fileFormat = root->IntAttribute("file_format", kFileFormat);
    setAllSelected(false, nullptr);
    // (-1, -1) marks a view without a target. A paste at a point in the structure view therefore
    // gets automatic placement on the panel, and the other way round.
    const PointL structureTarget = viewType == kStructureView ? point : PointL{-1, -1};
    const PointL panelTarget = viewType == kStructureView ? PointL{-1, -1} : point;

    std::unique_ptr<CContainer> temporary;
    {
        PasteStatics statics(fileFormat);
        // A paste reports no missing modules: what it reads must not reach the next open's report.
        const std::vector<std::wstring> missingBefore = CMorvalentDocBase::cantLoadList;
        // Declared after the statics, so it is destroyed first, and it also runs on the early
        // returns below.
        struct RestoreMissing
        {
            const std::vector<std::wstring>& saved;
            ~RestoreMissing() { CMorvalentDocBase::cantLoadList = saved; }
        } restoreMissing{missingBefore};
        try
        {
            owner->moduleDescriptions().ImportModuleInfo(root, EXPORT_DOCUMENT, fileFormat);
        }
        catch (const std::exception& e)
        {
            if (app)
                app->MvMessageBox(Utf8ToWstring(std::string("Paste failed: ") + e.what()).c_str(), L"", 48);
            return;
        }
        temporary.reset(dynamic_cast<CContainer*>(CreateDocObject(containerKind)));
        if (!temporary)
            return;
        temporary->setDocument(owner);
        std::map<int, CUG*> loaded;
        // SerialiseSelectedModules writes modules and lines directly under the root, so a copied
        // selection is imported from there; other sources may wrap them in master_container.
        tinyxml2::XMLElement* master = root->FirstChildElement("master_container");
        temporary->Import(loaded, master ? master : root, EXPORT_DOCUMENT);
        owner->handleOwner()->setHandleAutoGenerated(temporary.get(), false);
        temporary->AdjustModuleTypePointer();
        temporary->RegisterHandles(false);
        temporary->Initialise(true);
    }
    CMorvalentDocBase::reportDroppedWires(app, sourceName);

    // Kept apart because discard still needs the handle after the object is gone.
    const int32_t temporaryHandle = temporary->handle;
    const auto discard = [&] {
        // The children belong to this container by now, so they must leave the temporary's list
        // before it is destroyed.
        temporary->childList().clear();
        temporary.reset();
        owner->handleOwner()->Unregister(temporaryHandle);
    };
    std::vector<CDocOb*> pasted(temporary->childList().begin(), temporary->childList().end());
    if (pasted.empty())
    {
        discard();
        return;
    }

    const bool hadPatchSelector = hasPatchSelector();
    PointL structureSum{}, panelSum{};
    int structureCount = 0, panelCount = 0;
    for (CDocOb* object : pasted)
    {
        const int32_t flags = descriptionFlags(object);
        const RectL s = object->getViewObRect(kStructureView);
        // Objects that are not shown, or have an empty rectangle, would pull the average away from
        // what the user sees.
        if ((flags & kShownInStructure) && s.left < s.right && s.top < s.bottom)
        {
            structureSum.x += s.left;
            structureSum.y += s.top;
            ++structureCount;
        }
        if (flags & kShownOnPanel)
        {
            const RectL p = object->getViewObRect(kPanelView);
            panelSum.x += p.left;
            panelSum.y += p.top;
            ++panelCount;
        }
        AddSorted(object);
    }
    SetParentPointersRecursive(parent);
    temporary->RegisterHandles(true);
    // A pasted patch selector gives this container its programs now, as reading the design would.
    if (!hadPatchSelector && hasPatchSelector())
        OnHasPatchSelectionChanged();

    const PointL structureAverage =
        structureCount ? PointL{structureSum.x / structureCount, structureSum.y / structureCount} : PointL{100, 100};
    // At least 1, so that a selection with nothing on the panel does not divide by zero; its
    // average is then (0, 0).
    const int panelDivisor = std::max(panelCount, 1);
    const PointL panelAverage{panelSum.x / panelDivisor, panelSum.y / panelDivisor};

    const auto offsetFor = [this](PointL target, PointL average, int view) {
        // The average lands on the target and the spacing is kept: modules at x 100 and 300
        // average 200, so a target of 500 moves them by 300 to 400 and 600, before snapping.
        if (target.x != -1 || target.y != -1)
            return PointL{target.x - average.x, target.y - average.y};
        // Two statements fix the order of the draws; as call arguments they could be evaluated in
        // either order.
        const int jitterX = placementDraw();
        const int jitterY = placementDraw();
        return automaticOffset(average, getVisibleRect(view), jitterX, jitterY);
    };
    const PointL panelOffset = snap_to_grid_panel(offsetFor(panelTarget, panelAverage, kPanelView));
    const PointL structureOffset = snap_to_grid_struct(offsetFor(structureTarget, structureAverage, kStructureView));

    // Must happen while the temporary container, which holds the pasted patch data, still exists.
    if (CPatchManager* pastedManager = temporary->my_patch_manager())
        pastedManager->TransferPatchData(patchManager ? patchManager.get() : get_patch_manager());

    for (CDocOb* object : pasted)
    {
        object->offsetViewObRect(kStructureView, structureOffset.x, structureOffset.y);
        object->offsetViewObRect(kPanelView, panelOffset.x, panelOffset.y);
        object->SetSelected(true, false);
        if (auto* module = dynamic_cast<CUG*>(object))
            tidySparePins(module);
    }

    owner->UpGradeIncompatibleModules();
    owner->moduleDescriptions().DeleteTemporaryModuleDescriptions();
    if (app && !children.empty())
        app->VO_Notify(DocNotify::ShowProperties, children.front());
    discard();
    VO_Notify(DocNotify::ChildRemoved, nullptr);
}
