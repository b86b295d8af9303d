/*
 * Reads engine flags and a GUI technology code from module description XML, and builds the parts
 * of built-in kinds from factory functions kept by subtype. A scan runs the general Module_Info
 * reading first, then adds engineFlags and windowType. RegisterPluginConstructor fills the factory
 * map, and has to run before Build or BuildSynthOb can find anything there. Build hands out the
 * bare object, while BuildSynthOb asks the subtype-0 object for an audio interface and wraps it as
 * an engine module that is given the description's latency and engine flags.
 */
#include "registry/Module_Info3_base.h"

#include <cstring>
#include <tinyxml2.h>

#include "foundation/SafeMessagebox.h"
#include "foundation/vorn_ids.h"
#include "registry/EngineModuleServices.h"
#include "registry/SdkServices.h"

// ---------------------------------------------------------------------------
// Module_Info3_base

Module_Info3_base::Module_Info3_base()
{
    // PINS_IN_CODE is cleared because SetupPlugs adds nothing for these kinds: their pins are read
    // from XML.
    flags = (flags | CF_FLAGS::STRUCTURE_VIEW) & ~CF_FLAGS::PINS_IN_CODE;
}

Module_Info3_base::Module_Info3_base(const std::wstring& moduleId) : Module_Info(moduleId)
{
    flags = (flags | CF_FLAGS::STRUCTURE_VIEW) & ~CF_FLAGS::PINS_IN_CODE;
}

void Module_Info3_base::ScanXml(tinyxml2::XMLElement* plugin)
{
    Module_Info::ScanXml(plugin);

    for (const EngineFlagName& row : flagNames)
        SetPinFlag(row.name, row.readFlags, plugin, engineFlags);

    const tinyxml2::XMLElement* gui = plugin->FirstChildElement("GUI");
    if (!gui)
        return;

    const char* graphicsApi = gui->Attribute("graphicsApi");
    // The GUI element's own value wins. When it is absent or empty the Plugin's is used, and if
    // that is missing too, the empty text matches the first row of guiTypes and gives 0.
    if (!graphicsApi || !*graphicsApi)
        graphicsApi = plugin->Attribute("graphicsApi");
    if (!graphicsApi)
        graphicsApi = "";

    for (const TextToIntStruct2& row : guiTypes)
    {
        if (std::strcmp(row.name, graphicsApi) == 0)
        {
            windowType = row.value;
            return;
        }
    }
    // Reached when no row equals the text exactly, case included ("hwnd" does not match "HWND");
    // windowType keeps its earlier value.
    const std::wstring text =
        L"module XML - 'graphicsApi' invalid. Legal: {none, composited, HWND, VornGui, WPF-internal}\n" + Filename();
    SafeMessagebox(nullptr, text.c_str(), L"", 16);
}

// ---------------------------------------------------------------------------
// Module_Info3_internal

Module_Info3_internal::Module_Info3_internal(const std::wstring& moduleId) : Module_Info3_base(moduleId)
{
}

vorn::IMpUnknown* Module_Info3_internal::Build(int subType, bool /*quietFail*/)
{
    const auto it = factories_.find(subType);
    if (it == factories_.end())
        return nullptr;
    const PluginFactory& factory = it->second;
    // A record with both functions set uses the older one, here and in BuildSynthOb.
    if (factory.older)
        return factory.older();
    // Both roots share one slot layout; callers of Build query the object through the older one.
    if (factory.current)
        return reinterpret_cast<vorn::IMpUnknown*>(factory.current());
    return nullptr;
}

int Module_Info3_internal::RegisterPluginConstructor(int subType, PluginFactory factory)
{
    return factories_.try_emplace(subType, factory).second ? 0 : -1;
}

namespace
{
// Queries an object through its own root type: the older root takes the id by
// reference, the current one by pointer.
void* query(vorn::IMpUnknown* object, const vorn::MpGuid& iid)
{
    void* face = nullptr;
    if (object->queryInterface(iid, &face) != 0)
        return nullptr;
    return face;
}

void* query(vorn::api::IUnknown* object, const vorn::api::Guid& iid)
{
    void* face = nullptr;
    if (object->queryInterface(&iid, &face) != 0)
        return nullptr;
    return face;
}

/// Wraps the audio-part object as an engine module; the caller releases the object afterwards.
template <class Root>
ug_base* wrapAudioObject(Module_Info3_internal& description, Root* object)
{
    const SdkServices& sdk = CModuleFactory::sdkServices();
    ug_base* wrapper = nullptr;
    const auto copyDescription = [&description](ug_base* module) {
        engineModuleServices().describe(module, &description, description.latency, &description.engineFlags);
    };

    // The older interface is asked for first, so an object that offers both is wrapped through
    // IMpPlugin2.
    if (void* face = query(object, vorn::IMpPlugin2::guid))
    {
        auto* plugin = static_cast<vorn::IMpPlugin2*>(face);
        vorn::IVornHost* hostFace = nullptr;
        if (sdk.wrapPlugin2)
            wrapper = sdk.wrapPlugin2(&description, plugin, hostFace);
        if (wrapper)
        {
            // The module gets its description before the plug-in gets its host; without a wrapper
            // neither step happens.
            copyDescription(wrapper);
            plugin->setHost(hostFace);
        }
        // Gives back the reference that query obtained. A wrapper that keeps the plug-in therefore
        // needs a reference of its own.
        plugin->release();
    }
    else if (void* processorFace = query(object, vorn::api::IProcessor::guid))
    {
        auto* processor = static_cast<vorn::api::IProcessor*>(processorFace);
        if (sdk.wrapProcessor)
            wrapper = sdk.wrapProcessor(&description, processor);
        if (wrapper)
            copyDescription(wrapper);
        processor->release();
    }
    return wrapper;
}
} // namespace

ug_base* Module_Info3_internal::BuildSynthOb()
{
    // The subtype-0 factory of this description, which is what the registry's Create(0, id) reaches.
    const auto it = factories_.find(0);
    if (it == factories_.end())
        return nullptr;

    ug_base* wrapper = nullptr;
    if (it->second.older)
    {
        if (vorn::IMpUnknown* object = it->second.older())
        {
            wrapper = wrapAudioObject(*this, object);
            // Drops the factory's reference, also when wrapping gave null; from here on the object
            // lives through whatever references the wrapper took.
            object->release();
        }
    }
    else if (it->second.current)
    {
        if (vorn::api::IUnknown* object = it->second.current())
        {
            wrapper = wrapAudioObject(*this, object);
            object->release();
        }
    }
    return wrapper;
}
