#include "editor/ModuleView.h"

#include "document/CUG2.h"
#include "editor/Sdk3Helper.h"
#include "editor/SubViewPanel.h"
#include "editor/VornHelper.h"
#include "editor/VornToSDK3Context.h"
#include "foundation/conversion.h"
#include "foundation/vorn_processor_api.h"
#include "registry/InterfaceObject.h"
#include "registry/UgDatabase.h"

#include <algorithm>
#include <span>
#include <tuple>
#include <utility>

namespace MV2 {
namespace {

using vorn::drawing::Matrix3x2;
using vorn::drawing::Point;
using vorn::drawing::Rect;
using vorn::drawing::Size;

// View-model values of the wrong type read as missing instead of raising.
float readFloat(const Json::Value& entry, const char* key) {
    const Json::Value& value = entry[key];
    return value.isNumeric() ? value.asFloat() : 0.0f;
}

bool readBool(const Json::Value& entry, const char* key) {
    const Json::Value& value = entry[key];
    return (value.isBool() || value.isNumeric()) && value.asBool();
}

std::string readText(const Json::Value& entry, const char* key) {
    const Json::Value& value = entry[key];
    return value.isString() ? value.asString() : std::string{};
}

Point transformPoint(const Matrix3x2& m, Point p) {
    return {p.x * m._11 + p.y * m._21 + m._31, p.x * m._12 + p.y * m._22 + m._32};
}

Rect unionOf(const Rect& a, const Rect& b) {
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

// Releasing a face inside a noexcept reset would end the program if the
// object raised from its destructor; the extra reference keeps that release
// outside, where it is caught.
template <class T>
void releaseQuietly(vorn_sdk::CountedPtr<T>& face) noexcept {
    T* object = face.get();
    if (object == nullptr)
        return;
    try {
        object->addRef();
        face.reset();
        object->release();
    } catch (...) {
    }
}

// The interface `T` of a current-interface object as a counted reference, or null.
template <class T>
vorn_sdk::CountedPtr<T> queryCurrent(vorn::api::IUnknown* object) {
    void* face = nullptr;
    if (object->queryInterface(&T::guid, &face) != vorn::ReturnCodes::Ok || face == nullptr)
        return {};
    return vorn_sdk::CountedPtr<T>::adopt(static_cast<T*>(face));
}

}  // namespace

// ---- construction and destruction ------------------------------------------

ModuleView::ModuleView(Json::Value* element, ViewBase* owner) : ViewChild(element, owner) {
    if (element == nullptr || !element->isObject())
        return;
    const bool panel = owner != nullptr && owner->getViewType() == 128;
    bounds.left = readFloat(*element, panel ? "pl" : "sl");
    bounds.top = readFloat(*element, panel ? "pt" : "st");
    bounds.right = readFloat(*element, panel ? "pr" : "sr");
    bounds.bottom = readFloat(*element, panel ? "pb" : "sb");
    selected = readBool(*element, "selected");
    lookUpDescription(Utf8ToWstring(readText(*element, "type")));
}

ModuleView::ModuleView(const wchar_t* typeId, ViewBase* owner, int moduleHandle) : ViewChild(nullptr, owner) {
    handle = moduleHandle;
    lookUpDescription(typeId != nullptr ? typeId : L"");
}

void ModuleView::lookUpDescription(const std::wstring& typeId) {
    moduleInfo = CModuleFactory::Instance()->GetById(typeId);
    guard_ = GuiPartGuard(typeId);
}

ModuleView::~ModuleView() {
    pinsSetBeforeInit.clear();
    connections.clear();
    releaseFaces();
    title.clear();
    inputPinIds.clear();
    // The GUI object may still call its host while it goes.
    sdk3Helper.reset();
    vornHelper.reset();
}

template <class Visit>
void ModuleView::visitFaces(Visit&& visit) noexcept {
    // Release order: the current faces first, the older ones last.
    visit(subView, retired_.subView);
    visit(editor2, retired_.editor2);
    visit(drawingLayer, retired_.drawingLayer);
    visit(drawingClient, retired_.drawingClient);
    visit(inputClient, retired_.inputClient);
    visit(editor, retired_.editor);
    visit(legacyGraphics4, retired_.legacyGraphics4);
    visit(legacyGraphics3, retired_.legacyGraphics3);
    visit(legacyGraphics2, retired_.legacyGraphics2);
    visit(legacyGraphics, retired_.legacyGraphics);
    visit(legacyGui2B, retired_.legacyGui2B);
    visit(legacyGui2, retired_.legacyGui2);
    visit(legacyGui, retired_.legacyGui);
}

void ModuleView::releaseFaces() noexcept {
    visitFaces([](auto& live, auto&) { releaseQuietly(live); });
    visitFaces([](auto&, auto& retired) { releaseQuietly(retired); });
}

void ModuleView::retireGuiObject() noexcept {
    retired_.retired = true;
    visitFaces([](auto& live, auto& retired) { retired = std::move(live); });
}

// ---- binding ---------------------------------------------------------------

void ModuleView::Build() {
    if (moduleInfo == nullptr)
        return;
    vorn::IMpUnknown* object = nullptr;
    guiCall([&] { object = moduleInfo->Build(2, true); });
    if (object == nullptr && moduleInfo->getWindowType() == 0)
        guiCall([&] { object = moduleInfo->Build(1, true); });
    if (object == nullptr)
        return;
    queryPluginInterfaces(object);
    guiCall([&] { object->release(); });
}

void ModuleView::queryPluginInterfaces(vorn::IMpUnknown* object) {
    if (object == nullptr)
        return;
    // Both roots share one slot layout; the current faces are asked through the current root.
    auto* current = reinterpret_cast<vorn::api::IUnknown*>(object);
    guiCall([&] {
        subView = queryCurrent<ISubView>(current);
        editor2 = queryCurrent<vorn::api::IEditor2>(current);
        inputClient = queryCurrent<vorn::api::IInputClient>(current);
        editor = queryCurrent<vorn::api::IEditor>(current);
        drawingClient = queryCurrent<vorn::api::IDrawingClient>(current);
        drawingLayer = queryCurrent<vorn::api::IDrawingLayer>(current);
    });

    if (editor || drawingClient || editor2)
        vornHelper = std::make_unique<VornHelper>(this);
    if (editor) {
        vorn::api::IUnknown* host = static_cast<vorn::api::IEditorHost*>(vornHelper.get());
        guiCall([&] { editor->setHost(host); });
    }
    if (editor || drawingClient)
        return;
    bindOlderInterfaces(object);
}

void ModuleView::bindOlderInterfaces(vorn::IMpUnknown* object) {
    using vorn_sdk::queryCounted;
    guiCall([&] {
        legacyGui2 = queryCounted<vorn::IMpUserInterface2>(object, vorn::MP_IID_GUI_PLUGIN2);
        legacyGui2B = queryCounted<vorn::IMpUserInterface2B>(object, vorn::MP_IID_GUI_PLUGIN2B);
        legacyGui = queryCounted<vorn::IMpUserInterface>(object, vorn::MP_IID_GUI_PLUGIN);
        legacyGraphics = queryCounted<vorn_gui_api::IMpGraphics>(object, vorn_gui_api::MV_IID_GRAPHICS_MPGUI);
        legacyGraphics2 = queryCounted<vorn_gui_api::IMpGraphics2>(object, vorn_gui_api::MV_IID_GRAPHICS_MPGUI2);
        legacyGraphics3 = queryCounted<vorn_gui_api::IMpGraphics3>(object, vorn_gui_api::MV_IID_GRAPHICS_MPGUI3);
        legacyGraphics4 = queryCounted<vorn_gui_api::IMpGraphics4>(object, vorn_gui_api::MV_IID_GRAPHICS_MPGUI4);
    });

    if (legacyGraphics || legacyGui2 || legacyGui) {
        sdk3Helper = std::make_unique<Sdk3Helper>(this);
        if (legacyGraphics) {
            auto* current = reinterpret_cast<vorn::api::IUnknown*>(object);
            guiCall([&] { subView = queryCurrent<ISubView>(current); });
        }
    }
    vorn::IMpUnknown* host2 = static_cast<vorn::IMpUserInterfaceHost2*>(sdk3Helper.get());
    vorn::IMpUnknown* host1 = static_cast<vorn::IMpUserInterfaceHost*>(sdk3Helper.get());
    if (legacyGui2) {
        guiCall([&] { legacyGui2->setHost(host2); });
        return;
    }
    guiCall([&] {
        auto initialisation = queryCounted<vorn::IMpLegacyInitialization>(object, vorn::MP_IID_LEGACY_INITIALIZATION);
        if (initialisation)
            initialisation->setHost(host1);
        else if (auto* builtIn = dynamic_cast<IoldSchoolInitialisation*>(object))
            builtIn->setHost(host1);
    });
}

void ModuleView::BuildContainer(Json::Value* element, std::map<int, ModuleView*>& guiObjectMap) {
    auto* sub = vorn::editor::PluginEditorBase::make<SubView>(this, parent != nullptr ? parent->getViewType() : 0);
    queryPluginInterfaces(reinterpret_cast<vorn::IMpUnknown*>(static_cast<vorn::api::IEditor*>(sub)));
    IPresenter* outer = Presenter();
    if (outer != nullptr)
        sub->Init(outer->CreateSubPresenter(handle));
    vorn::api::IUnknown* host = vornHelper ? static_cast<vorn::api::IEditorHost*>(vornHelper.get()) : nullptr;
    sub->setHost(host);
    if (parent != nullptr)
        sub->setDialogHost(parent->getDialogHost());
    sub->BuildModules(element, guiObjectMap);
    IPresenter* inner = sub->Presenter();
    if (outer != nullptr && inner != nullptr && outer->GetPatchManager() != inner->GetPatchManager())
        sub->BuildPatchCableNotifier(guiObjectMap);
    // The bound faces keep it.
    sub->release();
}

void ModuleView::initialize() {
    if (legacyGui2)
        guiCall([&] { legacyGui2->initialize(); });
    else if (legacyGui)
        guiCall([&] { legacyGui->initialize(); });
    initialised = true;
    pinsSetBeforeInit.clear();
}

void ModuleView::process() {
    dirty = false;
    if (editor2)
        guiCall([&] { editor2->process(); });
    else if (subView)
        guiCall([&] { subView->process(); });
}

void ModuleView::receiveMessageFromAudio(void* message) {
    if (message == nullptr)
        return;
    // Only older-interface objects hear from their audio part this way.
    const auto* record = static_cast<const SdkMessageRecord*>(message);
    if (legacyGui2)
        guiCall([&] { legacyGui2->receiveMessageFromAudio(record->messageId, record->size, record->data); });
    if (legacyGui)
        guiCall([&] {
            legacyGui->receiveMessageFromAudio(record->messageId, record->size, const_cast<void*>(record->data));
        });
}

void ModuleView::preDelete() {
    for (const auto& [ownPin, link] : connections) {
        ModuleView* remote = link.otherModule;
        if (remote == nullptr || remote == this)
            continue;
        auto& theirs = remote->connections;
        const std::int32_t localPin = ownPin;
        const auto found = std::find_if(theirs.begin(), theirs.end(), [&](const auto& entry) {
            return entry.second.otherModule == this && entry.second.otherModulePinId == localPin;
        });
        if (found != theirs.end())
            theirs.erase(found);
    }
    connections.clear();
}

// ---- geometry --------------------------------------------------------------

void ModuleView::OnMoved(Rect& newRect) {
    const Rect oldClip = getClipArea();
    const float width = newRect.right - newRect.left;
    const float height = newRect.bottom - newRect.top;
    if (width == bounds.right - bounds.left && height == bounds.bottom - bounds.top) {
        arrange(newRect);
    } else {
        Size desired{};
        measure({width, height}, &desired);
        arrange({newRect.left, newRect.top, newRect.left + desired.width, newRect.top + desired.height});
    }
    if (parent == nullptr)
        return;
    parent->ChildInvalidateRect(unionOf(oldClip, getClipArea()));
    parent->OnChildMoved();
}

void ModuleView::InvalidatePluginRect(const Rect* rect) {
    if (parent == nullptr)
        return;
    if (rect == nullptr) {
        parent->ChildInvalidateRect(bounds);
        return;
    }
    const float dx = bounds.left + pluginRect.left;
    const float dy = bounds.top + pluginRect.top;
    parent->ChildInvalidateRect({rect->left + dx, rect->top + dy, rect->right + dx, rect->bottom + dy});
}

void ModuleView::InvalidateMeasure() {
    if (!initialised)
        return;
    const Size current{bounds.right - bounds.left, bounds.bottom - bounds.top};
    Size desired{};
    measure(current, &desired);
    if (desired.width == current.width && desired.height == current.height) {
        arrange(bounds);
        InvalidatePluginRect(nullptr);
    } else if (IPresenter* presenter = Presenter()) {
        presenter->DirtyView();
    }
}

Matrix3x2 ModuleView::GetTransformToTopView() const {
    Matrix3x2 result{};
    result._31 = bounds.left;
    result._32 = bounds.top;
    if (parent == nullptr)
        return result;
    // The translation first, then the canvas's own transform.
    const Matrix3x2 m = parent->GetTransformToTopView();
    result = m;
    result._31 = bounds.left * m._11 + bounds.top * m._21 + m._31;
    result._32 = bounds.left * m._12 + bounds.top * m._22 + m._32;
    return result;
}

Rect ModuleView::MapPluginRectToView(Rect rect) const {
    const Matrix3x2 transform = GetTransformToTopView();
    const Point topLeft = transformPoint(transform, {rect.left + pluginRect.left, rect.top + pluginRect.top});
    const Point bottomRight =
        transformPoint(transform, {rect.right + pluginRect.left, rect.bottom + pluginRect.top});
    return {topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
}

void ModuleView::renderLegacyClient(Graphics& graphics) {
    vorn::drawing::api::IDeviceContext* context = graphics.get();
    if (!legacyGraphics || context == nullptr)
        return;
    void* older = nullptr;
    if (context->queryInterface(&VornDrawing_API::MV_IID_DEVICECONTEXT_MPGUI, &older) == vorn::ReturnCodes::Ok &&
        older != nullptr) {
        guiCall([&] { legacyGraphics->OnRender(static_cast<VornDrawing_API::IMpDeviceContext*>(older)); });
        static_cast<vorn::IMpUnknown*>(older)->release();
        return;
    }
    VornDrawing_API::IMpFactory* factory = nullptr;
    if (!sdk3Helper || sdk3Helper->GetDrawingFactory(&factory) != vorn::ReturnCodes::Ok || factory == nullptr)
        return;
    mv::UniversalGraphicsContext2 bridge(context, factory);
    guiCall([&] { legacyGraphics->OnRender(bridge.older()); });
    factory->release();
}

// ---- capture ---------------------------------------------------------------

std::int32_t ModuleView::setCaptureFromHost() {
    capturedFromHost = true;
    if (parent == nullptr)
        return vorn::ReturnCodes::Fail;
    parent->setCapture(this);
    return vorn::ReturnCodes::Ok;
}

std::int32_t ModuleView::releaseCaptureFromHost() {
    capturedFromHost = false;
    if (parent == nullptr)
        return vorn::ReturnCodes::Fail;
    parent->setCapture(nullptr);
    return vorn::ReturnCodes::Ok;
}

bool ModuleView::getCaptureFromHost() const { return capturedFromHost; }

// ---- GUI pin routing -------------------------------------------------------
//
// A value relayed along a chain of views would nest one setPin in the next, a
// call stack as deep as the chain. Instead the views a value passes through
// stand on one stack of frames that one loop works down: the order of
// deliveries is that of the nested calls, without their depth.

namespace {
// At most this many deliveries nest in one view; deeper ones are dropped, which ends rings.
constexpr std::int32_t kMaxPinNesting = 10;

// A ring ends at the nesting limit, but in a dense mesh every level fans out again and the
// deliveries of one value grow with the power of the nesting depth: six relaying views with a
// fan-out, a fan-in and a converter's loop made 647,485 of them. One value therefore makes at
// most this many deliveries, far above what a mesh without that growth needs; the rest of it
// is dropped.
constexpr std::uint32_t kMaxDeliveriesPerValue = 10000;

/// A view the value passes through, with the routes it has still to take: one that has more
/// than one, or where a walk starts.
struct RelayFrame {
    ModuleView* view;
    ModuleView* from;  // the value is not sent back to its fromPin
    const GuiConnectionMap::Route* next;
    const GuiConnectionMap::Route* end;
    std::int32_t fromPin;
    std::int32_t pin;
    std::uint32_t generation;  // of the view's connections, when its routes were looked up
    bool delivered;            // the view took the value: its nesting ends with the frame
    std::size_t nestedMark;    // the deliveries above this one were made on the frame's routes
};

/// A view that took the value and is nested in it until the value's way on from there is done.
struct NestedDelivery {
    ModuleView* view;
    std::int32_t pin;
};

// The value being routed: every setPin and pinTransmit nested in the first one carries it (a
// relaying object transmits from inside its delivery). GUI thread only.
struct Routing {
    std::int32_t depth = 0;
    std::uint32_t deliveries = 0;
    // Innermost last; their storage is kept from one value to the next. A chain of views with
    // one route on each leaves only its deliveries here, no frames.
    std::vector<RelayFrame> frames;
    std::vector<NestedDelivery> nested;
};
constinit Routing routing;

struct RoutingScope {
    RoutingScope() noexcept {
        if (routing.depth++ == 0)
            routing.deliveries = 0;
    }
    ~RoutingScope() { --routing.depth; }
    RoutingScope(const RoutingScope&) = delete;
    RoutingScope& operator=(const RoutingScope&) = delete;
};

/// Counts a delivery of the value being routed; false once the value had its share.
bool takeDelivery() noexcept { return routing.deliveries++ < kMaxDeliveriesPerValue; }

/// The frames and deliveries one walk pushes. Only an exception out of a view's onPinValue
/// leaves some behind: they are unwound with it, so that no view stays nested.
class RelayWalk {
public:
    RelayWalk() noexcept : base(routing.frames.size()), nestedBase(routing.nested.size()) {}
    ~RelayWalk() {
        if (routing.frames.size() > base) [[unlikely]]
            routing.frames.erase(routing.frames.begin() + static_cast<std::ptrdiff_t>(base), routing.frames.end());
        while (routing.nested.size() > nestedBase) [[unlikely]] {
            --routing.nested.back().view->pinNestingDepth;
            routing.nested.pop_back();
        }
    }
    RelayWalk(const RelayWalk&) = delete;
    RelayWalk& operator=(const RelayWalk&) = delete;

    const std::size_t base;
    const std::size_t nestedBase;
};

/// The routes of `pin`, less those at either end that lead straight back to `from`'s
/// `fromPin`: taking them delivers nothing, a view whose routes all do so is left at once, and
/// one in a chain keeps the single route the walk follows without a frame.
__attribute__((always_inline)) inline std::pair<const GuiConnectionMap::Route*, const GuiConnectionMap::Route*>
routesOn(const GuiConnectionMap& connections, std::int32_t pin, const ModuleView* from, std::int32_t fromPin) {
    const std::span<const GuiConnectionMap::Route> routes = connections.routesOf(pin);
    const GuiConnectionMap::Route* next = routes.data();
    const GuiConnectionMap::Route* end = next + routes.size();
    const auto leadsBack = [from, fromPin](const GuiConnectionMap::Route& route) {
        return route.otherModule == from && route.otherPin == fromPin;
    };
    while (next != end && leadsBack(*next))
        ++next;
    while (end != next && leadsBack(end[-1]))
        --end;
    return {next, end};
}

/// Ends the nesting of the deliveries above `mark`, innermost first.
__attribute__((always_inline)) inline void leaveNestedAbove(std::size_t mark) {
    auto& nested = routing.nested;
    const NestedDelivery* const bottom = nested.data() + mark;
    const NestedDelivery* top = std::to_address(nested.end());
    while (top != bottom) {
        --top;
        ModuleView* const view = top->view;
        --view->pinNestingDepth;
        if (!view->initialised) [[unlikely]] {
            // Off the stack before anything that may throw.
            const std::int32_t pin = top->pin;
            nested.erase(nested.begin() + (top - nested.data()), nested.end());
            view->pinsSetBeforeInit.push_back(pin);
        }
    }
    nested.erase(nested.begin() + static_cast<std::ptrdiff_t>(mark), nested.end());
}
}  // namespace

// Both run once per level of a relaying chain: kept inside the walk's loop.
__attribute__((always_inline)) inline void ModuleView::deliverToGuiObject(std::int32_t pin, std::int32_t voice,
                                                                          std::int32_t size, const void* data,
                                                                          bool markDirty) {
    if (editor) [[likely]] {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        guiCall([&] { editor->setPin(pin, voice, size, bytes); });
        if (markDirty && editor2) [[unlikely]] {
            if (parent != nullptr)
                parent->markDirtyChild(this);
            else
                dirty = true;
        } else if (editor) {
            guiCall([&] { editor->notifyPin(pin, voice); });
        }
    }
    if (legacyGui2) [[unlikely]] {
        guiCall([&] { legacyGui2->setPin(pin, voice, size, data); });
        if (legacyGui2B)
            guiCall([&] { legacyGui2B->notifyPin(pin, voice); });
    } else if (legacyGui) [[unlikely]] {
        // The first version takes the bytes as writable; it does not write them.
        guiCall([&] { legacyGui->setPin(pin, voice, size, const_cast<void*>(data)); });
        if (legacyGui)
            guiCall([&] { legacyGui->notifyPin(pin, voice); });
    }
}

__attribute__((always_inline)) inline const GuiConnectionMap::Route*
ModuleView::enterRelay(ModuleView* from, std::int32_t fromPin, std::int32_t pin, std::int32_t voice, std::int32_t size,
                       const void* data, const GuiConnectionMap::Route* via, std::uint32_t viaGeneration,
                       bool followSingle) {
    // The routes the value took from here last time it came this way, read before the delivery
    // may rewire the sending view.
    const GuiConnectionMap::Onward cached = via != nullptr ? via->onward : GuiConnectionMap::Onward{};
    // Recorded first, so that a walk unwinding past it ends this view's nesting too.
    routing.nested.push_back({this, pin});
    ++pinNestingDepth;
    deliverToGuiObject(pin, voice, size, data, true);
    // The routes as they are once the object had the value: it may have rewired the view.
    const GuiConnectionMap::Route* next = cached.next;
    const GuiConnectionMap::Route* end = cached.end;
    std::uint32_t generation = cached.generation;
    if (next == nullptr || generation != connections.generation()) [[unlikely]] {
        std::tie(next, end) = routesOn(connections, pin, from, fromPin);
        generation = connections.generation();
        // Kept on the route the value came over, unless the sending view was rewired meanwhile.
        if (via != nullptr && from->connections.generation() == viaGeneration)
            via->onward = {next, end, generation};
    }
    if (next == end) {
        leaveNestedAbove(routing.nested.size() - 1);
        return nullptr;
    }
    if (followSingle && next + 1 == end)
        return next;
    routing.frames.push_back({this, from, next, end, fromPin, pin, generation, true, routing.nested.size()});
    return nullptr;
}

void ModuleView::onPinValue(ModuleView*, std::int32_t, std::int32_t, std::int32_t, const void*) {
    pinValuesUnwatched_ = true;
}

void ModuleView::relayFrom(std::size_t base, std::int32_t voice, std::int32_t size, const void* data) {
    auto& frames = routing.frames;
    for (;;) {
        // Ends the nesting of what was delivered on the top frame's routes, and leaves every
        // finished frame. A GUI object that rewires a view while a value passes ends that view's
        // walk: the routes moved.
        for (;;) {
            if (frames.data() + base == std::to_address(frames.end()))
                return;
            const RelayFrame& top = frames.back();
            if (routing.nested.size() > top.nestedMark)
                leaveNestedAbove(top.nestedMark);
            if (top.next != top.end && top.view->connections.generation() == top.generation)
                break;
            const bool delivered = top.delivered;
            frames.pop_back();
            if (delivered)
                leaveNestedAbove(routing.nested.size() - 1);
        }
        RelayFrame& frame = frames.back();
        const GuiConnectionMap::Route* route = frame.next++;
        if (route->otherModule == frame.from && route->otherPin == frame.fromPin)
            continue;  // not sent back where it came from
        ModuleView* from = frame.view;
        std::int32_t fromPin = frame.pin;
        std::uint32_t fromGeneration = frame.generation;
        // Along a chain every view has one route on: it is taken here, hop after hop, and the
        // views stay nested until the walk is back at this frame.
        for (;;) {
            ModuleView* const target = route->otherModule;
            const std::int32_t pin = route->otherPin;
            // What setPin does, with the target's routes left to this loop instead of a nested walk.
            // The route is where it was unless onPinValue rewired the sending view: nothing else
            // ran since its routes were checked.
            bool routeStays = true;
            if (!target->pinValuesUnwatched_) [[unlikely]] {
                target->onPinValue(from, pin, voice, size, data);
                routeStays = from->connections.generation() == fromGeneration;
            }
            if (target->pinNestingDepth >= kMaxPinNesting || !takeDelivery())
                break;
            // Null where the target has no way on, or fans out: its routes are then taken one by
            // one from the top of the stack.
            const GuiConnectionMap::Route* const onward =
                target->enterRelay(from, fromPin, pin, voice, size, data, routeStays ? route : nullptr, fromGeneration,
                                   true);
            if (onward == nullptr)
                break;
            route = onward;
            from = target;
            fromPin = pin;
            // Its routes were checked against it in enterRelay, with nothing run since.
            fromGeneration = target->connections.generation();
        }
    }
}

std::int32_t ModuleView::setPin(ModuleView* from, std::int32_t fromPin, std::int32_t pin, std::int32_t voice,
                                std::int32_t size, const void* data) {
    if (!pinValuesUnwatched_)
        onPinValue(from, pin, voice, size, data);
    if (pinNestingDepth >= kMaxPinNesting)
        return 0;
    const RoutingScope scope;
    if (!takeDelivery())
        return 0;
    const RelayWalk walk;
    enterRelay(from, fromPin, pin, voice, size, data, nullptr, 0, false);
    relayFrom(walk.base, voice, size, data);
    return 0;
}

std::int32_t ModuleView::pinTransmit(std::int32_t pin, std::int32_t size, const void* data, std::int32_t voice) {
    const RoutingScope scope;
    {
        const RelayWalk walk;
        const auto [next, end] = routesOn(connections, pin, nullptr, 0);
        routing.frames.push_back(
            {this, nullptr, next, end, 0, pin, connections.generation(), false, routing.nested.size()});
        relayFrom(walk.base, voice, size, data);
    }
    if (!initialised)
        pinsSetBeforeInit.push_back(pin);
    if (pinNestingDepth < kMaxPinNesting &&
        std::find(inputPinIds.begin(), inputPinIds.end(), pin) != inputPinIds.end() && takeDelivery()) {
        ++pinNestingDepth;
        deliverToGuiObject(pin, voice, size, data, false);
        --pinNestingDepth;
    }
    return 0;
}

bool ModuleView::isPinConnectionActive(std::int32_t pin) const {
    const auto [first, last] = connections.equal_range(pin);
    return std::any_of(first, last, [](const auto& entry) {
        return entry.second.otherModule != nullptr && !entry.second.otherModule->isMuted();
    });
}

void ModuleView::listGuiPins(morvalent::IPinsCallback* callback) {
    if (callback == nullptr || moduleInfo == nullptr || moduleInfo->guiPins.empty())
        return;
    std::int32_t reported = 0;
    const InterfaceObject* lastPin = nullptr;
    const auto report = [&](const InterfaceObject& pin) {
        const auto direction = pin.GetDirection() == DR_IN ? vorn::PinDirection::In : vorn::PinDirection::Out;
        guiCall([&] { callback->onPin(direction, pin.GetDatatype()); });
        ++reported;
    };
    for (const auto& [id, pin] : moduleInfo->guiPins) {
        if (pin == nullptr)
            continue;
        report(*pin);
        lastPin = pin;
    }
    if (lastPin == nullptr || (lastPin->GetFlags() & IO_FLAGS::AUTO_DUPLICATE) == 0)
        return;
    // A stored count is capped as the document caps pins.
    const std::int32_t wanted = std::min(pinCount, static_cast<std::int32_t>(CUG::kMaxPinsFromFile));
    while (reported < wanted && !retired_.retired)
        report(*lastPin);
}

}  // namespace MV2
