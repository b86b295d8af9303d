// GUI pin routing through meshes of relaying module views: the routing
// delivers what the plain connection-map routing delivered, in the same order,
// and a densely meshed net delivers each value a bounded number of times.
#include "editor/ModuleView.h"
#include "sdk/PluginEditor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

/// One value handed to a GUI object.
struct Delivery {
    int view;
    std::int32_t pin;
    float value;
    bool operator==(const Delivery&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Delivery& d) {
    return out << "{view " << d.view << ", pin " << d.pin << ", " << d.value << "}";
}

/// Pin 0 in, pin 1 out. A converter hands each value that reaches pin 0 on from
/// pin 1 doubled, from inside its delivery, as relaying GUI objects do.
class Relay final : public vorn::editor::PluginEditor {
public:
    vorn::editor::Pin<float> input;
    vorn::editor::Pin<float> output;

    vorn::ReturnCode setPin(std::int32_t pin, std::int32_t voice, std::int32_t size,
                            const std::uint8_t* data) override {
        float value = 0.0f;
        if (size == sizeof value)
            std::memcpy(&value, data, sizeof value);
        log->push_back({id, pin, value});
        if (onValue)
            onValue();
        if (converter && pin == 0 && editorHost_ != nullptr) {
            const float converted = 2.0f * value;
            editorHost_->setPin(1, voice, sizeof converted, &converted);
        }
        return PluginEditor::setPin(pin, voice, size, data);
    }

    int id = 0;
    bool converter = false;
    std::vector<Delivery>* log = nullptr;
    std::function<void()> onValue;
};

class View final : public MV2::ModuleView {
public:
    using ModuleView::ModuleView;
    std::unique_ptr<MV2::IViewChild> createAdorner(MV2::ViewBase*) override { return nullptr; }
    bool isRackModule() override { return false; }
    void render(Graphics&) override {}
};

class Canvas final : public MV2::ViewBase {
public:
    Canvas() : ViewBase({7968.0f, 7968.0f}) {}
    void BuildModules(Json::Value*, std::map<int, MV2::ModuleView*>&) override {}
    int getViewType() override { return 128; }
    std::string getSkinName() override { return "default"; }
    MV2::ConnectorViewBase* createCable(MV2::CableType, int, int) override { return nullptr; }
};

/// The plain routing, as a model: connections stepped in a multimap at every level.
struct ReferenceMesh {
    struct Link {
        int other;
        std::int32_t ownPin;
        std::int32_t otherPin;
    };
    struct Node {
        std::multimap<std::int32_t, Link> connections;
        std::vector<std::int32_t> inputPins;
        bool converter = false;
        int depth = 0;
    };

    void deliver(int v, std::int32_t pin, float value) {
        log.push_back({v, pin, value});
        if (nodes[v].converter && pin == 0)
            transmit(v, 1, 2.0f * value);
    }
    void forward(int v, int from, std::int32_t fromPin, std::int32_t pin, float value) {
        const auto [first, last] = nodes[v].connections.equal_range(pin);
        for (auto it = first; it != last; ++it)
            if (it->second.other != from || it->second.otherPin != fromPin)
                setPin(it->second.other, v, pin, it->second.otherPin, value);
    }
    void setPin(int v, int from, std::int32_t fromPin, std::int32_t pin, float value) {
        Node& node = nodes[v];
        if (node.depth > 9)
            return;
        ++node.depth;
        deliver(v, pin, value);
        forward(v, from, fromPin, pin, value);
        --node.depth;
    }
    void transmit(int v, std::int32_t pin, float value) {
        forward(v, -1, 0, pin, value);
        Node& node = nodes[v];
        if (node.depth <= 9 && std::find(node.inputPins.begin(), node.inputPins.end(), pin) != node.inputPins.end()) {
            ++node.depth;
            deliver(v, pin, value);
            --node.depth;
        }
    }

    std::vector<Node> nodes;
    std::vector<Delivery> log;
};

/// The same mesh of views and of model nodes, joined both ways as the view rebuild joins them.
class Mesh {
public:
    explicit Mesh(int count, std::vector<int> converters = {}) {
        reference.nodes.resize(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            auto* relay = vorn::editor::PluginEditorBase::make<Relay>();
            relay->id = i;
            relay->log = &log;
            relays.push_back(relay);
            views.push_back(std::make_unique<View>(L"", &canvas, i + 1));
            auto* object = static_cast<vorn::api::IEditor*>(relay);
            views.back()->queryPluginInterfaces(reinterpret_cast<vorn::IMpUnknown*>(object));
            object->release();
            views.back()->initialize();
        }
        for (int i : converters) {
            relays[static_cast<std::size_t>(i)]->converter = true;
            reference.nodes[static_cast<std::size_t>(i)].converter = true;
        }
    }
    ~Mesh() {
        for (auto& view : views)
            view->preDelete();
    }

    void connect(int from, std::int32_t fromPin, int to, std::int32_t toPin) {
        views[from]->connections.insert({fromPin, {views[to].get(), fromPin, toPin}});
        views[to]->connections.insert({toPin, {views[from].get(), toPin, fromPin}});
        reference.nodes[from].connections.insert({fromPin, {to, fromPin, toPin}});
        reference.nodes[to].connections.insert({toPin, {from, toPin, fromPin}});
    }
    void setInputPins(int v, std::vector<std::int32_t> pins) {
        views[v]->inputPinIds = pins;
        reference.nodes[v].inputPins = std::move(pins);
    }
    std::vector<int> deliveriesPerView() const {
        std::vector<int> counts(views.size());
        for (const Delivery& d : log)
            ++counts[static_cast<std::size_t>(d.view)];
        return counts;
    }

