// The undo history's full checkpoint of a 1,000-module design beside TinyXML-2
// deep-cloning the same parsed project tree, and the restore of that checkpoint
// beside opening the same design from its file.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include <tinyxml2.h>

#include "document/CContainer.h"
#include "document/CLine2.h"
#include "document/InstallDocumentServices.h"
#include "document/MorvalentDoc.h"
#include "document/checkpoint.h"
#include "registry/IPlugDescriptionDecorator.h"
#include "registry/InterfaceObject_editor.h"
#include "registry/ModuleDescriptionExport.h"
#include "registry/UgDatabase.h"

namespace
{
constexpr int kModules = 1000;

void registerKind(CModuleFactory& factory, const wchar_t* id, int32_t flags, const pin_description* pins, int count)
{
    auto* info = new Module_Info(id);
    info->name = id;
    info->flags = flags;
    int gui = 0;
    int dsp = 0;
    for (int i = 0; i < count; ++i)
    {
        if (pins[i].flags & IO_FLAGS::UI_PLUG)
            info->guiPins[gui] = new_InterfaceObjectB(gui, pins[i]), ++gui;
        else
            info->dspPins[dsp] = new_InterfaceObjectB(dsp, pins[i]), ++dsp;
    }
    factory.RegisterModule(info);
}

/// A module database with containers, wires and one plain module kind, installed for the document objects.
CModuleFactory& benchFactory()
{
    static CModuleFactory factory;
    static bool ready = false;
    if (ready)
        return factory;
    ready = true;
    constexpr int32_t spare =
        IO_FLAGS::AUTO_RENAME | IO_FLAGS::AUTO_DUPLICATE | IO_FLAGS::CUSTOMISABLE | IO_FLAGS::CONTAINER_IO;
    const auto pin = [](const wchar_t* name, EDirection direction, EPlugDataType type, int32_t flags) {
        return pin_description{name, static_cast<uint8_t>(direction), static_cast<uint8_t>(type), L"0", L"", flags,
                               nullptr};
    };
    const pin_description container[] = {pin(L"Controls on Parent", DR_OUT, DT_BOOL, IO_FLAGS::UI_PLUG),
                                         pin(L"Controls on Module", DR_IN, DT_BOOL, IO_FLAGS::UI_PLUG),
                                         pin(L"Visible", DR_IN, DT_BOOL, IO_FLAGS::UI_PLUG),
                                         pin(L"Ignore Program Change", DR_IN, DT_BOOL, IO_FLAGS::UI_PLUG),
                                         pin(L"Spare", DR_IN, DT_AUDIO, spare)};
    const pin_description io[] = {pin(L"Spare", DR_IN, DT_AUDIO, spare)};
    registerKind(factory, L"Container", 0x180, container, 5);
    registerKind(factory, L"IO Mod", 0x104, io, 1);
    registerKind(factory, L"Line", 0x1100, nullptr, 0);
    factory.RegisterPluginsXml(R"(<PluginList><Plugin id="Bench Gain" name="Bench Gain"><Audio>
        <Pin name="Signal" datatype="float" rate="audio" default="5"/>
        <Pin name="Level" datatype="float" default="0.5"/>
        <Pin name="Out" datatype="float" rate="audio" direction="out"/>
      </Audio></Plugin></PluginList>)");
    installDocumentServices();
    CDocOb::setModuleFactory(&factory);
    return factory;
}

/// A design of 1,000 modules: ten sub-containers of 99 chained modules each, in a root.
void makeThousandModuleDesign(MorvalentDoc& doc)
{
    CModuleFactory& factory = benchFactory();
    doc.OnNewDocument();
    CContainer* root = doc.root();
    int made = 0;
    while (made < kModules)
    {
        auto* group = dynamic_cast<CContainer*>(CreateDocObject(factory.GetById(L"Container")));
        root->addToContainer(group);
        ++made;
        CUG* previous = nullptr;
        for (int i = 0; i < 99 && made < kModules; ++i, ++made)
        {
            auto* module = dynamic_cast<CUG*>(CreateDocObject(factory.GetById(L"Bench Gain")));
            group->addToContainer(module);
            RectL r{i * 72, made % 40 * 72, i * 72 + 60, made % 40 * 72 + 60};
            module->setViewObRect(kStructureView, r);
            module->SetName(L"Gain " + std::to_wstring(made));
            if (previous)
                group->AddLine(previous->GetPlug(std::wstring(L"Out")), module->GetPlug(std::wstring(L"Signal")), -1);
            previous = module;
        }
    }
}

void BM_FullCheckpoint(benchmark::State& state)
{
    MorvalentDoc doc;
    makeThousandModuleDesign(doc);
    for (auto _ : state)
    {
        CheckpointFullSerialise checkpoint(L"Edit", &doc);
        benchmark::DoNotOptimize(checkpoint.snapshot.RootElement());
    }
}
BENCHMARK(BM_FullCheckpoint)->Unit(benchmark::kMillisecond);

void BM_DeepCloneOfTheParsedProject(benchmark::State& state)
{
    MorvalentDoc doc;
    makeThousandModuleDesign(doc);
    CheckpointFullSerialise original(L"Edit", &doc);
    for (auto _ : state)
    {
        tinyxml2::XMLDocument copy(true, tinyxml2::PRESERVE_WHITESPACE);
        original.snapshot.DeepCopy(&copy);
        benchmark::DoNotOptimize(copy.RootElement());
    }
}
BENCHMARK(BM_DeepCloneOfTheParsedProject)->Unit(benchmark::kMillisecond);

void BM_UndoRestoresTheCheckpoint(benchmark::State& state)
{
    MorvalentDoc doc;
    makeThousandModuleDesign(doc);
    CheckpointFullSerialise checkpoint(L"Edit", &doc);
    for (auto _ : state)
        checkpoint.Redo(&doc);
}
BENCHMARK(BM_UndoRestoresTheCheckpoint)->Unit(benchmark::kMillisecond);

void BM_OpenOfTheSameFile(benchmark::State& state)
{
    MorvalentDoc doc;
    makeThousandModuleDesign(doc);
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("undo-bench-" + std::to_string(::getpid()) + ".morvalent");
    if (!doc.OnSaveDocument2(file.wstring().c_str()))
    {
        state.SkipWithError("the design could not be saved");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(doc.OnOpenDocument2(file.wstring().c_str()));
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
}
BENCHMARK(BM_OpenOfTheSameFile)->Unit(benchmark::kMillisecond);
} // namespace
