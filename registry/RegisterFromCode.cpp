// Registering module kinds from code: the constructors of kinds whose engine module
// lists its pins, the static records and pin callbacks, and the free entry points
// that built-in modules call from their static initialisers.


#include "foundation/conversion.h"
#include "registry/EngineModuleServices.h"
#include "registry/InterfaceObject_editor.h"
#include "registry/Module_Info3_base.h"
#include "registry/UgDatabase.h"

#include <type_traits>

namespace
{
/// Puts a pin into a map under its id; a pin id already present keeps its description (false, the new one deleted).
bool insertPin(Module_Info::PinMap& pins, int pinId, InterfaceObject* pin)
{
    if (pins.try_emplace(pinId, pin).second)
        return true;
    delete pin;
    return false;
}

/// What both static records fill alike: the id, the factory, the legacy numbers (a
/// negative name number leaves both as they are) and the DSP pins. The internal
/// record differs in its pins: a 0x400 pin becomes a GUI pin of code, and a
/// parameter pin registers its parameter only when it has no parameter field.
template <class Record>
void fillFromStaticRecord(Module_Info& info, const Record& record)
{
    constexpr bool internalForm = std::is_same_v<Record, module_description_internal>;

    info.id = Utf8ToWstring(record.id);
    info.dspFactory = record.ug_create;
    if (record.name >= 0)
    {
        info.legacyNameNumber = record.name;
        info.legacyGroupNumber = record.category;
    }
    info.inRegistry = true;

    for (int32_t i = 0; record.pins && i < record.pin_count; ++i)
    {
        InterfaceObject* pin = new_InterfaceObjectB(i, record.pins[i]);
        if (internalForm && (record.pins[i].flags & IO_FLAGS::UI_PLUG))
            pin->SetFlags(pin->GetFlags() | IO_FLAGS::CODE_GUI_PLUG);
        if (!insertPin(info.dspPins, i, pin))
            continue;
        if (pin->GetFlags() & IO_FLAGS::PARAMETER)
        {
            pin->setParameterId(0);
            if (!internalForm || pin->getParameterFieldId() == 0)
                info.RegisterSdk2Parameter(pin);
        }
    }
    info.hasDspPart = true;
}
} // namespace

Module_Info::Module_Info(const std::wstring& moduleId, int32_t legacyName, int32_t legacyGroup,
                         DocObjectFactory /*documentFactory*/, DspFactory factory, int32_t moduleFlags)
    : Module_Info(moduleId)
{
    legacyNameNumber = legacyName;
    legacyGroupNumber = legacyGroup;
    dspFactory = factory;
    flags = moduleFlags | CF_FLAGS::PINS_IN_CODE;
    Module_Info::SetupPlugs();
}

Module_Info::Module_Info(const std::wstring& moduleId, const std::wstring& displayName, const std::wstring& groupName,
                         DocObjectFactory /*documentFactory*/, DspFactory factory, int32_t moduleFlags)
    : Module_Info(moduleId)
{
    name = displayName;
    group = groupName;
    dspFactory = factory;
    flags = moduleFlags | CF_FLAGS::PINS_IN_CODE;
    Module_Info::SetupPlugs();
}

void Module_Info::SetupPlugs()
{
    if (ug_base* temporary = Module_Info::BuildSynthOb())
    {
        SafeInterfaceObjectArray listed;
        engineModuleServices().listPins(temporary, listed);
        engineModuleServices().destroy(temporary);

        for (size_t i = 0; i < listed.size(); ++i)
        {
            InterfaceObject* pin = listed[i];
            if (!pin)
                continue;
            listed[i] = nullptr; // the maps own it from here on
            const int pinId = static_cast<int>(i);
            pin->setId(pinId);
            pin->SetVarAddr(nullptr); // both pointed into the temporary module
            pin->SetBufferPointer(nullptr);

            const bool guiPin = (pin->GetFlags() & IO_FLAGS::UI_PLUG) != 0;
            if (guiPin)
                pin->SetFlags(pin->GetFlags() | IO_FLAGS::CODE_GUI_PLUG);
            if (!insertPin(guiPin ? guiPins : dspPins, pinId, pin))
                continue;

            if (pin->GetFlags() & IO_FLAGS::PARAMETER)
            {
                if (pin->getParameterId() < 0)
                    pin->setParameterId(0);
                // GUI inputs bound to a parameter only show it; they create none.
                if (pin->getParameterFieldId() == 0 && (!guiPin || pin->GetDirection() == DR_OUT))
                    RegisterSdk2Parameter(pin);
            }
        }
    }
    hasDspPart = true;
}

