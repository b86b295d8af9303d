#pragma once
// The properties panel's editor of a colour given as text: a filled, outlined
// rectangle that opens the host's colour dialog and hands the picked colour back
// as hexadecimal text, RRGGBB when opaque, else AARRGGBB.

#include <functional>
#include <string>

#include "foundation/drawing_graphics.h"
#include "foundation/vorn_dialog_api.h"
#include "uikit/builders_leaves.h"

/// Six or eight upper-case hex digits, after trimming white space and one "#" and/or "0x"; empty when no colour.
std::string normalizeHexColor(std::string text);

class ColorSwatchView : public vorn::ui::builder::View
{
public:
    explicit ColorSwatchView(vorn_forms::State<std::wstring>& colourText);

    void Render(vorn_forms::Environment* environment, vorn::ui::builder::Canvas& into) const override;
    vorn::drawing::Rect getBounds() const override { return bounds; }
    void setBounds(vorn::drawing::Rect r) override { bounds = r; }

    /// The linear colour the text stands for; opaque black for text that is no colour.
    static vorn::drawing::Color colourOf(const std::wstring& text);
    /// The text form of a picked linear colour.
    static std::string textOf(vorn::drawing::Color colour);

    vorn::drawing::Rect bounds;
    vorn_forms::StateRef<std::wstring> text;
    std::function<void(const std::string&)> onChanged;
    mutable vorn::drawing::CountedReference<vorn::api::IColorDialog> dialog;

private:
    void openDialog(vorn_forms::Environment* environment, vorn::drawing::Color initial) const;
};
