/*
 * Shows a message with one to three push buttons in a libdecor window and answers with the chosen
 * one. The constructor picks the buttons by type, layout sizes the window around the message, and
 * showAsync opens it and takes a reference that keeps the dialog alive while it is open. Pointer,
 * key and window-close events all end in complete, which closes the window, answers the callback
 * and drops that reference. dismissUnanswered ends it the same way but without an answer. The
 * `completed` flag lets only the first of these endings take effect.
 */
#include "frontend-wayland/window/WaylandStockDialog.h"

#include "frontend-wayland/window/Connection.h"

#include <libdecor.h>

#include <cmath>
#include <utility>

namespace vorn::wayland {
namespace {

using vorn::api::StockDialogButton;
using vorn::drawing::Rect;

// The struct is zeroed first, so entries not set here stay null. It lives at namespace scope
// because openWindow is given its address.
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
    : DialogWindow(connection_, input_, context_, factory_, 420, 150), format(format_), title(std::move(title_)),
      message(std::move(message_))
{
    // The order matters twice: the first button is placed rightmost and is the one Return chooses.
    // `cancelResult` is the answer for Escape and for closing the window, so type 2, which has no
    // Cancel, answers No.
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

// The height follows the message: a measured 36.7 is cut to 36, which gives a window 130 high with
// buttons from y 80 to 110. Without a format, or when measuring fails, 40 is assumed; a measured
// height counts as at least 20.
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
        // Buttons run from right to left, 92 wide with gaps of 10: the first spans x 308 to 400,
        // the second 206 to 298, the third 104 to 196.
        const float offset = 102.0f * static_cast<float>(i);
        buttons[i].rect = {308.0f - offset, static_cast<float>(textHeight + 44), 400.0f - offset,
                           static_cast<float>(textHeight + 74)};
    }
}

ReturnCode WaylandStockDialog::showAsync(vorn::api::IUnknown* newCallback)
{
    if (!connection.onGuiThread("showAsync of a message box") || context == nullptr ||
        connection.compositor == nullptr)
        return ReturnCodes::Fail;
    // The size is worked out before the window is opened with it.
    layout();
    if (!openWindow(title.c_str(), this, &frameInterface, this))
        return ReturnCodes::Fail;

    // The callback and the extra reference are taken only once the window exists, so a failed call
    // leaves nothing to undo.
    holdCallback(newCallback);
    addRef(); // dropped on completion
    return ReturnCodes::Ok;
}

void WaylandStockDialog::configure(libdecor_frame* frame, libdecor_configuration* configuration, void* data)
{
    static_cast<WaylandStockDialog*>(data)->acceptConfigure(frame, configuration);
}

// Closing the window from its decoration counts as cancelling.
void WaylandStockDialog::closed(libdecor_frame*, void* data)
{
    auto& dialog = *static_cast<WaylandStockDialog*>(data);
    dialog.complete(dialog.cancelResult);
}

void WaylandStockDialog::commitCb(libdecor_frame*, void* data)
{
    static_cast<WaylandStockDialog*>(data)->commitSurface();
}

// The dialog opens no popups, so there is nothing to dismiss.
void WaylandStockDialog::dismissPopup(libdecor_frame*, const char*, void*) {}

void WaylandStockDialog::draw(vorn::drawing::api::IDeviceContext& target)
{
    target.clear(&dialogColours::background);
    if (format != nullptr) {
        vorn::drawing::api::ISolidColorBrush* text = nullptr;
        target.createSolidColorBrush(&dialogColours::text, nullptr, &text);
        // The message area ends 12 above the buttons, whose top is at height - 50.
        const Rect messageRect{20.0f, 20.0f, 400.0f, static_cast<float>(height - 62)};
        target.drawTextU(message.c_str(), static_cast<uint32_t>(message.size()), format, &messageRect, text, 0);
        if (text != nullptr)
            text->release();
    }
    for (size_t i = 0; i < buttons.size(); ++i)
        drawPushButton(target, buttons[i].rect, buttons[i].label, static_cast<int32_t>(i) == hovered, format);
}

// Edges are half-open, and a point in the gap between two buttons gives -1, the value `hovered`
// has when nothing is highlighted.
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
    // Repainting only when the button under the pointer changes avoids a redraw for each small
    // movement.
    const int32_t now = hitTest(x, y);
    if (now == hovered)
        return;
    hovered = now;
    present();
}

void WaylandStockDialog::onButton(double x, double y, uint32_t, bool pressed, uint32_t)
{
    // The choice is made on release, at the place where the pointer is then; a press does nothing.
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

// Ends the dialog with an answer. The last release may delete the object, so no member is touched
// after it, and the event handlers return straight after calling this.
void WaylandStockDialog::complete(StockDialogButton button)
{
    if (completed)
        return;
    completed = true;
    // Read before closeWindow, while the surface still tells whether a window was open; without
    // one, showAsync's reference was not taken and must not be dropped.
    const bool shown = surface != nullptr;
    closeWindow();
    answerOnce<vorn::api::IStockDialogCallback>(
        [&](vorn::api::IStockDialogCallback& answer) { answer.onComplete(button); });
    if (shown)
        release(); // the reference showAsync took
}

void WaylandStockDialog::dismissUnanswered()
{
    if (completed)
        return;
    completed = true;
    const bool shown = surface != nullptr;
    closeWindow();
    // The held callback is let go without being called.
    holdCallback(nullptr);
    if (shown)
        release(); // the reference showAsync took
}

} // namespace vorn::wayland
