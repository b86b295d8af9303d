// Opening and saving a large project and exporting its engine patch, each beside
// the XML library doing its part of the same work alone: parsing the same file,
// printing the same parsed tree, printing the same exported patch. The project has
// 1,000 modules, 2,000 wires and 5,000 parameters (50 polyphonic) whose values
// differ in each of the 128 programs. The export writes the patch's text as it
// walks the design; its reference prints the same patch built as a tree. Peak
// memory is reported as peak_rss_MiB.

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <tinyxml.h>
#include <tinyxml2.h>

#include "document/CContainer.h"
#include "document/DocumentApplication.h"
#include "document/InstallDocumentServices.h"
#include "document/MorvalentDoc.h"
#include "document/plug4.h"
#include "parameters/CPatchManager.h"
#include "parameters/XmlTextWriter.h"
#include "registry/InterfaceObject_editor.h"
#include "registry/IPlugDescriptionDecorator.h"
#include "registry/ModuleDescriptionExport.h"
#include "registry/UgDatabase.h"

namespace fs = std::filesystem;

namespace
{
// Generates one large project file at the first use of Project::instance(), and lets each
// benchmark start from that file instead of the document that produced it. Project also keeps the
// module factory and the application alive for the documents opened later. The engine patch is
// produced in two ways: writtenEnginePatch is the timed export, while exportEnginePatch only
// prepares the tree whose printing is timed. Both set the shared CDocOb::exportFlags for the
// length of the export and put it back to zero.
constexpr int kModules = 1000;
constexpr int kParametersPerModule = 5;
constexpr int kPolyphonic = 50;
constexpr int kPrograms = 128;

// Empty overrides keep application reactions out of the measured work.
struct QuietApplication : DocumentApplication
{
    void invalidateDsp() override {}
    void OpenView(CContainer*, int) override {}
};

// Builds a kind whose only pin is an audio input with the given name, and passes the raw
// Module_Info pointer to the factory.
void registerKind(CModuleFactory& factory, const wchar_t* id, int32_t flags, const wchar_t* pinName)
{
    auto* info = new Module_Info(id);
    info->name = id;
    info->flags = flags;
    const int32_t spare = IO_FLAGS::AUTO_RENAME | IO_FLAGS::AUTO_DUPLICATE | IO_FLAGS::CUSTOMISABLE | IO_FLAGS::CONTAINER_IO;
    info->dspPins[0] = new_InterfaceObjectB(0, {pinName, static_cast<uint8_t>(DR_IN), static_cast<uint8_t>(DT_AUDIO),
                                                L"0", L"", spare, nullptr});
    factory.RegisterModule(info);
}

// The generated project, saved once, and the services the documents need.
class Project
{
public:
    static Project& instance()
    {
        static Project project;
        return project;
    }

    const fs::path& file() const { return file_; }
    fs::path scratch(const char* name) const { return folder_ / name; }
    QuietApplication& application() { return application_; }

