/*
 * Lets a test see which child was laid out or drawn, in what order and under which transform,
 * while the real view code does the work. Box and Wire keep a reference to their View and append
 * to its one list, so the entries show the drawing order across all children. Layout and message
 * calls are noted on the child itself. Context stores the clip and transform that drawing code
 * reads and sets.
 */
#pragma once
// A canvas of a chosen view type, children that note how they are laid out
// and drawn, and a device context that keeps its clip and transform.

#include "editor/ConnectorView.h"
#include "editor/ModuleView.h"
#include "editor/ViewBase.h"
#include "foundation/recording_drawing.h"
#include "editor/stub_presenter.h"

#include <string>
#include <vector>

namespace canvas {

using vorn::drawing::Matrix3x2;
using vorn::drawing::Point;
using vorn::drawing::Rect;
using vorn::drawing::Size;

/// One drawing call a child received: who, in which layer, under which transform.
struct Drawn {
    std::string name;
    // 0 for a plain render call, otherwise the layer passed to renderPluginLayer.
    int layer;
    Matrix3x2 transform;
};

class View final : public MV2::ViewBase {
public:
    explicit View(int type = 256) : ViewBase({7968.0f, 7968.0f}), viewType(type) {}
    using ViewBase::AddChild;

    void BuildModules(Json::Value*, std::map<int, MV2::ModuleView*>&) override {}
    int getViewType() override { return viewType; }
    std::string getSkinName() override { return "default"; }
    // No cable can be drawn on this canvas; wires are added by the test as children.
    MV2::ConnectorViewBase* createCable(MV2::CableType, int, int) override { return nullptr; }

    std::vector<Drawn> drawn;
    int viewType;
};

inline Json::Value entryWithHandle(int handle) {
    Json::Value entry(Json::objectValue);
    entry["handle"] = handle;
    return entry;
}

class Box : public MV2::ModuleView {
public:
    Box(View& view, std::string boxName, int h, Rect r = {}, bool layers = false)
        : ModuleView(nullptr, &view), name(std::move(boxName)), owner(view), withLayers(layers) {
        handle = h;
        bounds = r;
    }

    void measure(Size available, Size* d) override {
        // Each offer is kept, so repeated layout passes can be counted. The width alone decides
        // the answer: with desired {-1, 40} the box still takes all that is available.
        measuredWith.push_back(available);
        *d = desired.width < 0 ? available : desired;
    }
    void render(Graphics& g) override { owner.drawn.push_back({name, 0, g.getTransform()}); }
    bool hasRenderLayers() const override { return withLayers; }
    void renderPluginLayer(Graphics& g, int layer) override { owner.drawn.push_back({name, layer, g.getTransform()}); }
    void OnMoved(Rect& r) override { bounds = r; }
    void OnNodesMoved(std::vector<Point>& nodes) override { nodesSeen = nodes.size(); }
    // Counts through a pointer, so a test can aim it at an int of its own and read the count after
    // the box is deleted.
    void preDelete() override { ++*preDeletes; }
    void receiveMessageFromAudio(void*) override { ++messages; }
    std::unique_ptr<MV2::IViewChild> createAdorner(MV2::ViewBase*) override { return nullptr; }
    bool isRackModule() override { return false; }

    std::string name;
    View& owner;
    bool withLayers;
    Size desired{-1, -1};  ///< negative: answer the available size
    std::vector<Size> measuredWith;
    std::size_t nodesSeen = 0;
    int messages = 0;
    int* preDeletes = &ownPreDeletes;
    int ownPreDeletes = 0;
};

class Wire final : public MV2::ConnectorViewBase {
public:
    // The default clip is larger than the canvas, so a wire is left out of drawing only if the
    // test gives it a smaller one.
    Wire(View& view, std::string wireName, int h, Rect clip = {0, 0, 8000, 8000})
        : ConnectorViewBase(nullptr, &view), name(std::move(wireName)), owner(view), clipArea(clip) {
        handle = h;
    }
    Rect getClipArea() override { return clipArea; }
    void render(Graphics& g) override { owner.drawn.push_back({name, 0, g.getTransform()}); }
    void OnMoved(Rect&) override {}
    void OnNodesMoved(std::vector<Point>&) override {}
    void OnModuleMoved() override { ++moduleMoves; }

    std::string name;
    View& owner;
    Rect clipArea;
    int moduleMoves = 0;
};

/// A device context that answers its clip and keeps the transform it is given.
class Context : public recording::RenderTarget {
public:
    vorn::ReturnCode getAxisAlignedClip(Rect* r) override {
        *r = clip;
        return 0;
    }
    vorn::ReturnCode getTransform(Matrix3x2* m) override {
        *m = transform;
        return 0;
    }
    // Replaces the stored matrix and does not multiply into it, so callers must pass the complete
    // transform.
    vorn::ReturnCode setTransform(const Matrix3x2* m) override {
        transform = *m;
        return 0;
    }
    Rect clip{0, 0, 8000, 8000};
    Matrix3x2 transform{};
};

}  // namespace canvas
