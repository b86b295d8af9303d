/*
 * Lets an editor object with the older interfaces run under a host that speaks the current ones.
 * SDK3Adaptor takes the current calls and passes them to the object through faces kept in client_,
 * while SDK3AdaptorClient is the host that the object sees and sends its requests on to the
 * current hosts. Apart from releases, calls into the object go through client_.call, which reports
 * whether they succeeded, since the object may raise. setHost picks the drawing factory, native or
 * bridged, and attachClient connects the object and replays a layout that is already known.
 * Callbacks that may outlive the client hold only a weak reference to alive_.
 */
#include "editor/SDK3Adaptor.h"

#include "editor/ContextMenuAdaptor.h"
#include "editor/LegacyDialogAdapters.h"
#include "editor/QueryFace.h"
#include "foundation/drawing_graphics.h"
#include "foundation/sdk_callbacks.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace {

using vorn::ReturnCode;
using namespace vorn::ReturnCodes;
using vorn::drawing::Point;
using vorn::drawing::Rect;
using vorn::drawing::Size;

// The older value types have the layout of the current ones; only the names differ.
VornDrawing_API::MP1_POINT older(Point p) noexcept {
    return {p.x, p.y};
}
// Used where a value is passed; the pointer arguments further down are reinterpreted in place,
// which works only while both layouts match.
VornDrawing_API::MP1_RECT older(const Rect& r) noexcept {
    return {r.left, r.top, r.right, r.bottom};
}
Rect current(const VornDrawing_API::MP1_RECT& r) noexcept {
    return {r.left, r.top, r.right, r.bottom};
}

/// The face I of an older object, queried inside `call` since the object may raise.
template <class I, class Call>
vorn_sdk::CountedPtr<I> olderFace(vorn::IMpUnknown* object, const vorn::MpGuid& iid, Call&& call) noexcept {
    void* face = nullptr;
    // The caller gets the same empty pointer whether the object is null, lacks the interface or
    // raised while being asked. Otherwise the result takes over the reference that queryInterface
    // added.
    if (object == nullptr || !call([&] { object->queryInterface(iid, &face); }))
        return {};
    return vorn_sdk::CountedPtr<I>::adopt(static_cast<I*>(face));
}

/// Lets an older reference go; the last one may end the object, which may raise.
template <class I>
void letGo(vorn_sdk::CountedPtr<I>& face) noexcept {
    // An exception leaving this noexcept function would end the program, and the client's
    // destructor releases through here too.
    try {
        face.reset();
    } catch (...) {
    }
}

}  // namespace

// ---- SDK3AdaptorClient -----------------------------------------------------

SDK3AdaptorClient::~SDK3AdaptorClient() {
    *alive_ = nullptr;
    // alive_ is emptied first, so a callback firing during these releases finds nobody. The older
    // object goes before the factories it may have been given, and bridgeFactory_ points into
    // bridgeFactories_, so it is cleared before them.
    letGo(redrawClient_);
    letGo(keyClient_);
    letGo(graphics_);
    letGo(gui2B_);
    bridgeFactory_ = nullptr;
    bridgeFactories_.clear();
    nativeFactory_.reset();
}

VornDrawing_API::IMpFactory* SDK3AdaptorClient::olderFactory() const noexcept {
    // The native factory wins even when bridges from an earlier host are still kept. The result is
    // null until setHost has found either kind.
    if (nativeFactory_)
        return nativeFactory_.get();
    return bridgeFactory_;
}

void SDK3AdaptorClient::chooseContextItem(std::int32_t id) noexcept {
    if (gui2B_)
        call([&] { gui2B_->onContextMenu(id); });
}

vorn_gui_api::IMpGraphics4* SDK3AdaptorClient::usableGraphics() const noexcept {
    // Gives the same null whether no object is attached or the guard has ruled it unusable, so
    // callers need one check. Ask again after each call into the object, because that call may
    // change the answer.
    return guard_.unusable() ? nullptr : graphics_.get();
}

