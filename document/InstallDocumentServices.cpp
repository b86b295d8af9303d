#include "document/InstallDocumentServices.h"

#include "document/CContainer.h"
#include "document/CUG2.h"
#include "document/PatchManagerServices.h"
#include "document/PlugDecorators.h"
#include "registry/DocumentServices.h"

namespace
{
CDocOb* makeDocObject(DocObjectKind kind, Module_Info* description)
{
    switch (kind)
    {
    case DocObjectKind::Container: return CContainer::Make(description);
    case DocObjectKind::XmlModule: return new CUG2(description);
    default: return new CUG(description);
    }
}
} // namespace

void installDocumentServices()
{
    setDocObjectMaker(&makeDocObject);
    installPinChainServices();
    installPatchManagerServices();
}
