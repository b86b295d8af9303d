#include "engine/ug_container.h"

#include "engine/IMvAudioMaster.h"
#include "registry/UgDatabase.h"

ug_container::ug_container()
{
    SetProcessFunction(&ug_base::process_sleep);
}

ug_container::~ug_container()
{
    for (ug_base* module : modules)
        delete module;
}

ug_base* ug_container::Create()
{
    return new ug_container;
}

void ug_container::Open()
{
    ug_base::Open();
    for (ug_base* module : modules)
        module->Open();
}

void ug_container::Close()
{
    for (ug_base* module : modules)
        module->Close();
    ug_base::Close();
}

IDspPatchManager* ug_container::get_patch_manager()
{
    return ug_base::get_patch_manager();
}

ug_base* ug_container::AddUG(ug_base* module)
{
    module->parent_container = this;
    modules.push_back(module);
    return module;
}

ug_base* ug_container::ServiceModule(ug_base*& slot, const wchar_t* id)
{
    if (slot)
        return slot;
    Module_Info* description = CModuleFactory::Instance()->GetById(id);
    ug_base* module = description ? description->BuildSynthOb() : nullptr;
    if (!module)
        return nullptr;
    AddUG(module);
    module->SetupWithoutCug();
    slot = module;
    return module;
}

ug_base* ug_container::GetDefaultSetter()
{
    return ServiceModule(defaultSetter_, L"MV Default Setter");
}

ug_base* ug_container::GetParameterSetter()
{
    return ServiceModule(parameterSetter_, L"MV Patch Parameter Setter");
}

ug_base* ug_container::GetParameterWatcher()
{
    return ServiceModule(parameterWatcher_, L"MV Patch Parameter Watcher");
}

ug_base* ug_container::GetVoiceHostControlFanout()
{
    return ServiceModule(voiceHostControlFanout_, L"MV Voice Host Control Fanout");
}

void ug_container::ConnectHostControl(int /*hostControl*/, UPlug* /*pin*/)
{
    // Host controls reach pins through the patch manager and the voice fan-out, which come later.
}

ug_base* ug_container::InsertAdder(EPlugDataType /*datatype*/)
{
    return nullptr;
}

void ug_container::suspendVoice(int64_t /*time*/, int /*voice*/) noexcept {}

void ug_container::voiceMonitorState(int64_t /*time*/, int /*voice*/, int /*state*/) noexcept {}

void ug_container::voiceLevel(int64_t /*time*/, int /*voice*/, int /*state*/, float /*peak*/) noexcept {}

void ug_container::voiceDoneCheck(int64_t /*time*/, int /*voice*/) noexcept {}