ReturnCode SDK3AdaptorClient::queryInterface(const vorn::MpGuid& iid, void** returnInterface) {
    if (returnInterface == nullptr)
        return Fail;
    *returnInterface = nullptr;
    // These two interfaces belong to the current hosts, so the answer is the host's own object and
    // not this one.
    if (iid == vorn::api::IDialogHost::guid || iid == vorn::api::IDrawingHost::guid) {
        vorn::api::IUnknown* host = iid == vorn::api::IDialogHost::guid
                                        ? static_cast<vorn::api::IUnknown*>(adaptor_->getDialogHost())
                                        : static_cast<vorn::api::IUnknown*>(adaptor_->getDrawingHost());
        return host != nullptr ? host->queryInterface(&iid, returnInterface) : NoSupport;
    }
    vorn::IMpUnknown* face = nullptr;
    // Each cast picks the base that was asked for; with several bases their addresses can differ,
    // so the pointer must not be taken from this directly.
    if (iid == vorn::MP_IID_UI_HOST2)
        face = static_cast<vorn::IMpUserInterfaceHost2*>(this);
    else if (iid == vorn_gui::MV_IID_GRAPHICS_HOST || iid == vorn_gui::MV_IID_GRAPHICS_HOST_BASE ||
             iid == vorn::api::IUnknown::guid)
        face = static_cast<vorn_gui::IMpGraphicsHost*>(this);
    else if (iid == legacy::IGraphicsRedrawClient::guid)
        face = static_cast<legacy::IGraphicsRedrawClient*>(this);
    if (face == nullptr)
        return NoSupport;
    *returnInterface = face;
    return Ok;
}

ReturnCode SDK3AdaptorClient::createFileDialog(std::int32_t dialogType, vorn_gui::legacy::IMpFileDialog** out) {
    // The current dialog host makes the dialog and the adapter gives it the older interface the
    // caller expects. The menu and the text edit below take the same path.
    return handOverToAdapter<LegacyFileDialogAdapter>(
        makeCurrentDialog<vorn::api::IFileDialog>(adaptor_->getDialogHost(),
                                              [&](vorn::api::IDialogHost* host, vorn::api::IUnknown** made) {
                                                  host->createFileDialog(dialogType, made);
                                              }),
        out);
}

ReturnCode SDK3AdaptorClient::createPlatformMenu(VornDrawing_API::MP1_RECT* rect,
                                                 vorn_gui::legacy::IMpPlatformMenu** out) {
    return handOverToAdapter<LegacyMenuAdapter>(
        makeCurrentDialog<vorn::api::IPopupMenu>(adaptor_->getDialogHost(),
                                             [&](vorn::api::IDialogHost* host, vorn::api::IUnknown** made) {
                                                 host->createPopupMenu(reinterpret_cast<const Rect*>(rect), made);
                                             }),
        out);
}

ReturnCode SDK3AdaptorClient::createPlatformTextEdit(VornDrawing_API::MP1_RECT* rect,
                                                     vorn_gui::legacy::IMpPlatformText** out) {
    return handOverToAdapter<LegacyTextEditAdapter>(
        makeCurrentDialog<vorn::api::ITextEdit>(adaptor_->getDialogHost(),
                                            [&](vorn::api::IDialogHost* host, vorn::api::IUnknown** made) {
                                                host->createTextEdit(reinterpret_cast<const Rect*>(rect), made);
                                            }),
        out);
}

