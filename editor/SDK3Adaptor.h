#pragma once
// An older (version 3) drawing-GUI object as a child of the current layer
// system: SDK3Adaptor is a current editor on the outside, and its embedded
// SDK3AdaptorClient is the host the older object talks to. Rectangles, points,
// pointer flags and key characters pass through unchanged: the older object
// lives in the coordinates of the adaptor's parent.

#include "editor/VornToSDK3Context.h"
#include "foundation/vorn_gui_legacy_api.h"
#include "foundation/vorn_gui_legacy_client_api.h"
#include "foundation/vorn_gui_module_api.h"
#include "foundation/vorn_legacy_drawing_api.h"
#include "sdk/GuiPartGuard.h"
#include "sdk/PluginEditor.h"
#include "sdk/counted_ptr.h"

#include <cstdint>
#include <memory>
#include <vector>

class SDK3Adaptor;

/// The host of the older object; lives exactly as long as its adaptor, so
/// addRef and release count nothing. GUI thread only.
class SDK3AdaptorClient final : public vorn_gui::IMpGraphicsHost,
                                public vorn::IMpUserInterfaceHost2,
                                public legacy::IGraphicsRedrawClient {
public:
    /// The client of `adaptor`, which owns it. // [GUI thread]
    explicit SDK3AdaptorClient(SDK3Adaptor* adaptor) noexcept : adaptor_(adaptor) {}
    SDK3AdaptorClient(const SDK3AdaptorClient&) = delete;
    SDK3AdaptorClient& operator=(const SDK3AdaptorClient&) = delete;
    /// Lets the older object go, then the factories. // [GUI thread]
    ~SDK3AdaptorClient();

    /// Its three faces by their ids; the adaptor's dialog and drawing hosts by theirs. // [GUI thread]
    vorn::ReturnCode queryInterface(const vorn::MpGuid& iid, void** returnInterface) override;
    std::int32_t addRef() override { return 1; }
    std::int32_t release() override { return 1; }

    /// A file dialog of the dialog host; -1 and nothing written without one. // [GUI thread]
    vorn::ReturnCode createFileDialog(std::int32_t dialogType, vorn_gui::legacy::IMpFileDialog** returnFileDialog) override;
    /// The older factory, with a reference; -1 and nothing written before there is one. // [GUI thread]
    vorn::ReturnCode GetDrawingFactory(VornDrawing_API::IMpFactory** returnFactory) override;
    /// The drawing host's invalidateRect with the same rectangle; -1 without one. // [GUI thread]
    vorn::ReturnCode invalidateRect(const VornDrawing_API::MP1_RECT* invalidRect) override;
    /// Nothing to do: the layer is sized by its parent; 0. // [GUI thread]
    vorn::ReturnCode invalidateMeasure() override { return vorn::ReturnCodes::Ok; }
    /// The input host's answer; -1 without one. // [GUI thread]
    vorn::ReturnCode setCapture() override;
    /// 1 and 0 while captured, else 0 and -1; -1 and nothing written without an input host. // [GUI thread]
    vorn::ReturnCode getCapture(std::int32_t& returnValue) override;
    /// The input host's answer; -1 without one. // [GUI thread]
    vorn::ReturnCode releaseCapture() override;
    /// A popup menu of the dialog host; -1 and nothing written without one. // [GUI thread]
    vorn::ReturnCode createPlatformMenu(VornDrawing_API::MP1_RECT* rect,
                                        vorn_gui::legacy::IMpPlatformMenu** returnMenu) override;
    /// A text editor of the dialog host; -1 and nothing written without one. // [GUI thread]
    vorn::ReturnCode createPlatformTextEdit(VornDrawing_API::MP1_RECT* rect,
                                            vorn_gui::legacy::IMpPlatformText** returnTextEdit) override;
    /// A box whose stock dialog comes from the dialog host the adaptor has when it is shown;
    /// -1 and nothing written while there is none. // [GUI thread]
    vorn::ReturnCode createOkCancelDialog(std::int32_t dialogType,
                                          vorn_gui::legacy::IMpOkCancelDialog** returnDialog) override;
    /// The older object's own call before a repaint. // [GUI thread]
    void preGraphicsRedraw() override;

    /// A layer has no pins or module: nothing sent; 0. // [GUI thread]
    vorn::ReturnCode pinTransmit(std::int32_t pinId, std::int32_t size, const void* data, std::int32_t voice) override;
    /// None: null and -1. // [GUI thread]
    vorn::ReturnCode createPinIterator(vorn::IMpPinIterator** returnIterator) override;
    /// None: -1 written, -1. // [GUI thread]
    vorn::ReturnCode getHandle(std::int32_t& returnHandle) override;
    /// Nothing sent; 0. // [GUI thread]
    vorn::ReturnCode sendMessageToAudio(std::int32_t id, std::int32_t size, const void* data) override;
    /// 0. // [GUI thread]
    vorn::ReturnCode ClearResourceUris() override;
    /// Not resolved: nothing written; -1. // [GUI thread]
    vorn::ReturnCode RegisterResourceUri(const char* resourceName, const char* resourceType,
                                         vorn::IString* returnUri) override;
    /// Not opened: null and -1. // [GUI thread]
    vorn::ReturnCode OpenUri(const char* fullUri, vorn::IProtectedFile2** returnStream) override;
    /// Not resolved: nothing written; -1. // [GUI thread]
    vorn::ReturnCode FindResourceU(const char* resourceName, const char* resourceType,
                                   vorn::IString* returnUri) override;
    /// 0. // [GUI thread]
    vorn::ReturnCode LoadPresetFile_DEPRECATED(const char* presetFilePath) override;

private:
    friend class SDK3Adaptor;

    /// Tells the older object which of its context-menu items was chosen.
    void chooseContextItem(std::int32_t id) noexcept;
    /// The older factory the older object is given: the native one, else the bridge; null before a host.
    VornDrawing_API::IMpFactory* olderFactory() const noexcept;
    /// The graphics face while the older object is usable.
    vorn_gui_api::IMpGraphics4* usableGraphics() const noexcept;
    /// Runs a call into the older object; false when it is unusable or raised.
    template <class Call>
    bool call(Call&& body) noexcept {
        return guard_.call(std::forward<Call>(body));
    }

    SDK3Adaptor* adaptor_;
    vorn_sdk::CountedPtr<vorn_gui_api::IMpGraphics4> graphics_;
    vorn_sdk::CountedPtr<vorn_gui_api::IMpKeyClient> keyClient_;
    vorn_sdk::CountedPtr<legacy::IGraphicsRedrawClient> redrawClient_;
    vorn_sdk::CountedPtr<vorn::IMpUserInterface2B> gui2B_;
    vorn::drawing::Rect clientRect_{};
    vorn_sdk::CountedPtr<VornDrawing_API::IMpFactory2> nativeFactory_;
    /// Without a native factory: the bridge over the host's current factory. One is kept per factory
    /// seen, since the object may still draw through one it was handed before the host changed.
    std::vector<std::unique_ptr<mv::VornToSDK3Factory>> bridgeFactories_;
    mv::VornToSDK3Factory* bridgeFactory_ = nullptr;
    GuiPartGuard guard_{std::wstring{}};
    /// Points at this client until it is destroyed; late menu choices look here first.
    std::shared_ptr<SDK3AdaptorClient*> alive_ = std::make_shared<SDK3AdaptorClient*>(this);
};

