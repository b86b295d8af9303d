// The undo history of a 1,000-module design: a full checkpoint, its restore beside
// opening the same design from its file, and what a hundred steps of history hold.
// Undo of a full step either restores the snapshot taken just before the edit, or
// rebuilds from the older snapshot and replays the fast steps after it; both are
// measured, in time and in the memory the history keeps.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <malloc.h>
#include <unistd.h>

#include <tinyxml2.h>

#include "document/CContainer.h"
#include "document/CLine2.h"
#include "document/CommandMgr.h"
#include "document/DocumentApplication.h"
#include "document/InstallDocumentServices.h"
#include "document/MorvalentDoc.h"
#include "document/checkpoint.h"
#include "document/plug4.h"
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

/// The application of the history's benchmarks: it has the document and the history, nothing else.
class BenchApplication final : public DocumentApplication
{
public:
    explicit BenchApplication(CMorvalentDocBase& document) : document_(document)
    {
        document_.setApplication(this);
    }
    ~BenchApplication() override { document_.setApplication(nullptr); }
    void invalidateDsp() override {}
    void OpenView(CContainer*, int) override {}
    CMorvalentDocBase* currentDocument() override { return &document_; }
    CommandMgr* undoHistory() override { return &history; }

    CommandMgr history{this};

private:
    CMorvalentDocBase& document_;
};

/// The design's gain modules, in their groups' order.
std::vector<CUG*> gains(MorvalentDoc& doc)
{
    std::vector<CUG*> found;
    for (CDocOb* group : doc.root()->childList())
        if (auto* container = dynamic_cast<CContainer*>(group))
            for (CDocOb* child : container->childList())
                if (auto* module = dynamic_cast<CUG*>(child); module && module->moduleType->id == L"Bench Gain")
                    found.push_back(module);
    return found;
}

/// A full step: one module deleted through its container's Delete, which keeps the state before it.
void deleteOne(CUG* module)
{
    module->parent->setAllSelected(false, nullptr);
    module->SetSelected(true, false);
    module->parent->OnEditDelete();
}

/// A fast step: a pin value, reverted and re-applied by handle.
void setLevel(CommandMgr& history, MorvalentDoc& doc, CUG* module, const std::wstring& value)
{
    history.BeginFastEdit();
    IPlug* pin = module->GetPlug(std::wstring(L"Level"));
    const std::wstring was = pin->GetDefault();
    pin->SetDefault(value);
    const int32_t handle = module->handle;
    const auto write = [handle](const std::wstring& text) {
        return [handle, text](CMorvalentDocBase* d) {
            if (auto* m = dynamic_cast<CUG*>(d->handleOwner()->HandleToObjectWithNull(handle)))
                m->GetPlug(std::wstring(L"Level"))->SetDefault(text);
        };
    };
    history.DoCheckpoint(L"Set Value", write(was), write(value));
    (void)doc;
}

/// A hundred steps, every other one a full delete and the others fast, each after an edit that
/// records nothing (a rename); reports what the history keeps.
void BM_HundredStepHistory(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        MorvalentDoc doc;
        makeThousandModuleDesign(doc);
        BenchApplication app(doc);
        app.history.ClearHistory();
        std::vector<CUG*> modules = gains(doc);
        const std::size_t heapBefore = mallinfo2().uordblks;
        state.ResumeTiming();
        for (int step = 0; step < 100; ++step)
        {
            CUG* module = modules.back();
            modules.pop_back();
            module->SetName(L"Renamed " + std::to_wstring(step));
            if (step % 2 == 0)
                deleteOne(module);
            else
                setLevel(app.history, doc, module, std::to_wstring(step));
        }
        state.PauseTiming();
        const std::size_t heapAfter = mallinfo2().uordblks;
        // What the rebuild-and-replay choice would keep: the snapshots after full edits, and the
        // states taken after unrecorded edits before fast ones.
        std::size_t replayBytes = 0;
        for (const auto& entry : app.history.history())
        {
            if (auto* full = dynamic_cast<const CheckpointFullSerialise*>(entry.get()))
                replayBytes += full->snapshot ? full->snapshot->size() : 0;
            else if (entry->before)
                replayBytes += entry->before->size();
        }
        state.counters["entries"] = static_cast<double>(app.history.history().size());
        state.counters["snapshots_MB"] = static_cast<double>(app.history.snapshotBytes()) / 1e6;
        state.counters["heap_MB"] = static_cast<double>(heapAfter - heapBefore) / 1e6;
        state.counters["replay_choice_MB"] = static_cast<double>(replayBytes) / 1e6;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_HundredStepHistory)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FullCheckpoint(benchmark::State& state)
{
    MorvalentDoc doc;
    makeThousandModuleDesign(doc);
    for (auto _ : state)
    {
        CheckpointFullSerialise checkpoint(L"Edit", &doc);
        benchmark::DoNotOptimize(checkpoint.snapshot.get());
    }
    CheckpointFullSerialise checkpoint(L"Edit", &doc);
    state.counters["kept_KB"] = static_cast<double>(checkpoint.snapshot->size()) / 1e3;
    state.counters["text_KB"] = static_cast<double>(checkpoint.snapshot->text().size()) / 1e3;
}
BENCHMARK(BM_FullCheckpoint)->Unit(benchmark::kMillisecond);

