/*
 * Registers five module kinds, one per output datatype, and gives them the same short working
 * life. SetupDynamicPlugs prepares the outputs while the graph is built; Open then marks each pin
 * as unsent, sends the values and leaves the module asleep. Clone carries the held values over, so
 * a voice copy starts from the same constants.
 */
#include "modules/ug_fixed_values.h"

#include "engine/UPlug.h"
#include "modules/held_values.h"
#include "registry/UgDatabase.h"

namespace
{
bool registerAll()
{
    ModuleFactory_RegisterModule(L"Fixed Values", 462, 32828, nullptr, &ug_fixed_values::CreateObject, 0x100);
    ModuleFactory_RegisterModule(L"MV:Fixed Values_Text", L"Fixed Values (text)", L"Controls", nullptr,
                                 &ug_fixed_values_text::CreateObject, 0x100);
    ModuleFactory_RegisterModule(L"MV:Fixed Values_Float", L"Fixed Values (float)", L"Controls", nullptr,
                                 &ug_fixed_values_float::CreateObject, 0x100);
    ModuleFactory_RegisterModule(L"MV:Fixed Values_Int", L"Fixed Values (int)", L"Controls", nullptr,
                                 &ug_fixed_values_int::CreateObject, 0x100);
    ModuleFactory_RegisterModule(L"MV:Fixed Values_Bool", L"Fixed Values (bool)", L"Controls", nullptr,
                                 &ug_fixed_values_bool::CreateObject, 0x100);
    return true;
}

// Registration is a side effect of initializing this constant. The anchor function below reads it,
// so a reference to that function links this file in.
const bool registered = registerAll();
} // namespace

void mv_static_library_init_ug_fixed_values()
{
    (void)registered;
}

void ug_fixed_values_base::ListInterface2(std::vector<InterfaceObject*>& pins)
{
    ListPin(pins, nullptr, L"Spare Value", DR_OUT, datatype_, datatype_ == DT_AUDIO ? L"0" : L"", L"", 0x6c,
            datatype_ == DT_AUDIO ? L"Pre-Set Voltage" : L"");
}

void ug_fixed_values_base::SetupDynamicPlugs()
{
    SetupDynamicPlugs2();
}

void ug_fixed_values_base::Open()
{
    ug_base::Open();
    SetProcessFunction(&ug_base::process_sleep);
    // Every output announces itself, a value the user left at its default too.
    for (UPlug* pin : plugs)
        pin->flags |= PF::VALUE_UNSENT;
    // Must follow the loop, whose flags mark the values as still to be sent.
    SendPendingOutputChanges();
}

ug_base* ug_fixed_values_base::Clone(CUGLookupList& list)
{
    ug_base* clone = ug_base::Clone(list);
    if (clone)
        CopyHeldValues(*this, *clone);
    return clone;
}

ug_base* ug_fixed_values::CreateObject()
{
    return new ug_fixed_values;
}

ug_base* ug_fixed_values::Create()
{
    return new ug_fixed_values;
}

// Goes straight to ug_base, bypassing the SetupDynamicPlugs2 step the typed variants take.
void ug_fixed_values::SetupDynamicPlugs()
{
    ug_base::SetupDynamicPlugs();
}
