// One rebuild of the properties panel (the discard and the paint that declares
// the tree again) for a module of 64 pins and 32 parameters, beside a plain
// toolkit form declaring as many rows of a label and a text field. Every
// divider movement pays the rebuild, so it should stay within a small multiple
// of the plain form and well under a frame. The panel's rows hold about one
// label and one text field per pin and five of each per parameter.

#include <benchmark/benchmark.h>

#include <limits>
#include <string>

#include "document/CContainer.h"
#include "document/CUG.h"
#include "document/InstallDocumentServices.h"
#include "document/MorvalentDoc.h"
#include "editor/PropertiesBrowser.h"
#include "registry/ModuleDescriptionExport.h"
#include "registry/UgDatabase.h"
#include "uikit/forms.h"
#include "uikit/recording_context.h"  // tests/uikit

namespace
{
constexpr int kPins = 64;
constexpr int kParameters = 32;
const char* const kPinTypes[] = {"float", "int", "bool", "string"};

std::string description()
{
    std::string xml = R"(<PluginList><Plugin id="Wide" name="Wide"><Parameters>)";
    for (int i = 0; i < kParameters; ++i)
        xml += "<Parameter id=\"" + std::to_string(i) + "\" name=\"P" + std::to_string(i) +
               "\" datatype=\"float\" default=\"" + std::to_string(i) + "\"/>";
    xml += "</Parameters><Audio>";
    for (int i = 0; i < kPins; ++i)
        xml += "<Pin name=\"Pin " + std::to_string(i) + "\" datatype=\"" + kPinTypes[i % 4] + "\"/>";
    xml += "</Audio></Plugin></PluginList>";
    return xml;
}

struct Design
{
    Design()
    {
        installDocumentServices();
        CDocOb::setModuleFactory(&factory);
        auto* container = new Module_Info(L"Container");
        container->name = L"Container";
        factory.RegisterModule(container);
        factory.RegisterPluginsXml(description().c_str());
        root = new CContainer(factory.GetById(L"Container"));
        doc.setRoot(root);
        doc.loaded = true;
        root->Initialise(false);
        module = dynamic_cast<CUG*>(CreateDocObject(factory.GetById(L"Wide")));
        root->addToContainer(module);
    }
    ~Design()
    {
        doc.DeleteContents();
        CDocOb::setModuleFactory(nullptr);
    }

    CModuleFactory factory;
    MorvalentDoc doc;
    CContainer* root = nullptr;
    CUG* module = nullptr;
};

Design& design()
{
    static Design d;
    return d;
}

void PanelRebuild(benchmark::State& state)
{
    Design& d = design();
    auto* panel = new PropertiesBrowser(nullptr);
    const vorn::drawing::Rect r{0, 0, 270, 776};
    panel->arrange(&r);
    panel->Init();
    panel->model.OnNotify(nullptr, 11, d.module);
    recording::Context context;
    panel->render(&context);
    for (auto _ : state)
    {
        panel->OnModelWillChange();
        context.calls.clear();
        panel->render(&context);
        benchmark::DoNotOptimize(panel->rowRects.data());
    }
    state.counters["rows"] = static_cast<double>(panel->rowRects.size());
    state.counters["bindings"] = static_cast<double>(panel->model.bindings.size());
    panel->release();
}
BENCHMARK(PanelRebuild)->Unit(benchmark::kMillisecond);

struct PlainForm : vorn::ui::Form
{
    void Body() override
    {
        vorn::ui::ScrollPortal area({0, 0, 270, 776}, "");
        vorn::ui::builder::ViewParent::Initializer column;
        column.spacing = 3;
        column.defaultTrackSize = std::numeric_limits<float>::infinity();
        vorn::ui::Grid content(column, {8, 8, 250, 768});
        for (int i = 0; i < kPins + 5 * kParameters; ++i)
        {
            vorn::ui::builder::ViewParent::Initializer row;
            row.spacing = 3;
            row.rowHeight = 16;
            row.orientation = 1;
            row.columnWidths = {96.8f, -1.0f};
            vorn::ui::Grid line(row);
            vorn::ui::Label("Row " + std::to_string(i), {});
            vorn::ui::TextEdit(text, [](const std::string&) {});
        }
    }
    vorn_forms::State<std::string> text{"0.500"};
};

void PlainFormRenderVisuals(benchmark::State& state)
{
    auto* form = new PlainForm;
    form->renderVisuals();
    for (auto _ : state)
        form->renderVisuals();
    form->release();
}
BENCHMARK(PlainFormRenderVisuals)->Unit(benchmark::kMillisecond);

} // namespace
