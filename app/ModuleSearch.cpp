// Addressing a module of the current document by handle: replacing it, reading
// its name, and finding the next module that matches a text.

#include "app/MorvalentApp.h"
#include "document/CContainer.h"
#include "document/CUG.h"
#include "document/MorvalentDoc.h"
#include "foundation/conversion.h"
#include "registry/LegacyModuleNames.h"
#include "registry/UgDatabase.h"

namespace
{
// The container replaces: the new module takes over the old one's handle, wires and values.
CUG* replaceModuleInContainer(CContainer* container, CUG* module, const std::wstring& id)
{
    return dynamic_cast<CUG*>(container->ReplaceModule(module, id, 0));
}

// `text` must be in lower case already, as FindNextModule makes it; the module's texts are lowered
// here. Names match on any part, the type's id only as a whole, and the handle on any run of its
// digits, so "12" finds handle 312.
bool matches(CUG* module, const std::wstring& text)
{
    if (text.empty())
        return true;
    if (Lowercase(module->GetName()).find(text) != std::wstring::npos)
        return true;
    if (module->moduleType)
    {
        if (Lowercase(GetName(module->moduleType)).find(text) != std::wstring::npos)
            return true;
        if (Lowercase(module->moduleType->id) == text)
            return true;
    }
    return IntToString(module->handle).find(text) != std::wstring::npos;
}
} // namespace

CUG* MorvalentApp::moduleOf(int handle)
{
    MorvalentDoc* doc = Document();
    // Null without a document, and also when the handle belongs to an object that is not a CUG.
    return doc ? dynamic_cast<CUG*>(doc->handleOwner()->HandleToObjectWithNull(handle)) : nullptr;
}

int MorvalentApp::ReplaceModule(int handle, std::wstring newModuleId)
{
    CUG* module = moduleOf(handle);
    // A module without a parent has no container that could replace it.
    if (!module || !module->parent)
        return -1;
    CUG* added = replaceModuleInContainer(module->parent, module, newModuleId);
    return added ? added->handle : -1;
}

void MorvalentApp::ReplaceModuleAsync(int handle, std::wstring newModuleId, std::function<void(int)> onDone)
{
    CUG* module = moduleOf(handle);
    if (!module || !module->parent)
    {
        // Failure is reported before this method returns, so a caller must be ready for `onDone`
        // to run inside its own call.
        if (onDone)
            onDone(-1);
        return;
    }
    module->parent->ReplaceModuleAsync(module, newModuleId, [onDone = std::move(onDone)](CUG* added) {
        if (onDone)
            onDone(added ? added->handle : -1);
    });
}

std::wstring MorvalentApp::GetModuleName(int handle)
{
    CUG* module = moduleOf(handle);
    return module ? module->GetName() : std::wstring();
}

void MorvalentApp::ShowModuleParameters(int handle)
{
    CUG* module = moduleOf(handle);
    if (!module)
        return;
    // Comes before the notification, so the panel finds the voice settings when it builds its
    // list.
    if (auto* container = dynamic_cast<CContainer*>(module))
        container->makeVoiceSettings();
    // Shown again even when it is shown already: the panel lists settings made just now.
    VO_Notify(DocNotify::ShowProperties, nullptr);
    module->OnProperty();
}

int MorvalentApp::FindNextModule(int handle, std::wstring text)
{
    MorvalentDoc* doc = Document();
    if (!doc || !doc->root())
        return -1;
    text = Lowercase(text);
    CUG* after = moduleOf(handle);
    // The search starts behind the given module. With an unknown handle, or a module without a
    // parent, it starts at the beginning of the root container.
    CUG* candidate = after && after->parent ? after->parent->FindNextModule(after, true)
                                            : doc->root()->FindNextModule(nullptr, true);
    while (candidate)
    {
        if (matches(candidate, text))
        {
            candidate->Locate();
            return candidate->handle;
        }
        // Each step asks the candidate's own parent, because a candidate need not lie in the
        // container where the search began. When a parent has no next module the search ends with
        // -1; it does not start over at the root.
        candidate = candidate->parent ? candidate->parent->FindNextModule(candidate, true) : nullptr;
    }
    return -1;
}
