// Which container owns programs: the root and every container with a patch
// selector among its direct children. When a selector comes or goes the
// container gains or loses its own patch manager, and the parameters of the
// modules inside follow the manager that answers for them now.

#include <memory>

#include "document/CContainer.h"
#include "document/CUG2.h"
#include "document/MorvalentDoc.h"
#include "parameters/CPatchManager.h"
#include "registry/InterfaceObject.h"
#include "registry/UgDatabase.h"

namespace
{
constexpr const wchar_t* kPatchSelectorId = L"MV Patch Automator";
} // namespace

bool CContainer::hasPatches()
{
    for (CContainer* c = this; c; c = c->parent)
    {
        if (c->hasPatchSelector())
            return true;
    }
    return false;
}

void CContainer::NotifyParameterChange(int code, void* parameter)
{
    for (CContainer* c = this; c; c = c->parent)
    {
        c->VO_Notify(code, parameter);
        if (c->patchManager)
            break;
    }
}

void CContainer::OnHasPatchSelectionChanged()
{
    CMorvalentDocBase* doc = Document();
    // While a design is still being read its views are not there to hear of new pins.
    const bool built = doc && doc->isLoaded();
    const bool selector = hasPatchSelector();

    if (!parent || selector)
    {
        if (!patchManager)
            patchManager = std::make_unique<CPatchManager>(this);
        if (parent)
        {
            if (CPatchManager* above = parent->get_patch_manager())
                above->TransferPatchData(nullptr);
            parent->NotifyParameterChange(CPatchManager::ParametersChangedCode, nullptr);
        }
        NotifyParameterChange(CPatchManager::ParametersChangedCode, nullptr);
        if (parent && built)
            parent->VO_Notify(DocNotify::PinsChanged, this);
        if (selector)
            return;
    }
    else if (patchManager)
    {
        // Forgotten first, so the modules inside answer with the manager above while their parameters move.
        std::unique_ptr<CPatchManager> old = std::move(patchManager);
        old->TransferPatchData(nullptr);
        old->DeregisterAllGuiPatchAutomators();
        NotifyParameterChange(CPatchManager::ParametersChangedCode, nullptr);
        if (built)
            parent->VO_Notify(DocNotify::PinsChanged, this);
    }

    if (!hasPatches())
        SetProgram(0);
}

void CContainer::OnSaveVST(int flag)
{
    if (parent && !parent->parent && !patchManager)
    {
        patchManager = std::make_unique<CPatchManager>(this);
        if (CPatchManager* above = parent->my_patch_manager())
            above->TransferPatchData(patchManager.get());
    }
    for (CDocOb* child : children)
        child->OnSaveVST(flag);
}

bool CDocOb::OnAdded(CContainer* container)
{
    if (container && moduleId() == kPatchSelectorId)
        container->OnHasPatchSelectionChanged();
    return true;
}

void CDocOb::OnRemoved(CContainer* container)
{
    if (container && moduleId() == kPatchSelectorId)
        container->OnHasPatchSelectionChanged();
}

namespace
{
// Whether a pin description is bound to a host control whose parameter a module owns.
bool isModuleOwnedHostControlPin(const InterfaceObject* pin)
{
    return (pin->GetFlags() & IO_FLAGS::HOST_CONTROL) &&
           isModuleOwnedHostControl(static_cast<HostControls>(pin->getHostConnect()));
}
} // namespace

bool CContainer::hasModuleOwnedHostControlPin(const Module_Info* description)
{
    if (!description)
        return false;
    for (const auto* pins : {&description->controllerPins, &description->guiPins, &description->dspPins})
    {
        for (const auto& [id, pin] : *pins)
        {
            if (isModuleOwnedHostControlPin(pin))
                return true;
        }
    }
    return false;
}

void CContainer::gatherModuleOwnedHostControls(std::set<PatchParameter_base*>& referenced,
                                               std::vector<CPatchManager*>& managers)
{
    if (CPatchManager* own = my_patch_manager())
        managers.push_back(own);
    for (CDocOb* child : children)
    {
        auto* module = dynamic_cast<CUG*>(child);
        if (!module)
            continue;
        if (const Module_Info* description = module->moduleType)
        {
            for (const auto* pins : {&description->controllerPins, &description->guiPins, &description->dspPins})
            {
                for (const auto& [id, pin] : *pins)
                {
                    if (!isModuleOwnedHostControlPin(pin))
                        continue;
                    if (PatchParameter_base* parameter = CUG2::getPinParameter(this, pin))
                        referenced.insert(parameter);
                }
            }
        }
        if (auto* container = dynamic_cast<CContainer*>(module))
            container->gatherModuleOwnedHostControls(referenced, managers);
    }
}

void CContainer::RemoveOrphanedHostControls()
{
    std::set<PatchParameter_base*> referenced;
    std::vector<CPatchManager*> managers;
    gatherModuleOwnedHostControls(referenced, managers);
    for (CPatchManager* manager : managers)
        manager->RemoveUnreferencedModuleOwnedHostControls(referenced);
}
