/*
 * Puts a client's drawing on a Wayland surface and makes the edits, menus and dialogs the client
 * asks its host for. attachClient connects the client to the frame and to input. present lays the
 * client out when needed, has renderFrame draw it into a shared-memory buffer and attaches that
 * buffer; commitSurface is the separate step that makes the attached state take effect. Damage is
 * kept until a frame was drawn, so a skipped one loses nothing. The create methods refuse calls
 * from outside the GUI thread and return null through their out pointer on failure.
 */
#include "frontend-wayland/window/WaylandFrameBase.h"

#include "cpugfx/RenderTarget.h"
#include "cpugfx/SurfaceEncoder.h"
#include "frontend-wayland/window/Connection.h"
#include "frontend-wayland/window/InputDispatch.h"
#include "frontend-wayland/window/PortalFileDialog.h"
#include "frontend-wayland/window/WaylandColorDialog.h"
#include "frontend-wayland/window/WaylandKeyListener.h"
#include "frontend-wayland/window/WaylandPopupMenu.h"
#include "frontend-wayland/window/WaylandStockDialog.h"
#include "frontend-wayland/window/WaylandTextEdit.h"

#include <viewporter-client-protocol.h>
#include <wayland-client.h>
#include <xdg-foreign-unstable-v2-client-protocol.h>

