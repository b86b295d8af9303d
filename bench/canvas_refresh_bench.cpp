// Rebuilding a panel canvas of 200 modules, 400 GUI connections (half of them
// through datatype converters) and 100 parameter-bound pins from its view
// model, beside parsing the same model's JSON text alone: the rebuild should
// stay within a few parses and well inside one 16 ms frame.

#include <benchmark/benchmark.h>
#include <json/json.h>

#include <map>
#include <memory>
#include <string>

#include "editor/ModuleView.h"
#include "editor/ViewBase.h"
#include "modules/BuiltInModules.h"
#include "registry/InterfaceObject.h"
#include "registry/UgDatabase.h"
#include "sdk/IGuiHost2.h"
#include "tests/editor/stub_presenter.h"

namespace {

constexpr int kModules = 200;
constexpr int kFirstHandle = 10;

// The factory is shared by the whole process, so a kind that is already there is left alone and
// calling this again is harmless.
void registerKind(const wchar_t* id, bool bound) {
    if (CModuleFactory::Instance()->GetById(id) != nullptr)
        return;
    auto* info = new Module_Info(id);
    // Every pin is marked as a GUI pin and stored under its own id, the number that the
    // connections in the view model refer to.
    const auto add = [&](int pinId, EDirection direction, EPlugDataType datatype, std::int32_t flags) {
        pin_description2 record;
        record.direction = direction;
        record.datatype = static_cast<std::uint8_t>(datatype);
        record.flags = flags | IO_FLAGS::UI_PLUG;
        auto* pin = new InterfaceObject(pinId, record);
        // Only a parameter pin gets a parameter id. Zero is enough, since a kind here has at most
        // one such pin.
        if ((flags & IO_FLAGS::PARAMETER) != 0)
            pin->setParameterId(0);
        info->guiPins[pinId] = pin;
    };
    // Output 1 is a float. Joined to input 0 the types match; joined to input 2, an int, they
    // differ and a converter is needed.
    add(0, DR_IN, DT_FLOAT, 0);
    add(1, DR_OUT, DT_FLOAT, 0);
    add(2, DR_IN, DT_INT, 0);
    if (bound)
        add(3, DR_IN, DT_FLOAT, IO_FLAGS::PARAMETER);
    CModuleFactory::Instance()->RegisterModule(info);
}

void registerKinds() {
    // Comes first so that the lookup below can find a converter the built-in modules have already
    // registered; the bare stand-alone entry is added only when there is none.
    linkBuiltInModules();
    registerKind(L"Bench Knob", false);
    registerKind(L"Bench Bound", true);
    if (CModuleFactory::Instance()->GetById(L"MV FloatToInt GUI") == nullptr) {
        auto* converter = new Module_Info(L"MV FloatToInt GUI");
        CModuleFactory::Instance()->RegisterModule(converter);
    }
}

// Builds the model as text so that both benchmarks start from the same input. Handles run from 10
// to 209, and even-numbered modules are the bound kind, which gives the 100 parameter-bound pins.
std::string viewModelText() {
    Json::Value model(Json::objectValue);
    model["handle"] = 1;
    Json::Value& modules = model["modules"] = Json::Value(Json::arrayValue);
    Json::Value& connections = model["connections"] = Json::Value(Json::arrayValue);
    for (int i = 0; i < kModules; ++i) {
        Json::Value& entry = modules.append(Json::Value(Json::objectValue));
        entry["type"] = i % 2 == 0 ? "Bench Bound" : "Bench Knob";
        entry["handle"] = kFirstHandle + i;
        // Twenty to a row on a 40 grid, each 30 square: module 23 spans x 120 to 150 and y 40 to
        // 70.
        entry["pl"] = (i % 20) * 40;
        entry["pt"] = (i / 20) * 40;
        entry["pr"] = (i % 20) * 40 + 30;
        entry["pb"] = (i / 20) * 40 + 30;
        Json::Value& pin = entry["Pins"].append(Json::Value(Json::objectValue));
        pin["default"] = "0.5";
        // Each module feeds the one after it and the one seven further on, wrapping at the end:
        // module 199 feeds 0 and 6. Every input therefore has exactly one source.
        for (int target : {(i + 1) % kModules, (i + 7) % kModules}) {
            Json::Value& c = connections.append(Json::Value(Json::objectValue));
            c["fMod"] = kFirstHandle + i;
            c["fPin"] = 1;
            c["tMod"] = kFirstHandle + target;
            // The next module is fed at its float pin, the one seven on at its int pin, so half of
            // the 400 connections need conversion. The two targets never coincide with 200
            // modules.
            c["tPin"] = target == (i + 1) % kModules ? 0 : 2;
        }
    }
    return Json::writeString(Json::StreamWriterBuilder(), model);
}

Json::Value parsed(const std::string& text) {
    Json::Value model;
    // newCharReader returns a plain pointer that the caller owns, hence the unique_ptr.
    std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    reader->parse(text.data(), text.data() + text.size(), &model, nullptr);
    return model;
}

// Uses the real constructor that reads a module's JSON entry, but draws nothing, so the rebuild is
// measured without rendering.
class Panel final : public MV2::ModuleView {
public:
    using ModuleView::ModuleView;
    void render(Graphics&) override {}
    std::unique_ptr<MV2::IViewChild> createAdorner(MV2::ViewBase*) override { return nullptr; }
    bool isRackModule() override { return false; }
};

class Canvas final : public MV2::ViewBase {
public:
    Canvas() : ViewBase({7968.0f, 7968.0f}) {}
    void BuildModules(Json::Value* model, std::map<int, MV2::ModuleView*>& map) override {
        for (Json::Value& entry : (*model)["modules"]) {
            auto view = std::make_unique<Panel>(&entry, this);
            // The map keeps a plain pointer while the canvas becomes the owner, so the entry has
            // to be made before the view is moved away.
            map[view->getModuleHandle()] = view.get();
            AddChild(std::move(view));
        }
    }
    int getViewType() override { return 128; }
    std::string getSkinName() override { return "default"; }
    MV2::ConnectorViewBase* createCable(MV2::CableType, int, int) override { return nullptr; }
};

/// Every parameter is known; the automator needs nothing else.
class Parameters final : public IGuiHost2 {
public:
    int32_t RegisterGui2(vorn::api::IParameterObserver*) override { return 0; }
    int32_t UnRegisterGui2(vorn::api::IParameterObserver*) override { return 0; }
    RawView getParameterValue(int32_t, int32_t, int32_t) override { return {}; }
    int32_t setParameterValue(RawView, int32_t, int32_t, int32_t) override { return 0; }
    int32_t initializeGui(vorn::api::IParameterObserver*, int32_t, int32_t) override { return 0; }
    int32_t sendSdkMessageToAudio(int32_t, int32_t, int32_t, const void*) override { return 0; }
    // Uses the module's own handle as the parameter's handle. That is unique because no kind here
    // has more than one parameter.
    int32_t getParameterHandle(int32_t module, int32_t) override { return module; }
    int32_t getParameterModuleAndParamId(int32_t, int32_t*, int32_t*) override { return -1; }
    int32_t resolveFilename(const wchar_t*, int32_t, wchar_t*) override { return -1; }
    int32_t getController(int32_t, vorn::IMpController**) override { return -1; }
    void serviceGuiQueue() override {}
    void setMainPresenter(MV2::IPresenter*) override {}
    void undoTransanctionStart() override {}
    void undoTransanctionEnd() override {}
};

class Presenter final : public stub::Presenter {
public:
    explicit Presenter(Parameters& p) : parameters(p) {}
    // Searches the same map that Refresh is given to fill, so modules can be found by handle while
    // the canvas is being built.
    MV2::ModuleView* HandleToObject(std::int32_t h) override {
        auto found = map.find(h);
        return found != map.end() ? found->second : nullptr;
    }
    // Counts down from -100, which keeps temporary handles clear of the positive ones in the view
    // model.
    std::int32_t GenerateTemporaryHandle() override { return nextHandle--; }
    IGuiHost2* GetPatchManager() override { return &parameters; }
    void InitializeGuiObjects() override {
        for (auto& [h, module] : map)
            module->initialize();
    }

