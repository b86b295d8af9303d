/*
 * Gives the registry the means to build document objects without knowing their classes. The
 * installer registers the wire description, hands over the maker function, then installs the
 * pin-chain and patch-manager services. The maker picks the class by description kind, and a kind
 * without its own case becomes a plain CUG.
 */
#include "document/InstallDocumentServices.h"

#include "document/CContainer.h"
#include "document/CUG2.h"
#include "document/Controls.h"
#include "document/PatchManagerServices.h"
#include "document/PlugDecorators.h"
#include "registry/DocumentServices.h"
#include "registry/UgDatabase.h"

namespace
{
CDocOb* makeDocObject(DocObjectKind kind, Module_Info* description)
{
    switch (kind)
    {
    case DocObjectKind::Container: return CContainer::Make(description);
    case DocObjectKind::XmlModule: return new CUG2(description);
    case DocObjectKind::ListEntry: return new Ctl_Combo(description);
    case DocObjectKind::Keyboard: return new Ctl_Keyboard2(description);
    case DocObjectKind::Slider: return new Ctl_Slider(description);
    case DocObjectKind::TextEntry: return new Ctl_Text(description);
    default: return new CUG(description);
    }
}

// Every wire takes its description from here; it has no document or engine factory of its own.
void registerWireDescription()
{
    constexpr int32_t kDebugGroup = 32829;
    // The lookup keeps a repeated installation, as in test fixtures, from registering the same id
    // twice.
    if (!CModuleFactory::Instance()->GetById(L"Line"))
        ModuleFactory_RegisterModule(L"Line", kDebugGroup, kDebugGroup, nullptr, nullptr, CF_FLAGS::STRUCTURE_VIEW);
}
} // namespace

void installDocumentServices()
{
    registerWireDescription();
    setDocObjectMaker(&makeDocObject);
    installPinChainServices();
    installPatchManagerServices();
}
