/*
 * Registers and builds the module, whose only act is to send its held output values as one event
 * at its clock. Clones made for further voices receive the same values, so each sends what the
 * original would.
 */
#include "modules/ug_default_setter.h"

#include "modules/held_values.h"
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
    // Values are copied only into a clone that exists, as the base may return null.
    if (clone)
        CopyHeldValues(*this, *clone);
    return clone;
}
