/*
 * Narrows a list of modules as the user types and inserts the one whose row is pressed. arrange
 * loads the entries, fills the rows, starts the blink timer and asks for the keyboard; keys then
 * come through KeyForwarder to onKeyDown, which edits the text and filters again, and render draws
 * from that same state. A press acts on the row that the last onPointerMove stored. Closing goes
 * through the parent's DismissModulePicker, which deletes the picker, so no member may be touched
 * after it.
 */
#include "editor/ModulePicker.h"

#include "editor/QueryFace.h"
#include "foundation/conversion.h"
#include "foundation/root_operations.h"
#include "registry/ModuleFactory_Editor.h"

#include <algorithm>
#include <cmath>

using vorn::ReturnCode;
using vorn::ReturnCodes::Fail;
using vorn::ReturnCodes::Ok;
using vorn::drawing::Color;

namespace {

constexpr std::int32_t kLeft = 37;
constexpr std::int32_t kUp = 38;
constexpr std::int32_t kRight = 39;
constexpr std::int32_t kDown = 40;
constexpr std::int32_t kBackspace = 8;
constexpr std::int32_t kDelete = 46;
constexpr std::int32_t kTab = 9;
constexpr std::int32_t kEnter = 13;
constexpr std::int32_t kEscape = 27;
constexpr std::int32_t kFirstTypedKey = 32;
// The bit flips every eight ticks: at 62 ms a tick the caret shows for 496 ms, then hides as long.
constexpr std::int32_t kBlinkBit = 0x08;
constexpr float kTextSize = 12.0f;
constexpr float kMeasureWidth = 100000.0f;

/// The C library's lower-casing in its own locale: A to Z only.
std::wstring asciiLower(std::wstring text) {
    for (wchar_t& c : text)
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
    return text;
}

// Without a format the size stays zero.
vorn::drawing::Size extentOf(vorn::drawing::api::ITextFormat* format, const std::string& utf8) {
    vorn::drawing::Size size{};
    if (format != nullptr)
        format->getTextExtentU(utf8.c_str(), static_cast<std::int32_t>(utf8.size()), kMeasureWidth, &size);
    return size;
}

/// The first `count` characters; a negative or too large count keeps the whole text.
std::wstring prefix(const std::wstring& text, std::int32_t count) {
    if (count < 0 || static_cast<std::size_t>(count) > text.size())
        return text;
    return text.substr(0, static_cast<std::size_t>(count));
}

/// Text, caret and selection as one value, so an edit can tell whether it changed anything.
struct EditState {
    std::wstring text;
    std::int32_t cursor;
    std::int32_t start;
    std::int32_t end;

    bool operator==(const EditState&) const = default;

    std::int32_t length() const { return static_cast<std::int32_t>(text.size()); }

