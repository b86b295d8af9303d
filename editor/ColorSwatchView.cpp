/*
 * Shows a colour held as hex text and lets the user pick another in a dialog. Render parses the
 * text with colourOf, paints the swatch and adds a mouse target that opens the dialog; the picked
 * colour goes through textOf to onChanged. The view never writes the text itself, so the swatch
 * changes only when the observed state does.
 */
#include "editor/ColorSwatchView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "foundation/conversion.h"
#include "foundation/gamma.h"
#include "foundation/sdk_callbacks.h"

namespace
{
// Plain comparisons work for any char value, including the negative ones UTF-8 bytes can have.
bool isTrimmed(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
} // namespace

std::string normalizeHexColor(std::string text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isTrimmed(text[begin]))
        ++begin;
    while (end > begin && isTrimmed(text[end - 1]))
        --end;
    text = text.substr(begin, end - begin);
    if (!text.empty() && text[0] == '#')
        text.erase(0, 1);
    // No digits are lost here, as x is not a hex digit. "0x1234" has six characters but shrinks to
    // "1234" and is rejected below.
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.erase(0, 2);
    // An empty result means "not a colour"; " #ff8000 " gives "FF8000".
    if ((text.size() != 6 && text.size() != 8) || !std::all_of(text.begin(), text.end(), isHex))
        return {};
    for (char& c : text)
        if (c >= 'a' && c <= 'f')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

ColorSwatchView::ColorSwatchView(vorn_forms::State<std::wstring>& colourText)
{
    text.setSource(&colourText);
    text.addObserver([this] { setDirty(); });
}

vorn::drawing::Color ColorSwatchView::colourOf(const std::wstring& colourText)
{
    const std::string hex = normalizeHexColor(WStringToUtf8(colourText));
    // Eight digits are read as alpha, red, green, blue. "80FF8000" gives alpha 128/255, about 0.5,
    // while six digits are opaque and unreadable text becomes opaque black. Alpha is scaled
    // linearly, without the sRGB conversion.
    const unsigned long v = hex.empty() ? 0 : std::strtoul(hex.c_str(), nullptr, 16);
    return {vorn::drawing::SRGBPixelToLinear(static_cast<std::uint8_t>((v >> 16) & 255)),
            vorn::drawing::SRGBPixelToLinear(static_cast<std::uint8_t>((v >> 8) & 255)),
            vorn::drawing::SRGBPixelToLinear(static_cast<std::uint8_t>(v & 255)),
            hex.size() < 7 ? 1.0f : static_cast<float>((v >> 24) & 255) / 255.0f};
}

std::string ColorSwatchView::textOf(vorn::drawing::Color colour)
{
    const unsigned r = vorn::drawing::linearPixelToSRGB(colour.r);
    const unsigned g = vorn::drawing::linearPixelToSRGB(colour.g);
    const unsigned b = vorn::drawing::linearPixelToSRGB(colour.b);
    char buffer[16];
    // The next lower alpha step, 254/255, is about 0.996, so it stays below this limit and keeps
    // its digits.
    if (colour.a >= 0.999f)
    {
        std::snprintf(buffer, sizeof buffer, "%02X%02X%02X", r, g, b);
    }
    else
    {
        // Clamped so that an out-of-range alpha still gives two digits.
        const auto a = static_cast<unsigned>(std::clamp(std::lround(colour.a * 255.0f), 0L, 255L));
        std::snprintf(buffer, sizeof buffer, "%02X%02X%02X%02X", a, r, g, b);
    }
    return buffer;
}

void ColorSwatchView::Render(vorn_forms::Environment* environment, vorn::ui::builder::Canvas& into) const
{
    const vorn::drawing::Color colour = colourOf(text.get());
    auto* style = new vorn::forms::primitive::ShapeStyle(vorn::ui::currentTheme()[4], colour);
    into.add(style);
    const vorn::drawing::Rect inset{bounds.left + 2, bounds.top + 2, bounds.right - 2, bounds.bottom - 2};
    into.add(new vorn::forms::primitive::Rectangle(inset, style));
    auto* target = new vorn::forms::primitive::RectangleMouseTarget(bounds);
    // The colour is captured by value, so the dialog starts from what was painted. The target
    // covers the full bounds, including the 2-unit margin around the swatch.
    target->pointerDownHandler = [this, environment, colour](const vorn::forms::primitive::PointerEvent*) {
        openDialog(environment, colour);
    };
    into.add(target);
}

void ColorSwatchView::openDialog(vorn_forms::Environment* environment, vorn::drawing::Color initial) const
{
    vorn::api::IDialogHost* host = environment ? environment->getDialogHost() : nullptr;
    if (!host)
        return;
    vorn::api::IUnknown* made = nullptr;
    host->createColorDialog(initial, &made);
    // The earlier dialog is let go even when no new one was made.
    dialog.reset();
    if (!made)
        return;
    made->queryInterface(&vorn::api::IColorDialog::guid, reinterpret_cast<void**>(dialog.put()));
    // The query gave dialog its own reference, so the one from creation is returned.
    made->release();
    if (dialog.isNull())
        return;
    // The dialog may outlive the swatch, so it calls only its own copy of the handler.
    auto* callback = new vorn::sdk::ColorDialogCallback([handler = onChanged](vorn::drawing::Color picked) {
        if (handler)
            handler(textOf(picked));
    });
    dialog.get()->showAsync(callback);
    // Drops the reference from new; from here the callback lives by the references others hold.
    callback->release();
}
