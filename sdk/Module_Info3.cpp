// Descriptions of module kinds held in plug-in files: loading on first use,
// completing shell summaries and creating parts through the file's factory.

#include "sdk/Module_Info3.h"

#include <iostream>
#include <string_view>
#include <tinyxml2.h>
#include <utility>

#include "foundation/PathText.h"
#include "foundation/SafeMessagebox.h"
#include "foundation/conversion.h"
#include "foundation/vorn_factory_api.h"
#include "foundation/vorn_ids.h"
#include "registry/SdkServices.h"
#include "sdk/counted_ptr.h"
#include "sdk/mp_string.h"
#include "sdk/ug_plugin3.h"

namespace {

// A factory or a created object may have either root interface; both keep slots 0 to 2 with the
// same calling form, so they are called through the older root without knowing which it is.
__attribute__((no_sanitize("vptr"))) void* queryAnyRoot(void* object, const vorn::api::Guid& iid) noexcept {
    void* face = nullptr;
    if (!object || static_cast<vorn::IMpUnknown*>(object)->queryInterface(iid, &face) != vorn::ReturnCodes::Ok)
        return nullptr;
    return face;
}

__attribute__((no_sanitize("vptr"))) void releaseAnyRoot(void* object) noexcept {
    if (object)
        static_cast<vorn::IMpUnknown*>(object)->release();
}

/// One reference to an object of either root, released when it goes.
class AnyRootRef {
public:
    explicit AnyRootRef(void* object) noexcept : object_(object) {}
    AnyRootRef(const AnyRootRef&) = delete;
    AnyRootRef& operator=(const AnyRootRef&) = delete;
    ~AnyRootRef() { releaseAnyRoot(object_); }

    void* get() const noexcept { return object_; }
    /// Hands the reference over to the caller.
    void* take() noexcept { return std::exchange(object_, nullptr); }

private:
    void* object_;
};

/// The interface `iid` of an older-root object as a counted reference.
template <class T>
vorn_sdk::CountedPtr<T> queryOlder(void* object, const vorn::MpGuid& iid) noexcept {
    return vorn_sdk::CountedPtr<T>::adopt(static_cast<T*>(queryAnyRoot(object, iid)));
}

void showError(const std::wstring& text) {
    SafeMessagebox(nullptr, text.c_str(), L"", 16);
}

/// The Plugin element a shell description document describes: the first of its PluginList, else of the document.
tinyxml2::XMLElement* firstPlugin(tinyxml2::XMLDocument& document) {
    tinyxml2::XMLNode* list = document.FirstChildElement("PluginList");
    if (!list)
        list = &document;
    return list->FirstChildElement("Plugin");
}

}  // namespace

// ---------------------------------------------------------------------------
// PluginFactoryRef

PluginFactoryRef::PluginFactoryRef(PluginFactoryRef&& other) noexcept
    : factory_(std::exchange(other.factory_, nullptr)) {}

PluginFactoryRef& PluginFactoryRef::operator=(PluginFactoryRef&& other) noexcept {
    if (this != &other) {
        releaseAnyRoot(factory_);
        factory_ = std::exchange(other.factory_, nullptr);
    }
    return *this;
}

PluginFactoryRef::~PluginFactoryRef() {
    releaseAnyRoot(factory_);
}

PluginFactoryRef PluginFactoryRef::adopt(void* factory) noexcept {
    PluginFactoryRef held;
    held.factory_ = factory;
    return held;
}

void* PluginFactoryRef::query(const vorn::api::Guid& iid) const noexcept {
    return queryAnyRoot(factory_, iid);
}

// ---------------------------------------------------------------------------
// Module_Info3

Module_Info3::Module_Info3() : holder_(std::filesystem::path()) {}

Module_Info3::Module_Info3(const std::wstring& file, const std::wstring& category) : holder_(file) {
    if (!category.empty())
        group = category;
}

Module_Info3::~Module_Info3() = default;

std::wstring Module_Info3::Filename() const {
    return pathText(holder_.path());
}

int Module_Info3::ModuleTechnology() const {
    return GetExtension(Filename()) == L"vorn" ? 3 : 2;
}

bool Module_Info3::isSummary() {
    return dspPins.empty() && guiPins.empty() && parameters.empty();
}

bool Module_Info3::mayLoadCode() const noexcept {
    // A description that does not match its registered kind, or that a rescan kept only for open
    // documents because its file has gone, must not load whatever file its record names.
    return !incompatibleDescription && codeAvailable && !holder_.path().empty();
}

bool Module_Info3::LoadDllOnDemand() {
    if (!mayLoadCode())
        return false;
    if (holder_.handle() != 0)
        return true;
    holder_.load();
    if (holder_.handle() == 0)
        return false;
    if (!isShellPlugin() || !isSummary())
        return true;
    if (completeShellDescription())
        return true;
    // Not loaded until the description is complete: the kind stays without parts, and the next use tries again.
    holder_.unload();
    return false;
}

bool Module_Info3::completeShellDescription() {
    const PluginFactoryRef factory = factoryOfLoadedFile();
    auto shell = vorn_sdk::CountedPtr<vorn::IMpShellFactory>::adopt(
        static_cast<vorn::IMpShellFactory*>(factory.query(vorn::IMpShellFactory::guid)));
    if (!shell)
        return false;

    vorn_sdk::MpString xml;
    if (shell->getModuleXmlById(id.c_str(), &xml) != vorn::ReturnCodes::Ok)
        return false;

    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    if (document.Parse(xml.str().data(), xml.str().size()) != tinyxml2::XML_SUCCESS) {
        showError(L"Module XML Error: [Morvalent.exe]" + Utf8ToWstring(document.ErrorName()) + L".");
        return false;
    }
    tinyxml2::XMLElement* plugin = firstPlugin(document);
    if (!plugin || WStringToUtf8(id) != FixNullCharPtr(plugin->Attribute("id")))
        return false;

    // The summary came from the same file's list: its browser group stays unless the full text names one.
    const std::wstring summaryGroup = group;
    audioSectionRead = false;
    guiSectionRead = false;
    ScanXml(plugin);
    if (!plugin->Attribute("category"))
        group = summaryGroup;
    return true;
}