    ~Project() { fs::remove_all(folder_); }

private:
    Project()
    {
        std::string pattern = (fs::temp_directory_path() / "morvalent-bench-XXXXXX").string();
        // Fills in the X characters of pattern in place and returns null on failure. Without the
        // folder there is nowhere to put the project, so the process stops.
        if (!mkdtemp(pattern.data()))
            std::abort();
        folder_ = pattern;
        file_ = folder_ / "large.morvalent";

        registerKind(factory_, L"Container", 0x180, L"Spare");
        registerKind(factory_, L"IO Mod", 0x104, L"Spare");
        auto* line = new Module_Info(L"Line");
        line->name = L"Line";
        line->flags = 0x1100;
        factory_.RegisterModule(line);
        factory_.RegisterPluginsXml(R"(<PluginList><Plugin id="Bench Gain" name="Bench Gain"><Audio>
              <Pin name="Signal" datatype="float" rate="audio"/>
              <Pin name="Level" datatype="float" default="0.5"/>
              <Pin name="Out" datatype="float" rate="audio" direction="out"/>
            </Audio></Plugin></PluginList>)");
        installDocumentServices();
        // Stays set after the constructor returns, because documents opened from the file later
        // need the same kinds.
        CDocOb::setModuleFactory(&factory_);

        // A local document: it is gone once the constructor ends, and only the saved file remains
        // for the benchmarks.
        MorvalentDoc doc;
        doc.setApplication(&application_);
        doc.OnNewDocument();
        CContainer* root = doc.root();
        CPatchManager* manager = root->my_patch_manager();
        std::vector<CUG*> modules;
        int polyphonic = 0;
        for (int i = 0; i < kModules; ++i)
        {
            auto* module = dynamic_cast<CUG*>(CreateDocObject(factory_.GetById(L"Bench Gain")));
            root->addToContainer(module);
            // Forty modules to a row: module 999 is in column 39 of row 24 and moves by (4680,
            // 1440).
            module->offsetViewObRect(kStructureView, (i % 40) * 120, (i / 40) * 60);
            modules.push_back(module);
            for (int k = 0; k < kParametersPerModule; ++k)
            {
                parameter_description d;
                // The id tells apart the five parameters of one module. The names P0 to P4 repeat
                // in each module.
                d.id = k;
                d.datatype = DT_FLOAT;
                d.name = L"P" + std::to_wstring(k);
                d.flags = parameter_description::PERSISTANT;
                // Only the first parameter of every twentieth module qualifies. 1,000 modules give
                // exactly 50 candidates, the last being module 980, so the limit takes effect only
                // if kModules is raised.
                if (polyphonic < kPolyphonic && k == 0 && i % 20 == 0)
                {
                    d.flags |= parameter_description::POLYPHONIC;
                    ++polyphonic;
                }
                PatchParameter_base* p = manager->RegisterParameter(module, &d);
                for (int program = 0; program < kPrograms; ++program)
                {
                    // Repeatable values from 0 to 96/97. Module 10, parameter 2, program 30 gives
                    // 106 % 97 = 9, about 0.093. Neighbouring programs always differ, and the
                    // pattern repeats after 97 programs.
                    const float value = static_cast<float>((i * 7 + k * 3 + program) % 97) / 97.0f;
                    p->SetValueRaw(FT_VALUE, &value, sizeof value, 0, program);
                }
            }
        }
        // A second pass, since the wires lead to modules created later. Each module feeds the next
        // one's Signal and the Level of the one after, wrapping round at the end: module 998 feeds
        // 999 and 0.
        for (int i = 0; i < kModules; ++i)
        {
            CUG* from = modules[static_cast<std::size_t>(i)];
            root->AddLine(from->GetPlug(std::wstring(L"Out")),
                          modules[static_cast<std::size_t>((i + 1) % kModules)]->GetPlug(std::wstring(L"Signal")), -1);
            root->AddLine(from->GetPlug(std::wstring(L"Out")),
                          modules[static_cast<std::size_t>((i + 2) % kModules)]->GetPlug(std::wstring(L"Level")), -1);
        }
        for (int program = 0; program < kPrograms; ++program)
            manager->setProgramNameIndexed(L"Program " + std::to_wstring(program), program);
        // Every benchmark reads this file, so a failed save ends the run at once.
        if (!doc.OnSaveDocument(file_.wstring().c_str()))
            std::abort();
    }

