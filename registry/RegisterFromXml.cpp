// Registering module kinds from module description XML: built-in parts with their
// factories, lists of descriptions, and the exported plug-in's module database.

#include <memory>
#include <mutex>
#include <tinyxml2.h>

#include "foundation/SafeMessagebox.h"
#include "foundation/conversion.h"
#include "registry/ModuleXmlDocument.h"
#include "registry/Module_Info3_base.h"
#include "registry/SdkServices.h"
#include "registry/UgDatabase.h"

namespace
{
// Makes the check-and-set of the once-only flag and the reading one step.
constinit std::mutex RegisterExternalPluginsXmlOnce_lock;
} // namespace

int CModuleFactory::RegisterPluginWithXml(int subType, const char* xml, PluginFactory factory)
{
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    const std::wstring moduleId = parseModuleId(document, xml);
    if (moduleId.empty())
    {
        SafeMessagebox(nullptr, xmlErrorText(document.ErrorID()).c_str(), L"", 16);
        return -1;
    }

    // An id held by a description of another kind has nothing to read into.
    Module_Info3_internal* description = FindOrCreateModuleInfo3(moduleId);
    if (!description)
        return -1;

    description->ScanXml(firstPluginElement(document));
    return description->RegisterPluginConstructor(subType, factory);
}

void CModuleFactory::RegisterPluginsXml(tinyxml2::XMLElement* list)
{
    registerPluginElements(list);
}

void CModuleFactory::registerPluginElements(tinyxml2::XMLNode* parent)
{
    for (tinyxml2::XMLElement* plugin = parent->FirstChildElement("Plugin"); plugin;
         plugin = plugin->NextSiblingElement("Plugin"))
    {
        const std::wstring moduleId = Utf8ToWstring(plugin->Attribute("id"));
        if (Module_Info* registered = GetById(moduleId))
        {
            auto* internal = dynamic_cast<Module_Info3_internal*>(registered);
            if (!internal)
                return; // a kind of another class: this Plugin and the rest stay unread
            internal->ScanXml(plugin);
            continue;
        }

        std::unique_ptr<Module_Info> description;
        const char* file = plugin->Attribute("imbeddedFilename");
        if (file && *file)
        {
            const auto makeFileDescription = sdkServices().newPluginFileDescription;
            if (!makeFileDescription)
                continue; // no SDK to load plug-in files with
            description.reset(makeFileDescription(Utf8ToWstring(file), L""));
        }
        else
        {
            description = std::make_unique<Module_Info3_internal>(moduleId);
        }
        if (!description)
            continue;

        description->ScanXml(plugin);
        const std::wstring finalId = description->id; // "<!!!BLANK-ID!!!>" when the Plugin has none
        if (modules_.try_emplace(finalId, description.get()).second)
            description.release();
    }
}

void CModuleFactory::RegisterPluginsXml(const char* xml)
{
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    if (document.Parse(xml) != tinyxml2::XML_SUCCESS)
    {
        SafeMessagebox(nullptr, xmlErrorText(document.ErrorID()).c_str(), L"", 16);
        return;
    }
    if (tinyxml2::XMLElement* list = document.FirstChildElement("PluginList"))
        registerPluginElements(list);
    else
        registerPluginElements(&document);
}

void CModuleFactory::RegisterExternalPluginsXmlOnce(tinyxml2::XMLNode* /*node*/)
{
    std::lock_guard lock(RegisterExternalPluginsXmlOnce_lock);
    if (externalPluginsRegistered_)
        return;
    externalPluginsRegistered_ = true; // before reading: a missing or broken document is not tried again

    const std::string text = readResource_("database.mv.xml");
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    if (document.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS)
        return;

    tinyxml2::XMLElement* root = document.FirstChildElement("Document");
    if (!root)
        return;
    tinyxml2::XMLElement* list = root->FirstChildElement("PluginList");
    registerPluginElements(list ? list : root);
}

int RegisterPluginWithXml_lib(int subType, const char* xml, vorn::IMpUnknown* (*factory)())
{
    return CModuleFactory::Instance()->RegisterPluginWithXml(subType, xml, factory);
}

int vorn::RegisterPluginWithXml(int32_t subType, const char* xml, vorn::api::IUnknown* (*factory)())
{
    return CModuleFactory::Instance()->RegisterPluginWithXml(subType, xml, factory);
}

int RegisterPluginXml(const char* xml)
{
    CModuleFactory::Instance()->RegisterPluginsXml(xml);
    return 0;
}