PluginFactoryRef Module_Info3::factoryOfLoadedFile() {
    const MP_GetFactoryFunc entryPoint = holder_.getFactory();
    if (!entryPoint)
        return {};
    void* factory = nullptr;
    entryPoint(&factory);
    return PluginFactoryRef::adopt(factory);
}

PluginFactoryRef Module_Info3::getFactory2() {
    if (!LoadDllOnDemand())
        return {};
    return factoryOfLoadedFile();
}

void Module_Info3::ReLoadDll() {
    holder_.unload();
    SetupPlugs();
}

vorn::IMpUnknown* Module_Info3::Build(int subType, bool quietFail) {
    const PluginFactoryRef factory = getFactory2();
    if (!factory)
        return nullptr;

    if (auto older = queryOlder<vorn::IMpFactory2>(factory.get(), vorn::IMpFactory2::guid)) {
        void* object = nullptr;
        if (older->createInstance2(id.c_str(), subType, &object) == vorn::ReturnCodes::Ok && object)
            return static_cast<vorn::IMpUnknown*>(object);
    }
    auto current = vorn_sdk::CountedPtr<vorn::api::IPluginFactory>::adopt(
        static_cast<vorn::api::IPluginFactory*>(factory.query(vorn::api::IPluginFactory::guid)));
    if (current) {
        void* object = nullptr;
        if (current->createInstance(WStringToUtf8(id).c_str(), subType, &object) == vorn::ReturnCodes::Ok && object)
            return static_cast<vorn::IMpUnknown*>(object); // the callers query it through the older root
    }
    if (!quietFail)
        showError(L"Fail to instansiate module class (" + id + L"). check RegisterPlugin() matches XML file module id");
    return nullptr;
}

ug_base* Module_Info3::BuildSynthOb() {
    if (!LoadDllOnDemand() || !hasDspModule())
        return nullptr;

    const PluginFactoryRef factory = getFactory2();
    if (!factory) {
        std::cout << "Couldn't get a pointer to plugin's factory function" << std::endl;
        return nullptr;
    }

    ug_base* wrapper = nullptr;
    const auto takeDescription = [this](ug_base* module) {
        module->moduleType = this;
        module->flags = static_cast<uint32_t>(engineFlags);
        module->latencySamples = latency;
    };

    if (auto older2 = queryOlder<vorn::IMpFactory2>(factory.get(), vorn::IMpFactory2::guid)) {
        void* made = nullptr;
        if (older2->createInstance2(id.c_str(), 0, &made) != vorn::ReturnCodes::Ok || !made)
            return nullptr;
        AnyRootRef object(made);

        if (auto plugin2 = queryOlder<vorn::IMpPlugin2>(object.get(), vorn::IMpPlugin2::guid)) {
            auto* second = new ug_plugin3_v2(plugin2.get());
            takeDescription(second);
            plugin2->setHost(static_cast<vorn::IVornHost*>(second));
            return second;
        }

        // Not a second-version module: a first-version one, given its host at creation.
        releaseAnyRoot(object.take());
        auto older1 = queryOlder<vorn::IMpFactory>(factory.get(), vorn::IMpFactory::guid);
        if (!older1)
            return nullptr;
        auto* first = new ug_plugin3_v1();
        takeDescription(first);
        void* madeFirst = nullptr;
        if (older1->createInstance(id.c_str(), 0, static_cast<vorn::IMpHost*>(first), &madeFirst) !=
            vorn::ReturnCodes::Ok) {
            showError(L"Fail to instansiate module audio class (" + id +
                      L"). check RegisterPlugin() matches XML file module id");
            delete first;
            return nullptr;
        }
        AnyRootRef firstObject(madeFirst);
        auto plugin1 = queryOlder<vorn::IMpPlugin>(firstObject.get(), vorn::IMpPlugin::guid);
        if (!plugin1) {
            delete first;
            return nullptr;
        }
        first->setModule(plugin1.get());
        return first;
    }

    auto current = vorn_sdk::CountedPtr<vorn::api::IPluginFactory>::adopt(
        static_cast<vorn::api::IPluginFactory*>(factory.query(vorn::api::IPluginFactory::guid)));
    if (!current)
        return nullptr;
    void* made = nullptr;
    if (current->createInstance(WStringToUtf8(id).c_str(), 0, &made) != vorn::ReturnCodes::Ok || !made)
        return nullptr;
    AnyRootRef object(made);
    void* face = nullptr;
    auto* root = static_cast<vorn::api::IUnknown*>(object.get());
    if (root->queryInterface(&vorn::api::IProcessor::guid, &face) != vorn::ReturnCodes::Ok || !face)
        return nullptr;
    auto processor = vorn_sdk::CountedPtr<vorn::api::IProcessor>::adopt(static_cast<vorn::api::IProcessor*>(face));
    // The current-interface wrapper is installed with the SDK services once it exists.
    if (const auto wrapProcessor = CModuleFactory::sdkServices().wrapProcessor)
        wrapper = wrapProcessor(this, processor.get());
    if (wrapper)
        takeDescription(wrapper);
    return wrapper;
}
