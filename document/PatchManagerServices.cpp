/*
 * Connects patch managers and their parameters to the document around them, through two adapters
 * that hold no state of their own. A call arrives with a container, a patch manager or an opaque
 * module reference, which is turned into the module, document or application that can answer, and
 * is then passed on. Where a link in that chain is null, the answer is a neutral one such as null,
 * -1, 0, false or an empty text, and notifications are dropped. installPatchManagerServices
 * registers both adapters.
 */
#include "document/PatchManagerServices.h"

#include "document/CContainer.h"
#include "document/CUG2.h"
#include "document/DocumentApplication.h"
#include "document/MorvalentDoc.h"
#include "document/plug4.h"
#include "foundation/message_queues.h"
#include "parameters/CPatchManager.h"
#include "parameters/ParameterServices.h"
#include "parameters/PatchManagerDocument.h"
#include "parameters/PatchParameter_base.h"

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
    // The cast to CUG comes before the conversion to a void pointer, because module() converts
    // back to CUG. A container pointer turned straight into void could carry a different address.
    ModuleRef containerModule(CContainer* container) override { return static_cast<const CUG*>(container); }
    // Null for a null reference and for a module that is not a container, since dynamic_cast
    // answers null in both cases.
    CContainer* moduleContainer(ModuleRef ref) override { return dynamic_cast<CContainer*>(module(ref)); }
    ModuleRef objectModule(UniqueSnowflake* object) override
    {
        // Objects in the handle registry need not be modules; one that is not a CUG gives a null
        // reference.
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
    // The change is counted before the container is notified, so a listener that reads
    // changeCount() already sees the new value. While a DerivedChanges object lives, noteChange()
    // counts nothing, but the notification still goes out.
    void notifyParameterChange(CContainer* container, int32_t code) override
    {
        if (!container)
            return;
        // A parameter came or went: the project form changed, whether or not an edit asked for it.
        if (CMorvalentDocBase* doc = container->Document())
            doc->noteChange();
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
    // Goes from handle to registered object to CUG2 to its controller. An unknown handle or an
    // object of another type ends in null, so callers must be ready for that.
    void* controllerOf(CContainer* container, int32_t moduleHandle) override
    {
        CMorvalentDocBase* document = container ? container->Document() : nullptr;
        UniqueSnowflake* object = document ? document->handleOwner()->HandleToObjectWithNull(moduleHandle) : nullptr;
        auto* module = dynamic_cast<CUG2*>(object);
        return module ? module->controller : nullptr;
    }
    void doHostCommand(CContainer* container, int32_t command) override
    {
        if (container)
            container->DoHostCommand(command);
    }

private:
    // Shared first step of the calls meant for the application; null when there is no container or
    // the container has no application.
    static DocumentApplication* application(CContainer* container)
    {
        return container ? container->Application() : nullptr;
    }
};
// What a parameter asks of its document and, through it, of the application's engine link.
class DocumentParameterServices final : public ParameterServices
{
public:
    // Null when no application can be reached, so the caller must check before writing to the
    // queue.
    vorn::hosting::IWriteableQue* MessageQueToDsp(CPatchManager& manager) override
    {
        DocumentApplication* app = application(manager);
        return app ? app->MessageQueToDspOrNull() : nullptr;
    }
    vorn::hosting::QueuedUsers* PendingDspClients(CPatchManager& manager) override
    {
        DocumentApplication* app = application(manager);
        return app ? app->PendingDspClients() : nullptr;
    }
    // Goes through the container, not the application, so it needs only a manager that has a
    // container.
    void setDocModified(CPatchManager& manager) override
    {
        if (CContainer* container = manager.getContainer())
            container->SetModifiedFlag();
    }
    void invalidateDsp(CPatchManager& manager) override
    {
        if (DocumentApplication* app = application(manager))
            app->invalidateDsp();
    }
    // Observers receive the parameter's address as the data of code 73, not a copy.
    void editParameter(CPatchManager& manager, PatchParameter_base& parameter) override
    {
        if (DocumentApplication* app = application(manager))
            app->VO_Notify(73, &parameter);
    }
    // Looks only at the direct parent, not at containers further up. A module without a parent,
    // such as the root, answers false.
    bool containerIgnoresProgramChange(const void* ref) override
    {
        CUG* owner = module(ref);
        return owner && owner->parent && owner->parent->getIgnoreProgramChange();
    }
    // Starts with the module's own name and puts each enclosing container's name in front on the
    // way up, root included. A module "Gain" in "Synth" under the root "Main" gives
    // "Main/Synth/Gain".
    std::wstring modulePath(const void* ref) override
    {
        CUG* owner = module(ref);
        if (!owner)
            return {};
        std::wstring path = owner->GetName();
        for (CContainer* container = owner->parent; container; container = container->parent)
            path = container->GetName() + L"/" + path;
        return path;
    }
    int32_t moduleHandle(const void* ref) override { return ref ? module(ref)->handle : -1; }
    bool serialiseCopyMode() override { return CDocOb::serialise_copy_mode; }
    bool isCopyTagged(const void* ref) override { return ref && module(ref)->IsCopyTagged(); }
    std::wstring moduleTypeId(const void* ref) override { return ref ? module(ref)->moduleId() : std::wstring(); }
    // The return value tells whether the pin exists, so an empty default can be told from a
    // missing pin. On false, text is left as it was.
    bool pinDefault(const void* ref, const std::wstring& pinName, std::wstring& text) override
    {
        IPlug* pin = ref ? module(ref)->GetPlug(pinName) : nullptr;
        if (!pin)
            return false;
        text = pin->GetDefault();
        return true;
    }

private:
    static DocumentApplication* application(CPatchManager& manager)
    {
        CContainer* container = manager.getContainer();
        return container ? container->Application() : nullptr;
    }
};
} // namespace

void installPatchManagerServices()
{
    // Both adapters are function statics because only their addresses are handed over: they must
    // outlive this call. Calling again installs the same two objects.
    static DocumentPatchManagerServices services;
    setPatchManagerDocument(&services);
    static DocumentParameterServices parameters;
    installParameterServices(&parameters);
}
