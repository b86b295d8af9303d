/*
 * Registers the module and its single prototype input, and leaves the module asleep apart from one
 * queued send of its output values.
 */
#include "modules/ug_io_mod.h"

#include "registry/InterfaceObject.h"
#include "registry/UgDatabase.h"

namespace
{
const bool registered = ModuleFactory_RegisterModule(L"IO Mod", 404, 0, nullptr, &ug_io_mod::CreateObject, 0x104) != 0;
} // namespace

void mv_static_library_init_ug_io_mod()
{
    (void)registered;
}

ug_io_mod::ug_io_mod()
{
    flags |= UgFlags::TIED_PINS | UgFlags::POLYPHONIC_AGGREGATOR;
}

ug_base* ug_io_mod::CreateObject()
{
    return new ug_io_mod;
}

ug_base* ug_io_mod::Create()
{
    return new ug_io_mod;
}

void ug_io_mod::ListInterface2(std::vector<InterfaceObject*>& pins)
{
    ListPin(pins, nullptr, L"Spare", DR_IN, DT_AUDIO, L"0", L"",
            IO_FLAGS::AUTO_RENAME | IO_FLAGS::AUTO_DUPLICATE | IO_FLAGS::CUSTOMISABLE | IO_FLAGS::CONTAINER_IO,
            L"Connection to modules outside (at higher level of structure)");
}

void ug_io_mod::Open()
{
    ug_base::Open();
    SetProcessFunction(&ug_base::process_sleep);
    // Queued at the current clock instead of called directly, so the values go out when the event
    // is handled and not in the middle of Open.
    RunDelayed<&ug_base::SendPendingOutputChanges>(sampleClock);
}
