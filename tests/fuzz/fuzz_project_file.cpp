// fuzz-links: document parameters modules sdk engine registry resources foundation
// Project files from elsewhere: any bytes open as a design or leave the document
// as it was, without crashing or growing without bound.

#include <cstddef>
#include <cstdint>
#include <string>

#include "document/MorvalentDoc.h"
#include "fuzz/FuzzStartup.h"
#include "fuzz/memory_file.h"
#include "registry/UgDatabase.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::startAsThePrograms();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static NamedMemoryFile file("fuzz_project_file", ".morvalent");
    const std::wstring& path = file.write(data, size);
    MorvalentDoc doc;
    doc.OnOpenDocument(path.c_str());
    CMorvalentDocBase::cantLoadList.clear();
    CMorvalentDocBase::upgradeLoadList.clear();
    return 0;
}