void Module_Info::Register(const module_description_dsp& record)
{
    flags |= record.flags | CF_FLAGS::STRUCTURE_VIEW;
    fillFromStaticRecord(*this, record);
}

void Module_Info::Register(const module_description_internal& record)
{
    flags |= record.flags;
    fillFromStaticRecord(*this, record);
}

void Module_Info::Register(const module_description& record, PinDescriptionFunction pinFunction)
{
    flags |= record.flags;
    id = Utf8ToWstring(record.id);

    const std::wstring fullName = record.name ? record.name : L"";
    const size_t slash = fullName.rfind(L'/');
    if (slash == std::wstring::npos)
    {
        name = fullName;
    }
    else
    {
        name = fullName.substr(slash + 1);
        group = fullName.substr(0, slash);
    }

    for (int32_t i = 0; pinFunction; ++i)
    {
        pin_description pinRecord{L"", DR_IN, 0, L"", L"", 0, L""};
        if (!pinFunction(i, pinRecord))
            break;
        InterfaceObject* pin = new_InterfaceObjectB(i, pinRecord);
        pin->SetFlags(pin->GetFlags() | IO_FLAGS::UI_PLUG);
        insertPin(guiPins, i, pin);
    }
    hasGuiPart = true;
}

// ---------------------------------------------------------------------------
// Registry entries

int CModuleFactory::RegisterModule(const module_description_dsp& record)
{
    FindOrCreateModuleInfo(Utf8ToWstring(record.id))->Register(record);
    return 1;
}

int CModuleFactory::RegisterModule(const module_description_internal& record)
{
    FindOrCreateModuleInfo(Utf8ToWstring(record.id))->Register(record);
    return 1;
}

int CModuleFactory::RegisterModule(ModuleDescriptionFunction description, PinDescriptionFunction pins)
{
    module_description record{};
    if (description)
        description(record);
    FindOrCreateModuleInfo(Utf8ToWstring(record.id))->Register(record, pins);
    return 1;
}

int CModuleFactory::RegisterPlugin(int subType, const wchar_t* moduleId, PluginFactory factory)
{
    // An id held by a description of another kind has no factory map to record into.
    Module_Info3_internal* description = FindOrCreateModuleInfo3(moduleId ? moduleId : L"");
    return description ? description->RegisterPluginConstructor(subType, factory) : -1;
}

int ModuleFactory_RegisterModule(const std::wstring& moduleId, int32_t legacyName, int32_t legacyGroup,
                                 DocObjectFactory documentFactory, DspFactory dspFactory, int32_t flags)
{
    return CModuleFactory::Instance()->RegisterModule(
        new Module_Info(moduleId, legacyName, legacyGroup, documentFactory, dspFactory, flags));
}

int ModuleFactory_RegisterModule(const std::wstring& moduleId, const std::wstring& name, const std::wstring& group,
                                 DocObjectFactory documentFactory, DspFactory dspFactory, int32_t flags)
{
    return CModuleFactory::Instance()->RegisterModule(
        new Module_Info(moduleId, name, group, documentFactory, dspFactory, flags));
}

int RegisterPlugin_lib(int subType, const wchar_t* moduleId, vorn::IMpUnknown* (*factory)())
{
    return CModuleFactory::Instance()->RegisterPlugin(subType, moduleId, factory);
}

int internalSdk::RegisterPlugin(DspFactory dspFactory, const char* xml)
{
    return CModuleFactory::Instance()->RegisterModule(new Module_Info(dspFactory, xml));
}

int vorn::RegisterPlugin(int32_t subType, const char* moduleId, vorn::api::IUnknown* (*factory)())
{
    const std::wstring wideId = Utf8ToWstring(moduleId);
    return CModuleFactory::Instance()->RegisterPlugin(subType, wideId.c_str(), factory);
}
