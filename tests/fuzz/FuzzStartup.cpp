#include "fuzz/FuzzStartup.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "document/InstallDocumentServices.h"
#include "editor/EditorModules.h"
#include "engine/ug_base.h"
#include "export/InstallPresetFileServices.h"
#include "foundation/conversion.h"
#include "modules/BuiltInModules.h"
#include "registry/UgDatabase.h"
#include "sdk/InstallSdkServices.h"

namespace fuzz
{
void startAsThePrograms()
{
    static const bool started = [] {
        installSdkServices();
        installDocumentServices();
        installPresetFileServices();
        linkBuiltInModules();
        linkEditorModules();
        return true;
    }();
    (void)started;

    if (const char* listing = std::getenv("MORVALENT_FUZZ_MODULE_LISTING"); listing && *listing)
    {
        std::ofstream(listing, std::ios::binary) << moduleDatabaseListing();
        std::fflush(nullptr);
        std::_Exit(0); // the fuzzer has not started: nothing to finish
    }
}

std::string moduleDatabaseListing()
{
    std::string listing;
    for (const auto& [id, description] : CModuleFactory::Instance()->modules())
    {
        listing += WStringToUtf8(id);
        if (description)
        {
            if (ug_base* module = description->BuildSynthOb())
            {
                listing += " builds";
                delete module;
            }
        }
        listing += '\n';
    }
    return listing;
}
} // namespace fuzz