void BM_DeepCloneOfTheParsedProject(benchmark::State& state)
{
    MorvalentDoc doc;
    makeThousandModuleDesign(doc);
    CheckpointFullSerialise original(L"Edit", &doc);
    tinyxml2::XMLDocument parsed(true, tinyxml2::PRESERVE_WHITESPACE);
    const std::string text = original.snapshot->text();
    parsed.Parse(text.data(), text.size());
    for (auto _ : state)
    {
        tinyxml2::XMLDocument copy(true, tinyxml2::PRESERVE_WHITESPACE);
        parsed.DeepCopy(&copy);
        benchmark::DoNotOptimize(copy.RootElement());
    }
}
BENCHMARK(BM_DeepCloneOfTheParsedProject)->Unit(benchmark::kMillisecond);

/// The same design held as a parsed tree, as the history kept it before: its heap share.
void BM_ParsedTreeOfTheProject(benchmark::State& state)
{
    MorvalentDoc doc;
    makeThousandModuleDesign(doc);
    CheckpointFullSerialise original(L"Edit", &doc);
    const std::string text = original.snapshot->text();
    std::size_t held = 0;
    for (auto _ : state)
    {
        const std::size_t before = mallinfo2().uordblks;
        tinyxml2::XMLDocument tree(true, tinyxml2::PRESERVE_WHITESPACE);
        tree.Parse(text.data(), text.size());
        held = mallinfo2().uordblks - before;
        benchmark::DoNotOptimize(tree.RootElement());
    }
    state.counters["held_KB"] = static_cast<double>(held) / 1e3;
}
BENCHMARK(BM_ParsedTreeOfTheProject)->Unit(benchmark::kMillisecond);

/// Undo of a full step after twenty fast ones: the state kept before it, or the older snapshot
/// and twenty replays (range 0 and 1).
void BM_UndoOfAFullStepAfterTwentyFastOnes(benchmark::State& state)
{
    const bool replay = state.range(0) == 1;
    MorvalentDoc doc;
    makeThousandModuleDesign(doc);
    BenchApplication app(doc);
    std::vector<CUG*> modules = gains(doc);
    for (auto _ : state)
    {
        state.PauseTiming();
        app.history.ClearHistory();
        modules = gains(doc);
        for (int i = 0; i < 20; ++i)
            setLevel(app.history, doc, modules[static_cast<std::size_t>(i)], std::to_wstring(i));
        CUG* doomed = modules.back();
        doomed->parent->setAllSelected(false, nullptr);
        doomed->SetSelected(true, false);
        if (replay)
        {
            // Recorded without the state before it: Undo rebuilds and replays.
            doomed->parent->DeleteSelection();
            app.history.DoCheckpoint(L"Delete");
        }
        else
        {
            doomed->parent->OnEditDelete();
        }
        state.ResumeTiming();
        app.history.Undo();
    }
}
BENCHMARK(BM_UndoOfAFullStepAfterTwentyFastOnes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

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
