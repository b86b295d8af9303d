/*
 * Carries a dialog from opening to closing: openWindow makes the surface and its frame, the first
 * configure lets present draw, and closeWindow takes everything down again. Each present draws the
 * whole dialog into a CPU render target, encodes the result into a shared-memory buffer and
 * commits that. When both buffers are busy, presentPending remembers the owed frame and the
 * buffers' freed handler draws it. The surface pointer doubles as the open flag: present,
 * commitSurface and the input clean-up do nothing once it is null.
 */
#include "frontend-wayland/window/DialogWindow.h"

#include "cpugfx/Factory.h"
#include "cpugfx/RenderTarget.h"
#include "cpugfx/SurfaceEncoder.h"
#include "frontend-wayland/window/Connection.h"
#include "frontend-wayland/window/InputDispatch.h"

#include <libdecor.h>
#include <wayland-client.h>

namespace vorn::wayland {

DialogWindow::DialogWindow(Connection& connection_, InputDispatch& input_, libdecor* context_,
                           cpugfx::Factory& factory_, int32_t width_, int32_t height_)
    : connection(connection_), input(input_), context(context_), factory(factory_), width(width_), height(height_)
{
    // Draws the frame present had to skip while both buffers were busy. Without an owed frame a
    // returning buffer causes no redraw.
    buffers.setFreedHandler([this] {
        if (presentPending)
            present();
    });
}

DialogWindow::~DialogWindow()
{
    closeWindow();
    if (callback != nullptr)
        callback->release();
}

bool DialogWindow::openWindow(const char* title, IPointerTarget* target, libdecor_frame_interface* frameInterface,
                              void* frameData)
{
    if (!connection.onGuiThread("openWindow") || context == nullptr || connection.compositor == nullptr)
        return false;
    connection.closeLivePopups();
    surface = wl_compositor_create_surface(connection.compositor);
    if (surface == nullptr)
        return false;
    // The surface isn't registered for input until decorating has worked, so a failure here has
    // only the surface itself to undo.
    frame = libdecor_decorate(context, surface, frameInterface, frameData);
    if (frame == nullptr) {
        wl_surface_destroy(surface);
        surface = nullptr;
        return false;
    }
    libdecor_frame_set_title(frame, title);
    libdecor_frame_map(frame);
    input.registerSurface(surface, target);
    return true;
}

void DialogWindow::acceptConfigure(libdecor_frame* decorated, libdecor_configuration* configuration)
{
    int contentWidth = 0;
    int contentHeight = 0;
    // No usable size from the configuration means the window may choose, so the dialog's own is
    // proposed: a 400 by 200 dialog offered 0 by 0 commits 400 by 200.
    if (!libdecor_configuration_get_content_size(configuration, decorated, &contentWidth, &contentHeight) ||
        contentWidth < 1 || contentHeight < 1) {
        contentWidth = width;
        contentHeight = height;
    }
    libdecor_state* state = libdecor_state_new(contentWidth, contentHeight);
    libdecor_frame_commit(decorated, state, configuration);
    libdecor_state_free(state);
    committedWidth = contentWidth;
    committedHeight = contentHeight;
    // Must be set before present, which returns at once without it.
    configured = true;
    present();
    // present may return without a commit, for example with both buffers busy; this one still puts
    // the accepted decoration state into effect.
    commitSurface();
}

void DialogWindow::present()
{
    if (!configured || surface == nullptr || width < 1 || height < 1)
        return;
    bool fresh = false;
    ShmBuffer* buffer = buffers.acquire(connection.shm, width, height, fresh);
    if (buffer == nullptr) {
        // Both on screen: drawn when one comes back. None made: the next change tries again.
        presentPending = buffers.buffers[0].busy && buffers.buffers[1].busy;
        return;
    }
    presentPending = false;
    vorn::drawing::api::IBitmapRenderTarget* made = nullptr;
    factory.createCpuRenderTarget({static_cast<uint32_t>(width), static_cast<uint32_t>(height)}, 0, &made, 0.0f);
    // Reading the pixels back needs the concrete class. Both pointers name one object holding one
    // reference, so exactly one release follows on either path.
    auto* target = dynamic_cast<cpugfx::RenderTarget*>(made);
    if (target == nullptr) {
        if (made != nullptr)
            made->release();
        return;
    }
    target->beginDraw();
    draw(*target);
    target->endDraw();
    const cpugfx::Bitmap& bitmap = target->bitmap();
    // Every present covers the whole window, so what the buffer held before doesn't matter and
    // `fresh` goes unread.
    const vorn::drawing::RectL all{0, 0, width, height};
    cpugfx::encodeDirtyRect({bitmap.data(), bitmap.stride(), bitmap.width(), bitmap.height()},
                            {buffer->data, buffer->stride, width, height, 0}, all);
    target->release();

    // Attach and damage are only pending state; the commit below applies them together, so the
    // compositor never shows half a change.
    wl_surface_attach(surface, buffer->buffer, 0, 0);
    wl_surface_damage_buffer(surface, 0, 0, width, height);
    buffers.presented(*buffer, all);
    wl_surface_commit(surface);
    buffers.committed();
    ++framesPresented;
}

void DialogWindow::closeWindow()
{
    if (surface != nullptr)
        input.unregisterSurface(surface);
    buffers.release();
    presentPending = false;
    // The frame goes before the surface, because xdg-shell wants a surface's role objects
    // destroyed first.
    if (frame != nullptr)
        libdecor_frame_unref(frame);
    frame = nullptr;
    // Closed from its own key or button: later events of the same read may name the surface.
    connection.retireSurface(surface);
    surface = nullptr;
}

void DialogWindow::holdCallback(vorn::api::IUnknown* next)
{
    // Taking the new reference first keeps the object alive when `next` is the callback already
    // held.
    if (next != nullptr)
        next->addRef();
    if (callback != nullptr)
        callback->release();
    callback = next;
}

void DialogWindow::commitSurface()
{
    if (surface != nullptr)
        wl_surface_commit(surface);
}

void drawPushButton(vorn::drawing::api::IDeviceContext& target, const vorn::drawing::Rect& rect,
                    const std::string& label, bool hovered, vorn::drawing::api::ITextFormat* format)
{
    vorn::drawing::api::ISolidColorBrush* face = nullptr;
    vorn::drawing::api::ISolidColorBrush* border = nullptr;
    target.createSolidColorBrush(hovered ? &dialogColours::hoveredFace : &dialogColours::face, nullptr, &face);
    target.createSolidColorBrush(&dialogColours::border, nullptr, &border);
    target.fillRectangle(&rect, face);
    target.drawRectangle(&rect, border, 1.0f, nullptr);
    if (format != nullptr) {
        vorn::drawing::api::ISolidColorBrush* text = nullptr;
        target.createSolidColorBrush(&dialogColours::text, nullptr, &text);
        // Only the top edge moves, as padding above the text: a button from 10 to 40 gets a label
        // area from 16 to 40.
        const vorn::drawing::Rect labelRect{rect.left, rect.top + 6.0f, rect.right, rect.bottom};
        target.drawTextU(label.c_str(), static_cast<uint32_t>(label.size()), format, &labelRect, text, 0);
        if (text != nullptr)
            text->release();
    }
    for (auto* brush : {face, border})
        if (brush != nullptr)
            brush->release();
}

} // namespace vorn::wayland
