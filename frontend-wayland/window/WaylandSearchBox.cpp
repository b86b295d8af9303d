/*
 * Draws a one-line text field and lets the host's text edit do the typing. A press leads to
 * beginEdit, which asks the host for an edit over the field and hands it the EditCallback. The
 * edit's reports come back through that callback to liveChange and editComplete, which update the
 * text, tell the owner through onTextChanged and repaint. The callback has its own reference
 * count, because the edit may outlive the box.
 */
#include "frontend-wayland/window/WaylandSearchBox.h"


#include <utility>

namespace vorn::wayland {

using vorn::drawing::Point;
using vorn::drawing::Rect;

ReturnCode WaylandSearchBox::EditCallback::queryInterface(const vorn::api::Guid* iid, void** returnInterface)
{
    if (*iid == vorn::api::ITextEditCallback::guid || *iid == vorn::api::IUnknown::guid) {
        *returnInterface = static_cast<vorn::api::ITextEditCallback*>(this);
        addRef();
        return ReturnCodes::Ok;
    }
    *returnInterface = nullptr;
    return ReturnCodes::NoSupport;
}

std::int32_t WaylandSearchBox::EditCallback::addRef()
{
    return ++refCount;
}

// The count is copied to a local because the object no longer exists after the delete.
std::int32_t WaylandSearchBox::EditCallback::release()
{
    const int32_t left = --refCount;
    if (left == 0)
        delete this;
    return left;
}

// A null text counts as empty, and a report that arrives after the box has gone is accepted and
// dropped.
ReturnCode WaylandSearchBox::EditCallback::onChanged(const char* newText)
{
    if (box != nullptr)
        box->liveChange(newText != nullptr ? newText : "");
    return ReturnCodes::Ok;
}

ReturnCode WaylandSearchBox::EditCallback::onComplete(ReturnCode result)
{
    if (box != nullptr)
        box->editComplete(result);
    return ReturnCodes::Ok;
}

// The new callback starts with a count of 1, which is the box's own reference and is given back in
// the destructor.
WaylandSearchBox::WaylandSearchBox(vorn::drawing::api::ITextFormat* textFormat_)
    : textFormat(textFormat_), editCallback(new EditCallback(this))
{
}

WaylandSearchBox::~WaylandSearchBox()
{
    // The back pointer is cleared before the references are dropped, so an edit that still holds
    // the callback finds null instead of a destroyed box.
    editCallback->box = nullptr;
    if (textEdit != nullptr)
        std::exchange(textEdit, nullptr)->release();
    editCallback->release();
}

ReturnCode WaylandSearchBox::arrange(const Rect* finalRect)
{
    bounds = *finalRect;
    return ReturnCodes::Ok;
}

Rect WaylandSearchBox::fieldRect() const
{
    return {bounds.left + 4, bounds.top + 3, bounds.right - 4, bounds.bottom - 3};
}

// The press area is half-open and 18 wide: with bounds from 0,0 to 200,26 it covers x from 178 up
// to but not including 196, and y from 3 up to 23. The cross that render draws is centred on x
// 187, the middle of that area.
bool WaylandSearchBox::onCross(Point point) const
{
    return point.x >= bounds.right - 22 && point.x < bounds.right - 4 && point.y >= bounds.top + 3
           && point.y < bounds.bottom - 3;
}

ReturnCode WaylandSearchBox::render(vorn::drawing::api::IDeviceContext* context)
{
    const vorn::drawing::Color colors[] = {backgroundColor, hover ? hoverFieldColor : fieldColor, textColor, dimColor};
    vorn::drawing::api::ISolidColorBrush* brushes[4] = {};
    for (int i = 0; i < 4; ++i)
        context->createSolidColorBrush(&colors[i], nullptr, &brushes[i]);

    const Rect field = fieldRect();
    if (brushes[0] != nullptr)
        context->fillRectangle(&bounds, brushes[0]);
    if (brushes[1] != nullptr)
        context->fillRectangle(&field, brushes[1]);
    // The text stops 24 short of the right edge of the bounds, 2 before the cross's press area
    // begins.
    const Rect textRect{field.left + 6, field.top + 1, field.right - 20, field.bottom};
    if (textFormat != nullptr) {
        // The placeholder shows only while no edit is open, so it doesn't appear behind an empty
        // edit; its length, 14, is passed as a number and must change with the string.
        if (!text.empty() && brushes[2] != nullptr)
            context->drawTextU(text.c_str(), static_cast<uint32_t>(text.size()), textFormat, &textRect, brushes[2], 0);
        else if (text.empty() && !editing && brushes[3] != nullptr)
            context->drawTextU(placeholder, 14, textFormat, &textRect, brushes[3], 0);
    }
    if (!text.empty() && brushes[3] != nullptr) {
        const float x = bounds.right - 13;
        const float y = (bounds.top + 3 + bounds.bottom - 3) / 2;
        context->drawLine({x - 4, y - 4}, {x + 4, y + 4}, brushes[3], 1.6f, nullptr);
        context->drawLine({x - 4, y + 4}, {x + 4, y - 4}, brushes[3], 1.6f, nullptr);
    }
    for (auto* brush : brushes)
        if (brush != nullptr)
            brush->release();
    return ReturnCodes::Ok;
}

ReturnCode WaylandSearchBox::setHover(bool isMouseOverMe)
{
    // Only leaving is handled here; onPointerMove turns the highlight on. Both repaint on a change
    // alone.
    if (!isMouseOverMe && hover) {
        hover = false;
        invalidate();
    }
    return ReturnCodes::Ok;
}

ReturnCode WaylandSearchBox::onPointerMove(Point, std::int32_t)
{
    if (!hover) {
        hover = true;
        invalidate();
    }
    return ReturnCodes::Ok;
}

ReturnCode WaylandSearchBox::onPointerDown(Point point, std::int32_t)
{
    // With an empty text no cross is drawn, so a press on its spot opens the edit like any other.
    if (!text.empty() && onCross(point)) {
        text.clear();
        if (onTextChanged)
            onTextChanged(text);
        invalidate();
    } else {
        beginEdit();
    }
    return ReturnCodes::Ok;
}

void WaylandSearchBox::beginEdit()
{
    if (editing || host == nullptr)
        return;
    vorn::api::IDialogHost* dialogs = nullptr;
    if (host->queryInterface(&vorn::api::IDialogHost::guid, reinterpret_cast<void**>(&dialogs)) != ReturnCodes::Ok
        || dialogs == nullptr)
        return;
    const Rect field = fieldRect();
    vorn::api::IUnknown* made = nullptr;
    const ReturnCode created = dialogs->createTextEdit(&field, &made);
    dialogs->release();
    if (created != ReturnCodes::Ok || made == nullptr)
        return;
    if (textEdit != nullptr)
        std::exchange(textEdit, nullptr)->release();
    // The edit interface is fetched as a reference of its own, so the created object can be
    // released right after.
    const ReturnCode queried = made->queryInterface(&vorn::api::ITextEdit::guid, reinterpret_cast<void**>(&textEdit));
    made->release();
    // On failure `editing` is still false, so a later press can try again.
    if (queried != ReturnCodes::Ok || textEdit == nullptr) {
        textEdit = nullptr;
        return;
    }
    // The old text and the flag are set before showAsync, so a report that came during that call
    // would already find them.
    textBeforeEdit = text;
    editing = true;
    textEdit->setText(text.c_str());
    textEdit->setTextSize(14.0f);
    textEdit->showAsync(editCallback);
}

void WaylandSearchBox::liveChange(const std::string& newText)
{
    text = newText;
    if (onTextChanged)
        onTextChanged(text);
    invalidate();
}

void WaylandSearchBox::editComplete(ReturnCode result)
{
    editing = false;
    if (textEdit != nullptr)
        std::exchange(textEdit, nullptr)->release();
    // A cancelled edit has already passed its changes on, so the owner must hear of the way back
    // too: with "osc" before and "oscil" typed, the text returns to "osc" and onTextChanged gets
    // "osc". If nothing differs, there is no extra call.
    if (result != ReturnCodes::Ok && text != textBeforeEdit) {
        text = textBeforeEdit;
        if (onTextChanged)
            onTextChanged(text);
    }
    invalidate();
}

} // namespace vorn::wayland
