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
            leavePatchManager();
            leaveContainer();
            current = nullptr;
        }
        break;
    case kPinRenamed:
        refreshPinNameStates();
        break;
    case kShowProperties:
        select(static_cast<CDocOb*>(data));
        break;
    case kChildAdded:
    case kChildRemoved:
    {
        auto* wire = dynamic_cast<CLine2*>(static_cast<CDocOb*>(data));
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
        CPatchManager* manager = module->get_patch_manager();
        if (manager != patchManager)
        {
            leavePatchManager();
            patchManager = manager;
            if (patchManager)
                patchManager->RegisterGui2(this);
        }
        CContainer* parent = module->parent;
        if (parent != container)
        {
            leaveContainer();
            container = parent;
            if (container)
                container->RegisterObserver(this);
        }
        auto* shownContainer = dynamic_cast<CContainer*>(module);
        patchManagerGoesWithContainer =
            patchManager && ((container && container->my_patch_manager() == patchManager) ||
                             (shownContainer && shownContainer->my_patch_manager() == patchManager));
    }
    else
    {
        leavePatchManager();
        leaveContainer();
    }

    refreshLayoutStates();
    requestRebuild();
}

void PropertiesViewModel::requestRebuild()
{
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
        auto it = pinNames.find(pin.get());
        if (it != pinNames.end())
            it->second.set(WStringToUtf8(pin->getName()));
    }
}