ReturnCode SDK3AdaptorClient::createOkCancelDialog(std::int32_t /*dialogType*/,
                                                   vorn_gui::legacy::IMpOkCancelDialog** out) {
    // Only the presence of a host is checked now. The type argument is ignored, as the kind
    // arrives with the title and text when the box is shown.
    if (out == nullptr || adaptor_->getDialogHost() == nullptr)
        return Fail;
    // The dialog host may be replaced before the box is shown, and the adaptor
    // may be gone by then: ask whichever host there is at that time, if any.
    std::weak_ptr<SDK3AdaptorClient*> alive = alive_;
    *out = new LegacyOkCancelDialogAdapter([alive](std::int32_t kind, const char* title, const char* text) {
        auto client = alive.lock();
        // Both tests matter: lock fails once the client is destroyed, while during its destructor
        // the lock can still succeed but the pointer is already null.
        vorn::api::IDialogHost* dialogs = client && *client != nullptr ? (*client)->adaptor_->getDialogHost() : nullptr;
        return makeCurrentDialog<vorn::api::IStockDialog>(dialogs,
                                                          [&](vorn::api::IDialogHost* host, vorn::api::IUnknown** made) {
                                                              host->createStockDialog(kind, title, text, made);
                                                          });
    });
    return Ok;
}

ReturnCode SDK3AdaptorClient::GetDrawingFactory(VornDrawing_API::IMpFactory** out) {
    VornDrawing_API::IMpFactory* factory = olderFactory();
    if (factory == nullptr || out == nullptr)
        return Fail;
    // The query hands out the face that older callers expect, whichever of the two factories is in
    // use.
    return factory->queryInterface(VornDrawing_API::MV_IID_FACTORY_MPGUI, reinterpret_cast<void**>(out));
}

ReturnCode SDK3AdaptorClient::invalidateRect(const VornDrawing_API::MP1_RECT* invalidRect) {
    vorn::api::IDrawingHost* host = adaptor_->getDrawingHost();
    if (host == nullptr)
        return Fail;
    return host->invalidateRect(reinterpret_cast<const Rect*>(invalidRect));
}

ReturnCode SDK3AdaptorClient::setCapture() {
    vorn::api::IInputHost* host = adaptor_->getInputHost();
    return host != nullptr ? host->setCapture() : Fail;
}

ReturnCode SDK3AdaptorClient::getCapture(std::int32_t& returnValue) {
    vorn::api::IInputHost* host = adaptor_->getInputHost();
    if (host == nullptr)
        return Fail;
    // Starts as false so that a host that writes nothing reads as no capture. The answer goes out
    // twice, in returnValue and in the code, so Fail can mean either no host or no capture.
    bool captured = false;
    host->getCapture(captured);
    returnValue = captured ? 1 : 0;
    return captured ? Ok : Fail;
}

ReturnCode SDK3AdaptorClient::releaseCapture() {
    vorn::api::IInputHost* host = adaptor_->getInputHost();
    return host != nullptr ? host->releaseCapture() : Fail;
}

void SDK3AdaptorClient::preGraphicsRedraw() {
    if (redrawClient_)
        call([&] { redrawClient_->preGraphicsRedraw(); });
}

// The data is dropped but reported as Ok, as in sendMessageToAudio below, so the object sees no
// error.
ReturnCode SDK3AdaptorClient::pinTransmit(std::int32_t, std::int32_t, const void*, std::int32_t) { return Ok; }

ReturnCode SDK3AdaptorClient::createPinIterator(vorn::IMpPinIterator** returnIterator) {
    // Cleared even though the call fails, so a caller that ignores the code is not left with a
    // stale pointer.
    if (returnIterator != nullptr)
        *returnIterator = nullptr;
    return Fail;
}

ReturnCode SDK3AdaptorClient::getHandle(std::int32_t& returnHandle) {
    returnHandle = -1;
    return Fail;
}

ReturnCode SDK3AdaptorClient::sendMessageToAudio(std::int32_t, std::int32_t, const void*) { return Ok; }

ReturnCode SDK3AdaptorClient::ClearResourceUris() { return Ok; }

ReturnCode SDK3AdaptorClient::RegisterResourceUri(const char*, const char*, vorn::IString*) { return Fail; }

ReturnCode SDK3AdaptorClient::OpenUri(const char*, vorn::IProtectedFile2** returnStream) {
    if (returnStream != nullptr)
        *returnStream = nullptr;
    return Fail;
}

