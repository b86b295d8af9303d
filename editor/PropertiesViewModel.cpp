/*
 * Turns document notifications into the state behind the properties panel. A show request goes
 * through select, which moves the observer registrations to the new object's container and patch
 * manager and then asks for a rebuild; renames and rectangle moves refresh text states without
 * one. Field changes take a separate path through setParameter, straight to the matching binding.
 * The object, container and patch manager pointers are borrowed, so each has to be dropped before
 * its target dies, and the order of steps on removal matters.
 */
#include "editor/PropertiesViewModel.h"

#include "document/CContainer.h"
#include "document/CLine2.h"
#include "document/CUG.h"
#include "document/plug4.h"
#include "foundation/conversion.h"
#include "foundation/vorn_ids.h"
#include "parameters/CPatchManager.h"

namespace
{
constexpr int32_t kGoingAway = 8;
constexpr int32_t kPinRenamed = 10;
constexpr int32_t kShowProperties = 11;
constexpr int32_t kChildAdded = 17;
constexpr int32_t kChildRemoved = 18;
constexpr int32_t kPanelRectChanged = 34;
constexpr int32_t kPropertiesPanelView = 128;
} // namespace

PropertiesViewModel::~PropertiesViewModel()
{
    leavePatchManager();
}

void PropertiesViewModel::OnNotify(Notifier* sender, int32_t code, void* data)
{
    switch (code)
    {
    case kGoingAway:
        if (container && sender == static_cast<Notifier*>(container))
        {
            // Its children go with it, the shown object among them.
            if (patchManagerGoesWithContainer)
                patchManager = nullptr;
            // With patchManager already nulled this is a mere reset, so a manager that goes with
            // the container is not called; one that lives on is still unregistered from.
            leavePatchManager();
            leaveContainer();
            // The panel's editors point into the object, so they go before it does.
            if (current)
            {
                current = nullptr;
                requestRebuild();
            }
        }
        break;
    case CPatchManager::ParametersChangedCode:
        // A patch selector came or went: the old manager is still alive now, but not for long.
        if (container && sender == static_cast<Notifier*>(container) && followPatchManager())
            requestRebuild();
        break;
    case kPinRenamed:
        refreshPinNameStates();
        break;
    case kShowProperties:
        // Null data asks to show nothing, and select then drops both registrations.
        select(static_cast<CDocOb*>(data));
        break;
    case kChildAdded:
    case kChildRemoved:
    {
        // A cut, a paste's undo or any other removal that does not ask to show nothing first.
        if (code == kChildRemoved && data && static_cast<CDocOb*>(data) == current)
        {
            select(nullptr);
            break;
        }
        auto* wire = dynamic_cast<CLine2*>(static_cast<CDocOb*>(data));
        // A wire matters when one of its ends sits on the shown module; a half-connected wire, or
        // a shown object that is no module, causes no rebuild.
        if (!wire || !wire->from || !wire->to || !dynamic_cast<CUG*>(current))
            break;
        if (static_cast<CDocOb*>(wire->from->UG()) == current || static_cast<CDocOb*>(wire->to->UG()) == current)
            requestRebuild();
        break;
    }
    case kPanelRectChanged:
        if (data && static_cast<CDocOb*>(data) == current)
            refreshLayoutStates();
        break;
    default:
        break;
    }
}

int32_t PropertiesViewModel::setParameter(int32_t handle, int32_t field, int32_t voice, int32_t size, const uint8_t* data)
{
    auto it = bindings.find(handleField(handle, field));
    if (it != bindings.end())
        it->second->onParameterChanged(voice, data, size);
    return 0;
}

vorn::ReturnCode PropertiesViewModel::queryInterface(const vorn::api::Guid* iid, void** out)
{
    if (*iid == vorn::api::iid::IParameterObserver || *iid == vorn::api::IUnknown::guid)
    {
        *out = static_cast<vorn::api::IParameterObserver*>(this);
        return 0;
    }
    *out = nullptr;
    return -2;
}

void PropertiesViewModel::select(CDocOb* object)
{
    if (object == current)
        return;
    current = object;

    if (auto* module = dynamic_cast<CUG*>(object))
    {
        CContainer* parent = module->parent;
        // Modules of one container share the registration, so moving between them neither leaves
        // nor registers again.
        if (parent != container)
        {
            leaveContainer();
            container = parent;
            if (container)
                container->RegisterObserver(this);
        }
        // Has to follow the assignments of current and container, because it reads both.
        followPatchManager();
    }
    else
    {
        leavePatchManager();
        leaveContainer();
    }

    refreshLayoutStates();
    requestRebuild();
}

bool PropertiesViewModel::followPatchManager()
{
    auto* module = dynamic_cast<CUG*>(current);
    CPatchManager* manager = module ? module->get_patch_manager() : nullptr;
    // Taken before leavePatchManager, which nulls patchManager and would spoil the comparison.
    const bool changed = manager != patchManager;
    if (changed)
    {
        leavePatchManager();
        patchManager = manager;
        if (patchManager)
            patchManager->RegisterGui2(this);
    }
    auto* shownContainer = dynamic_cast<CContainer*>(module);
    // Worked out again even when the manager stayed the same, since select may have changed the
    // container. A shown module that is itself a container counts too.
    patchManagerGoesWithContainer =
        patchManager && ((container && container->my_patch_manager() == patchManager) ||
                         (shownContainer && shownContainer->my_patch_manager() == patchManager));
    return changed;
}

void PropertiesViewModel::requestRebuild()
{
    // Set before notify, so that an observer called from there already finds the rebuild due.
    rebuildPending = true;
    notify();
}

void PropertiesViewModel::leavePatchManager()
{
    if (patchManager)
        patchManager->UnRegisterGui2(this);
    patchManager = nullptr;
    patchManagerGoesWithContainer = false;
}

void PropertiesViewModel::leaveContainer()
{
    if (container)
        container->UnRegisterObserver(this);
    container = nullptr;
}

void PropertiesViewModel::refreshLayoutStates()
{
    auto* module = dynamic_cast<CUG*>(current);
    if (!module)
        return;
    const vorn::drawing::RectL r = module->getViewObRect(kPropertiesPanelView);
    // Widened so that a rectangle spanning more than the int range still subtracts correctly.
    layoutX.set(std::to_string(r.left));
    layoutY.set(std::to_string(r.top));
    // A left of -2000000000 and a right of 2000000000 give 4000000000, which 32 bits cannot hold.
    layoutWidth.set(std::to_string(static_cast<int64_t>(r.right) - r.left));
    layoutHeight.set(std::to_string(static_cast<int64_t>(r.bottom) - r.top));
}

void PropertiesViewModel::refreshPinNameStates()
{
    auto* module = dynamic_cast<CUG*>(current);
    if (!module)
        return;
    for (const auto& pin : module->plugs())
    {
        // States are keyed by pin address; a pin without one is skipped rather than given a new
        // entry.
        auto it = pinNames.find(pin.get());
        if (it != pinNames.end())
            it->second.set(WStringToUtf8(pin->getName()));
    }
}
