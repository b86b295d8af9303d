#pragma once

// The factory an exported plug-in hands out: one processor kind of the
// current interface, whose id is the descriptor's. The bundle's documents are
// read for every processor made, so a damaged or missing document refuses
// that processor and nothing more.

#include <mutex>

#include "foundation/vorn_factory_api.h"

namespace vorn_runtime
{

class VornPluginFactory final : public vorn::api::IPluginFactory
{
public:
    /// The factory of this library; lives as long as the library is loaded. // [any thread]
    static VornPluginFactory& instance();

    vorn::ReturnCode queryInterface(const vorn::api::Guid* iid, void** returnInterface) override;
    std::int32_t addRef() override { return 1; }
    std::int32_t release() override { return 1; }

    /// A processor of the plug-in for sub-type 0 and the descriptor's id; -1 otherwise. // [engine-build thread]
    vorn::ReturnCode createInstance(const char* moduleId, std::int32_t subType, void** returnInterface) override;
    /// The descriptor as module-description XML for index 0; -1 past it. // [GUI thread]
    vorn::ReturnCode getModuleXmlByIndex(std::int32_t index, vorn::api::IString* xml) override;

private:
    VornPluginFactory() = default;
    /// Registers the module kinds the design needs, once per library load.
    void prepareRegistry();

    std::once_flag registryPrepared_;
    std::mutex modulesLock_; ///< module files load one at a time
};

} // namespace vorn_runtime
