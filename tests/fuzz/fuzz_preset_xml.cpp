// fuzz-links: parameters engine registry foundation
// Preset, bank and sub-preset files from elsewhere, in every layout the readers
// accept, into a manager with a few parameters.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <tinyxml.h>

#include "engine/TinyXmlText.h"
#include "fuzz/FuzzStartup.h"
#include "parameters/CPatchManager.h"
#include "parameters/PatchParameter.h"
#include "registry/InterfaceObject.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::startAsThePrograms();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CPatchManager manager(nullptr);
    // Static, so the address given to each parameter outlives the manager that ends up owning
    // them.
    static const int module = 0;
    for (int handle : {1, 2, 3})
    {
        parameter_description d;
        d.id = handle;
        // Handles 1 and 2 become float parameters and 3 a text one; this test must agree with the
        // class chosen below.
        d.datatype = handle == 3 ? DT_TEXT : DT_FLOAT;
        d.flags = parameter_description::PERSISTANT;
        std::unique_ptr<PatchParameter_base> p;
        if (handle == 3)
            p = std::make_unique<PatchParameter<std::wstring, MetaData_filename>>(&module, d);
        else
            p = std::make_unique<PatchParameter<float, MetaData_ranged<float>>>(&module, d);
        p->setHandle(handle);
        p->setPatchManager(&manager);
        p->InitializePatchMemory(true);
        // Ownership passes to the manager and p is empty afterwards, so all setup on the parameter
        // has to come before this line.
        manager.AddParameter(std::move(p));
    }
    TiXmlDocument doc;
    if (parseTinyXml(doc, std::string_view(reinterpret_cast<const char*>(data), size)))
    {
        // The parity of the input size picks the flag: 100 bytes pass true, 101 pass false. No
        // input byte is spent on the choice.
        manager.ImportPresetXml(&doc, size % 2 == 0, -1, "");
        manager.ImportSubPresetXml(doc.FirstChildElement(), nullptr, true);
        TiXmlElement bank("Presets");
        // Exporting after both imports writes out whatever state they left in the manager.
        manager.ExportPresetXml(0, &bank, false, -1);
    }
    return 0;
}
