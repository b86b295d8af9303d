/*
 * Runs a colour picker in its own window, from the first colour to the answer given to a callback.
 * The constructor turns the linear starting colour into gamma-encoded HSV, and pointer events
 * change that state through dragTo, which asks for a repaint. draw paints all controls from the
 * same state, and currentColor converts it back to linear. The dialog ends through complete, which
 * answers, or dismissUnanswered, which does not; `completed` lets whichever comes first win. An
 * open window holds a reference of its own, taken in showAsync and dropped at that end.
 */
#include "frontend-wayland/window/WaylandColorDialog.h"

#include "cpugfx/Factory.h"

#include <libdecor.h>

#include <algorithm>
#include <cmath>

namespace vorn::wayland {
namespace {

using vorn::drawing::Color;
using vorn::drawing::Point;
using vorn::drawing::Rect;

// Steps per gradient: the 200 pixel square becomes 48 by 48 flat cells of about 4.17 pixels.
constexpr int kCells = 48;
// Just under 360, which hsvToSrgb would fold back to 0.
constexpr float kHueTop = 359.99f;
constexpr ReturnCode kCancelled = -3;

// Value-initialised first, so the entries not set here are null.
libdecor_frame_interface frameInterface = [] {
    libdecor_frame_interface entries{};
    entries.configure = &WaylandColorDialog::configure;
    entries.close = &WaylandColorDialog::closed;
    entries.commit = &WaylandColorDialog::commitCb;
    entries.dismiss_popup = &WaylandColorDialog::dismissPopup;
    return entries;
}();

// The right and bottom edges are outside, so rectangles that touch never both claim a point: x =
// 220 is no longer in svRect.
bool inside(const Rect& r, double x, double y)
{
    return r.left <= x && x < r.right && r.top <= y && y < r.bottom;
}

float clamp01(float x) { return std::clamp(x, 0.0f, 1.0f); }

// The sRGB encoding curve, the inverse of srgbToLinear01: 0.5 gives about 0.735. The negated test
// also sends NaN to 0.
float linearToSrgb01(float x)
{
    if (!(x > 0.0f))
        return 0.0f;
    if (x > 1.0f)
        return 1.0f;
    if (x <= 0.0031308f)
        return 12.92f * x;
    return 1.055f * std::pow(x, 0.41666666f) - 0.055f;
}

void fillWith(vorn::drawing::api::IDeviceContext& target, const Rect& rect, const Color& colour)
{
    vorn::drawing::api::ISolidColorBrush* brush = nullptr;
    target.createSolidColorBrush(&colour, nullptr, &brush);
    target.fillRectangle(&rect, brush);
    if (brush != nullptr)
        brush->release();
}

} // namespace

WaylandColorDialog::WaylandColorDialog(Connection& connection_, InputDispatch& input_, libdecor* context_,
                                       cpugfx::Factory& factory_, vorn::drawing::api::ITextFormat* format_,
                                       vorn::drawing::Color initial)
    : DialogWindow(connection_, input_, context_, factory_, 316, 316), format(format_)
{
    const float r = linearToSrgb01(initial.r);
    const float g = linearToSrgb01(initial.g);
    const float b = linearToSrgb01(initial.b);
    // Saturation is the spread over the largest component, and hue depends on which component is
    // largest. Encoded 0.2, 0.4, 0.8 gives value 0.8, saturation 0.6 / 0.8 = 0.75 and hue 60 *
    // (-0.2 / 0.6 + 4) = 220. Black would divide by zero, so its saturation is set to 0; greys
    // have no spread and keep hue 0.
    const float max = std::max({r, g, b});
    const float delta = max - std::min({r, g, b});
    hsv.value = max;
    hsv.saturation = max > 0.0f ? delta / max : 0.0f;
    if (delta > 0.0f) {
        if (max == r)
            hsv.hue = 60.0f * std::fmod((g - b) / delta, 6.0f);
        else if (max == g)
            hsv.hue = 60.0f * ((b - r) / delta + 2.0f);
        else
            hsv.hue = 60.0f * ((r - g) / delta + 4.0f);
        // fmod keeps the sign, so reds leaning to blue come out negative: 0.8, 0.2, 0.4 gives -20,
        // which becomes 340.
        if (hsv.hue < 0.0f)
            hsv.hue += 360.0f;
    }
    alpha = initial.a;

    const float top = std::floor(previewRect.bottom + 12.0f);
    const char* labels[] = {"OK", "Cancel"};
    for (int i = 0; i < 2; ++i) {
        // Buttons are laid out from the right edge, 92 wide with 10 between them. At a width of
        // 316, OK spans 204 to 296 and Cancel 102 to 194.
        const float right = static_cast<float>(width - 20 - 102 * i);
        buttons[i] = {labels[i], i == 0, {right - 92.0f, top, right, top + 30.0f}};
    }
}

ReturnCode WaylandColorDialog::queryInterface(const vorn::api::Guid* iid, void** returnInterface)
{
    if (*iid == vorn::api::IColorDialog::guid || *iid == vorn::api::IUnknown::guid) {
        *returnInterface = static_cast<vorn::api::IColorDialog*>(this);
        addRef();
        return ReturnCodes::Ok;
    }
    *returnInterface = nullptr;
    return ReturnCodes::NoSupport;
}

int32_t WaylandColorDialog::release()
{
    // The count is copied because no member may be read once the object is deleted.
    const int32_t left = --refCount;
    if (left == 0)
        delete this;
    return left;
}

ReturnCode WaylandColorDialog::showAsync(vorn::api::IUnknown* newCallback)
{
    // The callback and the extra reference are taken after the window opened, so a failure leaves
    // nothing to undo. The reference keeps the dialog alive while the window's listeners hold its
    // bare address.
    if (!openWindow("Choose a Colour", this, &frameInterface, this))
        return ReturnCodes::Fail;
    holdCallback(newCallback);
    addRef(); // dropped on completion
    return ReturnCodes::Ok;
}

void WaylandColorDialog::configure(libdecor_frame* frame, libdecor_configuration* configuration, void* data)
{
    static_cast<WaylandColorDialog*>(data)->acceptConfigure(frame, configuration);
}

void WaylandColorDialog::closed(libdecor_frame*, void* data)
{
    static_cast<WaylandColorDialog*>(data)->complete(kCancelled);
}

void WaylandColorDialog::commitCb(libdecor_frame*, void* data)
{
    static_cast<WaylandColorDialog*>(data)->commitSurface();
}

void WaylandColorDialog::dismissPopup(libdecor_frame*, const char*, void*) {}

void WaylandColorDialog::hsvToSrgb(const Hsv& in, float& red, float& green, float& blue)
{
    // Folds any hue into 0 up to 360, negative ones included: -20 becomes 340 and 360 becomes 0.
    const float h = std::fmod(std::fmod(in.hue, 360.0f) + 360.0f, 360.0f);
    const float hp = h / 60.0f;
    // c is the spread between the largest and smallest component, x the middle one above the
    // smallest, m the smallest. Hue 220, saturation 0.75, value 0.8 gives c = 0.6, x = 0.2, m =
    // 0.2 and sector 3, hence 0.2, 0.4, 0.8: the constructor's sums reversed.
    const float c = in.saturation * in.value;
    const float x = c * (1.0f - std::fabs(std::fmod(hp, 2.0f) - 1.0f));
    const float m = in.value - c;
    // These starting values are the ones for sector 5, magenta back to red, which the default case
    // leaves alone.
    float r = c, g = 0.0f, b = x;
    switch (static_cast<int>(hp)) {
    case 0: r = c, g = x, b = 0.0f; break;
    case 1: r = x, g = c, b = 0.0f; break;
    case 2: r = 0.0f, g = c, b = x; break;
    case 3: r = 0.0f, g = x, b = c; break;
    case 4: r = x, g = 0.0f, b = c; break;
    default: break;
    }
    red = r + m;
    green = g + m;
    blue = b + m;
}

float WaylandColorDialog::srgbToLinear01(float x)
{
    if (!(x > 0.0f))
        return 0.0f;
    if (x > 1.0f)
        return 1.0f;
    if (x <= 0.04045f)
        return x / 12.92f;
    return std::pow((x + 0.055f) / 1.055f, 2.4f);
}

vorn::drawing::Color WaylandColorDialog::currentColor() const
{
    float r = 0, g = 0, b = 0;
    hsvToSrgb(hsv, r, g, b);
    return {srgbToLinear01(r), srgbToLinear01(g), srgbToLinear01(b), alpha};
}

int32_t WaylandColorDialog::buttonAt(double x, double y) const
{
    for (int32_t i = 0; i < 2; ++i)
        if (inside(buttons[i].rect, x, y))
            return i;
    return -1;
}

// The pointer may be far outside the control during a drag, so results are held to their range. In
// the square, x = 170 and y = 70 give saturation 0.75 and value 1 - 0.25 = 0.75. Value and opacity
// are highest at the top, hue is lowest there.
void WaylandColorDialog::dragTo(int32_t mode, double x, double y)
{
    const Rect& bar = mode == DragSquare ? svRect : mode == DragHue ? hueRect : alphaRect;
    const float t = static_cast<float>((y - bar.top) / (bar.bottom - bar.top));
    if (mode == DragSquare) {
        hsv.saturation = clamp01(static_cast<float>((x - bar.left) / (bar.right - bar.left)));
        hsv.value = clamp01(1.0f - t);
    } else if (mode == DragHue) {
        hsv.hue = t < 0.0f ? 0.0f : t > 1.0f ? kHueTop : kHueTop * t;
    } else {
        alpha = clamp01(1.0f - t);
    }
    present();
}

void WaylandColorDialog::onButton(double x, double y, uint32_t, bool pressed, uint32_t)
{
    const int32_t button = buttonAt(x, y);
    if (!pressed) {
        // Read before it is reset: letting go of a drag over OK or Cancel must not press that
        // button.
        const bool dragging = dragMode != NoDrag;
        dragMode = NoDrag;
        // complete can drop the last reference, so nothing here may touch the dialog afterwards.
        if (button >= 0 && !dragging)
            complete(buttons[button].isOk ? ReturnCodes::Ok : kCancelled);
        return;
    }
    if (button >= 0)
        return;
    if (inside(svRect, x, y))
        dragMode = DragSquare;
    else if (inside(hueRect, x, y))
        dragMode = DragHue;
    else if (inside(alphaRect, x, y))
        dragMode = DragAlpha;
    else
        return;
    // The press itself already sets the colour, without waiting for a motion.
    dragTo(dragMode, x, y);
}

void WaylandColorDialog::onMotion(double x, double y, int32_t)
{
    // While a drag runs, the pointer belongs to its control and button highlights stay as they
    // are.
    if (dragMode != NoDrag) {
        dragTo(dragMode, x, y);
        return;
    }
    const int32_t now = buttonAt(x, y);
    // Motion within the same button, or outside both, needs no repaint.
    if (now == hovered)
        return;
    hovered = now;
    present();
}

void WaylandColorDialog::onLeave()
{
    hovered = -1;
    present();
}

void WaylandColorDialog::onKey(uint32_t keysym, uint32_t)
{
    if (keysym == keyEscape)
        complete(kCancelled);
    else if (keysym == keyReturn || keysym == keyKeypadEnter)
        complete(ReturnCodes::Ok);
}

void WaylandColorDialog::draw(vorn::drawing::api::IDeviceContext& target)
{
    target.clear(&dialogColours::background);

    const float cw = (svRect.right - svRect.left) / kCells;
    const float ch = (svRect.bottom - svRect.top) / kCells;
    for (int j = 0; j < kCells; ++j) {
        for (int k = 0; k < kCells; ++k) {
            // Sampled at the cell's centre, so the first column has saturation 0.5 / 48, about
            // 0.01, not 0.
            const Hsv cell{hsv.hue, (static_cast<float>(k) + 0.5f) / kCells,
                           1.0f - (static_cast<float>(j) + 0.5f) / kCells};
            float r = 0, g = 0, b = 0;
            hsvToSrgb(cell, r, g, b);
            // HSV is gamma-encoded while the target is given linear colours, so each sample is
            // converted before it is painted.
            const Color colour{srgbToLinear01(r), srgbToLinear01(g), srgbToLinear01(b), 1.0f};
            vorn::drawing::api::IPathGeometry* geometry = nullptr;
            if (factory.createPathGeometry(&geometry) != ReturnCodes::Ok || geometry == nullptr)
                continue;
            vorn::drawing::api::IGeometrySink* sink = nullptr;
            if (geometry->open(&sink) == ReturnCodes::Ok && sink != nullptr) {
                // Each cell reaches a pixel into its neighbours so no seams show.
                const float left = svRect.left + static_cast<float>(k) * cw;
                const float top = svRect.top + static_cast<float>(j) * ch;
                const float right = svRect.left + static_cast<float>(k + 1) * cw + 1.0f;
                const float bottom = svRect.top + static_cast<float>(j + 1) * ch + 1.0f;
                sink->beginFigure({left, top}, vorn::drawing::FigureBegin::Filled);
                sink->addLine({right, top});
                sink->addLine({right, bottom});
                sink->addLine({left, bottom});
                sink->endFigure(vorn::drawing::FigureEnd::Closed);
                sink->close();
                sink->release();
                vorn::drawing::api::ISolidColorBrush* brush = nullptr;
                target.createSolidColorBrush(&colour, nullptr, &brush);
                target.fillGeometry(geometry, brush, nullptr);
                if (brush != nullptr)
                    brush->release();
            }
            geometry->release();
        }
    }

    float cr = 0, cg = 0, cb = 0;
    // The current colour at full opacity, which the alpha bar below fades out.
    hsvToSrgb(hsv, cr, cg, cb);
    for (int n = 0; n < kCells; ++n) {
        // The step height comes from svRect, so both bars must stay as tall as the square to be
        // filled exactly.
        const float top = hueRect.top + static_cast<float>(n) * ch;
        float r = 0, g = 0, b = 0;
        hsvToSrgb({(static_cast<float>(n) + 0.5f) / kCells * kHueTop, 1.0f, 1.0f}, r, g, b);
        fillWith(target, {hueRect.left, top, hueRect.right, top + ch + 1.0f},
                 {srgbToLinear01(r), srgbToLinear01(g), srgbToLinear01(b), 1.0f});

        const float a = 1.0f - (static_cast<float>(n) + 0.5f) / kCells;
        // Stands in for a backdrop behind the fading colour: steps 0 to 3 use 0.75, steps 4 to 7
        // use 0.55, and so on. The mix is made on encoded values and then turned linear.
        const float grey = (n & 4) != 0 ? 0.55f : 0.75f;
        const float alphaTop = alphaRect.top + static_cast<float>(n) * ch;
        fillWith(target, {alphaRect.left, alphaTop, alphaRect.right, alphaTop + ch + 1.0f},
                 {srgbToLinear01(cr * a + grey * (1.0f - a)), srgbToLinear01(cg * a + grey * (1.0f - a)),
                  srgbToLinear01(cb * a + grey * (1.0f - a)), 1.0f});
    }
    fillWith(target, previewRect, currentColor());

    vorn::drawing::api::ISolidColorBrush* outline = nullptr;
    vorn::drawing::api::ISolidColorBrush* marker = nullptr;
    target.createSolidColorBrush(&dialogColours::border, nullptr, &outline);
    target.createSolidColorBrush(&dialogColours::text, nullptr, &marker);
    for (const Rect* r : {&svRect, &hueRect, &alphaRect, &previewRect})
        target.drawRectangle(r, outline, 1.0f, nullptr);
    // The markers reverse the sums in dragTo: saturation 0.75 puts the centre at 20 + 0.75 * 200 =
    // 170.
    const float sx = svRect.left + hsv.saturation * (svRect.right - svRect.left);
    const float sy = svRect.top + (1.0f - hsv.value) * (svRect.bottom - svRect.top);
    const Rect squareMarker{sx - 5.0f, sy - 5.0f, sx + 5.0f, sy + 5.0f};
    target.drawRectangle(&squareMarker, marker, 2.0f, nullptr);
    const float hy = hueRect.top + (hsv.hue / 360.0f) * (hueRect.bottom - hueRect.top);
    const Rect hueMarker{hueRect.left - 2.0f, hy - 2.0f, hueRect.right + 2.0f, hy + 2.0f};
    target.drawRectangle(&hueMarker, marker, 2.0f, nullptr);
    const float ay = alphaRect.top + (1.0f - alpha) * (alphaRect.bottom - alphaRect.top);
    const Rect alphaMarker{alphaRect.left - 2.0f, ay - 2.0f, alphaRect.right + 2.0f, ay + 2.0f};
    target.drawRectangle(&alphaMarker, marker, 2.0f, nullptr);
    for (auto* brush : {outline, marker})
        if (brush != nullptr)
            brush->release();

    for (int32_t i = 0; i < 2; ++i)
        drawPushButton(target, buttons[i].rect, buttons[i].label, i == hovered, format);
}

void WaylandColorDialog::complete(ReturnCode code)
{
    if (completed)
        return;
    // Set before the window closes and the callback runs, so a call back into the dialog from
    // either finds it finished.
    completed = true;
    // Noted before closing, as it tells whether showAsync's reference exists. Without a window
    // there is none, and releasing would take a reference someone else holds.
    const bool shown = surface != nullptr;
    closeWindow();
    answerOnce<vorn::api::IColorDialogCallback>(
        [&](vorn::api::IColorDialogCallback& answer) { answer.onComplete(code, currentColor()); });
    if (shown)
        release(); // the reference showAsync took
}

void WaylandColorDialog::dismissUnanswered()
{
    if (completed)
        return;
    completed = true;
    const bool shown = surface != nullptr;
    closeWindow();
    // The callback is replaced by null instead of being answered; the rest follows complete, with
    // the release last because it may delete the dialog.
    holdCallback(nullptr);
    if (shown)
        release(); // the reference showAsync took
}

} // namespace vorn::wayland
