#include "engine/Voice.h"

#include <algorithm>

#include "engine/IMvAudioMaster.h"
#include "engine/ug_base.h"
#include "engine/ug_container.h"

Voice::Voice(ug_container* owner, int32_t number) : container(owner), voiceNumber(number) {}

Voice::~Voice()
{
    for (ug_base* module : UGList)
        delete module;
}

ug_base* Voice::AddUG(ug_base* module)
{
    UGList.push_back(module);
    if (container)
        container->onModuleAdded(module);
    return module;
}

void Voice::RemoveUG(ug_base* module)
{
    const auto it = std::find(UGList.begin(), UGList.end(), module);
    if (it != UGList.end())
        UGList.erase(it);
}

void Voice::Open(IMvAudioMaster* /*master*/, bool assignVoiceNumbers)
{
    // Opening may add modules (nothing does today, but a module's Open must not
    // invalidate the walk), so index rather than iterate.
    for (size_t i = 0; i < UGList.size(); ++i)
    {
        ug_base* module = UGList[i];
        if (assignVoiceNumbers && (module->flags & UgFlags::POLYPHONIC))
            module->SetPPVoiceNumber(voiceNumber);
        module->Open();
    }
    opened = true;
}

void Voice::Close()
{
    if (!opened)
        return;
    for (ug_base* module : UGList)
        module->Close();
    opened = false;
}

void Voice::Resume() noexcept
{
    for (ug_base* module : UGList)
        module->Resume();
}

void Voice::refresh() noexcept
{
    if (state != Suspended)
        return;
    Resume();
    state = Active;
    noteNum = -1;
}

void Voice::ExportUgs(std::vector<ug_base*>& list) const
{
    for (ug_base* module : UGList)
    {
        if (auto* nested = dynamic_cast<ug_container*>(module))
            nested->ExportUgs(list);
        list.push_back(module);
    }
}

void Voice::Sort3()
{
    std::stable_sort(UGList.begin(), UGList.end(),
                     [](const ug_base* a, const ug_base* b) { return a->sortOrder < b->sortOrder; });
}

void Voice::SetPPVoiceNumber(int32_t voice)
{
    for (ug_base* module : UGList)
        module->SetPPVoiceNumber(voice);
}

ug_base* Voice::findIoMod() const
{
    for (ug_base* module : UGList)
        if (module->flags & UgFlags::TIED_PINS)
            return module;
    return nullptr;
}

void Voice::SetUnusedPlugs2()
{
    for (size_t i = 0; i < UGList.size(); ++i)
        UGList[i]->SetUnusedPlugs2();
}

void Voice::ReRouteContainers()
{
    for (size_t i = 0; i < UGList.size(); ++i)
        UGList[i]->ReRoutePlugs();
}

void Voice::CloneContainerVoices()
{
    for (size_t i = 0; i < UGList.size(); ++i)
        UGList[i]->CloneContainerVoices();
}

void Voice::IterateContainersDepthFirst(std::function<void(ug_container*)>& function)
{
    for (size_t i = 0; i < UGList.size(); ++i)
        UGList[i]->IterateContainersDepthFirst(function);
}
