#include "modules/ug_default_setter.h"

#include <algorithm>

#include "engine/IMvAudioMaster.h"
#include "engine/IPinBufferRegistry.h"
#include "engine/UPlug.h"
#include "foundation/MpBlob.h"
#include "registry/UgDatabase.h"

namespace
{
const bool registered =
    ModuleFactory_RegisterModule(L"MV Default Setter", 151, 32829, nullptr, &ug_default_setter::CreateObject, 0x100) !=
    0;
} // namespace

void mv_static_library_init_ug_default_setter()
{
    (void)registered;
}

ug_default_setter::ug_default_setter()
{
    flags |= UgFlags::DEFAULT_SETTER | UgFlags::POLYPHONIC_AGGREGATOR | UgFlags::TIED_PINS;
}

ug_base* ug_default_setter::CreateObject()
{
    return new ug_default_setter;
}

ug_base* ug_default_setter::Create()
{
    return new ug_default_setter;
}

void ug_default_setter::Open()
{
    ug_base::Open();
    SetProcessFunction(&ug_base::process_sleep);
    RunDelayed<&ug_base::SendPendingOutputChanges>(sampleClock);
}

ug_base* ug_default_setter::Clone(CUGLookupList& list)
{
    ug_base* clone = ug_base::Clone(list);
    if (!clone)
        return nullptr;
    auto* buffers = dynamic_cast<IPinBufferRegistry*>(audioMaster);
    const size_t count = std::min(plugs.size(), clone->plugs.size());
    for (size_t i = 0; i < count; ++i)
    {
        UPlug* original = plugs[i];
        UPlug* copy = clone->plugs[i];
        if (copy->DataType == DT_AUDIO)
        {
            if (buffers)
            {
                buffers->UnRegisterPin(copy);
                buffers->RegisterConstantPin(copy, buffers->getConstantPinVal(original));
            }
            continue;
        }
        copy->CreateBuffer();
        if (copy->DataType == DT_BLOB && original->valueVariable && copy->valueVariable)
        {
            const MpBlob& value = *original->Value<MpBlob>();
            copy->Value<MpBlob>()->setValueRaw(static_cast<size_t>(value.getSize()), value.getData());
        }
        else
        {
            copy->CloneBufferValue(*original);
        }
    }
    return clone;
}