namespace vorn::wayland {
namespace {

const zxdg_exported_v2_listener exportedListener = {&WaylandFrameBase::onExported};

} // namespace

WaylandFrameBase::~WaylandFrameBase()
{
    // The export, the buffers and the viewport go before the surface they serve. With a connection
    // the surface is handed to it; without one it is destroyed here.
    if (exported != nullptr)
        zxdg_exported_v2_destroy(exported);
    buffers.release();
    if (viewport != nullptr)
        wp_viewport_destroy(viewport);
    if (connection != nullptr)
        connection->retireSurface(surface);
    else if (surface != nullptr)
        wl_surface_destroy(surface);
}

ReturnCode WaylandFrameBase::queryInterface(const vorn::api::Guid* iid, void** returnInterface)
{
    // Both ids get the IDialogHost face, so a caller comparing the two pointers sees one object.
    // Other ids are left to the base class.
    if (*iid == vorn::api::IDialogHost::guid || *iid == vorn::api::IUnknown::guid) {
        *returnInterface = static_cast<vorn::api::IDialogHost*>(this);
        addRef();
        return ReturnCodes::Ok;
    }
    return WaylandHostBase::queryInterface(iid, returnInterface);
}

bool WaylandFrameBase::refusedOffGuiThread(const char* entry) const
{
    // Without a connection there is nothing to ask, and the call is let through.
    return connection != nullptr && !connection->onGuiThread(entry);
}

ReturnCode WaylandFrameBase::createTextEdit(const vorn::drawing::Rect* rect, vorn::api::IUnknown** returnObject)
{
    *returnObject = nullptr;
    if (refusedOffGuiThread("createTextEdit"))
        return ReturnCodes::Fail;
    if (textFormat == nullptr)
        return ReturnCodes::NoSupport;
    // The running edit ends before the new one is stored: its done callback clears activeTextEdit
    // and the pointer hook, which would otherwise hit the new edit's.
    if (activeTextEdit != nullptr)
        activeTextEdit->finish(ReturnCodes::Ok);
    InputDispatch& input = inputDispatch();
    auto* edit = new WaylandTextEdit(connection, &input, textFormat, rect != nullptr ? *rect : vorn::drawing::Rect{});
    // Kept besides the caller's reference, so the edit survives the caller letting go while the
    // frame still draws it.
    edit->addRef(); // the frame's
    activeTextEdit = edit;
    edit->repaint = [this] { invalidateRect(nullptr); };
    edit->done = [this](WaylandTextEdit& ended) {
        // An edit that is no longer the active one must not clear its successor's state.
        if (activeTextEdit != &ended)
            return;
        activeTextEdit = nullptr;
        inputDispatch().pointerHook = nullptr;
        invalidateRect(nullptr);
        // Last, because it may destroy the edit and with it this very function object.
        ended.release();
    };
    // Looks the edit up at each call instead of capturing it, so the hook never holds a stale
    // pointer.
    input.pointerHook = [this](double x, double y, bool pressed) {
        return activeTextEdit != nullptr && activeTextEdit->onPointer(x, y, pressed);
    };
    invalidateRect(nullptr);
    *returnObject = static_cast<vorn::api::ITextEdit*>(edit);
    return ReturnCodes::Ok;
}

ReturnCode WaylandFrameBase::createPopupMenu(const vorn::drawing::Rect* rect, vorn::api::IUnknown** returnObject)
{
    *returnObject = nullptr;
    if (refusedOffGuiThread("createPopupMenu"))
        return ReturnCodes::Fail;
    xdg_surface* parent = popupParent();
    if (parent == nullptr)
        return ReturnCodes::Fail;
    // The rectangle comes in the client's coordinates, while the menu is placed relative to the
    // frame. A null one becomes an empty rectangle.
    const vorn::drawing::Rect anchor = toFrameCoordinates(rect != nullptr ? *rect : vorn::drawing::Rect{});
    auto* menu = new WaylandPopupMenu(connection, &inputDispatch(), parent, &factory, textFormat, anchor);
    *returnObject = static_cast<vorn::api::IPopupMenu*>(menu);
    return ReturnCodes::Ok;
}

void WaylandFrameBase::showContextMenu(vorn::drawing::Point point)
{
    if (client == nullptr)
        return;
    void* inputFace = nullptr;
    if (client->queryInterface(&vorn::api::IInputClient::guid, &inputFace) != ReturnCodes::Ok || inputFace == nullptr)
        return;
    auto* inputClient = static_cast<vorn::api::IInputClient*>(inputFace);
    // The menu needs an area to open from, so the point becomes a one by one rectangle: 30, 40
    // gives 30, 40, 31, 41.
    const vorn::drawing::Rect area{point.x, point.y, point.x + 1.0f, point.y + 1.0f};
    vorn::api::IUnknown* made = nullptr;
    if (createPopupMenu(&area, &made) == ReturnCodes::Ok && made != nullptr) {
        void* menuFace = nullptr;
        if (made->queryInterface(&vorn::api::IPopupMenu::guid, &menuFace) == ReturnCodes::Ok && menuFace != nullptr) {
            auto* menu = static_cast<vorn::api::IPopupMenu*>(menuFace);
            // The client fills the menu and can decline, in which case it is released without
            // having been shown. Each reference gained on the way is released at its own level,
            // whatever the inner steps returned.
            if (inputClient->populateContextMenu(point, menu) == ReturnCodes::Ok)
                menu->showAsync();
            menu->release();
        }
        made->release();
    }
    inputClient->release();
}

ReturnCode WaylandFrameBase::createKeyListener(const vorn::drawing::Rect*, vorn::api::IUnknown** returnObject)
{
    *returnObject = nullptr;
    if (refusedOffGuiThread("createKeyListener"))
        return ReturnCodes::Fail;
    *returnObject = static_cast<vorn::api::IKeyListener*>(new WaylandKeyListener(connection, &inputDispatch()));
    return ReturnCodes::Ok;
}

ReturnCode WaylandFrameBase::createFileDialog(std::int32_t dialogType, vorn::api::IUnknown** returnObject)
{
    *returnObject = nullptr;
    if (refusedOffGuiThread("createFileDialog"))
        return ReturnCodes::Fail;
    // Popups still open are closed before the file dialog is made. The handle passed below stays
    // empty until onExported has run.
    if (connection != nullptr)
        connection->closeLivePopups();
    *returnObject = static_cast<vorn::api::IFileDialog*>(new PortalFileDialog(portalBus, dialogType, exportedHandle));
    return ReturnCodes::Ok;
}

ReturnCode WaylandFrameBase::createStockDialog(std::int32_t dialogType, const char* title, const char* text,
                                               vorn::api::IUnknown** returnObject)
{
    *returnObject = nullptr;
    if (refusedOffGuiThread("createStockDialog"))
        return ReturnCodes::Fail;
    // The dialog is a decorated window of its own and takes the connection by reference, so both
    // must exist. NoSupport tells this apart from the Fail of a wrong thread.
    if (decorContext() == nullptr || connection == nullptr)
        return ReturnCodes::NoSupport;
    auto* dialog = new WaylandStockDialog(*connection, inputDispatch(), decorContext(), factory, textFormat,
                                          dialogType, title != nullptr ? title : "", text != nullptr ? text : "");
    *returnObject = static_cast<vorn::api::IStockDialog*>(dialog);
    return ReturnCodes::Ok;
}

ReturnCode WaylandFrameBase::createColorDialog(vorn::drawing::Color initialColor, vorn::api::IUnknown** returnObject)
{
    *returnObject = nullptr;
    if (refusedOffGuiThread("createColorDialog"))
        return ReturnCodes::Fail;
    // The same needs as in createStockDialog, and the same answer when they are not met.
    if (decorContext() == nullptr || connection == nullptr)
        return ReturnCodes::NoSupport;
    auto* dialog = new WaylandColorDialog(*connection, inputDispatch(), decorContext(), factory, textFormat,
                                          initialColor);
    *returnObject = static_cast<vorn::api::IColorDialog*>(dialog);
    return ReturnCodes::Ok;
}

void WaylandFrameBase::attachClient(vorn::api::IDrawingClient* newClient)
{
    InputDispatch& input = inputDispatch();
    // The old client is detached and input stops pointing at it before the new one is set. A null
    // newClient ends there, leaving the frame without a client.
    if (client != nullptr)
        client->setHost(nullptr);
    client = nullptr;
    input.inputClient = nullptr;

    client = newClient;
    if (client == nullptr)
        return;
    input.contextMenuCallback = [this](vorn::drawing::Point point, uint32_t) { showContextMenu(point); };
    client->setHost(static_cast<vorn::api::IDrawingHost*>(this));
    // The new client has neither been measured nor drawn here, so the next present must do both in
    // full.
    damage.fullRedraw = true;
    layoutInvalid = true;
    void* inputFace = nullptr;
    if (client->queryInterface(&vorn::api::IInputClient::guid, &inputFace) == ReturnCodes::Ok && inputFace != nullptr) {
        // Not kept counted: the client's owner holds it for as long as it is attached.
        auto* inputClient = static_cast<vorn::api::IInputClient*>(inputFace);
        inputClient->release();
        input.inputClient = inputClient;
    }
}

void WaylandFrameBase::present()
{
    if (!configured || surface == nullptr || client == nullptr || width < 1 || height < 1 || connection == nullptr)
        return;
    const vorn::drawing::SizeL pixels = pixelSize(width, height, scale);
    if (pixels.width < 1 || pixels.height < 1)
        return;

    bool newPixels = false;
    // Taken before layout, so that finding no buffer leaves layoutInvalid set for the next try.
    ShmBuffer* buffer = buffers.acquire(connection->shm, pixels.width, pixels.height, newPixels);
    if (buffer == nullptr)
        return; // none free or none made: the dirty state waits for the next frame

    if (layoutInvalid) {
        const vorn::drawing::Size available{static_cast<float>(width), static_cast<float>(height)};
        vorn::drawing::Size desired{};
        client->measure(&available, &desired);
        const vorn::drawing::Rect area{0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height)};
        client->arrange(&area);
        layoutInvalid = false;
    }
    // A buffer with new pixels holds nothing of earlier frames and must be filled whole, whatever
    // the damage says.
    const vorn::drawing::RectL dirty = newPixels ? vorn::drawing::RectL{0, 0, pixels.width, pixels.height}
                                                 : damage.pixelRect(scale, pixels.width, pixels.height);
    // What this buffer needs written can differ from what changed in this frame. The result bounds
    // the copy and the surface damage, while the pool is told of `dirty` itself.
    const vorn::drawing::RectL written = buffers.areaToWrite(*buffer, dirty);
    if (!renderFrame(factory, *client, scale, pixels, buffer->data, buffer->stride, written, activeTextEdit))
        return; // the dirty state waits for the next frame
    wl_surface_attach(surface, buffer->buffer, 0, 0);
    // Damage is given in buffer pixels, as origin and size, so the edges are subtracted: left 10
    // and right 50 make a width of 40.
    wl_surface_damage_buffer(surface, written.left, written.top, written.right - written.left,
                             written.bottom - written.top);
    buffers.presented(*buffer, dirty);

