/*
 * Presents a stack of GUI clients to the window as one client. addChild files each client by the
 * interfaces it answers, and setHost keeps the window's hosts while the layers are given the
 * shared child host. Drawing walks run from index 0 upwards, input searches from the last index
 * down. hitTest and onPointerMove leave behind a hovered index, and presses, wheel, keys and menus
 * follow it unless a capture index overrides it. Layers write that capture index through the child
 * host, so pointer routing depends on a test or move having come first.
 */
#include "editor/Pile.h"

#include "editor/QueryFace.h"
#include "editor/SDK3Adaptor.h"
#include "foundation/vorn_gui_module_api.h"
#include "foundation/vorn_ids.h"

#include <algorithm>

namespace MV2 {
namespace {

using vorn::ReturnCode;
using vorn::ReturnCodes::Fail;
using vorn::ReturnCodes::NoSupport;
using vorn::ReturnCodes::Ok;

}  // namespace

// ---- PileChildHost2 --------------------------------------------------------

ReturnCode PileChildHost2::queryInterface(const vorn::api::Guid* iid, void** out) {
    // iid is dereferenced before anything checks it, so callers must pass a real identifier.
    return answerFace(out, childHostFace<vorn::api::IInputHost>(this, *iid));
}

ReturnCode PileChildHost2::setCapture() {
    // Without a window nothing can capture, so no layer is pinned either.
    if (!owner->inputHost)
        return Fail;
    // The child host cannot tell which layer is calling, so the hovered one is taken as the
    // caller. With nothing hovered the copy is -1, which still reads as no capture.
    owner->captureIndex = owner->hoverIndex;
    return owner->inputHost->setCapture();
}

ReturnCode PileChildHost2::getCapture(bool& isCaptured) {
    // A capture does not outlive the window it was taken in.
    isCaptured = owner->inputHost && owner->captureIndex >= 0;
    return Ok;
}

ReturnCode PileChildHost2::releaseCapture() {
    // Cleared before the window is told, so a call that comes back into the pile meanwhile finds
    // no capture. It is cleared even when there is no input host and the answer is Fail.
    owner->captureIndex = -2;
    return owner->inputHost ? owner->inputHost->releaseCapture() : Fail;
}

ReturnCode PileChildHost2::getDrawingFactory(vorn::api::IUnknown** factory) {
    if (owner->drawingHost)
        return owner->drawingHost->getDrawingFactory(factory);
    // Leaves the caller a null rather than whatever its variable held before.
    if (factory != nullptr)
        *factory = nullptr;
    return Fail;
}

// The rectangle can go up unconverted because arrange gives every layer the pile's own rectangle.
ReturnCode PileChildHost2::invalidateRect(const vorn::drawing::Rect* rect) {
    return owner->drawingHost ? owner->drawingHost->invalidateRect(rect) : Fail;
}

ReturnCode PileChildHost2::invalidateMeasure() {
    return owner->drawingHost ? owner->drawingHost->invalidateMeasure() : Fail;
}

float PileChildHost2::getRasterizationScale() {
    return owner->drawingHost ? owner->drawingHost->getRasterizationScale() : 1.0f;
}

// This and the dialog calls below depend on dialogHost alone, so a host that answers only the
// drawing interface still leaves them on the noObject path.
ReturnCode PileChildHost2::createTextEdit(const vorn::drawing::Rect* rect, vorn::api::IUnknown** returnObject) {
    return owner->dialogHost ? owner->dialogHost->createTextEdit(rect, returnObject) : noObject(returnObject);
}

ReturnCode PileChildHost2::createPopupMenu(const vorn::drawing::Rect* rect, vorn::api::IUnknown** returnObject) {
    return owner->dialogHost ? owner->dialogHost->createPopupMenu(rect, returnObject) : noObject(returnObject);
}

ReturnCode PileChildHost2::createKeyListener(const vorn::drawing::Rect* rect, vorn::api::IUnknown** returnObject) {
    return owner->dialogHost ? owner->dialogHost->createKeyListener(rect, returnObject) : noObject(returnObject);
}

ReturnCode PileChildHost2::createFileDialog(std::int32_t dialogType, vorn::api::IUnknown** returnObject) {
    return owner->dialogHost ? owner->dialogHost->createFileDialog(dialogType, returnObject) : noObject(returnObject);
}

ReturnCode PileChildHost2::createStockDialog(std::int32_t dialogType, const char* title, const char* text,
                                             vorn::api::IUnknown** returnObject) {
    return owner->dialogHost ? owner->dialogHost->createStockDialog(dialogType, title, text, returnObject)
                             : noObject(returnObject);
}

ReturnCode PileChildHost2::createColorDialog(vorn::drawing::Color initialColor, vorn::api::IUnknown** returnObject) {
    return owner->dialogHost ? owner->dialogHost->createColorDialog(initialColor, returnObject)
                             : noObject(returnObject);
}

// ---- Pile ------------------------------------------------------------------

Pile::~Pile() {
    // Layers go before the hosts their child host forwards to.
    for (auto& layer : redrawClients)
        layer.reset();
    // reset() empties the slots but keeps the vector's length. A layer that reaches the pile's
    // input side during its own release finds null entries, which the input searches skip.
    for (auto& layer : inputClients)
        layer.reset();
    // A client filed in several lists is counted once in each, so one that also draws cannot end
    // before its slot here is emptied.
    for (auto& layer : drawingClients)
        layer.reset();
    drawingHost.reset();
    dialogHost.reset();
    inputHost.reset();
}

std::int32_t Pile::release() {
    // The count is copied because refCount may not be read once the object is deleted.
    const std::int32_t count = --refCount;
    if (count == 0)
        delete this;
    return count;
}

ReturnCode Pile::queryInterface(const vorn::api::Guid* iid, void** out) {
    return answerFace(out, layerClientFace(this, *iid));
}

ReturnCode Pile::addChild(vorn::api::IUnknown* client) {
    if (client == nullptr)
        return Fail;
    // An older-interface client lives in the pile behind an adaptor to the current interfaces.
    if (answers(client, vorn_gui_api::iid::IMpGraphics3) || answers(client, vorn::MP_IID_GUI_PLUGIN2)) {
        auto adaptor = vorn_sdk::CountedPtr<SDK3Adaptor>::adopt(new SDK3Adaptor());
        // Both roots share their slots; the older object is asked through its own.
        adaptor->attachClient(reinterpret_cast<vorn::IMpUnknown*>(client));
        // The second pass files the adaptor by the interfaces it answers. The lists take their own
        // references, and the local one ends with this block.
        return addChild(static_cast<vorn::api::IEditor*>(adaptor.get()));
    }

    // One client can enter up to three lists, so its index may differ between them. After a layer
    // that only draws, a client that draws and takes input is drawingClients[1] but
    // inputClients[0].
    bool entered = false;
    if (auto drawing = queryFace<vorn::api::IDrawingClient>(client)) {
        // Copied, not moved, since the pointer is still needed for setHost below.
        drawingClients.push_back(drawing);
        // Without a drawing host yet, the layer waits for Pile::setHost, which walks the whole
        // list.
        if (drawingHost)
            drawing->setHost(childHost.asHost());
        entered = true;
    }
    if (auto input = queryFace<vorn::api::IInputClient>(client)) {
        inputClients.push_back(std::move(input));
        entered = true;
    }
    if (auto redraw = queryFace<vorn::api::IGraphicsRedrawClient>(client)) {
        redrawClients.push_back(std::move(redraw));
        entered = true;
    }
    return entered ? Ok : Fail;
}

ReturnCode Pile::setHost(vorn::api::IUnknown* host) {
    // All three hosts are replaced before a layer is told, so a layer that calls the child host
    // from its own setHost already reaches the new ones.
    inputHost = queryFace<vorn::api::IInputHost>(host);
    drawingHost = queryFace<vorn::api::IDrawingHost>(host);
    dialogHost = queryFace<vorn::api::IDialogHost>(host);
    // A layer added during this walk has had its host already.
    const std::size_t count = drawingClients.size();
    for (std::size_t i = 0; i < count; ++i) {
        // A counted copy, not a reference: a layer may add a child during the call, and the
        // growing vector would move its elements. The other walks copy for the same reason.
        auto layer = drawingClients[i];
        layer->setHost(childHost.asHost());
        // Only after setHost, so an editor has its host by the time it initializes.
        if (auto editor = queryFace<vorn::api::IEditor>(layer.get()))
            editor->initialize();
    }
    return Ok;
}

ReturnCode Pile::measure(const vorn::drawing::Size* available, vorn::drawing::Size* desired) {
    if (available == nullptr)
        return Fail;
    bool first = true;
    vorn::drawing::Size largest{};
    const std::size_t count = drawingClients.size();
    for (std::size_t i = 0; i < count; ++i) {
        auto layer = drawingClients[i];
        vorn::drawing::Size wanted{};
        layer->measure(available, &wanted);
        // The first size is taken as it is and later ones only widen it. Layers wanting 100 by 40
        // and 60 by 80 give 100 by 80.
        largest = first ? wanted
                        : vorn::drawing::Size{std::max(largest.width, wanted.width),
                                              std::max(largest.height, wanted.height)};
        first = false;
    }
    // With no drawing layers the caller's size stays untouched, though the result is still Ok.
    if (!first && desired != nullptr)
        *desired = largest;
    return Ok;
}

ReturnCode Pile::arrange(const vorn::drawing::Rect* finalRect) {
    if (finalRect == nullptr)
        return Fail;
    // Stored before the walk, so a layer asking for the clip area while being arranged gets the
    // new rectangle.
    bounds = *finalRect;
    const std::size_t count = drawingClients.size();
    for (std::size_t i = 0; i < count; ++i) {
        auto layer = drawingClients[i];
        layer->arrange(&bounds);
    }
    return Ok;
}

ReturnCode Pile::render(vorn::drawing::api::IDeviceContext* context) {
    if (context == nullptr)
        return Fail;
    const std::size_t count = drawingClients.size();
    for (std::size_t i = 0; i < count; ++i) {
        auto layer = drawingClients[i];
        // The layer's result is dropped, so one that fails does not keep those above it from
        // drawing.
        layer->render(context);
    }
    return Ok;
}

ReturnCode Pile::getClipArea(vorn::drawing::Rect* clipArea) {
    if (clipArea != nullptr)
        *clipArea = bounds;
    return Ok;
}

void Pile::preGraphicsRedraw() {
    const std::size_t count = redrawClients.size();
    for (std::size_t i = 0; i < count; ++i) {
        auto layer = redrawClients[i];
        layer->preGraphicsRedraw();
    }
}

bool Pile::inBounds(vorn::drawing::Point p) const noexcept {
    // All four edges count as inside: with bounds 0, 0, 100, 50 the point (100, 50) still hits.
    return bounds.left <= p.x && p.x <= bounds.right && bounds.top <= p.y && p.y <= bounds.bottom;
}

Pile::InputClient Pile::target() const noexcept {
    const auto count = static_cast<std::int32_t>(inputClients.size());
    // A capture index past the end gives null instead of falling back to the hovered layer, so
    // captured input never reaches another layer. With capture 1 and hover 0, layer 1 gets the
    // call.
    if (captureIndex >= 0)
        return captureIndex < count ? inputClients[static_cast<std::size_t>(captureIndex)] : InputClient{};
    if (hoverIndex >= 0 && hoverIndex < count)
        return inputClients[static_cast<std::size_t>(hoverIndex)];
    return {};
}

ReturnCode Pile::hitTest(vorn::drawing::Point point, std::int32_t flags) {
    // Cleared first, so a point outside or one that nobody claims leaves no layer hovered. The
    // capture is not touched.
    hoverIndex = -1;
    if (!inBounds(point))
        return Fail;
    // The index is signed so that the countdown can end at -1. With three layers where 2 refuses
    // and 1 accepts, 1 becomes hovered and 0 is never asked.
    for (auto i = static_cast<std::int32_t>(inputClients.size()) - 1; i >= 0; --i) {
        auto layer = inputClients[static_cast<std::size_t>(i)];
        if (layer && layer->hitTest(point, flags) == Ok) {
            hoverIndex = i;
            return Ok;
        }
    }
    return Fail;
}

ReturnCode Pile::onPointerMove(vorn::drawing::Point point, std::int32_t flags) {
    // A captured move skips the hit test and leaves the hover alone, so a drag goes on outside the
    // layer's area.
    if (captureIndex >= 0) {
        auto layer = target();
        return layer ? layer->onPointerMove(point, flags) : Fail;
    }
    for (auto i = static_cast<std::int32_t>(inputClients.size()) - 1; i >= 0; --i) {
        auto layer = inputClients[static_cast<std::size_t>(i)];
        if (!layer)
            continue;
        // Set before the test: a layer that captures while being tested captures as itself.
        hoverIndex = i;
        if (layer->hitTest(point, flags) == Ok)
            return layer->onPointerMove(point, flags);
    }
    // The loop leaves the index of the last layer tried; without this reset the next press would
    // go to a layer that refused the point.
    hoverIndex = -1;
    return Fail;
}

ReturnCode Pile::onPointerDown(vorn::drawing::Point point, std::int32_t flags) {
    // No hit test here: the press goes where the last hitTest or move pointed, or to the capturing
    // layer.
    auto layer = target();
    return layer ? layer->onPointerDown(point, flags) : Fail;
}

ReturnCode Pile::onPointerUp(vorn::drawing::Point point, std::int32_t flags) {
    // The counted copy keeps the layer alive and chosen even if it releases the capture inside the
    // call.
    auto layer = target();
    return layer ? layer->onPointerUp(point, flags) : Fail;
}

ReturnCode Pile::onMouseWheel(vorn::drawing::Point point, std::int32_t flags, std::int32_t delta) {
    auto layer = target();
    return layer ? layer->onMouseWheel(point, flags, delta) : Fail;
}

ReturnCode Pile::populateContextMenu(vorn::drawing::Point point, vorn::api::IUnknown* menu) {
    auto layer = target();
    return layer ? layer->populateContextMenu(point, menu) : Fail;
}

ReturnCode Pile::onKeyPress(wchar_t character) {
    // Keys have no focus of their own; they follow the same capture and hover as the pointer.
    auto layer = target();
    return layer ? layer->onKeyPress(character) : Fail;
}

ReturnCode Pile::getToolTip(vorn::drawing::Point point, vorn::api::IString* text) {
    // Searches for itself because hitTest would overwrite the hovered index.
    for (auto i = static_cast<std::int32_t>(inputClients.size()) - 1; i >= 0; --i) {
        auto layer = inputClients[static_cast<std::size_t>(i)];
        if (layer && layer->hitTest(point, 0) == Ok)
            return layer->getToolTip(point, text);
    }
    return Fail;
}

}  // namespace MV2