// The string is left as it was; only the code tells the caller that there is no result.
ReturnCode SDK3AdaptorClient::FindResourceU(const char*, const char*, vorn::IString*) { return Fail; }

ReturnCode SDK3AdaptorClient::LoadPresetFile_DEPRECATED(const char*) { return Ok; }

// ---- SDK3Adaptor -----------------------------------------------------------

ReturnCode SDK3Adaptor::queryInterface(const vorn::api::Guid* iid, void** returnInterface) {
    if (iid == nullptr || returnInterface == nullptr)
        return Fail;
    return MV2::answerFace(returnInterface, MV2::redrawEditorFace(this, *iid));
}

ReturnCode SDK3Adaptor::setHost(vorn::api::IUnknown* host) {
    // The base goes first, since drawingHost_ is read right after it.
    PluginEditor::setHost(host);
    if (host == nullptr || drawingHost_ == nullptr)
        return Ok;
    vorn::api::IUnknown* made = nullptr;
    drawingHost_->getDrawingFactory(&made);
    auto factory = vorn_sdk::CountedPtr<vorn::api::IUnknown>::adopt(made);
    if (!factory)
        return Ok;
    void* native = nullptr;
    // A factory that answers to the older interface needs no bridge, and holding it also lets
    // render try its direct path.
    if (factory->queryInterface(&VornDrawing_API::MV_IID_FACTORY2_MPGUI, &native) == Ok && native != nullptr) {
        client_.nativeFactory_ = vorn_sdk::CountedPtr<VornDrawing_API::IMpFactory2>::adopt(
            static_cast<VornDrawing_API::IMpFactory2*>(native));
        return Ok;
    }
    // An earlier host may have left a native factory, which olderFactory would go on preferring to
    // the bridge.
    client_.nativeFactory_.reset();
    if (auto current = MV2::queryFace<vorn::drawing::api::IFactory>(factory.get())) {
        // Each bridge holds its factory, so the address of a kept one names no other factory.
        auto& kept = client_.bridgeFactories_;
        // Coming back to a known factory reuses its bridge. The unique_ptrs keep bridges at fixed
        // addresses while the vector grows, so bridge pointers handed out earlier stay valid.
        auto bridge = std::find_if(kept.begin(), kept.end(),
                                   [&current](const auto& b) { return b->bridged() == current.get(); });
        if (bridge == kept.end())
            bridge = kept.insert(kept.end(), std::make_unique<mv::VornToSDK3Factory>(current.get()));
        client_.bridgeFactory_ = bridge->get();
    }
    return Ok;
}

void SDK3Adaptor::attachClient(vorn::IMpUnknown* object) {
    auto ask = [this](auto&& body) { return client_.call(body); };
    // The previous object's faces all go before the new one is asked, so the four never mix two
    // objects. Any of them may come back empty.
    letGo(client_.graphics_);
    letGo(client_.keyClient_);
    letGo(client_.redrawClient_);
    letGo(client_.gui2B_);
    client_.graphics_ = olderFace<vorn_gui_api::IMpGraphics4>(object, vorn_gui_api::IMpGraphics4::guid, ask);
    client_.keyClient_ = olderFace<vorn_gui_api::IMpKeyClient>(object, vorn_gui_api::IMpKeyClient::guid, ask);
    client_.redrawClient_ = olderFace<legacy::IGraphicsRedrawClient>(object, legacy::IGraphicsRedrawClient::guid, ask);
    client_.gui2B_ = olderFace<vorn::IMpUserInterface2B>(object, vorn::MP_IID_GUI_PLUGIN2B, ask);

    if (vorn_gui_api::IMpGraphics4* graphics = client_.usableGraphics()) {
        auto gui = olderFace<vorn::IMpUserInterface2>(graphics, vorn::MP_IID_GUI_PLUGIN2, ask);
        if (gui) {
            vorn::IMpUnknown* host = static_cast<vorn_gui::IMpGraphicsHost*>(&client_);
            // Both steps share one guarded call, so initialize is skipped if setHost raises.
            client_.call([&] {
                gui->setHost(host);
                gui->initialize();
            });
            letGo(gui);
        }
    }

    // A right edge other than 0 is taken to mean that arrange came before the object did. The
    // layout is then replayed, measure first, since the object missed the original calls.
    if (bounds_.right != 0.0f) {
        if (vorn_gui_api::IMpGraphics4* graphics = client_.usableGraphics()) {
            const VornDrawing_API::MP1_SIZE available{bounds_.right - bounds_.left, bounds_.bottom - bounds_.top};
            VornDrawing_API::MP1_SIZE ignored{};
            client_.call([&] { graphics->measure(available, &ignored); });
            client_.clientRect_ = bounds_;
            client_.call([&] { graphics->arrange(older(bounds_)); });
        } else {
            client_.clientRect_ = bounds_;
        }
    }
}

