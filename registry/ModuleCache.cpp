// The module cache file: the descriptions of every module kind whose code the
// editor can reach, so that start-up need not scan the module folders. The same
// import reads the descriptions that documents and the clipboard carry.

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <stdexcept>
#include <system_error>
#include <tinyxml2.h>
#include <unistd.h>

#include "foundation/BundleInfo.h"
#include "foundation/PathText.h"
#include "foundation/ReplaceFile.h"
#include "foundation/SafeMessagebox.h"
#include "foundation/XmlFile.h"
#include "foundation/conversion.h"
#include "registry/DocumentServices.h"
#include "registry/LegacyModuleNames.h"
#include "registry/ModuleDescriptionExport.h"
#include "registry/ModuleFactory_Editor.h"
#include "registry/Module_Info3_base.h"
#include "registry/SdkServices.h"
#include "registry/UgDatabase.h"

namespace fs = std::filesystem;

namespace
{
// Module flags that follow the registered kind rather than a stored description.
constexpr int32_t kRegisteredKindFlags = CF_FLAGS::IO_MODULE | CF_FLAGS::NOTE_SOURCE | CF_FLAGS::EXPAND_INLINE |
                                         CF_FLAGS::PINS_IN_CODE | CF_FLAGS::FEEDBACK;
// Renumbering one of these flags stops the build here, so the mask that ImportModuleInfo applies
// can't change unnoticed.
static_assert(kRegisteredKindFlags == 0x21064);

// Documents before this format name no "class".
constexpr int kClassNamingFileFormat = 150000;

/// Sets the serializing mode for a cache read or write, and back to normal on exit (with the loading version after
/// a read, which may have set it).
class CacheSerializing
{
public:
    explicit CacheSerializing(bool reading) : reading_(reading)
    {
        MorvalentDocStatics::serializingMode = SerializingMode::ModuleCache;
    }
    // Runs on each way out of the scope, including the early returns of LoadModuleData and an
    // exception. The mode goes back to Normal, not to its earlier value, so this guard must not be
    // used while another special mode has to stay in force.
    ~CacheSerializing()
    {
        if (reading_)
            DocObStatics::m_loading_version = kNotLoadingVersion;
        MorvalentDocStatics::serializingMode = SerializingMode::Normal;
    }
    // The destructor of a copy would reset the mode while the first guard is still in use.
    CacheSerializing(const CacheSerializing&) = delete;
    CacheSerializing& operator=(const CacheSerializing&) = delete;

private:
    bool reading_;
};
} // namespace

std::wstring MvmCacheName()
{
    // Gives "Plugin-Cache-16.xml". Another number makes the editor look for a different file and
    // leaves the old one on disk.
    return L"Plugin-Cache-" + IntToString(16) + L".xml";
}

fs::path moduleCacheFilePath()
{
    return fs::path(getSettingsFolder()) / "Morvalent" / WStringToUtf8(MvmCacheName());
}

void ModuleFactory_Editor::reportCacheNotSaved(const fs::path& where, const std::string& reason)
{
    // The next start-up rescans instead; saying so once is enough.
    if (cacheFailureReported_)
        return;
    // Set before the message box opens, so a failure reported while it is still showing returns
    // above.
    cacheFailureReported_ = true;
    const std::wstring text = L"The module list could not be saved to " + pathText(where) +
                              L"; the module folders will be scanned again at the next start.\n" +
                              Utf8ToWstring(reason);
    SafeMessagebox(nullptr, text.c_str(), L"", 48);
}

