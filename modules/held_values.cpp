/*
 * Walks the plugs of a prototype and its clone in step and gives the clone the same values. Audio
 * pins go through the buffer registry as constants, while the others get a buffer and a copied
 * value.
 */
#include "modules/held_values.h"

#include <algorithm>

#include "engine/IMvAudioMaster.h"
#include "engine/IPinBufferRegistry.h"
#include "engine/UPlug.h"
#include "engine/ug_base.h"
#include "foundation/MpBlob.h"

void CopyHeldValues(ug_base& prototype, ug_base& clone)
{
    auto* buffers = dynamic_cast<IPinBufferRegistry*>(prototype.AudioMaster());
    // The smaller count keeps the index inside both plug lists.
    const size_t count = std::min(prototype.plugs.size(), clone.plugs.size());
    for (size_t i = 0; i < count; ++i)
    {
        UPlug* original = prototype.plugs[i];
        UPlug* copy = clone.plugs[i];
        if (copy->DataType == DT_AUDIO)
        {
            if (buffers)
            {
                // The old registration is removed before the pin is registered again as a
                // constant.
                buffers->UnRegisterPin(copy);
                buffers->RegisterConstantPin(copy, buffers->getConstantPinVal(original));
            }
            continue;
        }
        copy->CreateBuffer();
        if (copy->DataType == DT_BLOB && original->valueVariable && copy->valueVariable)
        {
            // A blob is copied by size and bytes, and only when both pins have a variable.
            const MpBlob& value = *original->Value<MpBlob>();
            copy->Value<MpBlob>()->setValueRaw(static_cast<size_t>(value.getSize()), value.getData());
        }
        else
        {
            copy->CloneBufferValue(*original);
        }
    }
}
