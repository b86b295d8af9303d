/*
 * Keeps the table of module kinds by id and the pins and parameters that each kind owns.
 * Registration calls find or add a description in the factory's map, then fill it; lookups by id
 * go through the same map, and Create passes on to the description's Build. Both levels hold raw
 * owning pointers: the factory deletes its descriptions, and a description deletes its pins and
 * parameters. The SDK's function table sits apart in one static object, shared by the whole
 * process.
 */
#include "registry/UgDatabase.h"

#include <algorithm>
#include <iterator>

#include "foundation/BundleInfo.h"
#include "foundation/SafeMessagebox.h"
#include "registry/EngineModuleServices.h"
#include "registry/Module_Info3_base.h"
#include "registry/SdkServices.h"

namespace
{
// Constant-initialised: the SDK may install its services from a static initialiser.
constinit SdkServices g_sdkServices{};

template <class Map>
typename Map::mapped_type findOrNull(const Map& map, int key)
{
    const auto it = map.find(key);
    return it == map.end() ? nullptr : it->second;
}

// Counts entries in the map's iteration order, not by key: with pins stored under 0, 2 and 5 in
// that order, position 1 gives pin 2 and position 3 gives null.
template <class Map>
typename Map::mapped_type atPositionOrNull(const Map& map, int n)
{
    if (n < 0 || static_cast<size_t>(n) >= map.size())
        return nullptr;
    return std::next(map.begin(), n)->second;
}

template <class Map>
void deleteAll(Map& map)
{
    // The objects go first and the entries after, so no dangling pointer stays in the map and a
    // second call finds nothing to delete.
    for (auto& entry : map)
        delete entry.second;
    map.clear();
}

// One of these bits is enough to hide a pin.
bool isVisiblePin(const InterfaceObject* pin)
{
    constexpr int32_t hidden = IO_FLAGS::PRIVATE | IO_FLAGS::NO_AUTOMATION | IO_FLAGS::MINIMISED;
    return (pin->GetFlags() & hidden) == 0;
}

// Declared ahead because the factory's constructor takes its address as the default reader.
std::string readBundleResource(const char* name);
} // namespace

// ---------------------------------------------------------------------------
// Module_Info

Module_Info::Module_Info() = default;

Module_Info::Module_Info(const std::wstring& moduleId) : id(moduleId), inRegistry(true)
{
}

Module_Info::~Module_Info()
{
    ClearPlugs();
}

vorn::IMpUnknown* Module_Info::Build(int /*subType*/, bool /*quietFail*/)
{
    return nullptr;
}

// Null without a factory or when the factory makes nothing. The caller owns the result;
// SetupPlugs, for one, hands it back through the engine services' destroy.
ug_base* Module_Info::BuildSynthOb()
{
    if (!dspFactory)
        return nullptr;
    ug_base* module = dspFactory();
    if (module)
        engineModuleServices().describe(module, this, latency, nullptr);
    return module;
}

InterfaceObject* Module_Info::getPinDescriptionById(int pinId) const
{
    return findOrNull(dspPins, pinId);
}

InterfaceObject* Module_Info::getGuiPinDescriptionById(int pinId) const
{
    return findOrNull(guiPins, pinId);
}

parameter_description* Module_Info::getParameterById(int parameterId) const
{
    return findOrNull(parameters, parameterId);
}

InterfaceObject* Module_Info::getPinDescriptionByPosition(int n) const
{
    return atPositionOrNull(dspPins, n);
}

InterfaceObject* Module_Info::getGuiPinDescriptionByPosition(int n) const
{
    return atPositionOrNull(guiPins, n);
}

parameter_description* Module_Info::getParameterByPosition(int n) const
{
    return atPositionOrNull(parameters, n);
}

bool Module_Info::hasDspModule() const
{
    // Above technology 1 the recorded flag decides. Otherwise the pins do: a kind whose DSP map is
    // empty or holds only UI_PLUG pins counts as having no DSP module, even with hasDspPart set.
    if (ModuleTechnology() > 1)
        return hasDspPart;
    return std::any_of(dspPins.begin(), dspPins.end(),
                       [](const auto& entry) { return (entry.second->GetFlags() & IO_FLAGS::UI_PLUG) == 0; });
}

bool Module_Info::hasVisiblePins() const
{
    const auto visible = [](const auto& entry) { return isVisiblePin(entry.second); };
    return std::any_of(dspPins.begin(), dspPins.end(), visible) ||
           std::any_of(guiPins.begin(), guiPins.end(), visible);
}

