/*
 * Brings a fuzz process to the state the programs have after start-up and turns the module
 * database into text. startAsThePrograms() has to run first, since the listing and the kind ids
 * are read from the factory that it fills. The ids from moduleKindIds() are then the input for
 * everyKindPatch(), which relies on their being escaped already.
 */
#include "fuzz/FuzzStartup.h"

#include <algorithm>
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
// Reads the input once and appends to a separate string, so the ampersands it adds are not escaped
// again. Single quotes pass through, so the result belongs between double quotes.
std::string escapedAttribute(const std::string& text)
{
    std::string out;
    for (const char c : text)
    {
        switch (c)
        {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

void startAsThePrograms()
{
    // The static's initializer runs once per process, even if several threads arrive together.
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
        // The temporary stream closes its file at the end of this statement. That has to come
        // before _Exit(), which runs no destructors.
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
            // The module is built only to see whether that works, and deleted at once.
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

std::vector<std::string> moduleKindIds()
{
    std::vector<std::string> kinds;
    for (const auto& [id, description] : CModuleFactory::Instance()->modules())
    {
        const std::string name = WStringToUtf8(id);
        // A kind whose id converts to empty text is left out here, though the listing still gives
        // it a line.
        if (!name.empty())
            kinds.push_back(escapedAttribute(name));
    }
    return kinds;
}

bool kindWritesFiles(const std::string& kind)
{
    // Goes by the id alone: a case-sensitive search for this word anywhere in it.
    return kind.find("Recorder") != std::string::npos;
}

std::string everyKindPatch(const std::vector<std::string>& kinds, size_t first, size_t count)
{
    // Clamps the range without underflow. With 70 kinds, first 64 and count 32, six remain, so end
    // is 70 and the ids run from 2 to 7. With first 80 nothing remains, end equals first and the
    // container stays empty.
    const size_t end = first + std::min(count, kinds.size() - std::min(first, kinds.size()));
    std::string patch = "<Document><DSP><Module Type=\"Container\" Id=\"1\"><Modules>\n";
    for (size_t i = first; i < end; ++i)
        patch += "<Module Type=\"" + kinds[i] + "\" Id=\"" + std::to_string(i - first + 2) + "\"/>\n";
    patch += "</Modules></Module></DSP></Document>\n";
    return patch;
}
} // namespace fuzz
