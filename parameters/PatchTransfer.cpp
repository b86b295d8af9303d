// Moving parameters out of a manager when a container gains or loses programs
// of its own: module parameters follow the manager their module answers with,
// host-generated ones go to the target when it lacks them.

#include <string>

#include "foundation/UniqueSnowflake.h"
#include "modules/PatchPoints.h"
#include "parameters/CPatchManager.h"

namespace
{
MV2::PatchCables cablesOf(PatchParameter_base& parameter, int32_t program)
{
    return MV2::PatchCables(parameter.GetValueImpl(FT_VALUE, 0, program));
}

void store(PatchParameter_base& parameter, const MV2::PatchCables& cables, int32_t program)
{
    const std::string text = cables.Serialise();
    parameter.SetValueRaw(FT_VALUE, text.data(), static_cast<int32_t>(text.size()), 0, program);
}
} // namespace

void CPatchManager::mergePatchCables(PatchParameter_base& cables)
{
    PatchManagerDocument* services = patchManagerDocument();
    UniqueSnowflakeOwner* owner = handleOwner();
    if (!services || !owner)
        return;
    const auto managerOf = [&](int32_t moduleHandle, bool& resolved) -> CPatchManager* {
        ModuleRef module = services->objectModule(owner->HandleToObjectWithNull(moduleHandle));
        resolved = module != nullptr;
        return module ? services->patchManagerFor(module) : nullptr;
    };
    for (int32_t program = 0; program < cables.getPatchCount(); ++program)
    {
        const MV2::PatchCables list = cablesOf(cables, program);
        MV2::PatchCables kept;
        bool moved = false;
        for (const MV2::PatchCable& cable : list.cables)
        {
            bool fromResolved = false;
            bool toResolved = false;
            CPatchManager* from = managerOf(cable.fromModuleHandle, fromResolved);
            CPatchManager* to = managerOf(cable.toModuleHandle, toResolved);
            if (!fromResolved || !toResolved)
                continue; // a cable to nothing is dropped when the list is rewritten
            if (from == this || from != to || !from)
            {
                kept.cables.push_back(cable);
                continue;
            }
            PatchParameter_base* theirs = from->GetHostGeneratedParameter(HC_PATCH_CABLES, true, nullptr, L"");
            if (!theirs)
            {
                kept.cables.push_back(cable);
                continue;
            }
            MV2::PatchCables extended = cablesOf(*theirs, program);
            extended.cables.push_back(cable);
            store(*theirs, extended, program);
            moved = true;
        }
        // A program from which nothing moved keeps its stored text byte for byte.
        if (moved)
            store(cables, kept, program);
    }
}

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
        else if (target)
        {
            const bool targetHasIt = target->GetHostGeneratedParameter(hostControl, false, target->container_, L"");
            if (hostControl == HC_PATCH_CABLES)
            {
                // Cables never move as a whole: those between modules now served elsewhere follow them.
                if (targetHasIt)
                    mergePatchCables(*p);
            }
            else if (!targetHasIt)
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
