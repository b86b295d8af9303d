// The module folder scan: plug-in files, plug-in bundles and prefab files below
// the module and prefab folders become registry entries and prefab-list entries.
// Descriptions come from the XML beside a file, inside a bundle, or from the
// file's factory, which is loaded only for the scan of that file.

#include <iostream>
#include <memory>
#include <string_view>
#include <system_error>
#include <tinyxml2.h>

#include "foundation/PathText.h"
#include "foundation/PluginHolder.h"
#include "foundation/SafeMessagebox.h"
#include "foundation/XmlFile.h"
#include "foundation/conversion.h"
#include "foundation/return_string.h"
#include "foundation/vorn_factory_api.h"
#include "registry/Module_Info3_base.h"
#include "registry/ModuleFactory_Editor.h"
#include "registry/SdkServices.h"
#include "registry/UgDatabase.h"

namespace fs = std::filesystem;

namespace
{
bool isPrefabExtension(std::string_view extension)
{
    return extension == ".morvalent" || extension == ".morvalentprefab" || extension == ".mvprefab";
}

bool isBundleExtension(const fs::path& extension)
{
    return extension == ".mvm" || extension == ".vorn";
}

/// The path between double quotes, with a backslash before every double quote and backslash inside.
std::wstring quoted(const std::wstring& path)
{
    std::wstring text = L"\"";
    for (wchar_t c : path)
    {
        if (c == L'"' || c == L'\\')
            text += L'\\';
        text += c;
    }
    return text + L"\"";
}

void showError(const std::wstring& text)
{
    SafeMessagebox(nullptr, text.c_str(), L"", 16);
}

void showXmlError(const fs::path& where, tinyxml2::XMLError error)
{
    showError(L"Module XML Error: [" + quoted(pathText(where)) + L"]\n" +
              Utf8ToWstring(tinyxml2::XMLDocument::ErrorIDToName(error)) + L".");
}

bool isShellPluginDocument(tinyxml2::XMLDocument& document)
{
    return document.FirstChildElement("ShellPlugin") != nullptr;
}

/// Releases the interface it holds when it goes.
template <class Face>
struct Released
{
    Released() = default;
    Released(const Released&) = delete;
    Released& operator=(const Released&) = delete;
    ~Released()
    {
        if (face)
            face->release();
    }

    Face* face = nullptr;
};

// The entry point hands out an object of either root interface; both keep queryInterface in slot 0 and release in
// slot 2 with the same calling form, so the object is called through the older root without knowing which it is.
__attribute__((no_sanitize("vptr"))) void queryAnyRoot(void* object, const vorn::api::Guid& iid, void** face)
{
    static_cast<vorn::IMpUnknown*>(object)->queryInterface(iid, face);
}

__attribute__((no_sanitize("vptr"))) void releaseAnyRoot(void* object)
{
    static_cast<vorn::IMpUnknown*>(object)->release();
}

/// The string receiver of the older shell factory.
class OlderReturnString final : public vorn::IString
{
public:
    vorn::ReturnCode queryInterface(const vorn::MpGuid& iid, void** returnInterface) override
    {
        *returnInterface = nullptr;
        if (iid != vorn::IString::guid && iid != vorn::api::IUnknown::guid)
            return vorn::ReturnCodes::NoSupport;
        *returnInterface = this;
        return vorn::ReturnCodes::Ok;
    }
    // Owned by the caller's stack frame: nothing to count.
    int32_t addRef() override { return 1; }
    int32_t release() override { return 1; }
    vorn::ReturnCode setData(const char* data, int32_t size) override
    {
        text.assign(data && size > 0 ? data : "", data && size > 0 ? static_cast<size_t>(size) : 0);
        return vorn::ReturnCodes::Ok;
    }
    int32_t getSize() override { return static_cast<int32_t>(text.size()); }
    const char* getData() override { return text.c_str(); }

    std::string text;
};

/// Whether the entry is a folder: the listing's type, or for links and unknown types the status it leads to.
bool isFolder(const fs::directory_entry& entry)
{
    std::error_code error;
    const fs::file_status status = entry.symlink_status(error);
    if (error)
        return false;
    if (status.type() == fs::file_type::symlink || status.type() == fs::file_type::unknown ||
        status.type() == fs::file_type::none)
        return fs::is_directory(fs::status(entry.path(), error));
    return status.type() == fs::file_type::directory;
}

// A module file must be a regular file (through links): opening a FIFO would block the scan.
bool isRegularFile(const fs::directory_entry& entry)
{
    std::error_code error;
    return fs::is_regular_file(fs::status(entry.path(), error));
}

/// The entry's extension as UTF-8, or empty.
std::string extensionOf(const fs::path& path)
{
    return path.extension().string();
}
} // namespace