    Canvas canvas;
    std::vector<std::unique_ptr<View>> views;
    std::vector<Relay*> relays;  // owned by their views
    std::vector<Delivery> log;
    ReferenceMesh reference;
};

// Converter 0 (the source) fans out to converters 1 and 2, which fan in to 3; from 3 a
// value runs through converter 4 and back into 3 (the cycle) and on to display 5.
void wireFanOutFanInCycle(Mesh& mesh) {
    mesh.connect(0, 1, 1, 0);
    mesh.connect(0, 1, 2, 0);
    mesh.connect(1, 1, 3, 0);
    mesh.connect(2, 1, 3, 0);
    mesh.connect(3, 0, 4, 0);
    mesh.connect(4, 1, 3, 0);
    mesh.connect(4, 1, 5, 0);
    for (int converter : {0, 1, 2, 4})
        mesh.setInputPins(converter, {0});
}

TEST(GuiPinMesh, RelayingMeshesDeliverTheValuesOfThePlainRoutingInItsOrder) {
    struct Case {
        const char* name;
        std::function<void(Mesh&)> build;
        std::function<void(Mesh&, float)> send;
        std::function<void(ReferenceMesh&, float)> sendReference;
    };
    const auto sourceTransmits = [](Mesh& m, float v) { m.views[0]->pinTransmit(0, sizeof v, &v, 0); };
    const auto referenceTransmits = [](ReferenceMesh& r, float v) { r.transmit(0, 0, v); };
    const Case cases[] = {
        {"a source transmitting into fan-out, fan-in and a converter's cycle", nullptr, sourceTransmits,
         referenceTransmits},
        {"a value set from outside into the fan-in view",
         nullptr,
         [](Mesh& m, float v) { m.views[3]->setPin(nullptr, 0, 0, 0, sizeof v, &v); },
         [](ReferenceMesh& r, float v) { r.setPin(3, -1, 0, 0, v); }},
        {"the converter's output wired twice to the display, after a fan-out view was taken off and put back",
         [](Mesh& m) {
             m.connect(4, 1, 5, 0);
             m.views[2]->preDelete();
             // The model forgets the same ends.
             for (auto& node : m.reference.nodes)
                 std::erase_if(node.connections, [](const auto& e) { return e.second.other == 2; });
             m.reference.nodes[2].connections.clear();
             m.connect(2, 1, 3, 0);
             m.connect(0, 1, 2, 0);
         },
         sourceTransmits, referenceTransmits},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mesh mesh(6, {0, 1, 2, 4});
        wireFanOutFanInCycle(mesh);
        if (c.build)
            c.build(mesh);
        for (float value : {1.0f, 0.25f}) {
            c.send(mesh, value);
            c.sendReference(mesh.reference, value);
        }
        // The cycle ran until the nesting limit: the converters' doublings are there.
        ASSERT_GT(mesh.reference.log.size(), 40u);
        EXPECT_NE(std::find_if(mesh.log.begin(), mesh.log.end(), [](const Delivery& d) { return d.value >= 512.0f; }),
                  mesh.log.end());
        EXPECT_EQ(mesh.log, mesh.reference.log);
        for (const auto& view : mesh.views)
            EXPECT_EQ(view->pinNestingDepth, 0);
    }
}

TEST(GuiPinMesh, ADenseMeshDeliversEachValueABoundedNumberOfTimes) {
    // Every view joined to every other: the plain routing fans out again at each of up to
    // 10 nested levels per view, far past anything a GUI could wait for.
    constexpr int kViews = 12;
    Mesh mesh(kViews);
    for (int a = 0; a < kViews; ++a)
        for (int b = a + 1; b < kViews; ++b)
            mesh.connect(a, 0, b, 0);
    // The plain routing would make more deliveries than could be counted; one value makes at most these.
    constexpr std::size_t bound = 10000;

    std::vector<std::size_t> made;
    for (float value : {1.0f, 2.0f}) {
        SCOPED_TRACE(value);
        mesh.log.clear();
        mesh.views[0]->pinTransmit(0, sizeof value, &value, 0);
        made.push_back(mesh.log.size());
        EXPECT_EQ(mesh.log.size(), bound);
        for (int count : mesh.deliveriesPerView())
            EXPECT_GE(count, 1);
    }
    // The next value gets the same share again.
    EXPECT_EQ(made[0], made[1]);
    for (const auto& view : mesh.views)
        EXPECT_EQ(view->pinNestingDepth, 0);
}

TEST(GuiPinMesh, AViewRewiredWhileAValuePassesStopsItsWalkThere) {
    Mesh mesh(4);
    mesh.connect(0, 0, 1, 0);
    mesh.connect(0, 0, 2, 0);
    mesh.connect(0, 0, 3, 0);
    // The first receiver's object takes the source off the mesh, as a removed view's preDelete does.
    mesh.relays[1]->onValue = [&] {
        if (!mesh.views[0]->connections.empty())
            mesh.views[0]->preDelete();
    };
    const float value = 1.0f;
    mesh.views[0]->pinTransmit(0, sizeof value, &value, 0);
    EXPECT_EQ(mesh.log, (std::vector<Delivery>{{1, 0, 1.0f}}));
    EXPECT_TRUE(mesh.views[2]->connections.empty());
}

}  // namespace
