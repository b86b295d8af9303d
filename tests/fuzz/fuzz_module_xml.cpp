// fuzz-links: registry foundation
// Module description XML: registered into a registry of its own, read as the module
// cache file and as the descriptions a document carries, then exported in each form
// and turned into menu data.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <tinyxml2.h>
#include <unistd.h>

#include "foundation/SafeMessagebox.h"
#include "fuzz/FuzzStartup.h"
#include "registry/DocumentServices.h"
#include "registry/ModuleFactory_Editor.h"
#include "registry/UgDatabase.h"

namespace fs = std::filesystem;

namespace
{
/// A home of its own: the cache file lives there.
void useOwnHome()
{
    // Runs on the first input only. The process id in the name keeps parallel fuzzers from sharing
    // a cache file, and the variables have to be set before moduleCacheFilePath is asked for a
    // path.
    static const fs::path root = [] {
        const fs::path folder = fs::temp_directory_path() / ("morvalent-fuzz-home-" + std::to_string(getpid()));
        fs::create_directories(folder / "home");
        fs::create_directories(folder / "data");
        setenv("HOME", (folder / "home").c_str(), 1);
        setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
        std::atexit([] { std::error_code ignored; fs::remove_all(root, ignored); });
        return folder;
    }();
    (void)root;
}

// Marks each registered module for serialising, so that none is left out of an export for want of
// the flag, and leaves the marks set. The printed text is dropped; producing it is the test.
void exportAll(ModuleFactory_Editor& editor, CModuleFactory& registry)
{
    for (auto& entry : registry.modules())
        entry.second->serialise = true;
    for (const ExportFormatType format : {EXPORT_DOCUMENT, EXPORT_MODULE_CACHE, EXPORT_PLUGIN_PATCH})
    {
        // A new document for each format, so that one export never adds to the last.
        tinyxml2::XMLDocument out;
        editor.ExportModuleInfo(&out, format);
        tinyxml2::XMLPrinter printer;
        out.Print(&printer);
    }
    (void)editor.ExportModuleNames();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::startAsThePrograms();
    return 0;
}

// Feeds the same text to three readers. Each block has its own registry, so modules registered by
// one reader cannot hide or clash with those of the next, and the registry is declared first so
// that it outlives the editor referring to it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    useOwnHome();
    setMessageBoxSink([](void*, const wchar_t*, const wchar_t*, int) {});
    // Process-wide state, so it is set again for each input.
    MorvalentDocStatics::serializingMode = SerializingMode::Normal;
    const std::string text(reinterpret_cast<const char*>(data), size);

    {
        CModuleFactory registry;
        ModuleFactory_Editor editor(registry);
        // Passed as a C string, so this reader sees nothing after the first zero byte, while the
        // cache file below gets all size bytes.
        registry.RegisterPluginsXml(text.c_str());
        exportAll(editor, registry);
    }
    {
        CModuleFactory registry;
        ModuleFactory_Editor editor(registry);
        const fs::path cache = moduleCacheFilePath();
        fs::create_directories(cache.parent_path());
        // The temporary stream closes at the end of this statement, so the bytes are on file
        // before LoadModuleData reads them. Truncating removes what a longer earlier input left.
        std::ofstream(cache, std::ios::binary | std::ios::trunc).write(text.data(), static_cast<std::streamsize>(size));
        if (editor.LoadModuleData())
            exportAll(editor, registry);
    }
    {
        CModuleFactory registry;
        ModuleFactory_Editor editor(registry);
        tinyxml2::XMLDocument document;
        if (document.Parse(text.data(), text.size()) == tinyxml2::XML_SUCCESS && document.RootElement())
        {
            // Both passes import into the same registry, so the second one meets the modules the
            // first has already registered.
            for (const int fileFormat : {150000, 0})
            {
                // Caught inside the loop, so a refused first pass still lets the second run, and
                // the export then covers whatever was registered before the throw. Exceptions of
                // other types still end the run.
                try
                {
                    editor.ImportModuleInfo(document.RootElement(), EXPORT_DOCUMENT, fileFormat);
                }
                catch (const std::runtime_error&)
                {
                }
            }
            exportAll(editor, registry);
        }
    }
    return 0;
}
