/*
 * Turns key presses, clipboard text and pointer presses into changes of one UTF-8 string with a
 * caret and an anchor, both byte offsets kept on character starts; the bytes between them are the
 * selection. Keys arrive through onRawKey and handleKey, which alters the text, tells the callback
 * through notifyChanged and asks for a redraw through changed. Enter, Escape, a press outside and
 * a lost keyboard all lead to finish, which runs once and hands back the references held for the
 * edit. Drawing also settles the scroll offset, which onPointer then uses to find the character
 * under a press.
 */
#include "frontend-wayland/window/WaylandTextEdit.h"

#include "foundation/conversion.h"
#include "frontend-wayland/window/Connection.h"
#include "frontend-wayland/window/InputDispatch.h"
#include "frontend-wayland/window/InputFlags.h"
#include "frontend-wayland/window/KeyTakerShow.h"

#include <algorithm>
#include <cmath>

namespace vorn::wayland {
namespace {

// X11 keysym values. Return and the keypad's Enter have separate ones, so handleKey lists both.
constexpr uint32_t keyBackSpace = 0xff08;
constexpr uint32_t keyDelete = 0xffff;
constexpr uint32_t keyReturn = 0xff0d;
constexpr uint32_t keyPadEnter = 0xff8d;
constexpr uint32_t keyEscape = 0xff1b;
constexpr uint32_t keyHome = 0xff50;
constexpr uint32_t keyEnd = 0xff57;
constexpr uint32_t keyLeft = 0xff51;
constexpr uint32_t keyRight = 0xff53;

bool isContinuation(char byte)
{
    // Plain char may be signed, which would make 0x80 and above negative and fail the range test.
    const auto value = static_cast<unsigned char>(byte);
    return value >= 0x80 && value <= 0xbf;
}

// Folds ASCII capitals only, so that Ctrl+C still matches with Shift or Caps Lock on: 'C' (0x43)
// becomes 'c' (0x63). Other keysyms pass unchanged.
uint32_t lower(uint32_t keysym)
{
    return keysym >= 'A' && keysym <= 'Z' ? keysym + ('a' - 'A') : keysym;
}

} // namespace

WaylandTextEdit::WaylandTextEdit(Connection* connection_, InputDispatch* input_,
                                 vorn::drawing::api::ITextFormat* textFormat_, const vorn::drawing::Rect& rect_)
    : connection(connection_), input(input_), textFormat(textFormat_), rect(rect_)
{
}

WaylandTextEdit::~WaylandTextEdit()
{
    // Still set only when the edit dies without finish, which releases the callback and clears the
    // pointer.
    if (callback != nullptr)
        callback->release();
}

ReturnCode WaylandTextEdit::queryInterface(const vorn::api::Guid* iid, void** returnInterface)
{
    if (*iid == vorn::api::ITextEdit::guid || *iid == vorn::api::IUnknown::guid) {
        *returnInterface = static_cast<vorn::api::ITextEdit*>(this);
        // The caller gets a counted reference and has to release it.
        addRef();
        return ReturnCodes::Ok;
    }
    *returnInterface = nullptr;
    return ReturnCodes::NoSupport;
}

std::int32_t WaylandTextEdit::release()
{
    // Kept in a local because the member is gone once the edit is deleted. The count isn't atomic,
    // so references may only be taken and dropped on the GUI thread.
    const int32_t left = --referenceCount;
    if (left == 0) {
        // The input holds a plain pointer to its key sink, so it has to forget this one before the
        // memory goes.
        if (input != nullptr)
            input->removeKeySink(this);
        delete this;
    }
    return left;
}

ReturnCode WaylandTextEdit::setText(const char* newText)
{
    // Null counts as empty text. With "abc" the anchor is 0 and the caret 3, so the first typed
    // character replaces everything.
    text = newText != nullptr ? newText : "";
    anchor = 0;
    caret = static_cast<int32_t>(text.size());
    return ReturnCodes::Ok;
}

ReturnCode WaylandTextEdit::setAlignment(std::int32_t value)
{
    alignment = value;
    return ReturnCodes::Ok;
}

ReturnCode WaylandTextEdit::setTextSize(float size)
{
    textSize = size;
    return ReturnCodes::Ok;
}

ReturnCode WaylandTextEdit::showAsync(vorn::api::IUnknown* newCallback)
{
    // Ok here says nothing about how the edit ends; that reaches the callback later as onComplete,
    // from finish.
    showKeyTaker(*this, newCallback, finished);
    return ReturnCodes::Ok;
}

void WaylandTextEdit::onRawKey(uint32_t keysym, uint32_t codepoint, int32_t modifiers, bool pressed)
{
    handleKey(keysym, codepoint, modifiers, pressed);
}

void WaylandTextEdit::onSinkReplaced()
{
    // Losing the keyboard accepts the text as Enter does, rather than cancelling.
    finish(ReturnCodes::Ok);
}

// Steps back one byte, then on over continuation bytes to the lead byte. In "aé" (61 c3 a9), 3
// goes to 2, a continuation byte, and then to 1. It moves by code point, so a combining mark is a
// step of its own.
int32_t WaylandTextEdit::previousBoundary(int32_t at) const
{
    if (at <= 0)
        return 0;
    --at;
    while (at > 0 && isContinuation(text[static_cast<size_t>(at)]))
        --at;
    return at;
}

// The mirror of previousBoundary: in "aé", 1 goes to 2, a continuation byte, and then to the end,
// 3. Empty text gives 0, which the loop in onPointer relies on.
int32_t WaylandTextEdit::nextBoundary(int32_t at) const
{
    const auto end = static_cast<int32_t>(text.size());
    if (at >= end)
        return end;
    ++at;
    while (at < end && isContinuation(text[static_cast<size_t>(at)]))
        ++at;
    return at;
}

void WaylandTextEdit::deleteSelection()
{
    // The caret may lie on either side of the anchor, so the range is sorted first. Afterwards
    // both sit at its start, since the old offsets could be past the end.
    const int32_t from = std::min(caret, anchor);
    const int32_t to = std::max(caret, anchor);
    text.erase(static_cast<size_t>(from), static_cast<size_t>(to - from));
    caret = anchor = from;
}

// Replaces the selection, if there is one. With "abcd", anchor 1 and caret 3, inserting "X" gives
// "aXd" with the caret at 2. It doesn't tell the callback; its callers do that.
void WaylandTextEdit::insert(const std::string& bytes)
{
    if (hasSelection())
        deleteSelection();
    text.insert(static_cast<size_t>(caret), bytes);
    caret += static_cast<int32_t>(bytes.size());
    anchor = caret;
}

void WaylandTextEdit::changed()
{
    if (repaint)
        repaint();
}

void WaylandTextEdit::paste(const std::string& clipboardText)
{
    std::string kept;
    for (const char byte : clipboardText) {
        // Unsigned, so that the bytes of multi-byte characters, 0x80 and above, aren't taken for
        // control bytes.
        const auto value = static_cast<unsigned char>(byte);
        if (value == 0)
            break;
        // Dropping line breaks and tabs keeps the text on one line: "a\nb" is pasted as "ab".
        if (value < 32 || value == 127)
            continue;
        kept += byte;
    }
    // Going on would let insert delete the selection and put nothing in its place.
    if (kept.empty())
        return;
    insert(kept);
    notifyChanged();
}

void WaylandTextEdit::handleKey(uint32_t keysym, uint32_t codepoint, int32_t modifiers, bool pressed)
{
    if (!pressed || finished)
        return;
    // Ending calls out and may drop the last reference.
    addRef();
    // The state before the key is compared at the end, so one redraw is asked for whatever branch
    // ran, and none if nothing moved.
    const std::string textBefore = text;
    const int32_t caretBefore = caret, anchorBefore = anchor;
    const bool extend = (modifiers & flagShift) != 0;
    const auto end = static_cast<int32_t>(text.size());
    // With Control held only these letters act; Control with an arrow, Home or Backspace does
    // nothing.
    if ((modifiers & flagControl) != 0) {
        const uint32_t letter = lower(keysym);
        const bool canClip = input != nullptr && connection != nullptr;
        if (letter == 'a') {
            anchor = 0;
            caret = end;
        } else if ((letter == 'c' || letter == 'x') && hasSelection()) {
            const int32_t from = std::min(caret, anchor);
            // Wayland ties a clipboard offer to the serial of an input event, hence the last one
            // seen.
            if (canClip)
                input->clipboard.setText(connection->display,
                                         text.substr(static_cast<size_t>(from),
                                                     static_cast<size_t>(std::max(caret, anchor) - from)),
                                         input->lastInputSerial);
            if (letter == 'x') {
                deleteSelection();
                notifyChanged();
            }
        } else if (letter == 'v' && canClip) {
            paste(input->clipboard.getText(connection->display));
        }
    } else {
        switch (keysym) {
        case keyBackSpace:
        case keyDelete:
            // Without a selection, the anchor moves one character away to make one, so both keys
            // share the same deletion. At the matching end of the text the range is empty and
            // nothing is erased.
            if (!hasSelection()) {
                if (keysym == keyBackSpace)
                    anchor = previousBoundary(caret);
                else
                    anchor = nextBoundary(caret);
            }
            deleteSelection();
            notifyChanged();
            break;
        case keyReturn:
        case keyPadEnter:
            finish(ReturnCodes::Ok);
            break;
        case keyEscape:
            finish(ReturnCodes::Cancel);
            break;
        case keyHome:
            caret = 0;
            if (!extend)
                anchor = caret;
            break;
        case keyEnd:
            caret = end;
            if (!extend)
                anchor = caret;
            break;
        // Shift moves the caret and leaves the anchor. Without it, a selection collapses to its
        // edge and goes no further: with anchor 1 and caret 4, Left gives 1 and Right gives 4.
        case keyLeft:
            if (extend)
                caret = previousBoundary(caret);
            else if (hasSelection())
                caret = anchor = std::min(caret, anchor);
            else
                caret = anchor = previousBoundary(caret);
            break;
        case keyRight:
            if (extend)
                caret = nextBoundary(caret);
            else if (hasSelection())
                caret = anchor = std::max(caret, anchor);
            else
                caret = anchor = nextBoundary(caret);
            break;
        default:
            if (codepoint >= 32 && codepoint != 127) {
                // On Linux wchar_t is 32 bits wide, so one element holds any code point.
                const std::string bytes = WStringToUtf8(std::wstring(1, static_cast<wchar_t>(codepoint)));
                if (!bytes.empty()) {
                    insert(bytes);
                    notifyChanged();
                }
            }
            break;
        }
    }
    // The key, or a callback it reached, may have ended the edit; then there is nothing left to
    // redraw.
    if (!finished && (text != textBefore || caret != caretBefore || anchor != anchorBefore))
        changed();
    // May delete the edit, so no member may be touched after it.
    release();
}

void WaylandTextEdit::notifyChanged()
{
    if (callback == nullptr)
        return;
    void* face = nullptr;
    // The query returns a counted reference, released below. A callback without this interface is
    // simply not told.
    if (callback->queryInterface(&vorn::api::ITextEditCallback::guid, &face) == ReturnCodes::Ok && face != nullptr) {
        auto* edit = static_cast<vorn::api::ITextEditCallback*>(face);
        edit->onChanged(text.c_str());
        edit->release();
    }
}

void WaylandTextEdit::finish(ReturnCode code)
{
    if (finished)
        return;
    // Set before anything is called, so a call that comes back into finish returns at once.
    finished = true;
    addRef(); // the steps below drop the references that keep the edit
    if (input != nullptr)
        input->removeKeySink(this);
    if (vorn::api::IUnknown* told = callback) {
        // Cleared before the call, so that the destructor can't release it a second time and
        // notifyChanged stays silent from here on.
        callback = nullptr;
        void* face = nullptr;
        if (told->queryInterface(&vorn::api::ITextEditCallback::guid, &face) == ReturnCodes::Ok && face != nullptr) {
            auto* edit = static_cast<vorn::api::ITextEditCallback*>(face);
            edit->onComplete(code);
            edit->release();
        }
        told->release();
    }
    if (done) {
        // Moved to a local so the function outlives its own call even if the member is changed
        // meanwhile. A moved-from std::function has no specified content, hence the explicit
        // reset.
        const std::function<void(WaylandTextEdit&)> call = std::move(done);
        done = nullptr;
        call(*this);
    }
    if (shown) {
        shown = false;
        release();
    }
    // Drops the guard taken above; the edit may be gone after this.
    release();
}

float WaylandTextEdit::widthOf(int32_t bytes) const
{
    if (bytes <= 0 || textFormat == nullptr)
        return 0.0f;
    vorn::drawing::Size extent{};
    const auto length = std::min(bytes, static_cast<int32_t>(text.size()));
    // The huge width limit keeps long text from wrapping, which would give the width of a line and
    // not of the whole prefix.
    textFormat->getTextExtentU(text.c_str(), length, 100000.0f, &extent);
    return extent.width;
}

bool WaylandTextEdit::onPointer(double x, double y, bool pressed)
{
    if (finished)
        return false;
    // Left and top edges are inside, right and bottom outside: from 10 to 110, x = 10 hits and x =
    // 110 misses.
    const bool inside = rect.left <= x && x < rect.right && rect.top <= y && y < rect.bottom;
    if (!inside) {
        if (pressed)
            finish(ReturnCodes::Ok);
        // False even when the press ended the edit, so the caller can still use it for what lies
        // below.
        return false;
    }
    if (pressed && textFormat != nullptr) {
        // Converts to text coordinates, undoing the 3-unit inset and the scroll: left 10, scroll
        // 20 and x 63 give 70.
        const double target = x - rect.left - 3.0 + scroll;
        int32_t best = 0;
        double bestDistance = std::abs(target);
        // Tries each character boundary and ends by setting `at` to 0 after the last. With
        // characters 8 wide and target 11, the distances are 11, 3 and 5, so offset 1 wins; a tie
        // keeps the earlier one.
        for (int32_t at = nextBoundary(0); at > 0; at = at < static_cast<int32_t>(text.size()) ? nextBoundary(at) : 0) {
            const double distance = std::abs(static_cast<double>(widthOf(at)) - target);
            if (distance < bestDistance) {
                best = at;
                bestDistance = distance;
            }
        }
        caret = anchor = best;
    }
    changed();
    return true;
}

void WaylandTextEdit::render(vorn::drawing::api::IDeviceContext& target)
{
    if (finished)
        return;
    vorn::drawing::api::ISolidColorBrush* background = nullptr;
    vorn::drawing::api::ISolidColorBrush* foreground = nullptr;
    vorn::drawing::api::ISolidColorBrush* selection = nullptr;
    vorn::drawing::api::ISolidColorBrush* border = nullptr;
    target.createSolidColorBrush(&backgroundColor, nullptr, &background);
    target.createSolidColorBrush(&textColor, nullptr, &foreground);
    target.createSolidColorBrush(&selectionColor, nullptr, &selection);
    target.createSolidColorBrush(&borderColor, nullptr, &border);
    if (background != nullptr && foreground != nullptr && selection != nullptr && border != nullptr) {
        target.fillRectangle(&rect, background);
        target.drawRectangle(&rect, border, 1.0f, nullptr);

        const float visible = rect.right - 2.0f - (rect.left + 3.0f);
        const float caretX = widthOf(caret);
        const float full = widthOf(static_cast<int32_t>(text.size()));
        // Three steps keep the caret in view and the room used. With 95 visible, a caret at 200
        // scrolls to 105; a caret left of the view pulls the scroll back to itself; and if the
        // text shrinks to 120, the scroll drops to 25 so no gap stays at the right.
        if (caretX - scroll > visible)
            scroll = caretX - visible;
        scroll = std::min(scroll, caretX);
        if (scroll > 0.0f && full - scroll < visible)
            scroll = std::max(0.0f, full - visible);
        const float origin = rect.left + 3.0f - scroll;

        target.pushAxisAlignedClip(&rect);
        if (hasSelection()) {
            const vorn::drawing::Rect area{origin + widthOf(std::min(caret, anchor)), rect.top + 1.0f,
                                           origin + widthOf(std::max(caret, anchor)), rect.bottom - 1.0f};
            target.fillRectangle(&area, selection);
        }
        if (textFormat != nullptr && !text.empty()) {
            // Wide enough that the text never wraps; the clip cuts off what lies outside the edit.
            const vorn::drawing::Rect layout{origin, rect.top + 2.0f, origin + 100000.0f, rect.bottom};
            target.drawTextU(text.c_str(), static_cast<uint32_t>(text.size()), textFormat, &layout, foreground, 0);
        }
        const vorn::drawing::Rect caretArea{origin + caretX, rect.top + 2.0f, origin + caretX + 1.5f,
                                            rect.bottom - 2.0f};
        target.fillRectangle(&caretArea, foreground);
        target.popAxisAlignedClip();
    }
    // Each brush that was made is released, even when another failed and nothing was drawn.
    for (auto* brush : {background, foreground, selection, border})
        if (brush != nullptr)
            brush->release();
}

} // namespace vorn::wayland
