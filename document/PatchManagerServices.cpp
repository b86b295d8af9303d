#include "document/PatchManagerServices.h"

#include "document/CContainer.h"
#include "document/DocumentApplication.h"
#include "document/MorvalentDoc.h"
#include "parameters/PatchManagerDocument.h"

namespace
{
// Module references are CUG pointers converted to const void*, so converting back is exact.
CUG* module(ModuleRef ref)
{
    return const_cast<CUG*>(static_cast<const CUG*>(ref));
}

class DocumentPatchManagerServices final : public PatchManagerDocument
{
public:
    UniqueSnowflakeOwner* handleOwner(CContainer* container) override
    {
        CMorvalentDocBase* doc = container ? container->Document() : nullptr;
        return doc ? doc->handleOwner() : nullptr;
    }
    bool isDeletingContents(CContainer*) override { return false; }
    ModuleRef containerModule(CContainer* container) override { return static_cast<const CUG*>(container); }
    CContainer* moduleContainer(ModuleRef ref) override { return dynamic_cast<CContainer*>(module(ref)); }
    ModuleRef objectModule(UniqueSnowflake* object) override
    {
        return static_cast<const CUG*>(dynamic_cast<CUG*>(object));
    }
    int32_t moduleHandle(ModuleRef ref) override { return ref ? module(ref)->handle : -1; }
    CContainer* parentContainer(ModuleRef ref) override { return ref ? module(ref)->parent : nullptr; }
    CPatchManager* patchManagerFor(ModuleRef ref) override { return ref ? module(ref)->get_patch_manager() : nullptr; }
    CContainer* voiceControlContainer(CContainer* container) override
    {
        return container ? container->getVoiceControlContainer() : nullptr;
    }
    Module_Info* moduleInfo(ModuleRef ref) override { return ref ? module(ref)->moduleType : nullptr; }
    void notifyModule(ModuleRef ref, int32_t code) override
    {
        if (ref)
            module(ref)->VO_Notify(code, nullptr);
    }
    void notifyParameterChange(CContainer* container, int32_t code) override
    {
        if (container)
            container->VO_Notify(code, nullptr);
    }
    void notifyApplication(CContainer* container, int32_t code, void* data) override
    {
        if (DocumentApplication* app = application(container))
            app->VO_Notify(code, data);
    }
    void serviceQueues(CContainer* container) override
    {
        if (DocumentApplication* app = application(container))
            app->serviceQueues();
    }
    int32_t sendSdkMessageToAudio(CContainer* container, int32_t handle, int32_t id, int32_t size,
                                  const void* data) override
    {
        DocumentApplication* app = application(container);
        return app ? app->sendSdkMessageToAudio(handle, id, size, data) : 0;
    }
    int32_t resolveFilename(CContainer* container, const wchar_t* name, int32_t capacity, wchar_t* result) override
    {
        DocumentApplication* app = application(container);
        return app ? app->resolveFilename(name, capacity, result) : 0;
    }
    // No document module hosts a controller yet.
    void* controllerOf(CContainer*, int32_t) override { return nullptr; }
    void doHostCommand(CContainer* container, int32_t command) override
    {
        if (container)
            container->DoHostCommand(command);
    }

private:
    static DocumentApplication* application(CContainer* container)
    {
        return container ? container->Application() : nullptr;
    }
};
} // namespace

void installPatchManagerServices()
{
    static DocumentPatchManagerServices services;
    setPatchManagerDocument(&services);
}