parameter_description* Module_Info::GetOrCreateParameter(int parameterId)
{
    auto [it, inserted] = parameters.try_emplace(parameterId, nullptr);
    if (inserted)
    {
        it->second = new parameter_description;
        it->second->id = parameterId;
    }
    return it->second;
}

// The pin's parameter id must be set before this call, since it picks the record. Pins with the
// same id share one parameter, and the later pin overwrites its name, flags, datatype and default.
void Module_Info::RegisterSdk2Parameter(InterfaceObject* pin)
{
    // Bits that a pin passes on to its parameter: ignore program change, private, polyphonic, polyphonic gate.
    constexpr int32_t carried = 0xe20002;

    parameter_description* parameter = GetOrCreateParameter(pin->getParameterId());
    parameter->name = pin->GetName();
    parameter->flags = (pin->GetFlags() & carried) | parameter_description::PERSISTANT;
    parameter->datatype = static_cast<uint8_t>(pin->GetDatatype());
    parameter->defaultValue = pin->GetDefaultVal();
    if (parameter->datatype == DT_ENUM)
        parameter->metaData = pin->GetEnumList();
}

void Module_Info::ClearPlugs()
{
    deleteAll(dspPins);
    deleteAll(guiPins);
    deleteAll(controllerPins);
    deleteAll(parameters);
}

// ---------------------------------------------------------------------------
// CModuleFactory

CModuleFactory* CModuleFactory::Instance()
{
    // Built on the first call, so static initialisers in other source files can register kinds
    // whatever order they run in.
    static CModuleFactory instance;
    return &instance;
}

// Construction does not call initialise_morvalent_modules(false): that call does
// nothing, and referring to the anchor list would link every built-in module file
// into every program and test that uses the registry.
CModuleFactory::CModuleFactory(std::string (*readResource)(const char* name))
    : readResource_(readResource ? readResource : &readBundleResource)
{
}

CModuleFactory::~CModuleFactory()
{
    for (auto& entry : modules_)
        delete entry.second;
}

Module_Info* CModuleFactory::GetById(const std::wstring& moduleId) const
{
    const auto it = modules_.find(moduleId);
    return it == modules_.end() ? nullptr : it->second;
}

vorn::IMpUnknown* CModuleFactory::Create(int subType, const std::wstring& moduleId)
{
    Module_Info* description = GetById(moduleId);
    return description ? description->Build(subType, false) : nullptr;
}

Module_Info* CModuleFactory::FindOrCreateModuleInfo(const std::wstring& moduleId)
{
    auto [it, inserted] = modules_.try_emplace(moduleId, nullptr);
    if (inserted)
        it->second = new Module_Info(moduleId);
    return it->second;
}

// Null when the id already belongs to a description of another class; that entry stays as it was,
// and RegisterPlugin turns the null into -1.
Module_Info3_internal* CModuleFactory::FindOrCreateModuleInfo3(const std::wstring& moduleId)
{
    auto [it, inserted] = modules_.try_emplace(moduleId, nullptr);
    if (inserted)
        it->second = new Module_Info3_internal(moduleId);
    return dynamic_cast<Module_Info3_internal*>(it->second);
}

// Takes ownership in every case, so the caller must not use the pointer afterwards: an empty id or
// a duplicate deletes it. A duplicate keeps the first description and still returns 1; only null
// or an empty id gives 0.
int CModuleFactory::RegisterModule(Module_Info* description)
{
    if (!description)
        return 0;
    if (description->id.empty())
    {
        delete description;
        return 0;
    }
    if (modules_.try_emplace(description->id, description).second)
        return 1;

    // Copies the id into the message while the description still exists.
    const std::wstring text = L"RegisterModule Error. Module found twice. " + description->id;
    SafeMessagebox(nullptr, text.c_str(), L"", 16);
    delete description;
    return 1;
}

void CModuleFactory::ClearSerialiseFlags(bool setAlwaysExport)
{
    // With false, every flag is cleared; with true, just the kinds that report alwaysExport end up
    // set.
    for (auto& entry : modules_)
        entry.second->serialise = setAlwaysExport && entry.second->alwaysExport();
}

void CModuleFactory::setSdkServices(const SdkServices& services)
{
    g_sdkServices = services;
}

const SdkServices& CModuleFactory::sdkServices()
{
    return g_sdkServices;
}

namespace
{
std::string readBundleResource(const char* name)
{
    return BundleInfo::instance().getResource(name);
}
} // namespace
