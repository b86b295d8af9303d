// fuzz-links: document parameters modules sdk engine registry foundation
// Selections from elsewhere (prefab files, copied designs): any bytes paste into a
// design or leave it as it was, without crashing.

#include <cstddef>
#include <cstdint>

#include <tinyxml2.h>

#include "document/CContainer.h"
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
    tinyxml2::XMLDocument selection(true, tinyxml2::PRESERVE_WHITESPACE);
    if (selection.Parse(reinterpret_cast<const char*>(data), size) != tinyxml2::XML_SUCCESS)
        return 0;
    MorvalentDoc doc;
    doc.OnNewDocument();
    doc.root()->OnEditPaste({-1, -1}, kStructureView, &selection);
    doc.root()->OnEditPaste({40, 40}, kPanelView, &selection);
    CMorvalentDocBase::cantLoadList.clear();
    CMorvalentDocBase::upgradeLoadList.clear();
    return 0;
}