ReturnCode SDK3Adaptor::measure(const Size* available, Size* desired) {
    if (available == nullptr || desired == nullptr)
        return Ok;
    *desired = *available;
    if (vorn_gui_api::IMpGraphics4* graphics = client_.usableGraphics()) {
        // Serves as input and output, so an object that writes nothing leaves the available size
        // in place. If the call fails, desired also stays at the available size.
        VornDrawing_API::MP1_SIZE wanted{available->width, available->height};
        if (client_.call([&] { graphics->measure(wanted, &wanted); }))
            *desired = {wanted.width, wanted.height};
    }
    return Ok;
}

ReturnCode SDK3Adaptor::arrange(const Rect* finalRect) {
    if (finalRect == nullptr)
        return Fail;
    // Stored even with no object attached: attachClient replays it and render clips to it.
    bounds_ = *finalRect;
    client_.clientRect_ = *finalRect;
    ReturnCode result = Ok;
    if (vorn_gui_api::IMpGraphics4* graphics = client_.usableGraphics()) {
        if (!client_.call([&] { result = graphics->arrange(older(*finalRect)); }))
            result = Fail;
    }
    return result;
}

ReturnCode SDK3Adaptor::getClipArea(Rect* clipArea) {
    if (clipArea == nullptr)
        return Fail;
    VornDrawing_API::MP1_RECT area = older(client_.clientRect_);
    ReturnCode result = Ok;
    if (vorn_gui_api::IMpGraphics4* graphics = client_.usableGraphics()) {
        if (!client_.call([&] { result = graphics->getClipArea(&area); })) {
            // The object may have written part of the area before raising, so the client rectangle
            // is put back.
            area = older(client_.clientRect_);
            result = Fail;
        }
    }
    *clipArea = current(area);
    return result;
}

ReturnCode SDK3Adaptor::render(vorn::drawing::api::IDeviceContext* context) {
    auto dc = MV2::queryFace<vorn::drawing::api::IDeviceContext>(context);
    if (!dc)
        return Fail;
    // Nothing between here and the pop returns early, and client_.call reports a raise as false,
    // so push and pop stay paired.
    dc->pushAxisAlignedClip(&bounds_);
    ReturnCode result = Ok;
    vorn_gui_api::IMpGraphics4* graphics = client_.usableGraphics();
    if (graphics == nullptr) {
        // With no usable object the area turns red, limited by the clip above, and the result is
        // still Ok.
        dc->clear(&vorn::drawing::Colors::Red);
    } else {
        void* olderContext = nullptr;
        // The direct path needs both a native factory and a context with the older interface; if
        // either is missing, the bridge below is used.
        if (client_.nativeFactory_ &&
            dc->queryInterface(&VornDrawing_API::MV_IID_DEVICECONTEXT_MPGUI, &olderContext) == Ok &&
            olderContext != nullptr) {
            // The context speaks the older interface itself.
            auto* own = static_cast<VornDrawing_API::IMpDeviceContext*>(olderContext);
            if (!client_.call([&] { result = graphics->OnRender(own); }))
                result = Fail;
            // Balances the reference from queryInterface, also after a failed OnRender.
            own->release();
        } else {
            // Lives only for this call, so the object must not keep the context beyond OnRender.
            mv::UniversalGraphicsContext2 bridge(dc.get(), client_.olderFactory());
            if (!client_.call([&] { result = graphics->OnRender(bridge.older()); }))
                result = Fail;
        }
    }
    dc->popAxisAlignedClip();
    return result;
}

