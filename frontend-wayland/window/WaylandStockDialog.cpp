#include "frontend-wayland/window/WaylandStockDialog.h"

#include "cpugfx/Factory.h"
#include "cpugfx/RenderTarget.h"
#include "cpugfx/SurfaceEncoder.h"
#include "frontend-wayland/window/Connection.h"
#include "frontend-wayland/window/InputDispatch.h"

#include <libdecor.h>
#include <wayland-client.h>

#include <cmath>
#include <utility>

namespace vorn::wayland {
namespace {

using vorn::api::StockDialogButton;
using vorn::drawing::Color;
using vorn::drawing::Rect;

constexpr uint32_t keyEscape = 0xFF1B;
constexpr uint32_t keyReturn = 0xFF0D;
constexpr uint32_t keyKeypadEnter = 0xFF8D;

constexpr Color clearColor{0.16f, 0.17f, 0.19f, 1.0f};
constexpr Color textColor{0.92f, 0.93f, 0.95f, 1.0f};
constexpr Color faceColor{0.24f, 0.25f, 0.28f, 1.0f};
constexpr Color hoveredFaceColor{0.30f, 0.44f, 0.68f, 1.0f};
constexpr Color borderColor{0.38f, 0.39f, 0.43f, 1.0f};

libdecor_frame_interface frameInterface = [] {
    libdecor_frame_interface entries{};
    entries.configure = &WaylandStockDialog::configure;
    entries.close = &WaylandStockDialog::closed;
    entries.commit = &WaylandStockDialog::commitCb;
    entries.dismiss_popup = &WaylandStockDialog::dismissPopup;
    return entries;
}();

} // namespace

WaylandStockDialog::WaylandStockDialog(Connection& connection_, InputDispatch& input_, libdecor* context_,
                                       cpugfx::Factory& factory_, vorn::drawing::api::ITextFormat* format_,
                                       int32_t type, std::string title_, std::string message_)
    : connection(connection_), input(input_), context(context_), factory(factory_), format(format_),
      title(std::move(title_)), message(std::move(message_))
{
    switch (type) {
    case 1:
        buttons = {{"OK", StockDialogButton::Ok, {}}, {"Cancel", StockDialogButton::Cancel, {}}};
        cancelResult = StockDialogButton::Cancel;
        break;
    case 2:
        buttons = {{"Yes", StockDialogButton::Yes, {}}, {"No", StockDialogButton::No, {}}};
        cancelResult = StockDialogButton::No;
        break;
    case 3:
        buttons = {{"Yes", StockDialogButton::Yes, {}},
                   {"No", StockDialogButton::No, {}},
                   {"Cancel", StockDialogButton::Cancel, {}}};
        cancelResult = StockDialogButton::Cancel;
        break;
    default:
        buttons = {{"OK", StockDialogButton::Ok, {}}};
        cancelResult = StockDialogButton::Ok;
        break;
    }
    layout();
}

WaylandStockDialog::~WaylandStockDialog()
{
    if (surface != nullptr)
        input.unregisterSurface(surface);
    buffer.release();
    if (frame != nullptr)
        libdecor_frame_unref(frame);
    if (surface != nullptr)
        wl_surface_destroy(surface);
    if (callback != nullptr)
        callback->release();
}

ReturnCode WaylandStockDialog::queryInterface(const vorn::api::Guid* iid, void** returnInterface)
{
    if (*iid == vorn::api::IStockDialog::guid || *iid == vorn::api::IUnknown::guid) {
        *returnInterface = static_cast<vorn::api::IStockDialog*>(this);
        addRef();
        return ReturnCodes::Ok;
    }
    *returnInterface = nullptr;
    return ReturnCodes::NoSupport;
}

int32_t WaylandStockDialog::release()
{
    const int32_t left = --refCount;
    if (left == 0)
        delete this;
    return left;
}

void WaylandStockDialog::layout()
{
    int32_t textHeight = 40;
    if (format != nullptr) {
        vorn::drawing::Size extent{};
        if (format->getTextExtentU(message.c_str(), static_cast<int32_t>(message.size()), 380.0f, &extent) ==
            ReturnCodes::Ok)
            textHeight = static_cast<int32_t>(std::fmax(extent.height, 20.0f));
    }
    width = 420;
    height = textHeight + 94;
    for (size_t i = 0; i < buttons.size(); ++i) {
        const float offset = 102.0f * static_cast<float>(i);
        buttons[i].rect = {308.0f - offset, static_cast<float>(textHeight + 44), 400.0f - offset,
                           static_cast<float>(textHeight + 74)};
    }
}

ReturnCode WaylandStockDialog::showAsync(vorn::api::IUnknown* newCallback)
{
    if (context == nullptr || connection.compositor == nullptr)
        return ReturnCodes::Fail;
    connection.closeLivePopups();
    layout();
    surface = wl_compositor_create_surface(connection.compositor);
    if (surface == nullptr)
        return ReturnCodes::Fail;
    frame = libdecor_decorate(context, surface, &frameInterface, this);
    if (frame == nullptr) {
        wl_surface_destroy(surface);
        surface = nullptr;
        return ReturnCodes::Fail;
    }
    libdecor_frame_set_title(frame, title.c_str());
    libdecor_frame_map(frame);
    input.registerSurface(surface, this);

    if (newCallback != nullptr)
        newCallback->addRef();
    if (callback != nullptr)
        callback->release();
    callback = newCallback;
    addRef(); // dropped on completion
    return ReturnCodes::Ok;
}

void WaylandStockDialog::configure(libdecor_frame* frame, libdecor_configuration* configuration, void* data)
{
    auto& dialog = *static_cast<WaylandStockDialog*>(data);
    int contentWidth = 0;
    int contentHeight = 0;
    if (!libdecor_configuration_get_content_size(configuration, frame, &contentWidth, &contentHeight) ||
        contentWidth < 1 || contentHeight < 1) {
        contentWidth = dialog.width;
        contentHeight = dialog.height;
    }
    libdecor_state* state = libdecor_state_new(contentWidth, contentHeight);
    libdecor_frame_commit(frame, state, configuration);
    libdecor_state_free(state);
    dialog.committedWidth = contentWidth;
    dialog.committedHeight = contentHeight;
    dialog.configured = true;
    dialog.present();
    if (dialog.surface != nullptr)
        wl_surface_commit(dialog.surface);
}

void WaylandStockDialog::closed(libdecor_frame*, void* data)
{
    auto& dialog = *static_cast<WaylandStockDialog*>(data);
    dialog.complete(dialog.cancelResult);
}

void WaylandStockDialog::commitCb(libdecor_frame*, void* data)
{
    auto& dialog = *static_cast<WaylandStockDialog*>(data);
    if (dialog.surface != nullptr)
        wl_surface_commit(dialog.surface);
}

void WaylandStockDialog::dismissPopup(libdecor_frame*, const char*, void*) {}

void WaylandStockDialog::draw(vorn::drawing::api::IDeviceContext& target)
{
    target.clear(&clearColor);
    vorn::drawing::api::ISolidColorBrush* text = nullptr;
    vorn::drawing::api::ISolidColorBrush* face = nullptr;
    vorn::drawing::api::ISolidColorBrush* hoveredFace = nullptr;
    vorn::drawing::api::ISolidColorBrush* border = nullptr;
    target.createSolidColorBrush(&textColor, nullptr, &text);
    target.createSolidColorBrush(&faceColor, nullptr, &face);
    target.createSolidColorBrush(&hoveredFaceColor, nullptr, &hoveredFace);
    target.createSolidColorBrush(&borderColor, nullptr, &border);

    if (format != nullptr) {
        const Rect messageRect{20.0f, 20.0f, 400.0f, static_cast<float>(height - 62)};
        target.drawTextU(message.c_str(), static_cast<uint32_t>(message.size()), format, &messageRect, text, 0);
    }
    for (size_t i = 0; i < buttons.size(); ++i) {
        const Button& button = buttons[i];
        target.fillRectangle(&button.rect, static_cast<int32_t>(i) == hovered ? hoveredFace : face);
        target.drawRectangle(&button.rect, border, 1.0f, nullptr);
        if (format != nullptr) {
            const Rect labelRect{button.rect.left, button.rect.top + 6.0f, button.rect.right, button.rect.bottom};
            target.drawTextU(button.label.c_str(), static_cast<uint32_t>(button.label.size()), format, &labelRect,
                             text, 0);
        }
    }
    for (auto* brush : {text, face, hoveredFace, border})
        if (brush != nullptr)
            brush->release();
}

void WaylandStockDialog::present()
{
    if (!configured || surface == nullptr || width < 1 || height < 1)
        return;
    if (buffer.data == nullptr || buffer.width != width || buffer.height != height) {
        if (!buffer.create(connection.shm, width, height))
            return; // the next hover change or configure tries again
    }
    vorn::drawing::api::IBitmapRenderTarget* made = nullptr;
    factory.createCpuRenderTarget({static_cast<uint32_t>(width), static_cast<uint32_t>(height)}, 0, &made, 0.0f);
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
    cpugfx::encodeDirtyRect({bitmap.data(), bitmap.stride(), bitmap.width(), bitmap.height()},
                            {buffer.data, buffer.stride, width, height, 0}, {0, 0, width, height});
    target->release();

    wl_surface_attach(surface, buffer.buffer, 0, 0);
    wl_surface_damage_buffer(surface, 0, 0, width, height);
    buffer.markAttached();
    wl_surface_commit(surface);
    ++framesPresented;
}

int32_t WaylandStockDialog::hitTest(double x, double y) const
{
    for (size_t i = 0; i < buttons.size(); ++i) {
        const Rect& r = buttons[i].rect;
        if (r.left <= x && x < r.right && r.top <= y && y < r.bottom)
            return static_cast<int32_t>(i);
    }
    return -1;
}

void WaylandStockDialog::onEnter(double x, double y, uint32_t)
{
    hovered = hitTest(x, y);
    present();
}

void WaylandStockDialog::onLeave()
{
    hovered = -1;
    present();
}

void WaylandStockDialog::onMotion(double x, double y, int32_t)
{
    const int32_t now = hitTest(x, y);
    if (now == hovered)
        return;
    hovered = now;
    present();
}

void WaylandStockDialog::onButton(double x, double y, uint32_t, bool pressed, uint32_t)
{
    if (pressed)
        return;
    const int32_t index = hitTest(x, y);
    if (index >= 0)
        complete(buttons[static_cast<size_t>(index)].result);
}

void WaylandStockDialog::onKey(uint32_t keysym, uint32_t)
{
    if (keysym == keyEscape)
        complete(cancelResult);
    else if (keysym == keyReturn || keysym == keyKeypadEnter)
        complete(buttons.empty() ? StockDialogButton::Ok : buttons.front().result);
}

void WaylandStockDialog::complete(StockDialogButton button)
{
    if (completed)
        return;
    completed = true;
    const bool shown = surface != nullptr;
    if (shown) {
        input.unregisterSurface(surface);
        buffer.release();
        if (frame != nullptr)
            libdecor_frame_unref(frame);
        frame = nullptr;
        wl_surface_destroy(surface);
        surface = nullptr;
    }
    if (callback != nullptr) {
        vorn::api::IStockDialogCallback* answer = nullptr;
        if (callback->queryInterface(&vorn::api::IStockDialogCallback::guid, reinterpret_cast<void**>(&answer)) ==
                ReturnCodes::Ok &&
            answer != nullptr) {
            answer->onComplete(button);
            answer->release();
        }
        callback->release();
        callback = nullptr;
    }
    if (shown)
        release(); // the reference showAsync took
}

} // namespace vorn::wayland
