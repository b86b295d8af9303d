// fuzz-links: document parameters modules sdk engine registry foundation
// Prefab files from elsewhere: any bytes insert into a container or leave it as
// it was, without crashing.

#include <cstddef>
#include <cstdint>
#include <string>

#include "document/CContainer.h"
#include "document/MorvalentDoc.h"
#include "fuzz/FuzzStartup.h"
#include "fuzz/memory_file.h"
#include "registry/ModuleDescriptionExport.h"
#include "registry/UgDatabase.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::startAsThePrograms();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static NamedMemoryFile file("fuzz_prefab", ".morvalentprefab");
    const std::wstring& path = file.write(data, size);
    MorvalentDoc doc;
    doc.OnNewDocument();
    CContainer* root = doc.root();
    if (Module_Info* kind = CModuleFactory::Instance()->GetById(L"Container"))
    {
        if (auto* sub = dynamic_cast<CContainer*>(CreateDocObject(kind)))
        {
            root->addToContainer(sub);
            sub->LoadPrefab(kStructureView, path, {-1, -1});
        }
    }
    root->LoadPrefab(kPanelView, path, {40, 40});
    CMorvalentDocBase::cantLoadList.clear();
    CMorvalentDocBase::upgradeLoadList.clear();
    return 0;
}
