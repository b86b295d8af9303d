// One frame of a structure view of 500 module boxes and 700 wires at 1280 by
// 800 into the JUCE offscreen target, clipped to the window as a repaint is,
// at zoom 1 and 0.2, beside a floor that draws the same visible boxes with the
// primitives they show at that zoom straight through the same device context
// (one filled and stroked outline or a filled rectangle, the pin circles, the
// two name blocks and the title), and beside the empty view's background and
// grid alone. The frame should stay within 1.5 times the floor. The floor
// strokes the visible wires' geometries too, each once with one brush.

#include <benchmark/benchmark.h>
#include <json/value.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "editor/ConnectorViewStruct.h"
#include "editor/ContainerViewStruct.h"
#include "editor/ModuleBoxResources.h"
#include "editor/ModuleViewStruct.h"
#include "frontend-juce/VornJuceHost.h"
#include "registry/InterfaceObject.h"
#include "registry/UgDatabase.h"
#include "tests/editor/stub_presenter.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace {

namespace dr = vorn::drawing;

// Measures painting of a generated patch view at two zoom levels against a hand-written minimum.
// StructureFrame builds the model, view, host and target, and its render() paints one clipped
// frame. Floor renders such a frame first, then collects the visible boxes and wires from the
// view's children and redraws them with direct calls. Because Floor borrows geometries and the
// target from the frame, the frame must outlive it and must not be refreshed in between.
constexpr int kModules = 500;
constexpr int kWires = 700;
constexpr int kColumns = 25;
// Handles run on from here without a gap: boxes take 10 to 509 and wires 510 to 1209, so no two
// records share one.
constexpr int kFirstHandle = 10;
constexpr float kWidth = 1280.0f;
constexpr float kHeight = 800.0f;

// The smallest host the view can be given: it supplies the factory and a scale of 1 and ignores
// requests to repaint or measure, as frames are drawn by explicit calls.
class Host final : public vorn::api::IDrawingHost {
public:
    explicit Host(dr::api::IFactory& f) : factory(f) {}
    vorn::ReturnCode queryInterface(const vorn::api::Guid* iid, void** out) override {
        *out = *iid == vorn::api::IDrawingHost::guid ? static_cast<vorn::api::IDrawingHost*>(this) : nullptr;
        return *out != nullptr ? 0 : -2;
    }
    // The count is fixed because the host is a member of StructureFrame, whose lifetime decides
    // when it goes.
    std::int32_t addRef() override { return 1; }
    std::int32_t release() override { return 1; }
    vorn::ReturnCode getDrawingFactory(vorn::api::IUnknown** out) override {
        *out = &factory;
        return 0;
    }
    vorn::ReturnCode invalidateRect(const dr::Rect*) override { return 0; }
    vorn::ReturnCode invalidateMeasure() override { return 0; }
    float getRasterizationScale() override { return 1.0f; }
    // Held by reference, so the factory has to live longer than the host.
    dr::api::IFactory& factory;
};

// Registers the box type once per process. Several frames are constructed during a run, and the
// early return keeps the second one from registering it again.
void registerKind() {
    const wchar_t* id = L"Bench Structure Box";
    if (CModuleFactory::Instance()->GetById(id) != nullptr)
        return;
    auto* info = new Module_Info(id);
    info->name = id;
    const struct {
        int id;
        EDirection direction;
        EPlugDataType datatype;
        const wchar_t* name;
    } pins[] = {{0, DR_IN, DT_AUDIO, L"Signal"},
                {1, DR_IN, DT_FLOAT, L"Pitch"},
                {2, DR_IN, DT_MIDI, L"MIDI In"},
                {3, DR_OUT, DT_AUDIO, L"Output"},
                {4, DR_OUT, DT_FLOAT, L"Level"}};
    for (const auto& p : pins) {
        pin_description2 record;
        record.direction = p.direction;
        record.datatype = static_cast<std::uint8_t>(p.datatype);
        record.name = p.name;
        // Keyed by pin id: 0 to 2 are inputs, 3 and 4 outputs. The wires in viewModel() rely on
        // this split.
        info->dspPins[p.id] = new InterfaceObject(p.id, record);
    }
    CModuleFactory::Instance()->RegisterModule(info);
}

