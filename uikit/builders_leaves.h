#pragma once
// The leaf views: labels, lines, rectangles and the controls that take clicks.
// Editing views reach the host's text field, menu and file dialog through the
// environment's dialog host; a user's choice is reported only through the
// view's callbacks. Click actions hold a weak token of their view, so a menu or
// editor that completes after its view was rebuilt away does nothing.

#include "foundation/drawing_graphics.h"
#include "foundation/sdk_callbacks.h"
#include "foundation/vorn_dialog_api.h"
#include "uikit/builders.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace vorn::ui::builder {

using vorn::drawing::Color;

/// Lets deferred callbacks find out whether their view still exists.
class LifeToken {
public:
    std::weak_ptr<char> weak() const { return alive_; }

private:
    std::shared_ptr<char> alive_ = std::make_shared<char>(0);
};

/// A view with its own bounds.
class LeafView : public View {
public:
    LeafView() = default;
    explicit LeafView(Rect r) : bounds(r) {}
    Rect getBounds() const override { return bounds; }
    void setBounds(Rect r) override { bounds = r; }

    Rect bounds;
};

/// A one-unit line across the middle.
class Seperator : public LeafView {
public:
    using LeafView::LeafView;
    void Render(vorn_forms::Environment*, Canvas& canvas) const override;
};

/// A filled, outlined rectangle.
class RectangleView : public LeafView {
public:
    using LeafView::LeafView;
    void Render(vorn_forms::Environment*, Canvas& canvas) const override;

    Color fillColor;
    Color lineColor;
};

/// Text that re-renders only with its view (its reference has no callback).
class TextLabelView : public LeafView {
public:
    using LeafView::LeafView;
    void Render(vorn_forms::Environment*, Canvas& canvas) const override;

    std::uint8_t textAlignment = 0;
    vorn_forms::StateRef<std::string> text;
};

/// A text field edited in the host's text-edit field.
class TextEditView : public LeafView {
public:
    explicit TextEditView(std::string = {});
    ~TextEditView() override;
    void Render(vorn_forms::Environment* environment, Canvas& canvas) const override;

    vorn_forms::StateRef<std::string> text;
    std::uint8_t textAlignment = 0;
    bool multiLine = false;
    bool readOnly = false;
    mutable vorn::drawing::CountedReference<vorn::api::ITextEdit> textEdit;
    std::function<void(const std::string&)> onChanged;

private:
    void edit(vorn_forms::Environment* environment, const vorn::forms::primitive::TextBox* box) const;

    mutable std::unique_ptr<vorn::sdk::TextEditCallback> editCallback;  // its destructor cuts the host's link
    LifeToken token;
};

/// Choices of an enum list, picked from the host's popup menu by position.
class ComboBoxView : public LeafView {
public:
    ComboBoxView();
    void Render(vorn_forms::Environment* environment, Canvas& canvas) const override;

    bool readOnly = false;
    vorn_forms::StateRef<std::string> items;
    vorn_forms::StateRef<int> value;
    mutable vorn::drawing::CountedReference<vorn::api::IPopupMenu> popupMenu;
    std::function<void(int)> onSelected;

private:
    LifeToken token;
};

/// A box with a check mark.
class TickBox : public LeafView {
public:
    TickBox();
    void Render(vorn_forms::Environment*, Canvas& canvas) const override;

    bool readOnly = false;
    vorn_forms::StateRef<bool> value;
    std::function<void(bool)> setValue;
};

/// A caption and a check square that writes its own bool state.
class ToggleSwitch : public LeafView {
public:
    ToggleSwitch(std::string_view captionText, vorn_forms::State<bool>& valueState);
    void Render(vorn_forms::Environment*, Canvas& canvas) const override;

    vorn_forms::StateRef<bool> value;
    vorn_forms::StateRef<std::string> caption;
    std::function<void(bool)> setValue;
};

/// An ellipsis button that opens the host's file dialog.
class FileBrowseButtonView : public LeafView {
public:
    explicit FileBrowseButtonView(Rect r) : LeafView(r) {}
    void Render(vorn_forms::Environment* environment, Canvas& canvas) const override;

    vorn_forms::StateRef<std::string> path;
    mutable vorn::drawing::CountedReference<vorn::api::IFileDialog> fileDialog;
    std::function<void(const std::string&)> onChanged;

private:
    LifeToken token;
};

/// A label that opens a menu of an enum list, reporting the chosen value.
class PopupMenuView : public LeafView {
public:
    PopupMenuView();
    void Render(vorn_forms::Environment* environment, Canvas& canvas) const override;

    vorn_forms::StateRef<std::string> text;
    vorn_forms::StateRef<std::string> items;
    std::function<void(int)> onSelected;
    mutable vorn::drawing::CountedReference<vorn::api::IPopupMenu> popupMenu;

private:
    LifeToken token;
};

}  // namespace vorn::ui::builder
