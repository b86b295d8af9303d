// One rebuild of a structure canvas by the window presenter (export of the view
// model and the canvas's Refresh) for a container of 200 modules and 400 wires,
// beside the container's export alone. Target: within 4x of the export, and
// under 16 ms, a quarter of the 64 ms rebuild period.

#include <benchmark/benchmark.h>
#include <json/json.h>

#include <map>
#include <memory>
#include <string>

#include "document/CContainer.h"
#include "document/CLine2.h"
#include "document/InstallDocumentServices.h"
#include "document/MorvalentDoc.h"
#include "editor/ConnectorView.h"
#include "editor/MfcDocPresenter.h"
#include "editor/ModuleView.h"
#include "editor/ViewBase.h"
#include "registry/ModuleDescriptionExport.h"
#include "registry/UgDatabase.h"

namespace {

// Times the rebuilding of a canvas from a container's exported JSON, and that export alone. Both
// benchmarks share one Design, built at the first call to design(). In a refresh the presenter's
// model reaches Canvas::BuildModules, which turns its entries into Box and Wire children. Their
// render methods are empty, so drawing the modules and wires is no part of the cost.
constexpr int kModules = 200;
using vorn::drawing::Size;

class Box final : public MV2::ModuleView {
public:
    using ModuleView::ModuleView;
    std::unique_ptr<MV2::IViewChild> createAdorner(MV2::ViewBase*) override { return nullptr; }
    bool isRackModule() override { return false; }
    void render(Graphics&) override {}
};

// Takes both ends of the wire from its JSON entry. The module handles are of the same kind as the
// keys BuildModules puts in its map.
class Wire final : public MV2::ConnectorViewBase {
public:
    Wire(Json::Value* entry, MV2::ViewBase* owner) : ConnectorViewBase(entry, owner) {
        fromModuleHandle = (*entry)["fMod"].asInt();
        toModuleHandle = (*entry)["tMod"].asInt();
        fromPinIndex = (*entry)["fPlg"].asInt();
        toPinIndex = (*entry)["tPlg"].asInt();
        cableType = MV2::CableType::StructureCable;
    }
    void render(Graphics&) override {}
};

/// A structure canvas with a module view per module entry and a wire per line entry.
class Canvas final : public MV2::ViewBase {
public:
    Canvas() : ViewBase(Size{7968.0f, 7968.0f}) {}
    void BuildModules(Json::Value* model, std::map<int, MV2::ModuleView*>& map) override {
        for (Json::Value& entry : (*model)["modules"]) {
            // Wires and modules share one array and are told apart by type. Wires get no map
            // entry, so the map leads to module views only.
            if (entry["type"].asString() == "Line") {
                AddChild(std::make_unique<Wire>(&entry, this));
                continue;
            }
            auto box = std::make_unique<Box>(&entry, this);
            // The raw pointer must be taken before the move below, which leaves box null. The map
            // only refers to the view.
            map[entry["handle"].asInt()] = box.get();
            AddChild(std::move(box));
        }
    }
    int getViewType() override { return MV2::MfcDocPresenter::kStructureView; }
    std::string getSkinName() override { return "default"; }
    MV2::ConnectorViewBase* createCable(MV2::CableType, int, int) override { return nullptr; }
};

struct Design {
    Design() {
        installDocumentServices();
        // The factory is set before any module is created and cleared again in the destructor, so
        // the global pointer does not outlive this object.
        CDocOb::setModuleFactory(&factory);
        auto* container = new Module_Info(L"Container");
        container->name = L"Container";
        factory.RegisterModule(container);
        factory.RegisterPluginsXml(R"(<PluginList><Plugin id="Gain" name="Gain"><Audio>
            <Pin name="Signal" datatype="float" rate="audio"/>
            <Pin name="Level" datatype="float" default="0.5"/>
            <Pin name="Out" datatype="float" rate="audio" direction="out"/>
          </Audio></Plugin></PluginList>)");
        root = new CContainer(factory.GetById(L"Container"));
        doc.setRoot(root);
        doc.loaded = true;
        root->Initialise(false);
        CUG* modules[kModules];
        for (int i = 0; i < kModules; ++i) {
            modules[i] = dynamic_cast<CUG*>(CreateDocObject(factory.GetById(L"Gain")));
            root->addToContainer(modules[i]);
            // A grid of 20 columns and 10 rows, with gaps of 24 across and 36 down. Module 45 is
            // in column 5 of row 2 and gets {600, 192, 696, 252}.
            RectL r{(i % 20) * 120, (i / 20) * 96, (i % 20) * 120 + 96, (i / 20) * 96 + 60};
            modules[i]->setViewObRect(MV2::MfcDocPresenter::kStructureView, r);
        }
        // Two wires into each module from its neighbour: 400 in all.
        for (int i = 0; i < kModules; ++i) {
            // Adding kModules keeps the index from going negative: module 0 takes 199, whereas -1
            // % 200 would be -1 in C++. The wires therefore form a ring.
            CUG* from = modules[(i + kModules - 1) % kModules];
            root->AddLine(from->GetPlug(std::wstring(L"Out")), modules[i]->GetPlug(std::wstring(L"Signal")), -1);
            root->AddLine(from->GetPlug(std::wstring(L"Out")), modules[i]->GetPlug(std::wstring(L"Level")), -1);
        }
    }
    ~Design() {
        // The contents go first, while the factory is still set; only then is the global pointer
        // cleared.
        doc.DeleteContents();
        CDocOb::setModuleFactory(nullptr);
    }

    // Declared before doc so that it is destroyed after it.
    CModuleFactory factory;
    MorvalentDoc doc;
    CContainer* root = nullptr;
};

Design& design() {
    static Design d;
    return d;
}

void BM_PresenterRefreshView(benchmark::State& state) {
    // Canvas and presenter are made and joined once, before the loop, so an iteration covers
    // RefreshView alone.
    auto* canvas = new Canvas;
    auto* presenter = new MV2::MfcDocPresenter(design().root, MV2::MfcDocPresenter::kStructureView, nullptr);
    canvas->Init(presenter);
    for (auto _ : state) {
        presenter->RefreshView();
        benchmark::ClobberMemory();
    }
    // BuildModules adds one child per entry, so 200 modules and 400 wires contribute 600. A figure
    // that grew with the iterations would show children piling up between refreshes.
    state.counters["children"] = static_cast<double>(canvas->children().size());
    canvas->release();
}

void BM_ExportMainAlone(benchmark::State& state) {
    for (auto _ : state) {
        // A new model each time keeps entries from an earlier export out. Its destruction also
        // falls inside the timed body.
        Json::Value model;
        design().root->ExportMain(model, EXPORT_STRUCTURE_VIEW);
        benchmark::DoNotOptimize(model);
    }
}

}  // namespace

BENCHMARK(BM_PresenterRefreshView)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportMainAlone)->Unit(benchmark::kMillisecond);
