#pragma once

#include "foundation/vorn_dialog_api.h"
#include "foundation/vorn_drawing_api.h"
#include "frontend-wayland/window/DialogWindow.h"
#include "frontend-wayland/window/IPointerTarget.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vorn::wayland {

/// A message box in a decorated window of its own, not modal; reports the button that
/// ended it exactly once.
class WaylandStockDialog final : public vorn::api::IStockDialog, public IPointerTarget, public DialogWindow
{
public:
    struct Button
    {
        std::string label;
        vorn::api::StockDialogButton result;
        vorn::drawing::Rect rect;
    };

    /// A dialog of `type` (unknown types show OK alone), laid out, without a window. [GUI thread]
    WaylandStockDialog(Connection& connection, InputDispatch& input, libdecor* context, cpugfx::Factory& factory,
                       vorn::drawing::api::ITextFormat* format, int32_t type, std::string title,
                       std::string message);

    ReturnCode queryInterface(const vorn::api::Guid* iid, void** returnInterface) override;
    int32_t addRef() override { return ++refCount; }
    int32_t release() override;
    /// Opens the window; -1 when no window could be made, and then nothing is kept. [GUI thread]
    ReturnCode showAsync(vorn::api::IUnknown* callback) override;


    void onEnter(double x, double y, uint32_t serial) override;
    void onLeave() override;
    void onMotion(double x, double y, int32_t modifiers) override;
    void onButton(double x, double y, uint32_t button, bool pressed, uint32_t serial) override;
    void onWheel(double, double, int32_t, double) override {}
    void onKey(uint32_t keysym, uint32_t codepoint) override;

    /// Measures the message and places the buttons. [GUI thread]
    void layout();
    /// Closes the window and reports `button`; later calls do nothing. [GUI thread]
    void complete(vorn::api::StockDialogButton button);
    void dismissUnanswered() override;
    /// The button containing the point, -1 for none. [GUI thread]
    int32_t hitTest(double x, double y) const;
    /// Draws the dialog into `target` (already begun). [GUI thread]
    void draw(vorn::drawing::api::IDeviceContext& target) override;

    // Decoration listener entries; `data` is the dialog. [GUI thread]
    static void configure(libdecor_frame* frame, libdecor_configuration* configuration, void* data);
    static void closed(libdecor_frame* frame, void* data);
    static void commitCb(libdecor_frame* frame, void* data);
    static void dismissPopup(libdecor_frame* frame, const char* seatName, void* data);

    int32_t refCount = 1;
    vorn::drawing::api::ITextFormat* format = nullptr;
    std::string title;
    std::string message;
    std::vector<Button> buttons;
    vorn::api::StockDialogButton cancelResult = vorn::api::StockDialogButton::Ok;
    int32_t hovered = -1;
    bool completed = false;
};

} // namespace vorn::wayland
