// The structure-view model of a container of 500 wired modules, beside jsoncpp
// alone writing the same value: the container's walk should cost no more than a
// small multiple of what jsoncpp needs to write what it produces.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include <json/json.h>

#include "document/CContainer.h"
#include "document/CLine2.h"
#include "document/InstallDocumentServices.h"
#include "document/MorvalentDoc.h"
#include "document/plug4.h"
#include "registry/ModuleDescriptionExport.h"
#include "registry/UgDatabase.h"

namespace
{
// Builds one large wired design and times how long its structure-view export takes, with two
// jsoncpp baselines working on the value that export yields. The benchmarks share a single Design
// through design(), which constructs it on the first call and keeps it until exit. exported()
// supplies the baselines with their input before their timed loops start, so their figures hold no
// container work.
constexpr int kModules = 500;

// Member order matters here: doc is declared after factory and so is destroyed before it. The root
// is handed to doc by setRoot and is not deleted here.
struct Design
{
    Design()
    {
        installDocumentServices();
        // CDocOb is given the address of a member, so this object must stay where it is; the
        // destructor withdraws the pointer.
        CDocOb::setModuleFactory(&factory);
        auto* container = new Module_Info(L"Container");
        container->name = L"Container";
        factory.RegisterModule(container);
        // Registration has to come before the GetById(L"Gain") lookups below. The two pin groups
        // give each module an audio path and a GUI path to wire.
        factory.RegisterPluginsXml(R"(<PluginList><Plugin id="Gain" name="Gain"><Audio>
            <Pin name="Signal" datatype="float" rate="audio"/>
            <Pin name="Level" datatype="float" default="0.5"/>
            <Pin name="Out" datatype="float" rate="audio" direction="out"/>
          </Audio><GUI><Pin name="Knob" datatype="float"/><Pin name="Knob Out" datatype="float" direction="out"/>
          </GUI></Plugin></PluginList>)");
        root = new CContainer(factory.GetById(L"Container"));
        doc.setRoot(root);
        doc.loaded = true;
        root->Initialise(false);
        CUG* previous = nullptr;
        for (int i = 0; i < kModules; ++i)
        {
            auto* module = dynamic_cast<CUG*>(CreateDocObject(factory.GetById(L"Gain")));
            root->addToContainer(module);
            // Each 96 by 60 box sits 12 further right and down than the last; module 499 starts at
            // 5988, 5988 and ends at 6084, 6048.
            RectL r{i * 12, i * 12, i * 12 + 96, i * 12 + 60};
            module->setViewObRect(kStructureView, r);
            // The first module has no predecessor, so 500 modules make 499 pairs and 998 AddLine
            // calls.
            if (previous)
            {
                root->AddLine(previous->GetPlug(std::wstring(L"Out")), module->GetPlug(std::wstring(L"Signal")), -1);
                root->AddLine(previous->GetPlug(std::wstring(L"Knob Out")), module->GetPlug(std::wstring(L"Knob")), -1);
            }
            previous = module;
        }
    }
    // The contents go while the factory is still installed and alive; only then is the pointer
    // cleared.
    ~Design()
    {
        doc.DeleteContents();
        CDocOb::setModuleFactory(nullptr);
    }

    CModuleFactory factory;
    MorvalentDoc doc;
    CContainer* root = nullptr;
};

Design& design()
{
    static Design d;
    return d;
}

Json::Value exported()
{
    Json::Value model(Json::objectValue);
    design().root->ExportMain(model, EXPORT_STRUCTURE_VIEW);
    return model;
}

void BM_ExportStructureModel(benchmark::State& state)
{
    for (auto _ : state)
    {
        // A new object each pass keeps one export from writing into the result of the last.
        Json::Value model(Json::objectValue);
        design().root->ExportMain(model, EXPORT_STRUCTURE_VIEW);
        benchmark::DoNotOptimize(model);
    }
    // This runs one more export after the loop has ended, so it adds nothing to the measured time.
    state.counters["entries"] = static_cast<double>(exported()["modules"].size());
}

// jsoncpp alone making the same tree, node by node.
void BM_JsoncppCopiesTheModel(benchmark::State& state)
{
    const Json::Value model = exported();
    for (auto _ : state)
    {
        Json::Value copy(model);
        benchmark::DoNotOptimize(copy);
    }
}

// jsoncpp alone writing the same value out as compact text.
void BM_JsoncppWritesTheModel(benchmark::State& state)
{
    const Json::Value model = exported();
    // The settings are prepared once, but writeString makes a new writer from them on each call,
    // so that cost is part of the figure.
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    for (auto _ : state)
    {
        std::string text = Json::writeString(builder, model);
        benchmark::DoNotOptimize(text);
    }
}
} // namespace

BENCHMARK(BM_ExportStructureModel)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_JsoncppCopiesTheModel)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_JsoncppWritesTheModel)->Unit(benchmark::kMicrosecond);