// ---------------------------------------------------------------------------
// Finding files

fs::path firstFileIn(fs::path folder, std::string extension)
{
    std::error_code error;
    if (!fs::exists(folder, error))
        return {};
    fs::directory_iterator it(folder, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error))
    {
        std::error_code statusError;
        if (!fs::is_regular_file(it->path(), statusError))
            continue;
        if (extension.empty() || it->path().extension() == fs::path(extension))
            return it->path();
    }
    return {};
}

fs::path moduleXmlIn(const fs::path& folder)
{
    std::error_code error;
    const fs::path preferred = folder / "plugin.vorn.xml";
    // Anything but a regular file (a FIFO would block the scan) counts as missing.
    if (fs::is_regular_file(preferred, error))
        return preferred;

    fs::directory_iterator it(folder, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error))
    {
        const fs::path& path = it->path();
        std::error_code statusError;
        if (!fs::is_regular_file(path, statusError) || path.extension() != ".xml")
            continue;
        // Exported plug-in documents ("dsp.mv.xml" and the like) lie here too.
        if (path.stem().extension() == ".mv")
            continue;
        return path;
    }
    return {};
}

// ---------------------------------------------------------------------------
// Walking folders

void ModuleFactory_Editor::ScanFolder(const fs::path& folder, const std::string& extensions, const std::wstring& group,
                                      bool shellPass)
{
    std::set<fs::path> visited;
    scanFolder(folder, extensions, group, shellPass, visited);
}

void ModuleFactory_Editor::scanFolder(const fs::path& folder, const std::string& extensions,
                                      const std::wstring& group, bool shellPass, std::set<fs::path>& visited)
{
    std::error_code error;
    // Links may lead back up the tree; each real folder is walked once.
    const fs::path real = fs::canonical(folder, error);
    if (error || !visited.insert(real).second)
        return;

    fs::directory_iterator it(folder, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error))
    {
        const fs::directory_entry& entry = *it;
        const std::string extension = extensionOf(entry.path());
        const bool matches = !extension.empty() && extensions.find(extension) != std::string::npos;

        if (isFolder(entry))
        {
            if (matches)
                ScanBundle(group, entry.path(), shellPass);
            else
                scanFolder(entry.path(), extensions, pathText(widePath(group) / entry.path().filename()),
                           shellPass, visited);
        }
        else if (matches && isRegularFile(entry))
        {
            if (isPrefabExtension(extension))
                registry_.prefabs().push_back(pathText(widePath(group) / entry.path().filename()));
            else
                scanStandaloneMvm(group, entry.path(), shellPass);
        }
    }
}

void ModuleFactory_Editor::ScanFile(const std::wstring& group, const fs::path& path)
{
    std::error_code error;
    if (fs::is_directory(path, error))
        ScanBundle(group, path, false);
    else
        scanStandaloneMvm(group, path, false);
}

// ---------------------------------------------------------------------------
// Plug-in files and bundles

void ModuleFactory_Editor::ScanBundle(const std::wstring& group, const fs::path& bundle, bool shellPass)
{
    if (!isBundleExtension(bundle.extension()))
        return;

    const fs::path contents = bundle / "Contents";
    // A bundle without a program file still registers its kinds, with no file to load.
    const fs::path file = firstFileIn(contents / "x86_64-linux", "").empty() ? fs::path() : bundle;
    const fs::path xml = moduleXmlIn(contents / "Resources");

    bool isShell = false;
    if (!xml.empty())
    {
        tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
        const tinyxml2::XMLError loaded = loadXmlFile(document, xml.string());
        if (loaded != tinyxml2::XML_SUCCESS)
        {
            showXmlError(bundle, loaded);
            return;
        }
        isShell = isShellPluginDocument(document);
        if (!isShell && !shellPass)
        {
            RegisterExternalPluginsXml(&document, file, group, false);
            return;
        }
    }

    if (isShell != shellPass)
        return;
    PluginHolder holder(file);
    holder.load();
    if (holder.handle())
        ScanPluginBinary(holder, group, shellPass);
}