    // The factory and the application belong to the static Project, so pointers to them stay valid
    // while the benchmarks hold their documents.
    CModuleFactory factory_;
    QuietApplication application_;
    fs::path folder_;
    fs::path file_;
};

void reportPeakMemory(benchmark::State& state)
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux reports KiB, which the division turns into MiB. The figure is the highest of the
    // process so far, generating the project included; run a benchmark by itself to keep the
    // others out of its number.
    state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

std::unique_ptr<MorvalentDoc> openProject()
{
    Project& project = Project::instance();
    auto doc = std::make_unique<MorvalentDoc>();
    doc->setApplication(&project.application());
    // Stops the process on failure, so that no benchmark goes on to time a document that did not
    // load.
    if (!doc->OnOpenDocument(project.file().wstring().c_str()))
        std::abort();
    return doc;
}

void BM_OpenProject(benchmark::State& state)
{
    // Forces the project to be generated before timing starts. Otherwise the first openProject()
    // in the loop would include that work.
    Project::instance();
    // The returned document is a temporary destroyed within the iteration, so the time covers
    // tearing it down as well as opening it.
    for (auto _ : state)
        benchmark::DoNotOptimize(openProject());
    reportPeakMemory(state);
}

void BM_ParseProjectWithTinyXml2(benchmark::State& state)
{
    const std::string file = Project::instance().file().string();
    for (auto _ : state)
    {
        // Created inside the loop, so building and freeing the tree are both counted, as they are
        // for the document in BM_OpenProject.
        tinyxml2::XMLDocument xml(true, tinyxml2::PRESERVE_WHITESPACE);
        benchmark::DoNotOptimize(xml.LoadFile(file.c_str()));
    }
    reportPeakMemory(state);
}

void BM_SaveProject(benchmark::State& state)
{
    // Opened once before the loop; the iterations then save the same unchanged document to the
    // same scratch file.
    std::unique_ptr<MorvalentDoc> doc = openProject();
    const std::wstring target = Project::instance().scratch("saved.morvalent").wstring();
    for (auto _ : state)
        benchmark::DoNotOptimize(doc->OnSaveDocument(target.c_str()));
    reportPeakMemory(state);
}

void BM_PrintProjectWithTinyXml2(benchmark::State& state)
{
    // Parsed once, with the same settings as the parse benchmark. The loop then times only
    // printing the tree and writing it to disk.
    tinyxml2::XMLDocument xml(true, tinyxml2::PRESERVE_WHITESPACE);
    xml.LoadFile(Project::instance().file().string().c_str());
    const std::string target = Project::instance().scratch("printed.morvalent").string();
    for (auto _ : state)
        benchmark::DoNotOptimize(xml.SaveFile(target.c_str()));
    reportPeakMemory(state);
}

// The live engine patch as the application builds it: `Document`, `DSP`, the root's export under it.
void exportEnginePatch(CMorvalentDocBase& doc, TiXmlDocument& patch)
{
    // LinkEndChild hands each element to its parent, so both are freed with patch and must not be
    // deleted here.
    auto* document = new TiXmlElement("Document");
    patch.LinkEndChild(document);
    auto* dsp = new TiXmlElement("DSP");
    document->LinkEndChild(dsp);
    // The flags are static and shared by all documents, so they are set just before the export and
    // cleared after it, lest a later save or export see them. The value must match the one in
    // writtenEnginePatch, or the two patches would no longer be comparable.
    CDocOb::exportFlags = 0x2001;
    doc.root()->ExportXml(dsp, EXPORT_ENGINE_PATCH);
    CDocOb::exportFlags = 0;
}

// The same patch's text written as the design is walked, with no tree in between.
std::string writtenEnginePatch(CMorvalentDocBase& doc)
{
    XmlTextWriter out;
    out.open("Document");
    out.open("DSP");
    CDocOb::exportFlags = 0x2001;
    doc.root()->writeXml(out, EXPORT_ENGINE_PATCH);
    CDocOb::exportFlags = 0;
    // Closes DSP, then Document. Both must be closed before take(), or the text would lack its end
    // tags.
    out.close();
    out.close();
    return out.take();
}

std::string printed(const TiXmlDocument& patch)
{
    TiXmlPrinter printer;
    patch.Accept(&printer);
    // CStr() points into the printer's own buffer, so the text is copied into the returned string
    // before the printer is destroyed.
    return printer.CStr();
}

void BM_ExportEnginePatch(benchmark::State& state)
{
    std::unique_ptr<MorvalentDoc> doc = openProject();
    // Times a complete walk of the design, including the making and freeing of the text.
    for (auto _ : state)
        benchmark::DoNotOptimize(writtenEnginePatch(*doc));
    reportPeakMemory(state);
}

void BM_PrintEnginePatchWithTinyXml(benchmark::State& state)
{
    std::unique_ptr<MorvalentDoc> doc = openProject();
    // The tree is built once, outside the timing, so the loop measures only turning it into text.
    TiXmlDocument patch;
    exportEnginePatch(*doc, patch);
    for (auto _ : state)
        benchmark::DoNotOptimize(printed(patch));
    reportPeakMemory(state);
}
} // namespace

// Each benchmark reaches Project::instance() by itself, so any one of them can be run alone
// through a filter.
BENCHMARK(BM_OpenProject)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseProjectWithTinyXml2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveProject)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrintProjectWithTinyXml2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportEnginePatch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrintEnginePatchWithTinyXml)->Unit(benchmark::kMillisecond);