// The whole document is built and printed in memory before the file is touched, so a failure up to
// that point leaves the existing cache as it was. Nothing is returned to the caller; a failed
// folder or file write ends in reportCacheNotSaved.
void ModuleFactory_Editor::StoreModuleData()
{
    registry_.ClearSerialiseFlags(false);
    const CacheSerializing mode(false);

    const fs::path file = moduleCacheFilePath();
    try
    {
        CreateFolderRecursive(pathText(file.parent_path()));
    }
    catch (const fs::filesystem_error& error)
    {
        reportCacheNotSaved(file.parent_path(), error.what());
        return;
    }

    tinyxml2::XMLDocument document;
    document.InsertEndChild(document.NewDeclaration());
    tinyxml2::XMLElement* root = document.NewElement("Document");
    document.InsertEndChild(root);
    // LoadModuleData tests these two attributes before it imports anything, so both sides must
    // keep the same names and constants.
    root->SetAttribute("file_format", kModuleCacheFileFormat);
    root->SetAttribute("build_number", kModuleCacheBuildNumber);
    ExportModuleInfo(root, EXPORT_MODULE_CACHE);
    tinyxml2::XMLElement* prefabs = root->InsertNewChildElement("Prefabs");
    for (const std::wstring& prefab : registry_.prefabs())
        prefabs->InsertNewChildElement("Prefab")->SetAttribute("name", WStringToUtf8(prefab).c_str());

    tinyxml2::XMLPrinter printer;
    document.Print(&printer);
    // CStrSize counts the terminating null, which must not end up in the file: for a text of 10
    // bytes it returns 11, and 10 are written.
    const std::string failure = replaceFileAtomically(file, printer.CStr(), static_cast<size_t>(printer.CStrSize() - 1));
    if (!failure.empty())
        reportCacheNotSaved(file, failure);
}

// Each return of false comes before the import, so it means that nothing from the cache has
// reached the registry. A missing or unreadable file, a missing root element and an outdated cache
// all give the same answer.
bool ModuleFactory_Editor::LoadModuleData()
{
    const CacheSerializing mode(true);

    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    if (loadXmlFile(document, moduleCacheFilePath().string()) != tinyxml2::XML_SUCCESS)
        return false;
    tinyxml2::XMLElement* root = document.FirstChildElement("Document");
    if (!root)
        return false;
    const int fileFormat = root->IntAttribute("file_format", 0);
    // A missing attribute reads as 0. A newer file format passes this test, but the build number
    // has to match exactly.
    if (fileFormat < kModuleCacheFileFormat || root->IntAttribute("build_number", 0) != kModuleCacheBuildNumber)
        return false;

    DocObStatics::m_loading_version = fileFormat;
    ImportModuleInfo(root, EXPORT_MODULE_CACHE, fileFormat);

    std::vector<std::wstring>& prefabList = registry_.prefabs();
    // A prefab list that is already filled is kept, so loading the cache can't add the same names
    // twice.
    if (prefabList.empty())
    {
        const tinyxml2::XMLElement* prefabs = root->FirstChildElement("Prefabs");
        // Without a "Prefabs" element the loop starts at null and does nothing.
        for (const tinyxml2::XMLElement* prefab = prefabs ? prefabs->FirstChildElement("Prefab") : nullptr; prefab;
             prefab = prefab->NextSiblingElement())
            prefabList.push_back(Utf8ToWstring(prefab->Attribute("name")));
    }
    return true;
}

bool ModuleFactory_Editor::ClearModuleDataCache()
{
    const fs::path file = moduleCacheFilePath();
    std::error_code error;
    if (!fs::exists(fs::status(file, error)))
        return true;
    fs::remove(file, error);
    // The result comes from a second look at the disk, because remove also returns false when the
    // file has already gone, which counts as success here.
    return !fs::exists(fs::status(file, error));
}

