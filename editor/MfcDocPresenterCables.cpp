// The panel's patch cables: one list, the value of host control "PatchCables"
// of a patch manager. Editing it is play, not design: no undo step, no message.

#include "editor/MfcDocPresenter.h"

#include "editor/ModuleView.h"
#include "modules/PatchPoints.h"
#include "registry/HostControls.h"
#include "registry/InterfaceObject.h"
#include "registry/UgDatabase.h"
#include "sdk/IGuiHost2.h"

#include <algorithm>
#include <string>
#include <utility>

namespace MV2 {
namespace {

// Module handle -1 with parameter id -50 names host control 49, made when missing.
constexpr std::int32_t kPatchCablesId = -1 - HC_PATCH_CABLES;

bool isInput(ModuleView* view, std::int32_t pin) {
    const InterfaceObject* description =
        view->moduleInfo != nullptr ? view->moduleInfo->getPinDescriptionById(pin) : nullptr;
    return description != nullptr && description->GetDirection() == DR_IN;
}

IGuiHost2* patchManagerOf(ModuleView* view) {
    IPresenter* presenter = view->Presenter();
    return presenter != nullptr ? presenter->GetPatchManager() : nullptr;
}

bool sameEnds(const PatchCable& c, std::int32_t fromHandle, std::int32_t fromPin, std::int32_t toHandle,
              std::int32_t toPin) {
    return c.fromModuleHandle == fromHandle && c.toModuleHandle == toHandle && c.fromPin == fromPin &&
           c.toPin == toPin;
}

/// The list as one patch manager holds it.
struct CableList {
    explicit CableList(IGuiHost2* holder) : manager(holder) {
        if (manager == nullptr)
            return;
        handle = manager->getParameterHandle(-1, kPatchCablesId);
        if (handle != -1)
            cables = PatchCables(manager->getParameterValue(handle, 0, 0));
    }
    bool usable() const { return manager != nullptr && handle != -1; }
    void store() {
        const std::string text = cables.Serialise();
        manager->setParameterValue(RawView(text), handle, 0, 0);
    }

    IGuiHost2* manager;
    std::int32_t handle = -1;
    PatchCables cables;
};

/// Erases the first cable with those ends from the manager's list; whether one was there.
bool eraseCable(IGuiHost2* manager, std::int32_t fromHandle, std::int32_t fromPin, std::int32_t toHandle,
                std::int32_t toPin) {
    CableList list(manager);
    if (!list.usable())
        return false;
    auto& cables = list.cables.cables;
    const auto found = std::find_if(cables.begin(), cables.end(), [&](const PatchCable& c) {
        return sameEnds(c, fromHandle, fromPin, toHandle, toPin);
    });
    if (found == cables.end())
        return false;
    cables.erase(found);
    list.store();
    return true;
}

}  // namespace

IGuiHost2* MfcDocPresenter::cableListHolder(ModuleView* output, ModuleView* input) {
    // A cable within one nested panel stays with that panel's parameters; any other goes to this view's.
    IGuiHost2* outputs = patchManagerOf(output);
    if (outputs != nullptr && outputs == patchManagerOf(input))
        return outputs;
    return GetPatchManager();
}

bool MfcDocPresenter::AddPatchCable(std::int32_t fromHandle, std::int32_t fromPin, std::int32_t toHandle,
                                    std::int32_t toPin, std::int32_t colour, bool atFront) {
    // Both views shown, both pins described, one an output and one an input.
    if (!CanConnect(CableType::PatchCable, fromHandle, fromPin, toHandle, toPin))
        return false;
    if (isInput(HandleToObject(fromHandle), fromPin)) {
        std::swap(fromHandle, toHandle);
        std::swap(fromPin, toPin);
    }
    CableList list(cableListHolder(HandleToObject(fromHandle), HandleToObject(toHandle)));
    if (!list.usable())
        return false;
    auto& cables = list.cables.cables;
    if (std::any_of(cables.begin(), cables.end(),
                    [&](const PatchCable& c) { return sameEnds(c, fromHandle, fromPin, toHandle, toPin); }))
        return false;
    const PatchCable cable{fromHandle, toHandle, fromPin, toPin, colour};
    cables.insert(atFront ? cables.begin() : cables.end(), cable);
    list.store();
    return true;
}

void MfcDocPresenter::RemovePatchCable(std::int32_t fromHandle, std::int32_t fromPin, std::int32_t toHandle,
                                       std::int32_t toPin) {
    ModuleView* from = HandleToObject(fromHandle);
    ModuleView* to = HandleToObject(toHandle);
    if (from == nullptr || to == nullptr)
        return;
    IGuiHost2* holder = cableListHolder(from, to);
    if (eraseCable(holder, fromHandle, fromPin, toHandle, toPin))
        return;
    // A cable between nested panels may also have been stored in this view's own list.
    if (holder != GetPatchManager())
        eraseCable(GetPatchManager(), fromHandle, fromPin, toHandle, toPin);
}

}  // namespace MV2