    Parameters& parameters;
    std::map<int, MV2::ModuleView*> map;
    int nextHandle = -100;
};

void BM_ParseViewModel(benchmark::State& state) {
    const std::string text = viewModelText();
    // The text is made once outside the loop; each pass parses into a new value, and destroying
    // that value is timed too.
    for (auto _ : state) {
        Json::Value model = parsed(text);
        benchmark::DoNotOptimize(model);
    }
}
BENCHMARK(BM_ParseViewModel)->Unit(benchmark::kMillisecond);

void BM_RefreshCanvas(benchmark::State& state) {
    // The kinds must be registered before the first Refresh, which builds modules that name them.
    registerKinds();
    // Parsed once, so the timed loop holds the rebuild alone and can be set against
    // BM_ParseViewModel.
    Json::Value model = parsed(viewModelText());
    Parameters parameters;
    auto* canvas = new Canvas;
    auto* presenter = new Presenter(parameters);
    canvas->Init(presenter);
    for (auto _ : state) {
        // The entries still point at views from the previous pass. Clearing them, and resetting
        // the temporary handles, makes every pass start from the same state.
        presenter->map.clear();
        presenter->nextHandle = -100;
        canvas->Refresh(&model, presenter->map);
        benchmark::DoNotOptimize(canvas->children().data());
    }
    // Read before release, after which the canvas must not be touched.
    state.counters["children"] = static_cast<double>(canvas->children().size());
    canvas->release();
}
BENCHMARK(BM_RefreshCanvas)->Unit(benchmark::kMillisecond);

}  // namespace
