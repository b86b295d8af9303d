// A kind-6 plug-in export of a large design beside a plain save of the same
// document. The design is one container of 1,000 modules with 2,000 wires and
// 1,000 parameters in 32 programs; it uses no module plug-in files, so the export
// writes the binary, the six documents and the presets. The export includes its
// snapshot and the rebuild of the design afterwards. Peak memory is reported as
// peak_rss_MiB.

#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "document/CContainer.h"
#include "document/DocumentApplication.h"
#include "document/InstallDocumentServices.h"
#include "document/MorvalentDoc.h"
#include "document/plug4.h"
#include "export/ExportAsPlugin.h"
#include "export/ExportPreparation.h"
#include "foundation/BundleInfo.h"
#include "parameters/CPatchManager.h"
#include "registry/InterfaceObject_editor.h"
#include "registry/IPlugDescriptionDecorator.h"
#include "registry/ModuleDescriptionExport.h"
#include "registry/UgDatabase.h"

namespace fs = std::filesystem;

namespace
{
// Times two operations on one shared in-memory document. The first call to Design::instance()
// builds the temporary home, the module kinds, the template file and the document, and both
// benchmarks make that call before their timed loops. From then on the same document is exported
// or saved again in each iteration. The environment, the services and the module factory are set
// up before the document, because creating modules relies on them.
constexpr int kModules = 1000;
constexpr int kPrograms = 32;

// Both overrides are empty, so whatever the document reports through them adds no work to the
// timings.
struct QuietApplication : DocumentApplication
{
    void invalidateDsp() override {}
    void OpenView(CContainer*, int) override {}
};

// Registers a kind with a single audio input pin at index 0. The Module_Info is passed on by raw
// pointer and not deleted here.
void registerKind(CModuleFactory& factory, const wchar_t* id, int32_t flags)
{
    auto* info = new Module_Info(id);
    info->name = id;
    info->flags = flags;
    const int32_t spare = IO_FLAGS::AUTO_RENAME | IO_FLAGS::AUTO_DUPLICATE | IO_FLAGS::CUSTOMISABLE | IO_FLAGS::CONTAINER_IO;
    info->dspPins[0] = new_InterfaceObjectB(0, {L"Spare", static_cast<uint8_t>(DR_IN), static_cast<uint8_t>(DT_AUDIO),
                                                L"0", L"", spare, nullptr});
    factory.RegisterModule(info);
}

// Gives no home folder at all, so this lookup cannot lead to the account's real one.
std::optional<std::string> noPasswordHome() { return std::nullopt; }

// The design, a home of its own for the exported files and a stand-in Vorn template beside the program.
class Design
{
public:
    static Design& instance()
    {
        // Built once, at the first call, and destroyed at normal program exit. Whichever benchmark
        // runs first triggers the building, before its timing starts.
        static Design design;
        return design;
    }

    MorvalentDoc& document() { return doc_; }
    fs::path scratch(const char* name) const { return folder_ / name; }

