#pragma once

// Shared helpers of the tests of the editor's module scan, cache and export: a
// stand-in for the SDK's plug-in-file description and a fixture with a registry
// and editor of its own inside a sandboxed home.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <tinyxml2.h>

#include "foundation/PluginHolder.h"
#include "foundation/conversion.h"
#include "registry/DocumentServices.h"
#include "registry/ModuleFactory_Editor.h"
#include "registry/Module_Info3_base.h"
#include "registry/SdkServices.h"
#include "registry/UgDatabase.h"
#include "registry_test_support.h"
#include "tests/foundation/home_sandbox.h"

/// A description of a kind held in a plug-in file, as the module SDK makes them.
class FakePluginFile : public Module_Info3_base
{
public:
    FakePluginFile(const std::wstring& file, const std::wstring& folderGroup) : holder(file)
    {
        if (!folderGroup.empty())
            group = folderGroup;
    }

    int getClassType() const override { return 0; }
    std::wstring Filename() const override { return Utf8ToWstring(holder.path().string()); }
    bool fromExternalDll() const override { return true; }
    bool isSummary() override { return parameters.empty() && guiPins.empty() && dspPins.empty(); }
    bool OnDemandLoad() override
    {
        ++onDemandLoads;
        holder.load();
        return holder.handle() != 0;
    }

    PluginHolder holder;
    int onDemandLoads = 0;
};

/// Installs FakePluginFile as the SDK's plug-in-file description while it exists.
class FakeSdk
{
public:
    FakeSdk() : saved_(CModuleFactory::sdkServices())
    {
        SdkServices services = saved_;
        services.newPluginFileDescription = [](const std::wstring& file, const std::wstring& group) {
            return static_cast<Module_Info3_base*>(new FakePluginFile(file, group));
        };
        services.pluginHolderOf = [](Module_Info* description) -> PluginHolder* {
            auto* file = dynamic_cast<FakePluginFile*>(description);
            return file ? &file->holder : nullptr;
        };
        CModuleFactory::setSdkServices(services);
    }
    ~FakeSdk() { CModuleFactory::setSdkServices(saved_); }
    FakeSdk(const FakeSdk&) = delete;
    FakeSdk& operator=(const FakeSdk&) = delete;

private:
    SdkServices saved_;
};

/// A registry and its editor side in a sandboxed home, with messages recorded and the document values reset.
class EditorTest : public HomeSandbox
{
protected:
    void SetUp() override
    {
        HomeSandbox::SetUp();
        MorvalentDocStatics::serializingMode = SerializingMode::Normal;
        MorvalentDocStatics::cantLoadList.clear();
        MorvalentDocStatics::upgradeLoadList.clear();
        DocObStatics::m_loading_version = kNotLoadingVersion;
    }

    void TearDown() override
    {
        MorvalentDocStatics::serializingMode = SerializingMode::Normal;
        HomeSandbox::TearDown();
    }

    /// Registers a plug-in-file description of the file, read from one Plugin text.
    FakePluginFile* addPluginFile(const std::wstring& file, const char* pluginXml)
    {
        auto* description = new FakePluginFile(file, L"");
        scanPlugin(*description, pluginXml);
        description->inRegistry = true;
        registry.modules().emplace(description->id, description);
        return description;
    }

    /// Registers a plain description read from one Plugin text.
    Module_Info* addPlain(const char* pluginXml)
    {
        auto* description = new Module_Info();
        scanPlugin(*description, pluginXml);
        description->inRegistry = true;
        registry.modules().emplace(description->id, description);
        return description;
    }

    FakeSdk sdk;
    MessageRecorder messages;
    CModuleFactory registry;
    ModuleFactory_Editor editor{registry};
};

/// The element tree as indented text.
inline std::string printed(const tinyxml2::XMLNode& node)
{
    tinyxml2::XMLPrinter printer;
    node.Accept(&printer);
    return printer.CStr();
}
