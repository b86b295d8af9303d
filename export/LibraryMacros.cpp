/*
 * Collects source file names from the module factory, then turns them into macro lines; a module
 * with both an audio and a GUI part gives two.
 */
#include "export/LibraryMacros.h"

#include <vector>

#include "export/ModuleSkeleton.h"
#include "foundation/conversion.h"
#include "registry/UgDatabase.h"

std::string ExportLibraryMacros(const CModuleFactory& factory)
{
    std::vector<std::string> files;
    for (const auto& [id, description] : factory.modules())
    {
        if (!description || !description->getSerialiseFlag())
            continue;
        std::wstring name = id;
        replacein(name, L"MV ", L"");
        replacein(name, L"Morvalent ", L"");
        const std::string file = WStringToUtf8(ModuleIdToFilename(name));
        if (description->hasDspModule())
            files.push_back(file);
        // A name that already holds "Gui" gets no suffix: "Gain" gives "Gain_Gui", while "GainGui"
        // stays as it is.
        if ((description->flags & CF_FLAGS::PANEL_VIEW) != 0 || description->guiSectionRead)
            files.push_back(file.find("Gui") == std::string::npos ? file + "_Gui" : file);
    }
    std::string text;
    for (const std::string& file : files)
        text += "INIT_STATIC_FILE(" + file + ");\n";
    return text;
}
