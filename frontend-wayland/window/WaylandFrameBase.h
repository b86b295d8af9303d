#pragma once

#include "foundation/vorn_client_api.h"
#include "foundation/vorn_dialog_api.h"
#include "foundation/vorn_drawing_api.h"
#include "frontend-wayland/window/PortalBus.h"
#include "frontend-wayland/window/ShmBuffer.h"
#include "frontend-wayland/window/WaylandHostBase.h"

#include <cstdint>
#include <string>

struct wl_surface;
struct wp_viewport;
struct zxdg_exported_v2;
struct xdg_surface;
struct libdecor;

namespace vorn::wayland {

class Connection;
class InputDispatch;
class WaylandTextEdit;

/// A window surface that presents its drawing client through the CPU renderer into
/// shared memory, exports a handle for other programs' dialogs and hosts dialogs.
class WaylandFrameBase : public WaylandHostBase, public vorn::api::IDialogHost
{
public:
    ~WaylandFrameBase() override;

    /// The drawing, input and dialog faces; the root id gives the dialog face. [GUI thread]
    ReturnCode queryInterface(const vorn::api::Guid* iid, void** returnInterface) override;
    std::int32_t addRef() override { return 1; }
    std::int32_t release() override { return 1; }

    /// The parent surface of popups; none here. [GUI thread]
    virtual xdg_surface* popupParent() const { return nullptr; }
    /// Content coordinates in the coordinates of the surface popups are placed on. [GUI thread]
    virtual vorn::drawing::Rect toFrameCoordinates(const vorn::drawing::Rect& rect) const { return rect; }
    /// The decoration context popups draw with; none here. [GUI thread]
    virtual libdecor* decorContext() const { return nullptr; }
    /// The window's input dispatcher. [GUI thread]
    virtual InputDispatch& inputDispatch() = 0;

    // Text edits, menus, key listeners and dialogs for the window's clients; off the GUI
    // thread each is refused (Fail, nothing made). [GUI thread]
    ReturnCode createTextEdit(const vorn::drawing::Rect* rect, vorn::api::IUnknown** returnObject) override;
    ReturnCode createPopupMenu(const vorn::drawing::Rect* rect, vorn::api::IUnknown** returnObject) override;
    ReturnCode createKeyListener(const vorn::drawing::Rect* rect, vorn::api::IUnknown** returnObject) override;
    ReturnCode createFileDialog(std::int32_t dialogType, vorn::api::IUnknown** returnObject) override;
    ReturnCode createStockDialog(std::int32_t dialogType, const char* title, const char* text,
                                 vorn::api::IUnknown** returnObject) override;
    ReturnCode createColorDialog(vorn::drawing::Color initialColor, vorn::api::IUnknown** returnObject) override;

    /// A right press at `point`: the client fills a context menu, shown when it answers 0. [GUI thread]
    void showContextMenu(vorn::drawing::Point point);
    /// Detaches the old client and attaches `client` (null: none) for drawing and input. [GUI thread]
    void attachClient(vorn::api::IDrawingClient* client);
    /// Renders the client and writes the dirty part into a free buffer, attached and
    /// damaged; the caller commits. Nothing happens before the first configure, or
    /// when no buffer is free (the dirty state is kept for the next frame). [GUI thread]
    void present();
    /// One frame of `client`, with `textEdit` on top when given, rendered at `scale` into a new render target of `pixels`, then
    /// `area` of it encoded into `destination` (XRGB8888 rows of `stride` bytes). False
    /// when no render target could be made. [GUI thread]
    static bool renderFrame(cpugfx::Factory& factory, vorn::api::IDrawingClient& client, float scale,
                            vorn::drawing::SizeL pixels, uint8_t* destination, int32_t stride,
                            const vorn::drawing::RectL& area, WaylandTextEdit* textEdit = nullptr);
    /// Asks the compositor for a handle other programs can parent dialogs to. [GUI thread]
    void exportWindowHandle();
    /// Listener entry: the compositor's handle arrived. [GUI thread]
    static void onExported(void* data, zxdg_exported_v2* exported, const char* handle);
    /// Commits the surface and tells the buffers the attached one is shown. [GUI thread]
    void commitSurface();

    Connection* connection = nullptr; // not owned
    wl_surface* surface = nullptr;
    wp_viewport* viewport = nullptr;
    ShmBufferPair buffers;
    zxdg_exported_v2* exported = nullptr;
    /// "wayland:" and the compositor's handle; empty until it arrives.
    std::string exportedHandle;
    vorn::api::IDrawingClient* client = nullptr; // not owned
    vorn::drawing::api::ITextFormat* textFormat = nullptr; // not owned
    /// The in-place text edit being shown, with the frame's reference; null when none.
    WaylandTextEdit* activeTextEdit = nullptr;
    /// The file dialogs' link to the desktop portal, opened by the first one.
    PortalBus portalBus;
    bool configured = false;
    int32_t width = 0;
    int32_t height = 0;

    /// Frames written into a buffer, and the pixels the last one damaged.
    uint32_t framesPresented = 0;
    vorn::drawing::RectL lastDamage{};
    /// The size the viewport maps the buffer onto; zero without a viewport.
    vorn::drawing::SizeL viewportDestination{};

protected:
    WaylandFrameBase() = default;
    /// Off the GUI thread: the refusal is printed and true comes back. [any thread]
    bool refusedOffGuiThread(const char* entry) const;
};

} // namespace vorn::wayland