/// Boxes on a 25-column grid, wires from each box to a later one.
Json::Value viewModel() {
    Json::Value model(Json::objectValue);
    // A reference into the model, so both loops append to the same array; boxes and wires differ
    // by their type field.
    Json::Value& records = model["modules"] = Json::Value(Json::arrayValue);
    for (int i = 0; i < kModules; ++i) {
        Json::Value& r = records.append(Json::Value(Json::objectValue));
        r["type"] = "Bench Structure Box";
        r["handle"] = kFirstHandle + i;
        r["title"] = "Voice " + std::to_string(i);
        // Columns are 120 apart and rows 100. Box 27 is in column 2, row 1, so it starts at (280,
        // 140) and ends at (352, 200).
        const int x = 40 + (i % kColumns) * 120;
        const int y = 40 + (i / kColumns) * 100;
        r["sl"] = x;
        r["st"] = y;
        r["sr"] = x + 72;
        r["sb"] = y + 60;
    }
    for (int w = 0; w < kWires; ++w) {
        Json::Value& r = records.append(Json::Value(Json::objectValue));
        // Wires 500 to 699 wrap round and give the first 200 boxes a second wire.
        const int from = w % kModules;
        r["type"] = "Line";
        r["handle"] = kFirstHandle + kModules + w;
        r["fMod"] = kFirstHandle + from;
        r["fPlg"] = 3 + w % 2;
        // The target lies one to seven boxes further on, modulo 500, so a wire can't end on its
        // own box. Wire 499 leaves box 499 and, as 499 % 7 is 2, ends at box 502 % 500 = 2.
        r["tMod"] = kFirstHandle + (from + 1 + w % 7) % kModules;
        r["tPlg"] = w % 3;
    }
    return model;
}

// Owns everything one frame needs. Construction registers the box type, fills the view, places it
// and creates the target; after that render() can be called any number of times.
class StructureFrame {
public:
    explicit StructureFrame(float zoom) : host(factory) {
        registerKind();
        view->setHost(static_cast<vorn::api::IDrawingHost*>(&host));
        auto* presenter = new stub::Presenter;
        view->Init(presenter);
        const dr::Rect window{0, 0, kWidth, kHeight};
        view->arrange(&window);
        // Fills map with the views by handle, which the presenter then needs to look up wire ends.
        view->Refresh(&model, map);
        // The wires find their ends through the presenter: placed once the boxes are known.
        presenter->modules.assign(map.begin(), map.end());
        view->arrange(&window);
        // Centred on the boxes' top-left corner area so the window is full at both zooms.
        view->applyPanZoom({zoom < 1.0f ? 1500.0f : 700.0f, zoom < 1.0f ? 1000.0f : 440.0f}, zoom);

        dr::api::IBitmapRenderTarget* made = nullptr;
        factory.createCpuRenderTarget({static_cast<std::uint32_t>(kWidth), static_cast<std::uint32_t>(kHeight)}, 0,
                                      &made, 0.0f);
        target = made;
    }
    /// As the window paints: clipped to the window. // [GUI thread]
    void render() {
        const dr::Rect window{0, 0, kWidth, kHeight};
        // The push and pop must stay balanced, since the same target is used for frame after
        // frame.
        target->pushAxisAlignedClip(&window);
        view->render(target);
        target->popAxisAlignedClip();
    }
    ~StructureFrame() {
        if (target != nullptr)
            target->release();
        // Detached first, because the host is a member and is destroyed once this body ends.
        view->setHost(nullptr);
        view->release();
    }

    // First member, so JUCE is started before the factory and view are made and shut down after
    // the other members are gone.
    juce::ScopedJuceInitialiser_GUI juce;
    // Must come before host, which is bound to it in the constructor.
    vorn::jucegfx::Factory factory;
    Host host;
    Json::Value model = viewModel();
    std::map<int, MV2::ModuleView*> map;
    MV2::ContainerViewStruct* view = new MV2::ContainerViewStruct({7968.0f, 7968.0f});
    dr::api::IBitmapRenderTarget* target = nullptr;
};