    if (viewport != nullptr) {
        // Shows the pixel buffer at the window's logical size, such as 1200 by 900 pixels on an
        // 800 by 600 window.
        wp_viewport_set_destination(viewport, width, height);
        viewportDestination = {width, height};
    }
    // Reached only when a frame was drawn; each early return above leaves the damage standing.
    damage.presented();
    lastDamage = written;
    ++framesPresented;
}

bool WaylandFrameBase::renderFrame(cpugfx::Factory& factory, vorn::api::IDrawingClient& client, float scale,
                                   vorn::drawing::SizeL pixels, uint8_t* destination, int32_t stride,
                                   const vorn::drawing::RectL& area, WaylandTextEdit* textEdit)
{
    vorn::drawing::api::IBitmapRenderTarget* made = nullptr;
    // The target covers the whole frame and the client draws all of it; `area` limits what is
    // copied to the destination afterwards.
    factory.createCpuRenderTarget({static_cast<uint32_t>(pixels.width), static_cast<uint32_t>(pixels.height)}, 0,
                                  &made, 0.0f);
    // The concrete type is needed for bitmap(). The cast gives null both for a failed creation and
    // for another type, and in the second case the object must still be released.
    auto* target = dynamic_cast<cpugfx::RenderTarget*>(made);
    if (target == nullptr) {
        if (made != nullptr)
            made->release();
        return false;
    }
    if (scale != 1.0f) {
        // Lets the client draw in logical units: at scale 1.5 the point 10, 20 lands on pixel 15,
        // 30.
        const vorn::drawing::Matrix3x2 scaling{scale, 0.0f, 0.0f, scale, 0.0f, 0.0f};
        target->setTransform(&scaling);
    }
    client.render(target);
    // Drawn after the client so that the edit lies on top, and under the same scaling.
    if (textEdit != nullptr)
        textEdit->render(*target);
    target->endDraw();
    // A reference into the target, so the target is released after the copy.
    const cpugfx::Bitmap& bitmap = target->bitmap();
    cpugfx::encodeDirtyRect({bitmap.data(), bitmap.stride(), bitmap.width(), bitmap.height()},
                            {destination, stride, pixels.width, pixels.height, 0}, area);
    target->release();
    return true;
}

void WaylandFrameBase::commitSurface()
{
    if (surface == nullptr)
        return;
    // Attach, damage and viewport size are pending state in Wayland; the commit applies them
    // together. The pool is told afterwards.
    wl_surface_commit(surface);
    buffers.committed();
}

void WaylandFrameBase::exportWindowHandle()
{
    // Exports the surface at most once. The handle comes later, through onExported.
    if (exported != nullptr || surface == nullptr || connection == nullptr || connection->exporter == nullptr)
        return;
    exported = zxdg_exporter_v2_export_toplevel(connection->exporter, surface);
    zxdg_exported_v2_add_listener(exported, &exportedListener, this);
}

void WaylandFrameBase::onExported(void* data, zxdg_exported_v2*, const char* handle)
{
    // Desktop portals expect a parent window as "wayland:" followed by the handle, and
    // createFileDialog passes the string on in that form.
    static_cast<WaylandFrameBase*>(data)->exportedHandle = std::string("wayland:") + (handle != nullptr ? handle : "");
}

} // namespace vorn::wayland