// Each "Plugin" element becomes a description owned by stored. It then takes one of four ways:
// into the registry as a new kind, into the list of old descriptions in use, into the place of a
// registered summary, or away when the iteration ends.
void ModuleFactory_Editor::ImportModuleInfo(tinyxml2::XMLElement* element, ExportFormatType format, int fileFormat)
{
    // Done before the null check, so an import with nothing to read also leaves this list empty.
    MorvalentDocStatics::upgradeLoadList.clear();
    if (!element)
        return;

    const bool fromCache = format == EXPORT_MODULE_CACHE;
    const bool oldFile = fileFormat < kClassNamingFileFormat;
    tinyxml2::XMLElement* list = element->FirstChildElement("PluginList");
    // The "Plugin" elements may stand in a "PluginList" or directly under the given element.
    if (!list)
        list = element;

    for (tinyxml2::XMLElement* plugin = list->FirstChildElement("Plugin"); plugin;
         plugin = plugin->NextSiblingElement("Plugin"))
    {
        const std::wstring id = Utf8ToWstring(plugin->Attribute("id"));
        int classType = plugin->IntAttribute("class", 0);
        // Format 149999 counts as old and 150000 does not. An old file without a class takes it
        // from the registered kind of the same id.
        if (oldFile && classType == 0)
        {
            const Module_Info* registered = registry_.GetById(id);
            if (!registered)
            {
                // A cache entry can be skipped, but a document can't be read without the class, so
                // there the import stops with an exception. Elements handled before it keep their
                // effect.
                if (fromCache)
                    continue;
                throw std::runtime_error("Can't load old file-format without module-info available.");
            }
            classType = registered->getClassType();
        }

        // Only the cache names the library of a plug-in-file kind; a document or the clipboard never makes the
        // editor load a file it names, whatever "file" says.
        const char* file = fromCache ? plugin->Attribute("file") : nullptr;
        std::unique_ptr<Module_Info> stored;
        if (file || classType == 0)
        {
            const auto makePluginFileDescription = CModuleFactory::sdkServices().newPluginFileDescription;
            if (!makePluginFileDescription)
                continue; // no module SDK to hold plug-in-file kinds
            stored.reset(makePluginFileDescription(Utf8ToWstring(file), std::wstring()));
            if (!stored)
                continue;
        }
        else
        {
            stored = classType == 2 ? std::make_unique<Module_Info3_internal>(id) : std::make_unique<Module_Info>(id);
            stored->codeAvailable = false;
        }
        // Must come before the lookup, which uses stored->id as its key; a plug-in-file
        // description was created without being given the id.
        stored->ScanXml(plugin);

        // The map gets a plain pointer while stored still owns the object. Ownership is released
        // only if the entry was added; otherwise the map is unchanged and stored still cleans up.
        const auto [slot, added] = registry_.modules().try_emplace(stored->id, stored.get());
        if (added)
        {
            Module_Info* description = stored.release();
            description->inRegistry = true;
            if (!fromCache)
                MorvalentDocStatics::CantLoad(description->id);
            continue;
        }

        Module_Info* registered = slot->second;
        // OnDemandLoad is called only for a summary. If it succeeds, the registered description
        // counts as complete and is treated like a full one.
        if (!registered->isSummary() || registered->OnDemandLoad())
        {
            if (fromCache || (oldFile && (registered->getClassType() != 0 || stored->getClassType() != 0)))
                continue; // the registered kind stays; the stored one goes
            if (!isCompatibleWith(stored.get(), registered))
            {
                stored->incompatibleDescription = true;
                MorvalentDocStatics::Upgrade(GetName(registered));
            }
            stored->inRegistry = false;
            // This only adds bits: a masked flag that the registered kind has is set on the stored
            // description too, but one that only the stored description has stays set.
            stored->flags |= registered->flags & kRegisteredKindFlags;
            // The key is copied so that it does not depend on stored, which the next call may move
            // from. If the id is already listed, try_emplace keeps the earlier description and
            // this one is destroyed at the end of the iteration.
            const std::wstring storedId = stored->id;
            m_in_use_old_module_list.try_emplace(storedId, std::move(stored));
        }
        else
        {
            // A summary whose file did not complete it: the stored description is the better one.
            retire(registered);
            // The map entry and its key stay, and only the pointer changes. The old pointer has to
            // go to retire before it is overwritten here.
            slot->second = stored.release();
            slot->second->inRegistry = true;
        }
    }
}