    // Both bounds are clamped into the text first: a bound left at -1 or past the end
    // by Shift+arrow would otherwise make the erase throw.
    void eraseSelection() {
        const std::int32_t from = std::clamp(start, 0, length());
        // An end below the start means up to the end of the text: with "abcd", start 3 and end -1,
        // from is 3 and to is 4, so "d" goes.
        const std::int32_t to = end < start ? length() : std::clamp(end, 0, length());
        if (to > from)
            text.erase(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
        cursor = start = end = from;
    }
    bool hasSelection() const { return start != end; }
};

}  // namespace

/// The key listener's callback: forwards to the picker until the picker goes,
/// so a listener that outlives it (it is counted by its host) calls into nothing.
class ModulePicker::KeyForwarder final
    : public vorn::RefCounted<KeyForwarder, vorn::api::IKeyListenerCallback> {
public:
    explicit KeyForwarder(vorn::api::IKeyListenerCallback* target) : target_(target) {}
    void detach() noexcept { target_ = nullptr; }

    ReturnCode queryInterface(const vorn::api::Guid* iid, void** out) override {
        return vorn::answerQuery<vorn::api::IKeyListenerCallback>(this, *iid, out);
    }
    ReturnCode onKeyDown(std::int32_t key, std::int32_t flags) override {
        return forward([&](auto* t) { return t->onKeyDown(key, flags); });
    }
    ReturnCode onKeyUp(std::int32_t key, std::int32_t flags) override {
        return forward([&](auto* t) { return t->onKeyUp(key, flags); });
    }
    ReturnCode onLostFocus(ReturnCode result) override {
        return forward([&](auto* t) { return t->onLostFocus(result); });
    }
    ReturnCode cut(vorn::api::IString* out) override {
        return forward([&](auto* t) { return t->cut(out); });
    }
    ReturnCode copy(vorn::api::IString* out) override {
        return forward([&](auto* t) { return t->copy(out); });
    }
    ReturnCode paste(const char* text, std::size_t size) override {
        return forward([&](auto* t) { return t->paste(text, size); });
    }

private:
    friend class vorn::RefCounted<KeyForwarder, vorn::api::IKeyListenerCallback>;
    ~KeyForwarder() = default;

    // Once detached, a call answers Fail without touching the picker.
    template <class Call>
    ReturnCode forward(Call call) {
        if (target_ == nullptr)
            return Fail;
        // The picker may close inside the call and release the listener, the holder of this forwarder.
        const vorn_sdk::CountedPtr<KeyForwarder> alive(this);
        return call(target_);
    }

    vorn::api::IKeyListenerCallback* target_;
};

ModulePicker::ModulePicker(MV2::ViewBase* view, EntrySource entries)
    : ViewChild(nullptr, view), source_(std::move(entries)) {}

ModulePicker::~ModulePicker() {
    letGoOfKeyboard();
    stopTimer();
}

// Detaching comes first, so that anything the listener calls while it is released ends in the
// forwarder. The null check lets this run twice, as when onLostFocus is followed by the
// destructor.
void ModulePicker::letGoOfKeyboard() noexcept {
    if (forwarder_)
        forwarder_->detach();
    forwarder_.reset();
    keyListener_.reset();
}

void ModulePicker::arrange(Rect rect) {
    bounds = rect;
    // While a listener is held only the rectangle changes; typed text and rows survive a new
    // layout.
    if (keyListener_)
        return;
    entries_ = source_ ? source_() : ModuleFactory_Editor::Instance().ExportModuleNames();
    // The applied filter starts as "none", so the empty one differs from it and fills the rows the
    // first time.
    updateFilter(L"");
    startTimer(kBlinkPeriodMs);
    // Set before the request, so a host that gives no listener is not asked again.
    if (!keyboardAsked_) {
        keyboardAsked_ = true;
        listen();
    }
}

void ModulePicker::listen() {
    vorn::api::IDialogHost* host = parent != nullptr ? parent->getDialogHost() : nullptr;
    if (host == nullptr)
        return;
    // The dialog host speaks window coordinates.
    const vorn::drawing::Matrix3x2 m = parent->GetTransformToTopView();
    // Points are row vectors: with a scale of 2 and an offset of (10, 20), the point (5, 5) maps
    // to (20, 30).
    const auto map = [&m](float x, float y) {
        return Point{x * m._11 + y * m._21 + m._31, x * m._12 + y * m._22 + m._32};
    };
    const Point topLeft = map(bounds.left, bounds.top);
    const Point bottomRight = map(bounds.right, bounds.bottom);
    const Rect area{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
    vorn::api::IUnknown* made = nullptr;
    host->createKeyListener(&area, &made);
    // The listener holds a reference of its own; the one from createKeyListener is given back
    // below, whether or not the interface was found.
    auto listener = MV2::queryFace<vorn::api::IKeyListener>(made);
    if (made != nullptr)
        made->release();
    if (!listener)
        return;
    // Both members are set before showAsync, so a callback made from inside it finds them in
    // place.
    keyListener_ = listener;
    forwarder_ = vorn_sdk::CountedPtr<KeyForwarder>::adopt(new KeyForwarder(this));
    keyListener_->showAsync(static_cast<vorn::api::IKeyListenerCallback*>(forwarder_.get()));
}

// Only the filter is lower-cased here, so an entry is found by letters only if its key is
// lower-case already. The match may start anywhere in the key.
void ModulePicker::updateFilter(std::wstring text) {
    std::wstring filter = asciiLower(std::move(text));
    if (filter == appliedFilter_)
        return;
    appliedFilter_ = std::move(filter);
    rows_.clear();
    for (const auto& [key, entry] : entries_)
        if (appliedFilter_.empty() || key.find(appliedFilter_) != std::wstring::npos)
            rows_.push_back({entry.id, WStringToUtf8(entry.name)});
}

void ModulePicker::repaint() {
    if (parent != nullptr)
        parent->ChildInvalidateRect(bounds);
}

bool ModulePicker::onTimer() {
    // Going from 7 to 8 changes bit 3 and repaints; going from 8 to 9 does not.
    const std::int32_t previous = tickCount_++;
    if (((previous ^ tickCount_) & kBlinkBit) != 0)
        repaint();
    return true;
}

// The text line takes the first 12 units: 5 below the top gives -1, 30 gives trunc(2.5) - 1 = 1,
// the second row. Points below the list pick the last row, and with no rows the result is -1. The
// negated comparison also sends a NaN to -1.
std::int32_t ModulePicker::onPointerMove(Point point, int /*flags*/) {
    // Compared as floats first: a point far off the canvas must not overflow the conversion.
    const float row = std::trunc((point.y - bounds.top) / kRowHeight) - 1.0f;
    const auto last = static_cast<std::int32_t>(rows_.size()) - 1;
    if (!(row >= 0.0f))
        hoverRow_ = -1;
    else if (row > static_cast<float>(last))
        hoverRow_ = last;
    else
        hoverRow_ = static_cast<std::int32_t>(row);
    return Fail;
}

std::int32_t ModulePicker::onPointerDown(Point point, int /*flags*/) {
    // Typing can shrink the rows while hoverRow_ keeps its value, hence the check against the
    // current size.
    if (hoverRow_ < 0 || static_cast<std::size_t>(hoverRow_) >= rows_.size())
        return Fail;
    // Copied, since the row goes with the picker while AddModule still needs the id.
    const std::wstring moduleId = rows_[static_cast<std::size_t>(hoverRow_)].moduleId;
    MV2::ViewBase* view = parent;
    // Deletes this picker: only locals from here on.
    view->DismissModulePicker();
    if (MV2::IPresenter* presenter = view->Presenter())
        presenter->AddModule(moduleId, point);
    return Fail;
}

// Works on a copy and stores it only if something changed, so a key without effect neither
// repaints nor restarts the blink.
ReturnCode ModulePicker::onKeyDown(std::int32_t key, std::int32_t flags) {
    const bool shift = (flags & kShiftFlag) != 0;
    EditState edit{text_, cursor_, selectionStart_, selectionEnd_};
    // Key codes come before characters: "%", "'" and "." sent as 37, 39 and 46 move or delete,
    // and "&" and "(" sent as 38 and 40 (Up and Down) type nothing.
    switch (key) {
    // Shift moves only the start: from caret, start and end at 4, the selection becomes 3 to 4.
    // Right moves the end in the same way.
    case kLeft:
        edit.cursor = std::max(edit.cursor - 1, 0);
        edit.start = edit.cursor;
        if (!shift)
            edit.end = edit.cursor;
        break;
    case kRight:
        edit.cursor = std::min(edit.cursor + 1, edit.length());
        edit.end = edit.cursor;
        if (!shift)
            edit.start = edit.cursor;
        break;
    case kBackspace:
        if (edit.hasSelection()) {
            edit.eraseSelection();
        } else if (edit.cursor > 0) {
            edit.text.erase(static_cast<std::size_t>(edit.cursor - 1), 1);
            --edit.cursor;
        }
        break;
    case kDelete:
        if (edit.hasSelection())
            edit.eraseSelection();
        else if (edit.cursor < edit.length())
            edit.text.erase(static_cast<std::size_t>(edit.cursor), 1);
        break;
    case kUp:
    case kDown:
        break;
    default:
        // Enter, Tab and Escape fall below 32 and type nothing; onKeyUp acts on them.
        if (key < kFirstTypedKey)
            break;
        // The cursor stays within 0 and the text length in every branch, which keeps this insert
        // from throwing.
        edit.text.insert(static_cast<std::size_t>(edit.cursor), 1, static_cast<wchar_t>(key));
        ++edit.cursor;
        break;
    }
    if (edit == EditState{text_, cursor_, selectionStart_, selectionEnd_})
        return Ok;
    text_ = std::move(edit.text);
    cursor_ = edit.cursor;
    selectionStart_ = edit.start;
    selectionEnd_ = edit.end;
    // Clears the blink bit, so the caret shows at once after an edit.
    tickCount_ = 0;
    updateFilter(text_);
    repaint();
    return Ok;
}

ReturnCode ModulePicker::onKeyUp(std::int32_t key, std::int32_t /*flags*/) {
    if ((key == kEscape || key == kTab || key == kEnter) && parent != nullptr)
        parent->DismissModulePicker();  // deletes this picker
    return Ok;
}

ReturnCode ModulePicker::onLostFocus(ReturnCode /*result*/) {
    // Runs inside a forwarder call: the reference taken in forward keeps the forwarder alive when
    // the member lets go of it.
    letGoOfKeyboard();
    if (parent != nullptr)
        parent->DismissModulePicker();  // deletes this picker
    return Ok;
}

ReturnCode ModulePicker::queryInterface(const vorn::api::Guid* iid, void** out) {
    return vorn::answerQuery<vorn::api::IKeyListenerCallback>(this, *iid, out);
}

void ModulePicker::render(Graphics& graphics) {
    vorn::drawing::Factory factory = graphics.getFactory();
    vorn::drawing::TextFormat format;
    if (!factory.isNull())
        format = factory.createTextFormat(kTextSize, {"Arial"});
    vorn::drawing::api::IDeviceContext* context = graphics.get();
    if (context == nullptr)
        return;

    // Measured again only when the text changes. Entry k is the width of the first k characters,
    // so "ab" gives three entries; the empty test covers the first paint, when both texts are
    // empty.
    if (text_ != measuredText_ || caretPositions_.empty()) {
        measuredText_ = text_;
        caretPositions_.assign(1, 0.0f);
        for (std::size_t k = 1; k <= text_.size(); ++k)
            caretPositions_.push_back(extentOf(format.get(), WStringToUtf8(text_.substr(0, k))).width);
    }

    const float w = bounds.right - bounds.left;
    const float h = bounds.bottom - bounds.top;
    const Rect box{0.0f, 0.0f, w, h};
    auto background = graphics.createSolidColorBrush(Color{0.0f, 0.0f, 0.0f, 0.75f});
    context->fillRectangle(&box, background.getBrush());

    // A bound of -1 makes prefix return the whole text, so an end of -1 shades up to the end of
    // the text, as eraseSelection reads it.
    if (selectionStart_ != selectionEnd_) {
        const vorn::drawing::Size before = extentOf(format.get(), WStringToUtf8(prefix(text_, selectionStart_)));
        const vorn::drawing::Size through = extentOf(format.get(), WStringToUtf8(prefix(text_, selectionEnd_)));
        const Rect shadedArea{before.width, 0.0f, through.width, before.height};
        auto shade = graphics.createSolidColorBrush(Color{1.0f, 1.0f, 1.0f, 0.3f});
        context->fillRectangle(&shadedArea, shade.getBrush());
    }

    auto white = graphics.createSolidColorBrush(vorn::drawing::Colors::White);
    const std::string typed = WStringToUtf8(text_);
    context->drawTextU(typed.c_str(), static_cast<std::uint32_t>(typed.size()), format.get(), &box, white.getBrush(),
                       0);

    if ((tickCount_ & kBlinkBit) == 0) {
        if (caretHeight_ == 0.0f)
            caretHeight_ = extentOf(format.get(), "|").height;
        // The negative case is cut off before the cast, which would turn it into a huge index.
        const std::size_t at =
            std::min(static_cast<std::size_t>(std::max(cursor_, 0)), caretPositions_.size() - 1);
        const float x = caretPositions_[at];
        context->drawLine({x, 0.0f}, {x, caretHeight_}, white.getBrush(), 1.0f, nullptr);
    }

    vorn::drawing::TextFormat rowFormat;
    if (!factory.isNull())
        rowFormat = factory.createTextFormat(kTextSize, {"Arial"});
    auto rowBrush = graphics.createSolidColorBrush(vorn::drawing::Colors::White);
    // Row 0 spans 12 to 24, below the text line; onPointerMove relies on the same layout.
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const float top = kRowHeight * static_cast<float>(i + 1);
        const Rect row{0.0f, top, w, top + kRowHeight};
        if (static_cast<std::int32_t>(i) == hoverRow_) {
            auto highlight = graphics.createSolidColorBrush(vorn::drawing::Colors::Orange);
            context->fillRectangle(&row, highlight.getBrush());
        }
        const std::string& label = rows_[i].label;
        context->drawTextU(label.c_str(), static_cast<std::uint32_t>(label.size()), rowFormat.get(), &row,
                           rowBrush.getBrush(), 0);
        // Stops when the next row would cross the bottom: at a height of 40, rows 0 and 1 are
        // drawn, as a third would end at 48. The test follows the drawing, so the first row is
        // drawn at any height.
        if (row.bottom + kRowHeight > h)
            break;
    }
}
