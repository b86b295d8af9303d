#include "document/InstallDocumentServices.h"

#include "document/CContainer.h"
#include "document/PatchManagerServices.h"
#include "document/PlugDecorators.h"
#include "registry/DocumentServices.h"

namespace
{
CDocOb* makeDocObject(DocObjectKind kind, Module_Info* description)
{
    if (kind == DocObjectKind::Container)
        return CContainer::Make(description);
    // Modules with controllers and the panel controls are plain modules until their classes exist.
    return new CUG(description);
}
} // namespace

void installDocumentServices()
{
    setDocObjectMaker(&makeDocObject);
    installPinChainServices();
    installPatchManagerServices();
}
