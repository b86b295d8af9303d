#include "document/InstallDocumentServices.h"

#include "document/CContainer.h"
#include "document/CUG2.h"
#include "document/Controls.h"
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
    case DocObjectKind::ListEntry: return new Ctl_Combo(description);
    case DocObjectKind::Keyboard: return new Ctl_Keyboard2(description);
    case DocObjectKind::Slider: return new Ctl_Slider(description);
    case DocObjectKind::TextEntry: return new Ctl_Text(description);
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