    // The error_code overloads keep a failed removal from throwing, which in a destructor would
    // end the process. The template needs its own removal because it lies in the bundle's contents
    // folder, not under folder_.
    ~Design()
    {
        std::error_code ignored;
        fs::remove(template_, ignored);
        fs::remove_all(folder_, ignored);
        BundleInfo::setPasswordHomeLookup(nullptr);
    }

private:
    Design()
    {
        // mkdtemp replaces the six X characters in place, so afterwards pattern holds the real
        // folder name.
        std::string pattern = (fs::temp_directory_path() / "morvalent-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        folder_ = pattern;
        // HOME and the lookup are redirected before BundleInfo::instance() is used below, so that
        // paths derived from the home land in the scratch folder.
        setenv("HOME", (folder_ / "home").c_str(), 1);
        BundleInfo::setPasswordHomeLookup(&noPasswordHome);
        template_ = BundleInfo::instance().getBundleContentsFolder() / "Resources" / "templates" / "mv_vorn_64.dat";
        fs::create_directories(template_.parent_path());
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the 256 KiB file before an export can read it.
        std::ofstream(template_, std::ios::binary) << std::string(256 * 1024, '\x5a');

        registerKind(factory_, L"Container", 0x180);
        registerKind(factory_, L"IO Mod", 0x104);
        auto* line = new Module_Info(L"Line");
        line->name = L"Line";
        line->flags = 0x1100;
        factory_.RegisterModule(line);
        // The pin names matter: the wiring below finds its plugs by "Signal", "Level" and "Out".
        factory_.RegisterPluginsXml(R"(<PluginList><Plugin id="Bench Gain" name="Bench Gain"><Audio>
              <Pin name="Signal" datatype="float" rate="audio"/>
              <Pin name="Level" datatype="float" default="0.5"/>
              <Pin name="Out" datatype="float" rate="audio" direction="out"/>
            </Audio></Plugin></PluginList>)");
        installDocumentServices();
        CDocOb::setModuleFactory(&factory_);

        doc_.setApplication(&application_);
        doc_.OnNewDocument();
        CContainer* root = doc_.root();
        auto* synth = dynamic_cast<CContainer*>(CreateDocObject(factory_.GetById(L"Container")));
        root->addToContainer(synth);
        synth->SetName(L"Synth");
        // Parameters are registered with the root's manager, although the modules themselves sit
        // one level down, in the Synth container.
        CPatchManager* manager = root->my_patch_manager();
        std::vector<CUG*> modules;
        for (int i = 0; i < kModules; ++i)
        {
            auto* module = dynamic_cast<CUG*>(CreateDocObject(factory_.GetById(L"Bench Gain")));
            synth->addToContainer(module);
            // Lays the modules out 40 to a row: module 85 is in column 5 of row 2, so it moves by
            // (600, 120).
            module->offsetViewObRect(kStructureView, (i % 40) * 120, (i / 40) * 60);
            modules.push_back(module);
            parameter_description d;
            d.datatype = DT_FLOAT;
            d.name = L"P" + std::to_wstring(i);
            PatchParameter_base* p = manager->RegisterParameter(module, &d);
            for (int program = 0; program < kPrograms; ++program)
            {
                // Gives repeatable values from 0 to 96/97. For module 50 and program 3, 353 % 97
                // is 62, so the value is about 0.639. With 32 programs, fewer than 97, no two
                // programs of one parameter share a value.
                const float value = static_cast<float>((i * 7 + program) % 97) / 97.0f;
                p->SetValueRaw(FT_VALUE, &value, sizeof value, 0, program);
            }
        }
        // Wiring waits until all modules exist, because wires lead forward. The modulo closes the
        // chain into a ring: module 999 feeds modules 0 and 1.
        for (int i = 0; i < kModules; ++i)
        {
            CUG* from = modules[static_cast<std::size_t>(i)];
            synth->AddLine(from->GetPlug(std::wstring(L"Out")),
                           modules[static_cast<std::size_t>((i + 1) % kModules)]->GetPlug(std::wstring(L"Signal")), -1);
            synth->AddLine(from->GetPlug(std::wstring(L"Out")),
                           modules[static_cast<std::size_t>((i + 2) % kModules)]->GetPlug(std::wstring(L"Level")), -1);
        }
        for (int program = 0; program < kPrograms; ++program)
            manager->setProgramNameIndexed(L"Program " + std::to_wstring(program), program);
        doc_.vst_preset_count = kPrograms;
        // Runs once, after modules, wires, parameters and program names are complete, and stays
        // outside the timings.
        preExport(&doc_);
    }

    // Members are destroyed in reverse order, so doc_ goes before the application and the factory
    // it was given pointers to. Keep doc_ below them.
    CModuleFactory factory_;
    QuietApplication application_;
    MorvalentDoc doc_;
    fs::path folder_;
    fs::path template_;
};

void reportPeakMemory(benchmark::State& state)
{
    // On Linux ru_maxrss is in KiB, hence the division. It is the peak of the whole process so
    // far, including set-up and earlier benchmarks, so a later benchmark cannot report less than
    // an earlier one.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_ExportVornPlugin(benchmark::State& state)
{
    MorvalentDoc& doc = Design::instance().document();
    // The export's progress lines would drown the results.
    std::ostringstream progress;
    std::streambuf* console = std::cout.rdbuf(progress.rdbuf());
    for (auto _ : state)
    {
        if (!ExportAsPlugin(&doc, 6, L""))
            state.SkipWithError("the export refused");
        // Empties the captured text so that it does not grow from one iteration to the next.
        progress.str({});
    }
    // Must happen before progress is destroyed, or std::cout would keep writing to a dead buffer.
    // The benchmark's own results need the console back too.
    std::cout.rdbuf(console);
    reportPeakMemory(state);
}

void BM_SaveProject(benchmark::State& state)
{
    MorvalentDoc& doc = Design::instance().document();
    // Kept as a named string so that the pointer from c_str() stays valid through the loop. Each
    // iteration writes to the same path.
    const std::wstring target = Design::instance().scratch("saved.morvalent").wstring();
    for (auto _ : state)
        benchmark::DoNotOptimize(doc.OnSaveDocument(target.c_str()));
    reportPeakMemory(state);
}
} // namespace

BENCHMARK(BM_ExportVornPlugin)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveProject)->Unit(benchmark::kMillisecond);