void BM_StructureViewFrame(benchmark::State& state) {
    // Benchmark arguments are integers, so zoom is passed in percent: 20 becomes 0.2.
    const float zoom = static_cast<float>(state.range(0)) / 100.0f;
    StructureFrame frame(zoom);
    for (auto _ : state) {
        frame.render();
        benchmark::ClobberMemory();
    }
    // Counts all children of the view, including those outside the window.
    state.counters["children"] = static_cast<double>(frame.view->children().size());
}
BENCHMARK(BM_StructureViewFrame)->Arg(100)->Arg(20)->Unit(benchmark::kMillisecond);

void BM_StructureViewBackground(benchmark::State& state) {
    const float zoom = static_cast<float>(state.range(0)) / 100.0f;
    StructureFrame frame(zoom);
    Json::Value empty(Json::objectValue);
    // The frame is first built in full and then refreshed from a model without records, so the
    // set-up is the same as for the full view.
    frame.view->Refresh(&empty, frame.map);
    for (auto _ : state) {
        frame.render();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_StructureViewBackground)->Arg(100)->Arg(20)->Unit(benchmark::kMillisecond);

/// The visible boxes of a frame, drawn with plain primitives.
class Floor {
public:
    Floor(StructureFrame& frame, float z) : zoom(z), g(frame.target) {
        frame.render();  // builds the outlines and resources the floor borrows
        viewTransform = frame.view->getViewTransform();
        // Takes the window back into view coordinates. At zoom 0.2 the factor is 5, so 1280 pixels
        // span 6400 units. Leaving out the other matrix terms is right for scaling and shifting,
        // not for rotation.
        const dr::Matrix3x2 inverse = frame.view->getInverseViewTransform();
        const dr::Rect visible{inverse._31, inverse._32, kWidth * inverse._11 + inverse._31,
                               kHeight * inverse._22 + inverse._32};
        fill = g.createSolidColorBrush({0.78353f, 0.78353f, 0.78353f, 1.0f});
        rim = g.createSolidColorBrush({0.201556f, 0.201556f, 0.201556f, 1.0f});
        pinBrush = g.createSolidColorBrush({0.0f, 0.05f, 1.0f, 1.0f});
        ink = g.createSolidColorBrush(dr::Colors::Black);
        wireBrush = g.createSolidColorBrush({0.0f, 0.05f, 0.5f, 1.0f});
        for (const auto& child : frame.view->children()) {
            if (auto* wire = dynamic_cast<MV2::ConnectorView2*>(child.get())) {
                const dr::Rect area = wire->getClipArea();
                // Wires without a geometry are skipped. The comparison is inclusive, so an area
                // that just touches the window edge counts as visible.
                if (wire->getGeometry() != nullptr && area.right >= visible.left && area.left <= visible.right &&
                    area.bottom >= visible.top && area.top <= visible.bottom)
                    wires.push_back({wire->getGeometry(), wire->getStrokeStyle()});
                continue;
            }
            auto* box = dynamic_cast<MV2::ModuleViewStruct*>(child.get());
            if (box == nullptr)
                continue;
            // The frame's own test: the drawn area with the title against the window.
            const dr::Rect area = box->getClipArea();
            if (area.right < visible.left || area.left > visible.right || area.bottom < visible.top ||
                area.top > visible.bottom)
                continue;
            // Overwritten by each visible box, so the last one's text formats serve for all the
            // names and titles.
            resources = box->resources;
            const dr::Rect r = box->getLayoutRect();
            Box b{r, box->outline, {}, box->leftText, box->rightText, box->title};
            // Pins are placed in the box's own coordinates, 12 apart from y = 6. Hidden pins take
            // no slot, so the third visible one is at 30. Direction 0 goes to the left edge, the
            // rest to the right.
            float y = 6.0f;
            for (const auto& pin : box->pins)
                if (pin.visible) {
                    b.pins.push_back({pin.direction == 0 ? 0.0f : r.right - r.left, y});
                    y += 12.0f;
                }
            boxes.push_back(std::move(b));
        }
    }

    // Draws wires first and boxes over them, using what the constructor collected, so no
    // visibility test or lookup is timed.
    [[gnu::noinline]] void draw() {
        dr::api::IDeviceContext* context = g.get();
        const dr::Rect window{0, 0, kWidth, kHeight};
        // The clip rectangle is in window pixels, so it is pushed under the identity transform
        // before the view's own is set.
        g.setTransform({});
        context->pushAxisAlignedClip(&window);
        g.setTransform(viewTransform);
        for (const Wire& w : wires)
            context->drawGeometry(w.geometry, wireBrush.getBrush(), 2.0f, w.style);
        for (const Box& b : boxes) {
            // The shift is applied after scaling, so the box position must be scaled too: at zoom
            // 0.2 a left edge of 280 adds 56 pixels.
            dr::Matrix3x2 at = viewTransform;
            at._31 += b.bounds.left * viewTransform._11;
            at._32 += b.bounds.top * viewTransform._22;
            g.setTransform(at);
            const float w = b.bounds.right - b.bounds.left;
            const float h = b.bounds.bottom - b.bounds.top;
            // At zoom 1 this gives the filled outline with a rim; at 0.2 a plain rectangle, and
            // the pins below lose their rims too.
            if (zoom > 0.25f) {
                context->fillGeometry(b.outline.get(), fill.getBrush(), nullptr);
                // Dividing by the zoom cancels the scaling, so the rim stays one pixel wide on
                // screen.
                context->drawGeometry(b.outline.get(), rim.getBrush(), 1.0f / zoom, nullptr);
            } else {
                const dr::Rect whole{0, 0, w, h};
                context->fillRectangle(&whole, fill.getBrush());
            }
            for (const dr::Point& p : b.pins) {
                const dr::Ellipse circle{p, 3.1f, 3.1f};
                context->fillEllipse(&circle, pinBrush.getBrush());
                if (zoom > 0.25f)
                    context->drawEllipse(&circle, rim.getBrush(), 1.0f, nullptr);
            }
            // Text is drawn at zoom 1 and left out at 0.2. The top of -16.5 puts the title band
            // above the box.
            if (zoom > 0.5f) {
                const dr::Rect names{5, -0.5f, w - 5, h};
                context->drawTextU(b.left.data(), static_cast<std::uint32_t>(b.left.size()),
                                   resources->pinTextFormat.get(), &names, ink.getBrush(), 0);
                context->drawTextU(b.right.data(), static_cast<std::uint32_t>(b.right.size()),
                                   resources->pinTextFormatRight.get(), &names, ink.getBrush(), 0);
                const dr::Rect band{4, -16.5f, w - 4, h};
                context->drawTextU(b.title.data(), static_cast<std::uint32_t>(b.title.size()),
                                   resources->titleTextFormat.get(), &band, ink.getBrush(), 0);
            }
        }
        // Ends the clip and restores the identity, so the next pass starts from the same state.
        context->popAxisAlignedClip();
        g.setTransform({});
    }

    struct Box {
        dr::Rect bounds;
        dr::PathGeometry outline;
        std::vector<dr::Point> pins;
        std::string left, right, title;
    };
    struct Wire {
        dr::api::IPathGeometry* geometry;  // the view's
        dr::api::IStrokeStyle* style;
    };
    float zoom;
    dr::Graphics g;
    dr::Matrix3x2 viewTransform;
    dr::SolidColorBrush fill, rim, pinBrush, ink, wireBrush;
    std::vector<Box> boxes;
    std::vector<Wire> wires;
    // Shared ownership keeps the text formats alive for draw().
    std::shared_ptr<MV2::sharedGraphicResources_struct> resources;
};

void BM_StructureViewFloor(benchmark::State& state) {
    const float zoom = static_cast<float>(state.range(0)) / 100.0f;
    StructureFrame frame(zoom);
    // Its constructor renders a whole frame, so it has to stay outside the timed loop.
    Floor floor(frame, zoom);
    for (auto _ : state) {
        floor.draw();
        benchmark::ClobberMemory();
    }
    // Reports how much was visible, since the time depends on how many boxes and wires the zoom
    // brings into the window.
    state.counters["boxes"] = static_cast<double>(floor.boxes.size());
    state.counters["wires"] = static_cast<double>(floor.wires.size());
}
BENCHMARK(BM_StructureViewFloor)->Arg(100)->Arg(20)->Unit(benchmark::kMillisecond);

}  // namespace
