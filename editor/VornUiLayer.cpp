/*
 * Runs a list of client objects as one drawing and input client. addElement wraps each client in a
 * host record that the layer owns. Layout, drawing and pointer moves go down through those records
 * to the clients, while a client's own requests climb from its record to the layer and on to the
 * host that setHost last supplied. Drawing, hit testing and invalidation work from the placement
 * that arrange stores in the record, so arrange has to run before them, and again after an element
 * is added.
 */
#include "editor/VornUiLayer.h"

#include "uikit/primatives.h"

#include <algorithm>

namespace MV2 {

using vorn::ReturnCode;
using vorn::ReturnCodes::Fail;
using vorn::ReturnCodes::NoSupport;
using vorn::ReturnCodes::Ok;
using vorn::drawing::Point;
using vorn::drawing::Rect;
using vorn::drawing::Size;

namespace {

// Elements are measured as if the whole canvas were free; what they ask for is what they get.
constexpr Size kElementRoom{10000.0f, 10000.0f};

// The query's result code is not looked at. The answer starts as null, so a face the object does
// not hand out leaves an empty slot, which callers test with isNull. The slot takes over the
// reference that came with the answer, so no further addRef belongs here.
template <class Interface>
void queryInto(vorn::api::IUnknown* object, vorn::drawing::CountedReference<Interface>& slot) {
    void* answer = nullptr;
    object->queryInterface(&Interface::guid, &answer);
    *slot.put() = static_cast<Interface*>(answer);
}

bool contains(const Rect& r, Point p) { return r.left <= p.x && p.x <= r.right && r.top <= p.y && p.y <= r.bottom; }

Rect shifted(const Rect& r, Point by) { return {r.left + by.x, r.top + by.y, r.right + by.x, r.bottom + by.y}; }

// Clears the caller's pointer before refusing, so it never keeps an old value. A null argument is
// tolerated.
ReturnCode noDialog(vorn::api::IUnknown** returnObject) {
    if (returnObject != nullptr)
        *returnObject = nullptr;
    return NoSupport;
}

}  // namespace

// ---- the element's host ----

ReturnCode VornUiLayerHost::queryInterface(const vorn::api::Guid* iid, void** returnInterface) {
    if (*iid == vorn::api::IDialogHost::guid)
        return vorn::answerQuery<vorn::api::IDialogHost>(this, *iid, returnInterface);
    if (*iid == vorn::api::IInputHost::guid)
        return vorn::answerQuery<vorn::api::IInputHost>(this, *iid, returnInterface);
    // Every id other than the two above is put to the drawing face, the same face addElement hands
    // to the client.
    return vorn::answerQuery<vorn::api::IDrawingHost>(this, *iid, returnInterface);
}

ReturnCode VornUiLayerHost::getDrawingFactory(vorn::api::IUnknown** factory) {
    vorn::api::IDrawingHost* host = owner != nullptr ? owner->drawingHost() : nullptr;
    if (host == nullptr) {
        // The output is cleared on this path because no host is there to write it.
        if (factory != nullptr)
            *factory = nullptr;
        return Fail;
    }
    return host->getDrawingFactory(factory);
}

ReturnCode VornUiLayerHost::invalidateRect(const Rect* rect) {
    vorn::api::IDrawingHost* host = owner != nullptr ? owner->drawingHost() : nullptr;
    if (host == nullptr)
        return Fail;
    // A null rectangle has no coordinates to shift and is passed on as null.
    if (rect == nullptr)
        return host->invalidateRect(nullptr);
    // The client speaks in its own coordinates. With the element at (20, 30), {0, 0, 10, 10}
    // becomes {20, 30, 30, 40} for the layer's host.
    const Rect moved = shifted(*rect, offset);
    return host->invalidateRect(&moved);
}

ReturnCode VornUiLayerHost::setCapture() {
    vorn::api::IInputHost* host = owner != nullptr ? owner->inputHost() : nullptr;
    return host != nullptr ? host->setCapture() : Fail;
}

ReturnCode VornUiLayerHost::getCapture(bool& isCaptured) {
    // The layer takes no presses, so an element never holds the capture.
    isCaptured = false;
    return Ok;
}

ReturnCode VornUiLayerHost::releaseCapture() {
    vorn::api::IInputHost* host = owner != nullptr ? owner->inputHost() : nullptr;
    return host != nullptr ? host->releaseCapture() : Fail;
}

// Looked up anew on each call, so a host given to or taken from the layer later takes effect
// without telling the elements.
vorn::api::IDialogHost* VornUiLayerHost::dialogs() const { return owner != nullptr ? owner->dialogHost() : nullptr; }

ReturnCode VornUiLayerHost::createTextEdit(const Rect* rect, vorn::api::IUnknown** returnObject) {
    vorn::api::IDialogHost* host = dialogs();
    return host != nullptr ? host->createTextEdit(rect, returnObject) : noDialog(returnObject);
}

ReturnCode VornUiLayerHost::createPopupMenu(const Rect* rect, vorn::api::IUnknown** returnObject) {
    vorn::api::IDialogHost* host = dialogs();
    return host != nullptr ? host->createPopupMenu(rect, returnObject) : noDialog(returnObject);
}

ReturnCode VornUiLayerHost::createKeyListener(const Rect* rect, vorn::api::IUnknown** returnObject) {
    vorn::api::IDialogHost* host = dialogs();
    return host != nullptr ? host->createKeyListener(rect, returnObject) : noDialog(returnObject);
}

ReturnCode VornUiLayerHost::createFileDialog(std::int32_t dialogType, vorn::api::IUnknown** returnObject) {
    vorn::api::IDialogHost* host = dialogs();
    return host != nullptr ? host->createFileDialog(dialogType, returnObject) : noDialog(returnObject);
}

ReturnCode VornUiLayerHost::createStockDialog(std::int32_t dialogType, const char* title, const char* text,
                                              vorn::api::IUnknown** returnObject) {
    vorn::api::IDialogHost* host = dialogs();
    return host != nullptr ? host->createStockDialog(dialogType, title, text, returnObject) : noDialog(returnObject);
}

ReturnCode VornUiLayerHost::createColorDialog(vorn::drawing::Color initialColor, vorn::api::IUnknown** returnObject) {
    vorn::api::IDialogHost* host = dialogs();
    return host != nullptr ? host->createColorDialog(initialColor, returnObject) : noDialog(returnObject);
}

// ---- the layer ----

VornUiLayer::~VornUiLayer() {
    // The handler goes first, so nothing it captured outlives the elements that are torn down
    // next.
    keyHandler_ = nullptr;
    for (auto& element : elements_) {
        // The clients are released while their record and the layer's hosts still exist. A client
        // holds its host through a count that keeps nothing alive, so a call it makes while going
        // away must still find a valid record and owner.
        element->inputClient.reset();
        element->drawingClient.reset();
        element.reset();
    }
    elements_.clear();
    dialogHost_.reset();
    inputHost_.reset();
    drawingHost_.reset();
}

ReturnCode VornUiLayer::queryInterface(const vorn::api::Guid* iid, void** returnInterface) {
    if (*iid == vorn::api::IDrawingClient::guid)
        return vorn::answerQuery<vorn::api::IDrawingClient>(this, *iid, returnInterface);
    return vorn::answerQuery<vorn::api::IInputClient>(this, *iid, returnInterface);
}

ReturnCode VornUiLayer::setHost(vorn::api::IUnknown* host) {
    if (host == nullptr) {
        drawingHost_.reset();
        inputHost_.reset();
        dialogHost_.reset();
        return Ok;
    }
    // Holds the object while the slots are refilled. When the same host is set again, the faces
    // being replaced could otherwise carry its last references.
    host->addRef();
    queryInto(host, drawingHost_);
    queryInto(host, inputHost_);
    queryInto(host, dialogHost_);
    host->release();
    return Ok;
}

ReturnCode VornUiLayer::measure(const Size*, Size* desired) {
    for (auto& element : elements_) {
        if (element->drawingClient.isNull())
            continue;
        // The size is dropped here, since the layer's own answer does not depend on its elements;
        // arrange measures again for the size it uses.
        Size scratch{};
        element->drawingClient.get()->measure(&kElementRoom, &scratch);
    }
    if (desired != nullptr)
        *desired = {100.0f, 100.0f};
    return Ok;
}

ReturnCode VornUiLayer::arrange(const Rect* finalRect) {
    if (finalRect == nullptr)
        return Fail;
    const Rect r = *finalRect;
    for (auto& element : elements_) {
        if (element->drawingClient.isNull()) {
            // An element that draws nothing gets an area without extent at the corner. As edges
            // count as inside, only that exact point hits it.
            element->bounds = {r.left, r.top, r.left, r.top};
            continue;
        }
        Size wanted{};
        element->drawingClient.get()->measure(&kElementRoom, &wanted);
        // Only the corner of the given rectangle matters; its right and bottom edges do not limit
        // the element. At corner (20, 30), a wish for 200 by 50 gives {20, 30, 220, 80}.
        element->bounds = {r.left, r.top, r.left + wanted.width, r.top + wanted.height};
        element->offset = {r.left, r.top};
        element->drawingClient.get()->arrange(&element->bounds);
    }
    return Ok;
}

ReturnCode VornUiLayer::render(vorn::drawing::api::IDeviceContext* context) {
    if (context == nullptr)
        return Ok;
    vorn::drawing::Graphics g(context);
    const Rect clip = g.getAxisAlignedClip();
    // Kept for two uses: the base of each element's transform, and the state handed back to the
    // caller at the end.
    const vorn::drawing::Matrix3x2 saved = g.getTransform();
    for (auto& element : elements_) {
        if (element->drawingClient.isNull())
            continue;
        Rect area{};
        element->drawingClient.get()->getClipArea(&area);
        // Clamping the clip's edges into the element's area yields their overlap. A clip from 0 to
        // 50 against an area from 60 to 160 gives 60 for both edges, so the width is 0 and the
        // element is skipped. The inner max keeps the upper bound from falling below the lower
        // one, which std::clamp requires even when the area is inverted.
        const float left = std::clamp(clip.left, area.left, std::max(area.left, area.right));
        const float right = std::clamp(clip.right, area.left, std::max(area.left, area.right));
        const float top = std::clamp(clip.top, area.top, std::max(area.top, area.bottom));
        const float bottom = std::clamp(clip.bottom, area.top, std::max(area.top, area.bottom));
        if (right - left <= 0.0f || bottom - top <= 0.0f)
            continue;
        namespace primitive = vorn::forms::primitive;
        // Built from the saved transform each time, so one element's translation does not add to
        // the next one's. The client can then draw with its own corner as the origin.
        g.setTransform(primitive::multiply(primitive::translation(element->bounds.left, element->bounds.top), saved));
        element->drawingClient.get()->render(context);
    }
    g.setTransform(saved);
    return Ok;
}

ReturnCode VornUiLayer::getClipArea(Rect* clipArea) {
    if (clipArea != nullptr)
        *clipArea = {0.0f, 0.0f, 100.0f, 100.0f};
    return Ok;
}

// Searches in the order of adding, so where two areas overlap the earlier element answers.
// Elements without an input face are passed over and do not block those behind them.
VornUiLayerHost* VornUiLayer::elementAt(Point point) const {
    for (const auto& element : elements_)
        if (!element->inputClient.isNull() && contains(element->bounds, point))
            return element.get();
    return nullptr;
}

ReturnCode VornUiLayer::hitTest(Point point, std::int32_t) { return elementAt(point) != nullptr ? Ok : Fail; }

ReturnCode VornUiLayer::onPointerMove(Point point, std::int32_t flags) {
    VornUiLayerHost* element = elementAt(point);
    if (element == nullptr)
        return Fail;
    // Clients expect points relative to their own corner: (25, 40) on an element at (20, 30)
    // arrives as (5, 10). The client's answer is returned as it is.
    return element->inputClient.get()->onPointerMove({point.x - element->bounds.left, point.y - element->bounds.top},
                                                     flags);
}

ReturnCode VornUiLayer::getToolTip(Point point, vorn::api::IString* text) {
    VornUiLayerHost* element = elementAt(point);
    if (element == nullptr)
        return Fail;
    return element->inputClient.get()->getToolTip({point.x - element->bounds.left, point.y - element->bounds.top},
                                                  text);
}

// Key presses go to the handler alone and are not offered to the elements.
ReturnCode VornUiLayer::onKeyPress(wchar_t character) { return keyHandler_ ? keyHandler_(character) : Fail; }

VornUiLayerHost* VornUiLayer::addElement(vorn::api::IUnknown* client) {
    if (client == nullptr)
        return nullptr;
    auto element = std::make_unique<VornUiLayerHost>();
    // Set before the client learns of its host, because every request the client forwards through
    // the record goes by way of the owner.
    element->owner = this;
    queryInto(client, element->drawingClient);
    queryInto(client, element->inputClient);
    if (element->drawingClient.isNull() && element->inputClient.isNull())
        return nullptr;
    // The list holds pointers, so this address stays valid when the list grows; the client keeps
    // it as its host.
    VornUiLayerHost* added = element.get();
    elements_.push_back(std::move(element));
    // The record has several host bases, so one is picked to stand for it; the client can query
    // the others from there. A client with both faces is told once, through its drawing face.
    vorn::api::IDrawingHost* face = added;
    if (!added->drawingClient.isNull())
        added->drawingClient.get()->setHost(face);
    else
        added->inputClient.get()->setHost(face);
    return added;
}

}  // namespace MV2
