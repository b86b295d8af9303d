/*
 * Implements the canvas that owns a list of child views, lays them out, paints them and runs the
 * modules that compute. The order of `children_` is the drawing order, and the other members refer
 * to children by plain pointers, so removal clears those pointers before it deletes. Layout goes
 * through `measure` and `arrange`, which reports new places and sizes to the presenter; painting
 * walks the list once per layer. Separately, `initMonoDirectionalModules` sorts the computing
 * modules so that sources come before their consumers, and `processUnidirectionalModules` then
 * runs the dirty ones before a repaint or a measurement. That sort needs the connections between
 * modules to exist already.
 */
#include "editor/ViewBase.h"

#include "document/CUG2.h"
#include "editor/ConnectorView.h"
#include "editor/FeedbackTraceUi.h"
#include "editor/ModuleView.h"
#include "editor/QueryFace.h"
#include "parameters/IGuiHost2.h"

#include <algorithm>
#include <utility>
#include <cmath>

namespace MV2 {
namespace {

using vorn::drawing::Matrix3x2;
using vorn::drawing::Point;
using vorn::drawing::Rect;
using vorn::drawing::Size;

// Wires are arranged after the other children and drawn without an offset, hence this test. A null
// child gives false, because dynamic_cast of null is null.
bool isWire(IViewChild* child) { return dynamic_cast<ConnectorViewBase*>(child) != nullptr; }

// Tells a child that was never placed from one that has a position but no size: {50, 50, 50, 50}
// is not all zero. Exact comparison is enough because unplaced bounds start as plain zeros.
bool isAllZero(const Rect& r) { return r.left == 0.0f && r.top == 0.0f && r.right == 0.0f && r.bottom == 0.0f; }

// A translation applied before `transform`.
Matrix3x2 translatedBefore(float x, float y, const Matrix3x2& m) {
    // Points are row vectors, so the shift passes through the scale of `m` and only the
    // translation row changes. With scale 2, offset 10 and x = 5, `_31` becomes 5 * 2 + 10 = 20.
    Matrix3x2 result = m;
    result._31 = x * m._11 + y * m._21 + m._31;
    result._32 = x * m._12 + y * m._22 + m._32;
    return result;
}

Point transformPoint(const Matrix3x2& m, Point p) {
    return {p.x * m._11 + p.y * m._21 + m._31, p.x * m._12 + p.y * m._22 + m._32};
}

}  // namespace

// ---- ViewChild -------------------------------------------------------------

ViewChild::ViewChild(Json::Value* entry, ViewBase* owner) : model(entry), parent(owner) {
    // A missing key reads as 0, which later code relies on for unplaced entries.
    if (model != nullptr && model->isObject())
        handle = (*model)["handle"].asInt();
}

// Overlap test with inclusive edges: rectangles that merely touch count as a hit.
bool ViewChild::hitTestR(int /*flags*/, Rect r) {
    const Rect b = getLayoutRect();
    return b.left <= r.right && r.left <= b.right && b.top <= r.bottom && r.top <= b.bottom;
}

// There is no real distance here, only 0 for inside and 1000 for outside. A child that should
// attract the pointer from nearby has to override this.
float ViewChild::hitTestFuzzy(int flags, Point point) { return hitTest(point, flags) == 0 ? 0.0f : 1000.0f; }

// All four edges belong to the child, so neighbours sharing an edge both report a hit there.
std::int32_t ViewChild::hitTest(Point p, int /*flags*/) {
    const Rect b = getLayoutRect();
    return (b.left <= p.x && p.x <= b.right && b.top <= p.y && p.y <= b.bottom) ? 0 : -1;
}

IPresenter* ViewChild::Presenter() { return parent != nullptr ? parent->Presenter() : nullptr; }

bool ViewChild::editEnabled() {
    IPresenter* presenter = Presenter();
    return presenter != nullptr && presenter->editEnabled();
}

bool ViewChild::imCaptured() { return parent != nullptr && parent->getCapture() == this; }

// Failure at any step gives back the empty factory, so callers have to test the result before
// using it.
vorn::drawing::Factory ViewChild::getFactory() {
    vorn::drawing::Factory factory;
    if (parent == nullptr)
        return factory;
    vorn::api::IUnknown* unknown = nullptr;
    if (parent->getDrawingFactory(&unknown) != 0 || unknown == nullptr)
        return factory;
    void* answer = nullptr;
    // The reference that queryInterface hands out moves into `factory`, which is why `answer` is
    // not released here; `unknown` is a separate reference and is released below on both outcomes.
    if (unknown->queryInterface(&vorn::drawing::api::IFactory::guid, &answer) == 0 && answer != nullptr)
        *factory.put() = static_cast<vorn::drawing::api::IFactory*>(answer);
    unknown->release();
    return factory;
}

// ---- ViewBase --------------------------------------------------------------

ViewBase::ViewBase(Size size) : drawingBounds_{0.0f, 0.0f, size.width, size.height} { bounds_ = drawingBounds_; }

// The children are cleared here rather than left to member destruction, which would run in reverse
// order of declaration and end the presenter and the child pointers first. A child's destructor
// that calls back now finds a live canvas whose pointers are already null.
ViewBase::~ViewBase() {
    hoverChild_ = nullptr;
    dragInFinished_ = nullptr;
    presenter_.reset();
    processingOrder_.clear();
    captureChild_ = modulePicker_ = dragModule_ = nullptr;
    patchAutomator_ = nullptr;
    children_.clear();
}

vorn::ReturnCode ViewBase::queryInterface(const vorn::api::Guid* iid, void** out) {
    vorn::api::IUnknown* face = MV2::redrawEditorFace(this, *iid);
    if (face == nullptr)
        return vorn::ReturnCodes::NoSupport;
    *out = face;
    // The caller receives a reference of its own and must give it back through `release`.
    addRef();
    return vorn::ReturnCodes::Ok;
}

// The count is kept in a local because `refCount_` no longer exists once the object has deleted
// itself.
std::int32_t ViewBase::release() {
    const std::int32_t count = --refCount_;
    if (count == 0)
        delete this;
    return count;
}

void ViewBase::Init(IPresenter* presenter) {
    presenter_.reset(presenter);
    if (presenter_ != nullptr)
        presenter_->setView(this);
}

void ViewBase::markDirtyChild(IViewChild* child) {
    if (child != nullptr)
        child->setDirty();
    // Set for a null child too, which requests a processing pass without marking anything dirty.
    processingPending_ = true;
}

void ViewBase::setCapture(IViewChild* child) {
    // Recorded before the host is involved, and even without one, so `imCaptured` answers
    // correctly in both cases.
    captureChild_ = child;
    if (inputHost_ == nullptr)
        return;
    if (child != nullptr)
        inputHost_->setCapture();
    else
        inputHost_->releaseCapture();
}

void ViewBase::invalidateRect(const Rect* rect) {
    if (drawingHost_ != nullptr)
        drawingHost_->invalidateRect(rect != nullptr ? rect : &drawingBounds_);
}

// Two opposite corners describe the mapped rectangle as long as the view transform only shifts and
// scales by positive factors; a rotation would need all four corners.
void ViewBase::ChildInvalidateRect(const Rect& r) {
    const Point topLeft = transformPoint(viewTransform_, {r.left, r.top});
    const Point bottomRight = transformPoint(viewTransform_, {r.right, r.bottom});
    const Rect mapped{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
    invalidateRect(&mapped);
}

vorn::ReturnCode ViewBase::getDrawingFactory(vorn::api::IUnknown** factory) {
    if (drawingHost_ == nullptr)
        return vorn::ReturnCodes::NoSupport;
    return drawingHost_->getDrawingFactory(factory);
}

IViewChild* ViewBase::AddChild(std::unique_ptr<IViewChild> child) {
    children_.push_back(std::move(child));
    // The pointer stays valid when the vector grows, since only the owning pointers move, not the
    // child itself.
    return children_.back().get();
}

void ViewBase::forgetChild(IViewChild* child) noexcept {
    // The canvas keeps plain pointers into its list; none may outlive the child.
    if (hoverChild_ == child)
        hoverChild_ = nullptr;
    if (captureChild_ == child) {
        // Otherwise the window keeps sending every pointer event to a canvas that waits for nobody.
        captureChild_ = nullptr;
        if (inputHost_ != nullptr)
            inputHost_->releaseCapture();
    }
    if (modulePicker_ == child)
        modulePicker_ = nullptr;
    if (dragModule_ == child)
        dragModule_ = nullptr;
    if (patchAutomator_ != nullptr && static_cast<IViewChild*>(patchAutomator_) == child)
        patchAutomator_ = nullptr;
    // Processing walks this list without checking it against `children_`, so an entry left behind
    // would be called after its deletion.
    std::erase_if(processingOrder_, [child](ModuleView* m) { return static_cast<IViewChild*>(m) == child; });
}

void ViewBase::RemoveChild(IViewChild* child) {
    auto it = std::find_if(children_.begin(), children_.end(), [child](auto& c) { return c.get() == child; });
    if (it == children_.end())
        return;
    // Has to precede the erase, which deletes the child.
    forgetChild(child);
    children_.erase(it);
}

void ViewBase::RemoveModule(int handle) {
    if (hoverChild_ != nullptr && hoverChild_->getModuleHandle() == handle)
        hoverChild_ = nullptr;
    // This iterator is not used after `preDelete`; the passes below search the list afresh.
    auto first = std::find_if(children_.begin(), children_.end(),
                              [handle](auto& c) { return c->getModuleHandle() == handle; });
    if (first == children_.end())
        return;
    (*first)->preDelete();
    // A module may have several children under one handle. Pointers to all of them are cleared
    // first, because the erase that follows deletes them together.
    for (auto& c : children_)
        if (c->getModuleHandle() == handle)
            forgetChild(c.get());
    std::erase_if(children_, [handle](auto& c) { return c->getModuleHandle() == handle; });
}

void ViewBase::MoveToFront(IViewChild* child) {
    auto it = std::find_if(children_.begin(), children_.end(), [child](auto& c) { return c.get() == child; });
    // Only this child changes its relative place: moving B in [A, B, C, D] gives [A, C, D, B].
    if (it != children_.end())
        std::rotate(it, it + 1, children_.end());
}

void ViewBase::MoveToBack(IViewChild* child) {
    auto it = std::find_if(children_.begin(), children_.end(), [child](auto& c) { return c.get() == child; });
    // The mirror case: moving C in [A, B, C, D] gives [C, A, B, D], with the others keeping their
    // order.
    if (it != children_.end())
        std::rotate(children_.begin(), it, it + 1);
}

void ViewBase::Unload() {
    // Capture is handed back while the host pointer is still set; the host is detached last. A
    // selection drag counts as well, even when no child holds the capture. The presenter is kept.
    if ((captureChild_ != nullptr || draggingModules_) && inputHost_ != nullptr)
        inputHost_->releaseCapture();
    hoverChild_ = captureChild_ = modulePicker_ = dragModule_ = nullptr;
    children_.clear();
    processingOrder_.clear();
    draggingModules_ = false;
    patchAutomator_ = nullptr;
    setHost(nullptr);
}

void ViewBase::OnChildDeleted(IViewChild* child) {
    if (hoverChild_ == child)
        hoverChild_ = nullptr;
}

void ViewBase::OnChildDspMessage(void* message) {
    if (message == nullptr || presenter_ == nullptr)
        return;
    // The sender must pass a SdkMessageRecord, since the handle is read from it with no check
    // other than for null.
    const auto* record = static_cast<const SdkMessageRecord*>(message);
    if (ModuleView* view = presenter_->HandleToObject(record->moduleHandle))
        view->receiveMessageFromAudio(message);
}

void ViewBase::OnChangedChildPosition(int handle, Rect& rect) {
    bool resized = false;
    for (auto& c : children_) {
        if (c->getModuleHandle() != handle)
            continue;
        // Sizes are compared around `OnMoved` because the child decides what it makes of `rect`. A
        // module shifted by 10 with its width and height unchanged does not notify the wires from
        // here.
        const Rect before = c->getLayoutRect();
        c->OnMoved(rect);
        const Rect after = c->getLayoutRect();
        resized |= (after.right - after.left) != (before.right - before.left) ||
                   (after.bottom - after.top) != (before.bottom - before.top);
    }
    if (!resized)
        return;
    for (auto& c : children_)
        if (auto* wire = dynamic_cast<ConnectorViewBase*>(c.get()))
            wire->OnModuleMoved();
}

void ViewBase::OnChangedChildNodes(int handle, std::vector<Point>& nodes) {
    for (auto& c : children_)
        if (c->getModuleHandle() == handle)
            c->OnNodesMoved(nodes);
}

void ViewBase::OnChangedChildHighlight(int handle, int flags) {
    // Only the first child with this handle is considered, and nothing happens if it is not a
    // wire.
    auto it = std::find_if(children_.begin(), children_.end(),
                           [handle](auto& c) { return c->getModuleHandle() == handle; });
    if (it == children_.end())
        return;
    auto* wire = dynamic_cast<ConnectorViewBase*>(it->get());
    if (wire == nullptr)
        return;
    wire->setHighlightFlags(flags);
}

vorn::ReturnCode ViewBase::measure(const Size* /*available*/, Size* /*desired*/) {
    // Forces a pass so that dirty modules have computed before their sizes are asked for.
    processingPending_ = true;
    processUnidirectionalModules();
    for (auto& c : children_) {
        Size desired;
        // Called for its effect on the child; the answer is dropped and the canvas's own desired
        // size is not written.
        c->measure({10000.0f, 10000.0f}, &desired);
    }
    return vorn::ReturnCodes::Ok;
}

vorn::ReturnCode ViewBase::arrange(const Rect* finalRect) {
    // `exchange` returns the previous value, so only the outermost call sees `outer` as true. A
    // nested call leaves `arranging_` set for the rest of the outer one.
    const bool outer = !std::exchange(arranging_, true);
    drawingBounds_ = *finalRect;
    bounds_ = *finalRect;
    // In view type 128 a size may differ by up to 3 units without being changed: a child 100 wide
    // that asks for 102 stays at 100. Elsewhere any difference counts.
    const float tolerance = getViewType() == 128 ? 3.0f : 0.0f;
    // The presenter is called from inside this loop and must not add or remove children in
    // response, which would invalidate the iterators.
    for (auto& c : children_) {
        if (!c->isVisable() || isWire(c.get()))
            continue;
        Rect r = c->getLayoutRect();
        float oldWidth = r.right - r.left;
        float oldHeight = r.bottom - r.top;
        float width = oldWidth;
        float height = oldHeight;
        bool changed = false;
        bool placedByCanvas = false;
        // No size yet, so the child's own wish is taken. If it has a position, that is kept and
        // the presenter gets the full size as the change.
        if (oldWidth == 0.0f && oldHeight == 0.0f) {
            Size desired;
            c->measure({100.0f, 100.0f}, &desired);
            width = std::ceil(desired.width);
            height = std::ceil(desired.height);
            if (isAllZero(r)) {
                const Rect stored = presenter_ != nullptr ? presenter_->GetModuleRect(c->getModuleHandle()) : Rect{};
                if (!isAllZero(stored)) {
                    r = stored;
                    // The old size is set to the stored one too, so the change reported below is
                    // zero: a stored rectangle of 10, 20, 110, 70 gives 100 by 50 and a difference
                    // of 0 by 0.
                    width = oldWidth = stored.right - stored.left;
                    height = oldHeight = stored.bottom - stored.top;
                } else {
                    // Neither the child nor the presenter knows a place. With the default centre
                    // of 3984, a 100 by 50 child gets left 3934 and top 3959.
                    const Point centre = getCenter();
                    r.left = centre.x - width / 2.0f;
                    r.top = centre.y - height / 2.0f;
                    placedByCanvas = true;
                }
            }
            changed = true;
        } else {
            Size desired;
            c->measure({oldWidth, oldHeight}, &desired);
            // One side out of tolerance replaces both, rounded up: a width of 100 with a wish of
            // 104.2 becomes 105 and is reported as a growth of 5.
            if (std::fabs(desired.width - oldWidth) > tolerance || std::fabs(desired.height - oldHeight) > tolerance) {
                width = std::ceil(desired.width);
                height = std::ceil(desired.height);
                changed = true;
            }
        }
        const Rect placed{r.left, r.top, r.left + width, r.top + height};
        c->arrange(placed);
        if (!changed || presenter_ == nullptr)
            continue;
        // A place chosen here is new to the presenter, so it gets the whole rectangle; otherwise
        // only the difference in size is passed on.
        if (placedByCanvas)
            presenter_->SetModuleRect(c->getModuleHandle(), placed);
        else
            presenter_->ResizeModule(c->getModuleHandle(), 2, 2, Size{width - oldWidth, height - oldHeight});
    }
    // Wires come second so that the modules already have their final places. The rectangle is the
    // same for each wire and does not describe its position.
    for (auto& c : children_)
        if (isWire(c.get()))
            c->arrange({0.0f, 0.0f, 10.0f, 10.0f});
    arranged_ = true;
    if (outer)
        arranging_ = false;
    return vorn::ReturnCodes::Ok;
}

vorn::ReturnCode ViewBase::render(vorn::drawing::api::IDeviceContext* context) {
    if (context == nullptr)
        return vorn::ReturnCodes::Fail;
    vorn::drawing::Graphics graphics(context);
    // Each layer covers the whole child list before the next begins, so layer 1 of the bottom-most
    // child still paints over layer 0 of the top-most.
    for (int layer : {-2, -1, 0, 1})
        renderChildrenLayer(graphics, layer);
    return vorn::ReturnCodes::Ok;
}

void ViewBase::renderChildrenLayer(vorn::drawing::Graphics& graphics, int layer) {
    // Read before any child's transform is set, so that it can be compared with clip areas in
    // canvas coordinates.
    const Rect clip = graphics.getAxisAlignedClip();
    const Matrix3x2 saved = graphics.getTransform();
    bool atSaved = true;
    for (auto& c : children_) {
        const Rect area = c->getClipArea();
        if (clip.left > area.right || area.left > clip.right || area.bottom < clip.top || area.top > clip.bottom)
            continue;
        if (layer != 0 && !c->hasRenderLayers())
            continue;
        // Wires draw in canvas coordinates, everything else from its own top-left.
        if (isWire(c.get())) {
            if (!atSaved) {
                graphics.setTransform(saved);
                atSaved = true;
            }
        } else {
            const Rect layout = c->getLayoutRect();
            // Built from `saved`, not from the current transform, or the offsets of successive
            // children would add up.
            graphics.setTransform(translatedBefore(layout.left, layout.top, saved));
            atSaved = false;
        }
        if (layer == 0)
            c->render(graphics);
        else
            c->renderPluginLayer(graphics, layer);
    }
    // The next layer pass takes its starting transform from the context, so the last child's
    // offset must not remain.
    graphics.setTransform(saved);
}

// ---- processing order of computing GUI modules ------------------------------

namespace {

bool isInputPin(const ModuleView& module, std::int32_t pin) {
    return std::find(module.inputPinIds.begin(), module.inputPinIds.end(), pin) != module.inputPinIds.end();
}

feedbackPinUi pinOf(ModuleView& module, std::int32_t pin) { return {module.getModuleHandle(), pin, module.title}; }

}  // namespace

// `sortOrder` doubles as the search state: -1 is not visited, -2 is on the current path, and 0 or
// more is a final place. A module gets its number after its sources: if A feeds B and B feeds C,
// starting at C with the counter at -1 gives A 0, B 1 and C 2.
std::unique_ptr<FeedbackTraceUi> CalcSortOrder3(ModuleView* module, int& counter) {
    if (module->sortOrder >= 0)
        return nullptr;
    module->sortOrder = -2;
    for (auto& [ownPin, link] : module->connections) {
        ModuleView* upstream = link.otherModule;
        // Connections on output pins are skipped, since following them would lead downstream and
        // report loops that do not exist.
        if (upstream == nullptr || !isInputPin(*module, ownPin))
            continue;
        if (upstream->sortOrder == -2) {
            // The upstream module is on the current path: this connection closes a loop.
            module->sortOrder = -1;
            auto trace = std::make_unique<FeedbackTraceUi>();
            trace->append(pinOf(*upstream, link.otherModulePinId), pinOf(*module, ownPin));
            return trace;
        }
        if (upstream->sortOrder == -1) {
            if (auto trace = CalcSortOrder3(upstream, counter)) {
                // Each level adds its connection while the recursion unwinds, so the trace runs
                // from the closing connection downstream to the starting module. It may therefore
                // include connections that lead out of the loop.
                trace->append(pinOf(*upstream, link.otherModulePinId), pinOf(*module, ownPin));
                return trace;
            }
        }
    }
    module->sortOrder = ++counter;
    return nullptr;
}

std::unique_ptr<FeedbackTraceUi> SortOrderSetup3(std::vector<ModuleView*> modules, int& counter) {
    for (ModuleView* module : modules) {
        // With the list B, X, A, where A feeds B and X is unconnected, X gets 0 here; the second
        // pass starts at B and gives A 1 and B 2.
        if (module->sortOrder == -1 && module->connections.empty())
            if (auto trace = CalcSortOrder3(module, counter))
                return trace;
    }
    for (ModuleView* module : modules) {
        if (module->sortOrder == -1)
            if (auto trace = CalcSortOrder3(module, counter))
                return trace;
    }
    return nullptr;
}

void ViewBase::initMonoDirectionalModules(std::map<int, ModuleView*>& guiObjectMap) {
    // Done before sorting, so marks from an earlier loop vanish even when no loop is found this
    // time.
    if (presenter_ != nullptr)
        presenter_->ClearFeedbackHighlights();
    processingOrder_.clear();
    for (auto& [handle, module] : guiObjectMap)
        if (module != nullptr && module->editor2)
            processingOrder_.push_back(module);
    int counter = -1;
    // A loop is shown, not fatal: the list is still sorted with the places reached so far.
    if (auto trace = SortOrderSetup3(processingOrder_, counter); trace != nullptr && presenter_ != nullptr)
        presenter_->HighlightFeedback(trace->loop());
    // After a loop, modules without a place still hold a negative number and sort ahead of the
    // placed ones, in no particular order among themselves.
    std::sort(processingOrder_.begin(), processingOrder_.end(),
              [](ModuleView* a, ModuleView* b) { return a->sortOrder < b->sortOrder; });
}

void ViewBase::processUnidirectionalModules() {
    if (!processingPending_)
        return;
    // Cleared before the loop so that a request made while a module processes survives for the
    // next pass. Without a loop, a module dirtied by one of its sources stands later in the list
    // and still runs in this pass.
    processingPending_ = false;
    // By index: a module's processing may take a child off the canvas, and the list with it.
    for (std::size_t i = 0; i < processingOrder_.size(); ++i) {
        ModuleView* module = processingOrder_[i];
        if (module->getDirty())
            module->process();
    }
}

void ViewBase::preGraphicsRedraw() {
    if (presenter_ != nullptr)
        if (IGuiHost2* parameters = presenter_->GetPatchManager())
            parameters->serviceGuiQueue();
    // Runs after the queue so that modules dirtied by the values just delivered are up to date in
    // this repaint instead of the next.
    processUnidirectionalModules();
}

}  // namespace MV2
