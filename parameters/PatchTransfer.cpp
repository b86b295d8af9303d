// Moving parameters out of a manager when a container gains or loses programs
// of its own: module parameters follow the manager their module answers with,
// host-generated ones go to the target when it lacks them.

#include "parameters/CPatchManager.h"

void CPatchManager::TransferPatchData(CPatchManager* target)
{
    PatchManagerDocument* services = patchManagerDocument();
    for (std::size_t i = 0; i < parameters_.size();)
    {
        PatchParameter_base* p = parameters_[i].get();
        CPatchManager* destination = nullptr;
        const auto hostControl = static_cast<HostControls>(p->getHostControl());
        if (!p->instansiateDsp())
        {
        }
        else if (hostControl == HC_NONE)
        {
            if (p->owner() && services)
                destination = services->patchManagerFor(p->owner());
        }
        else if (target && hostControl != HC_PATCH_CABLES &&
                 !target->GetHostGeneratedParameter(hostControl, false, target->container_, L""))
        {
            destination = target;
        }

        if (!destination || destination == this)
        {
            ++i;
            continue;
        }
        destination->AddParameter(takeAt(i));
        // Its values for every program travel with it; the GUI sees those of the new manager's program.
        p->SetProgram();
    }
}
