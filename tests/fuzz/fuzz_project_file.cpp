// fuzz-links: document parameters modules sdk engine registry resources foundation
// Project files from elsewhere: any bytes open as a design or leave the document
// as it was, without crashing or growing without bound.

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include <unistd.h>

#include "document/MorvalentDoc.h"
#include "fuzz/FuzzStartup.h"
#include "registry/UgDatabase.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::startAsThePrograms();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = "/tmp/fuzz_project_file_" + std::to_string(getpid()) + ".morvalent";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    MorvalentDoc doc;
    const std::wstring wide(path.begin(), path.end());
    doc.OnOpenDocument(wide.c_str());
    CMorvalentDocBase::cantLoadList.clear();
    CMorvalentDocBase::upgradeLoadList.clear();
    return 0;
}
