#pragma once

#include "foundation/vorn_dialog_api.h"
#include "foundation/vorn_drawing_api.h"
#include "frontend-wayland/window/DialogWindow.h"
#include "frontend-wayland/window/IPointerTarget.h"

#include <cstdint>
#include <string>

namespace vorn::wayland {

/// A colour picker with opacity in a decorated window of its own: a saturation/value
/// square, hue and alpha bars, a preview and OK and Cancel. Picks in gamma-encoded HSV,
/// takes and gives linear colours.
class WaylandColorDialog final : public vorn::api::IColorDialog, public IPointerTarget, public DialogWindow
{
public:
    struct Hsv
    {
        float hue = 0.0f;        // degrees
        float saturation = 0.0f; // 0..1
        float value = 0.0f;      // 0..1
    };
    struct Button
    {
        std::string label;
        bool isOk;
        vorn::drawing::Rect rect;
    };
    enum DragMode : int32_t { NoDrag = 0, DragSquare = 1, DragHue = 2, DragAlpha = 3 };

    /// A picker showing `initial` (linear; components clamped, alpha kept), without a window. [GUI thread]
    WaylandColorDialog(Connection& connection, InputDispatch& input, libdecor* context, cpugfx::Factory& factory,
                       vorn::drawing::api::ITextFormat* format, vorn::drawing::Color initial);

    ReturnCode queryInterface(const vorn::api::Guid* iid, void** returnInterface) override;
    int32_t addRef() override { return ++refCount; }
    int32_t release() override;
    /// Opens the window; -1 when no window could be made, and then nothing is kept. [GUI thread]
    ReturnCode showAsync(vorn::api::IUnknown* callback) override;


    void onEnter(double, double, uint32_t) override {}
    void onLeave() override;
    void onMotion(double x, double y, int32_t modifiers) override;
    void onButton(double x, double y, uint32_t button, bool pressed, uint32_t serial) override;
    void onWheel(double, double, int32_t, double) override {}
    void onKey(uint32_t keysym, uint32_t codepoint) override;

    /// Gamma-encoded HSV to gamma-encoded red, green and blue. [any thread]
    static void hsvToSrgb(const Hsv& hsv, float& red, float& green, float& blue);
    /// One gamma-encoded component to linear light, clamped to 0..1. [any thread]
    static float srgbToLinear01(float x);
    /// The current colour, linear, with `alpha`. [GUI thread]
    vorn::drawing::Color currentColor() const;
    /// Closes the window and reports `code` with the current colour; later calls do nothing. [GUI thread]
    void complete(ReturnCode code);
    void dismissUnanswered() override;
    void draw(vorn::drawing::api::IDeviceContext& target) override;

    // Decoration listener entries; `data` is the dialog. [GUI thread]
    static void configure(libdecor_frame* frame, libdecor_configuration* configuration, void* data);
    static void closed(libdecor_frame* frame, void* data);
    static void commitCb(libdecor_frame* frame, void* data);
    static void dismissPopup(libdecor_frame* frame, const char* seatName, void* data);

    int32_t refCount = 1;
    vorn::drawing::api::ITextFormat* format = nullptr;
    Hsv hsv;
    float alpha = 1.0f;
    Button buttons[2];
    vorn::drawing::Rect svRect{20.0f, 20.0f, 220.0f, 220.0f};
    vorn::drawing::Rect hueRect{232.0f, 20.0f, 258.0f, 220.0f};
    vorn::drawing::Rect alphaRect{270.0f, 20.0f, 296.0f, 220.0f};
    vorn::drawing::Rect previewRect{20.0f, 230.0f, 110.0f, 254.0f};
    int32_t hovered = -1;
    int32_t dragMode = NoDrag;
    bool completed = false;

private:
    int32_t buttonAt(double x, double y) const;
    /// Sets what the control of `mode` shows from the pointer. [GUI thread]
    void dragTo(int32_t mode, double x, double y);
};

} // namespace vorn::wayland
