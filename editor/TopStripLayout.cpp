/*
 * Shares one host between two child clients by giving each a small forwarding host of its own.
 * Calls from the layout's host go down to a child after its rectangle's corner is subtracted from
 * the point; calls from a child go up through its ChildHost, which adds the stored offset back.
 * arrange() computes the rectangles and offsets that drawing, hit tests and forwarding read, so it
 * has to run before these give useful positions. A press stores the child it hit in pressedChild,
 * and later moves and releases follow that child until capture is gone.
 */
#include "editor/TopStripLayout.h"

#include "editor/QueryFace.h"
#include "uikit/primatives.h"

#include <algorithm>

namespace MV2 {
namespace {

using vorn::ReturnCode;
using vorn::ReturnCodes::Fail;
using vorn::ReturnCodes::Ok;
using vorn::drawing::Point;
using vorn::drawing::Rect;

// Both edges count as inside, so a point on the border between strip and main lies in both
// rectangles, and the order of the tests in childAt decides.
bool contains(const Rect& r, Point p) noexcept { return r.left <= p.x && p.x <= r.right && r.top <= p.y && p.y <= r.bottom; }

// The result is negative, or larger than the child, when a drag has left the child's rectangle.
Point local(const TopStripLayout::child& c, Point p) noexcept { return {p.x - c.rect.left, p.y - c.rect.top}; }

}  // namespace

// ---- ChildHost -------------------------------------------------------------

Point TopStripLayout::ChildHost::origin() const noexcept {
    // A ChildHost stores no position of its own. It finds out which child it serves by comparing
    // addresses, so it must stay embedded in its child, and a new arrange() takes effect at the
    // next call.
    return this == &owner->strip.host ? owner->strip.offset : owner->main.offset;
}

Rect TopStripLayout::ChildHost::shifted(const Rect& r) const noexcept {
    const Point o = origin();
    return {r.left + o.x, r.top + o.y, r.right + o.x, r.bottom + o.y};
}

ReturnCode TopStripLayout::ChildHost::queryInterface(const vorn::api::Guid* iid, void** out) {
    return answerFace(out, childHostFace<vorn::api::IDrawingHost>(this, *iid));
}

ReturnCode TopStripLayout::ChildHost::getDrawingFactory(vorn::api::IUnknown** factory) {
    if (owner->drawingHost)
        return owner->drawingHost->getDrawingFactory(factory);
    // The out pointer is cleared on failure so that the caller is not left with a stale factory.
    if (factory != nullptr)
        *factory = nullptr;
    return Fail;
}

ReturnCode TopStripLayout::ChildHost::invalidateRect(const Rect* rect) {
    if (!owner->drawingHost)
        return Fail;
    if (rect == nullptr)
        return owner->drawingHost->invalidateRect(nullptr);
    const Rect moved = shifted(*rect);
    return owner->drawingHost->invalidateRect(&moved);
}

ReturnCode TopStripLayout::ChildHost::invalidateMeasure() {
    return owner->drawingHost ? owner->drawingHost->invalidateMeasure() : Fail;
}

float TopStripLayout::ChildHost::getRasterizationScale() {
    return owner->drawingHost ? owner->drawingHost->getRasterizationScale() : 1.0f;
}

ReturnCode TopStripLayout::ChildHost::setCapture() {
    return owner->inputHost ? owner->inputHost->setCapture() : Fail;
}

ReturnCode TopStripLayout::ChildHost::getCapture(bool& isCaptured) {
    if (owner->inputHost)
        return owner->inputHost->getCapture(isCaptured);
    // With no input host the query itself succeeds and reports no capture, while setCapture and
    // releaseCapture fail.
    isCaptured = false;
    return Ok;
}

ReturnCode TopStripLayout::ChildHost::releaseCapture() {
    return owner->inputHost ? owner->inputHost->releaseCapture() : Fail;
}

ReturnCode TopStripLayout::ChildHost::createTextEdit(const Rect* rect, vorn::api::IUnknown** returnObject) {
    if (!owner->dialogHost)
        return noObject(returnObject);
    // The moved rectangle is a local that lives until the call returns. For a null rect the empty
    // one here is only a filler, and null is what gets forwarded.
    const Rect moved = rect != nullptr ? shifted(*rect) : Rect{};
    return owner->dialogHost->createTextEdit(rect != nullptr ? &moved : nullptr, returnObject);
}

ReturnCode TopStripLayout::ChildHost::createPopupMenu(const Rect* rect, vorn::api::IUnknown** returnObject) {
    if (!owner->dialogHost)
        return noObject(returnObject);
    const Rect moved = rect != nullptr ? shifted(*rect) : Rect{};
    return owner->dialogHost->createPopupMenu(rect != nullptr ? &moved : nullptr, returnObject);
}

ReturnCode TopStripLayout::ChildHost::createKeyListener(const Rect* rect, vorn::api::IUnknown** returnObject) {
    if (!owner->dialogHost)
        return noObject(returnObject);
    const Rect moved = rect != nullptr ? shifted(*rect) : Rect{};
    return owner->dialogHost->createKeyListener(rect != nullptr ? &moved : nullptr, returnObject);
}

ReturnCode TopStripLayout::ChildHost::createFileDialog(std::int32_t dialogType, vorn::api::IUnknown** returnObject) {
    return owner->dialogHost ? owner->dialogHost->createFileDialog(dialogType, returnObject) : noObject(returnObject);
}

ReturnCode TopStripLayout::ChildHost::createStockDialog(std::int32_t dialogType, const char* title, const char* text,
                                                        vorn::api::IUnknown** returnObject) {
    return owner->dialogHost ? owner->dialogHost->createStockDialog(dialogType, title, text, returnObject)
                             : noObject(returnObject);
}

ReturnCode TopStripLayout::ChildHost::createColorDialog(vorn::drawing::Color initialColor,
                                                        vorn::api::IUnknown** returnObject) {
    return owner->dialogHost ? owner->dialogHost->createColorDialog(initialColor, returnObject)
                             : noObject(returnObject);
}

// ---- TopStripLayout --------------------------------------------------------

TopStripLayout::TopStripLayout() noexcept {
    // The hosts need their owner before a child can call them, since their methods dereference it
    // without a check.
    strip.host.owner = this;
    main.host.owner = this;
}

TopStripLayout::~TopStripLayout() {
    // A child that outlives the layout, such as the window's breadcrumb bar,
    // must keep no pointer into it.
    if (strip.drawingClient)
        strip.drawingClient->setHost(nullptr);
    if (main.drawingClient)
        main.drawingClient->setHost(nullptr);
    // The clients are let go only after both have been told that their host is gone, and the
    // layout's own hosts go last, so a child reacting to setHost(nullptr) can still reach them.
    for (child* c : {&main, &strip}) {
        c->redrawClient.reset();
        c->inputClient.reset();
        c->drawingClient.reset();
    }
    dialogHost.reset();
    inputHost.reset();
    drawingHost.reset();
}

std::int32_t TopStripLayout::release() {
    // The count is kept in a local because refCount no longer exists once the object has deleted
    // itself.
    const std::int32_t count = --refCount;
    if (count == 0)
        delete this;
    return count;
}

ReturnCode TopStripLayout::queryInterface(const vorn::api::Guid* iid, void** out) {
    return answerFace(out, layerClientFace(this, *iid));
}

void TopStripLayout::setChild(child& c, vorn::api::IUnknown* object) {
    c.host.owner = this;
    vorn_sdk::CountedPtr<vorn::api::IUnknown> held(object);
    // The new faces are fetched before the old ones are dropped, so setting the same object again
    // does not release it in between.
    auto drawing = queryFace<vorn::api::IDrawingClient>(object);
    auto input = queryFace<vorn::api::IInputClient>(object);
    auto redraw = queryFace<vorn::api::IGraphicsRedrawClient>(object);
    // Detaching comes before attaching. If old and new are the same object, the reverse order
    // would leave it without a host.
    if (c.drawingClient)
        c.drawingClient->setHost(nullptr);
    c.drawingClient = std::move(drawing);
    c.inputClient = std::move(input);
    c.redrawClient = std::move(redraw);
    if (c.drawingClient)
        c.drawingClient->setHost(c.host.asHost());
}

TopStripLayout::child* TopStripLayout::childAt(Point p) noexcept {
    // A child without an input client is passed over, so on the shared edge the main area can
    // still answer when the strip takes no input.
    if (strip.inputClient && contains(strip.rect, p))
        return &strip;
    if (main.inputClient && contains(main.rect, p))
        return &main;
    return nullptr;
}

ReturnCode TopStripLayout::setHost(vorn::api::IUnknown* host) {
    vorn_sdk::CountedPtr<vorn::api::IUnknown> held(host);
    drawingHost = queryFace<vorn::api::IDrawingHost>(host);
    inputHost = queryFace<vorn::api::IInputHost>(host);
    dialogHost = queryFace<vorn::api::IDialogHost>(host);
    return Ok;
}

ReturnCode TopStripLayout::measure(const vorn::drawing::Size* available, vorn::drawing::Size* desired) {
    if (available == nullptr)
        return Fail;
    // The wish does not depend on the children. They are measured below with the full available
    // size, and their answers are dropped.
    if (desired != nullptr)
        *desired = *available;
    for (child* c : {&strip, &main}) {
        // The local copy holds the client through the call, even if the call leads to setChild
        // replacing it. The other loops and input methods do the same.
        auto client = c->drawingClient;
        vorn::drawing::Size ignored{};
        if (client)
            client->measure(available, &ignored);
    }
    return Ok;
}

ReturnCode TopStripLayout::arrange(const Rect* finalRect) {
    if (finalRect == nullptr)
        return Fail;
    const Rect r = *finalRect;
    bounds = r;
    switch (edge) {
    case 0: {
        // The strip never gets thicker than the space there is. With thickness 52, a height of 600
        // splits into 52 and 548, while a height of 30 gives the strip all 30 and leaves main with
        // none.
        const float t = std::min(r.bottom - r.top, thickness);
        strip.rect = {r.left, r.top, r.right, r.top + t};
        main.rect = {r.left, r.top + t, r.right, r.bottom};
        break;
    }
    case 1: {
        const float t = std::min(r.right - r.left, thickness);
        strip.rect = {r.left, r.top, r.left + t, r.bottom};
        main.rect = {r.left + t, r.top, r.right, r.bottom};
        break;
    }
    // Here the strip is measured from the far edge: for left 0, right 800 and thickness 52 it
    // spans 748 to 800, and main spans 0 to 748.
    case 2: {
        const float t = std::min(r.right - r.left, thickness);
        strip.rect = {r.right - t, r.top, r.right, r.bottom};
        main.rect = {r.left, r.top, r.right - t, r.bottom};
        break;
    }
    // Both rectangles stay as they were, and the children are arranged again with those sizes
    // although bounds has already changed.
    default:
        break;
    }
    for (child* c : {&strip, &main}) {
        auto client = c->drawingClient;
        if (!client)
            continue;
        // The offset is stored before the child is arranged, so a repaint the child asks for
        // during arrange is already moved to its new place.
        c->offset = {c->rect.left, c->rect.top};
        const Rect own{0.0f, 0.0f, c->rect.right - c->rect.left, c->rect.bottom - c->rect.top};
        client->arrange(&own);
    }
    return Ok;
}

ReturnCode TopStripLayout::render(vorn::drawing::api::IDeviceContext* context) {
    if (context == nullptr)
        return Fail;
    vorn_sdk::CountedPtr<vorn::drawing::api::IDeviceContext> dc(context);
    vorn::drawing::Matrix3x2 saved;
    dc->getTransform(&saved);
    for (child* c : {&main, &strip}) {
        auto client = c->drawingClient;
        if (!client)
            continue;
        // Each child's translation is combined with the saved transform, not with the one set for
        // the child before it. Offsets therefore do not add up, and the layout still draws
        // correctly when its parent has placed it somewhere else.
        const auto placed =
            vorn::forms::primitive::multiply(vorn::forms::primitive::translation(c->rect.left, c->rect.top), saved);
        dc->setTransform(&placed);
        const Rect own{0.0f, 0.0f, c->rect.right - c->rect.left, c->rect.bottom - c->rect.top};
        // The clip is given in child coordinates, so it must be pushed after the child's transform
        // is set.
        dc->pushAxisAlignedClip(&own);
        client->render(context);
        dc->popAxisAlignedClip();
    }
    // The caller gets its context back with the transform it passed in.
    dc->setTransform(&saved);
    return Ok;
}

ReturnCode TopStripLayout::getClipArea(Rect* clipArea) {
    if (clipArea != nullptr)
        *clipArea = bounds;
    return Ok;
}

void TopStripLayout::preGraphicsRedraw() {
    for (child* c : {&strip, &main}) {
        auto client = c->redrawClient;
        if (client)
            client->preGraphicsRedraw();
    }
}

bool TopStripLayout::captureHeld() {
    bool held = false;
    // A host that is absent or does not answer Ok counts as holding no capture.
    return inputHost && inputHost->getCapture(held) == Ok && held;
}

ReturnCode TopStripLayout::hitTest(Point point, std::int32_t flags) {
    child* c = childAt(point);
    if (c == nullptr)
        return Fail;
    // childAt only returns children that have an input client, so this pointer needs no null
    // check.
    auto client = c->inputClient;
    return client->hitTest(local(*c, point), flags) == Ok ? Ok : Fail;
}

ReturnCode TopStripLayout::onPointerDown(Point point, std::int32_t flags) {
    // The target is stored before the client runs, so moves that arrive while it handles the press
    // already go to it. A press that hits neither child clears the target of an earlier one.
    pressedChild = childAt(point);
    if (pressedChild == nullptr)
        return Fail;
    auto client = pressedChild->inputClient;
    return client->onPointerDown(local(*pressedChild, point), flags);
}

ReturnCode TopStripLayout::onPointerMove(Point point, std::int32_t flags) {
    // The pressed child keeps the drag even outside its rectangle. With a top strip of 52, a press
    // in main at y 60 arrives as 8, and a move up to y 20 arrives as -32.
    child* c = pressedChild;
    // Capture held without a recorded press is taken to belong to the main area, whatever lies
    // under the pointer.
    if (c == nullptr)
        c = captureHeld() ? &main : childAt(point);
    // A pressed child may have lost its input client through setChild since the press, so it is
    // checked again.
    if (c == nullptr || !c->inputClient)
        return Fail;
    auto client = c->inputClient;
    return client->onPointerMove(local(*c, point), flags);
}

ReturnCode TopStripLayout::onPointerUp(Point point, std::int32_t flags) {
    child* c = pressedChild != nullptr ? pressedChild : childAt(point);
    ReturnCode result = Fail;
    if (c != nullptr && c->inputClient) {
        auto client = c->inputClient;
        result = client->onPointerUp(local(*c, point), flags);
    }
    // Capture is queried after the client has handled the release, because the client may give it
    // up there. While it is still held, the same child keeps receiving the drag.
    if (!captureHeld())
        pressedChild = nullptr;
    return result;
}

ReturnCode TopStripLayout::onMouseWheel(Point point, std::int32_t flags, std::int32_t delta) {
    // The wheel goes by position alone, so during a drag it can reach a child other than the
    // pressed one.
    child* c = childAt(point);
    if (c == nullptr)
        return Fail;
    auto client = c->inputClient;
    return client->onMouseWheel(local(*c, point), flags, delta);
}

ReturnCode TopStripLayout::populateContextMenu(Point point, vorn::api::IUnknown* menu) {
    child* c = childAt(point);
    if (c == nullptr)
        return Fail;
    auto client = c->inputClient;
    return client->populateContextMenu(local(*c, point), menu);
}

ReturnCode TopStripLayout::getToolTip(Point point, vorn::api::IString* text) {
    child* c = childAt(point);
    if (c == nullptr)
        return Fail;
    auto client = c->inputClient;
    return client->getToolTip(local(*c, point), text);
}

ReturnCode TopStripLayout::onKeyPress(wchar_t character) {
    // A key press carries no point to choose a child by, and the strip gets none even if main has
    // no input client.
    auto client = main.inputClient;
    return client ? client->onKeyPress(character) : Fail;
}

}  // namespace MV2