/// Made by the pile with one reference; the last release deletes it.
class SDK3Adaptor final : public vorn::editor::PluginEditor, public vorn::api::IGraphicsRedrawClient {
public:
    SDK3Adaptor() = default;
    ~SDK3Adaptor() override = default;

    /// The redraw face for its id and the root; the editor, input and drawing faces by theirs. // [GUI thread]
    vorn::ReturnCode queryInterface(const vorn::api::Guid* iid, void** returnInterface) override;
    std::int32_t addRef() override { return PluginEditor::addRef(); }
    std::int32_t release() override { return PluginEditor::release(); }
    /// The hosts, then the older factory the drawing host offers (or a bridge to its current one). // [GUI thread]
    vorn::ReturnCode setHost(vorn::api::IUnknown* host) override;

    /// Takes the older object's faces, gives it its host and initialises it; measures and
    /// arranges it at once when the bounds are known. // [GUI thread]
    void attachClient(vorn::IMpUnknown* object);

    /// The older object's desired size; the available size without one. Always 0. // [GUI thread]
    vorn::ReturnCode measure(const vorn::drawing::Size* available, vorn::drawing::Size* desired) override;
    /// [GUI thread]
    vorn::ReturnCode arrange(const vorn::drawing::Rect* finalRect) override;
    /// Red over the bounds without an older object; otherwise its drawing, clipped to the bounds. // [GUI thread]
    vorn::ReturnCode render(vorn::drawing::api::IDeviceContext* context) override;
    /// [GUI thread]
    vorn::ReturnCode getClipArea(vorn::drawing::Rect* clipArea) override;
    /// The older object's answer; -1 without one. // [GUI thread]
    vorn::ReturnCode onPointerDown(vorn::drawing::Point point, std::int32_t flags) override;
    /// [GUI thread]
    vorn::ReturnCode onPointerMove(vorn::drawing::Point point, std::int32_t flags) override;
    /// [GUI thread]
    vorn::ReturnCode onPointerUp(vorn::drawing::Point point, std::int32_t flags) override;
    /// [GUI thread]
    vorn::ReturnCode onMouseWheel(vorn::drawing::Point point, std::int32_t flags, std::int32_t delta) override;
    /// The key client's answer; -1 without one. // [GUI thread]
    vorn::ReturnCode onKeyPress(wchar_t character) override;
    /// The older object's items, each calling its onContextMenu when chosen; -1 without a context-menu face. // [GUI thread]
    vorn::ReturnCode populateContextMenu(vorn::drawing::Point point, vorn::api::IUnknown* sink) override;
    /// [GUI thread]
    void preGraphicsRedraw() override;

    /// The host the older object sees. // [GUI thread]
    SDK3AdaptorClient& client() noexcept { return client_; }

private:
    template <class Call>
    vorn::ReturnCode pointer(Call&& body) noexcept;

    SDK3AdaptorClient client_{this};
};