// Shared by the pointer and wheel handlers: no usable object and a raise both come out as Fail,
// otherwise the object's own code is returned.
template <class Call>
ReturnCode SDK3Adaptor::pointer(Call&& body) noexcept {
    vorn_gui_api::IMpGraphics4* graphics = client_.usableGraphics();
    if (graphics == nullptr)
        return Fail;
    ReturnCode result = Fail;
    if (!client_.call([&] { result = body(graphics); }))
        return Fail;
    return result;
}

ReturnCode SDK3Adaptor::onPointerDown(Point point, std::int32_t flags) {
    return pointer([&](vorn_gui_api::IMpGraphics4* g) { return g->onPointerDown(flags, older(point)); });
}

ReturnCode SDK3Adaptor::onPointerMove(Point point, std::int32_t flags) {
    return pointer([&](vorn_gui_api::IMpGraphics4* g) { return g->onPointerMove(flags, older(point)); });
}

ReturnCode SDK3Adaptor::onPointerUp(Point point, std::int32_t flags) {
    return pointer([&](vorn_gui_api::IMpGraphics4* g) { return g->onPointerUp(flags, older(point)); });
}

ReturnCode SDK3Adaptor::onMouseWheel(Point point, std::int32_t flags, std::int32_t delta) {
    // The older interface takes the flags first and the point last, with the delta between them.
    return pointer([&](vorn_gui_api::IMpGraphics4* g) { return g->onMouseWheel(flags, delta, older(point)); });
}

ReturnCode SDK3Adaptor::onKeyPress(wchar_t character) {
    // Keys go to a face of their own that the object may lack, so they can fail while drawing
    // works.
    if (!client_.keyClient_)
        return Fail;
    ReturnCode result = Fail;
    if (!client_.call([&] { result = client_.keyClient_->OnKeyPress(character); }))
        return Fail;
    return result;
}

ReturnCode SDK3Adaptor::populateContextMenu(Point point, vorn::api::IUnknown* sink) {
    // The guard is tested directly because this path uses gui2B_ and does not pass through
    // usableGraphics.
    if (!client_.gui2B_ || client_.guard_.unusable())
        return Fail;
    auto items = MV2::queryFace<vorn::api::IContextItemSink>(sink);
    vorn::IMpUserInterface2B* gui = client_.gui2B_.get();
    // A choice may come after the adaptor is gone; it then reaches nobody.
    std::weak_ptr<SDK3AdaptorClient*> alive = client_.alive_;
    auto* callback = new vorn::sdk::PopupMenuCallback([alive](std::int32_t id) {
        if (auto client = alive.lock(); client && *client != nullptr)
            (*client)->chooseContextItem(id);
    });
    ReturnCode result = Fail;
    {
        // The inner block ends this adaptor before the callback is released. That release drops
        // the reference that came with new, so whoever keeps the callback for a later choice must
        // hold one of its own.
        ContextMenuAdaptor adaptor(items.get(), callback);
        vorn::IMpUnknown* face = static_cast<vorn::IMpContextItemSink*>(&adaptor);
        if (!client_.call([&] { result = gui->populateContextMenu(point.x, point.y, face); }))
            result = Fail;
    }
    callback->release();
    return result;
}

void SDK3Adaptor::preGraphicsRedraw() { client_.preGraphicsRedraw(); }
