// fuzz-links: document parameters modules sdk engine registry foundation
// Prefab files from elsewhere: any bytes insert into a container or leave it as
// it was, without crashing.

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include <unistd.h>

#include "document/CContainer.h"
#include "document/MorvalentDoc.h"
#include "fuzz/FuzzStartup.h"
#include "registry/ModuleDescriptionExport.h"
#include "registry/UgDatabase.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::startAsThePrograms();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = "/tmp/fuzz_prefab_" + std::to_string(getpid()) + ".morvalentprefab";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    MorvalentDoc doc;
    doc.OnNewDocument();
    CContainer* root = doc.root();
    if (Module_Info* kind = CModuleFactory::Instance()->GetById(L"Container"))
    {
        if (auto* sub = dynamic_cast<CContainer*>(CreateDocObject(kind)))
        {
            root->addToContainer(sub);
            sub->LoadPrefab(kStructureView, std::wstring(path.begin(), path.end()), {-1, -1});
        }
    }
    root->LoadPrefab(kPanelView, std::wstring(path.begin(), path.end()), {40, 40});
    CMorvalentDocBase::cantLoadList.clear();
    CMorvalentDocBase::upgradeLoadList.clear();
    return 0;
}