void ModuleFactory_Editor::scanStandaloneMvm(const std::wstring& group, const fs::path& file, bool shellPass)
{
    if (shellPass)
        return;

    fs::path xml = file;
    xml += ".xml";
    std::error_code error;
    if (fs::is_regular_file(xml, error))
    {
        tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
        if (loadXmlFile(document, xml.string()) == tinyxml2::XML_SUCCESS && !isShellPluginDocument(document))
        {
            RegisterExternalPluginsXml(&document, file, group, false);
            return;
        }
    }

    PluginHolder holder(file);
    holder.load();
    if (holder.handle())
        ScanPluginBinary(holder, group, false);
}

// ---------------------------------------------------------------------------
// Registering descriptions

void ModuleFactory_Editor::RegisterExternalPluginsXml(tinyxml2::XMLDocument* document, const fs::path& file,
                                                      const std::wstring& group, bool shell)
{
    if (isShellPluginDocument(*document))
        return;
    tinyxml2::XMLNode* list = document->FirstChildElement("PluginList");
    if (!list)
        list = document;
    const std::wstring fileText = pathText(file);
    const auto makeDescription = CModuleFactory::sdkServices().newPluginFileDescription;
    auto& modules = registry_.modules();
    bool duplicateShown = false;

    for (tinyxml2::XMLElement* plugin = list->FirstChildElement("Plugin"); plugin;
         plugin = plugin->NextSiblingElement("Plugin"))
    {
        const std::wstring id = Utf8ToWstring(plugin->Attribute("id"));
        const auto it = modules.find(id);
        if (it == modules.end())
        {
            if (!makeDescription)
                return; // no module SDK to hold plug-in-file kinds
            std::unique_ptr<Module_Info> description(makeDescription(fileText, group));
            if (!description)
                continue;
            const std::wstring folderGroup = description->group;
            description->ScanXml(plugin);
            // A description without "category" stays in the group of its folder.
            if (!plugin->Attribute("category"))
                description->group = folderGroup;
            if (shell)
                description->setShellPlugin();
            const auto [slot, added] = modules.try_emplace(description->id, description.get());
            if (added)
                description.release()->inRegistry = true;
            continue;
        }

        Module_Info* registered = it->second;
        if (!registered->fromExternalDll())
        {
            // Built-in kinds keep their own description.
            if (id == L"ImageJoystick")
                return;
            continue;
        }
        if (duplicateShown)
            continue;
        duplicateShown = true;
        const std::wstring who = L"  Name='" + Utf8ToWstring(plugin->Attribute("name")) + L"' id='" + id + L"'";
        const std::wstring registeredFile = registered->Filename();
        if (registeredFile == fileText)
            showError(L"Module registering XML twice!" + who + L"\n\t" + fileText);
        else
            showError(L"Module FOUND TWICE!, only one loaded. Please remove the oldest." + who + L"\n\t" + fileText +
                      L"\n\t" + registeredFile);
    }
}

void ModuleFactory_Editor::ScanPluginBinary(PluginHolder& holder, const std::wstring& group, bool shell)
{
    // A plug-in that throws must not end the scan of the others.
    try
    {
        const MP_GetFactoryFunc entryPoint = holder.getFactory();
        if (!entryPoint)
            return;

        Released<vorn::api::IPluginFactory> current;
        Released<vorn::IMpShellFactory> older;
        void* factory = nullptr;
        entryPoint(&factory);
        if (factory)
        {
            queryAnyRoot(factory, vorn::api::IPluginFactory::guid, reinterpret_cast<void**>(&current.face));
            queryAnyRoot(factory, vorn::IMpShellFactory::guid, reinterpret_cast<void**>(&older.face));
            releaseAnyRoot(factory); // the interfaces keep references of their own
        }
        if (!current.face && !older.face)
        {
            showError(L"Module missing XML resource, and has no factory\n" + pathText(holder.path()));
            return;
        }

        for (int32_t index = 0;; ++index)
        {
            std::string text;
            vorn::ReturnCode result = vorn::ReturnCodes::Fail;
            if (current.face)
            {
                vorn::ReturnString xml;
                result = current.face->getModuleXmlByIndex(index, &xml);
                text = xml.str();
            }
            else
            {
                OlderReturnString xml;
                result = older.face->getModuleXmlByIndex(index, &xml);
                text = std::move(xml.text);
            }
            if (result != vorn::ReturnCodes::Ok)
                break;
            tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
            const tinyxml2::XMLError parsed = document.Parse(text.data(), text.size());
            if (parsed != tinyxml2::XML_SUCCESS)
            {
                showXmlError(holder.path(), parsed);
                break;
            }
            RegisterExternalPluginsXml(&document, holder.path(), group, shell);
        }
    }
    catch (...)
    {
        std::cout << "EXCEPTION SCANNING MODULE: " << holder.path().string() << std::endl;
    }
}
