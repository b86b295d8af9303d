#pragma once
// The type-to-insert overlay a presenter makes for its canvas: a one-line search
// text over the module kinds whose search key contains it. A press on a row
// closes the overlay and inserts that module at the press point. The canvas
// owns it; the overlay never deletes itself but asks the canvas to remove it.

#include "editor/ViewBase.h"
#include "foundation/TimerManager.h"
#include "foundation/vorn_dialog_api.h"
#include "registry/ModuleMenuData.h"
#include "sdk/counted_ptr.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class ModulePicker : public MV2::ViewChild, public vorn::api::IKeyListenerCallback, public vorn::TimerClient {
public:
    /// Where the module entries come from when the picker loads them.
    using EntrySource = std::function<ModuleMenuData()>;

    /// One listed module kind.
    struct Row {
        std::wstring moduleId;
        std::string label;  ///< the display name, UTF-8
    };

    static constexpr float kRowHeight = 12.0f;
    static constexpr std::int32_t kBlinkPeriodMs = 62;
    static constexpr std::int32_t kShiftFlag = 0x10000;

    /// A closed, empty picker bound to `view`; without a source it lists the process-wide module database. // [GUI thread]
    explicit ModulePicker(MV2::ViewBase* view, EntrySource entries = {});
    /// Releases a held key listener; a late key event then reaches nothing. // [GUI thread]
    ~ModulePicker() override;
    ModulePicker(const ModulePicker&) = delete;
    ModulePicker& operator=(const ModulePicker&) = delete;

    // ---- view child
    /// Stores the rectangle; until a key listener is held it also loads the entries, lists them all,
    /// starts the caret blink and, the first time, asks the canvas's dialog host for the keyboard. // [GUI thread]
    void arrange(Rect rect) override;
    void render(Graphics& graphics) override;  // [GUI thread]
    std::int32_t setHover(bool) override { return -1; }
    /// A miss everywhere: the canvas's own hover search never picks the picker.
    std::int32_t hitTest(Point, int) override { return -1; }
    /// The row under the point (canvas coordinates), -1 for the text line; repaints nothing. // [GUI thread]
    std::int32_t onPointerMove(Point point, int flags) override;
    /// On a hovered row: closes the picker, then inserts its module at the point. // [GUI thread]
    std::int32_t onPointerDown(Point point, int flags) override;
    void OnMoved(Rect&) override {}
    void OnNodesMoved(std::vector<Point>&) override {}

    // ---- caret blink
    /// Repaints whenever bit 3 of the tick count changes. // [GUI thread]
    bool onTimer() override;

    // ---- keyboard
    /// Edits the search text and narrows the rows. // [GUI thread]
    vorn::ReturnCode onKeyDown(std::int32_t key, std::int32_t flags) override;
    /// Escape, Tab and Enter close the picker without inserting. // [GUI thread]
    vorn::ReturnCode onKeyUp(std::int32_t key, std::int32_t flags) override;
    /// Releases the key listener and closes the picker. // [GUI thread]
    vorn::ReturnCode onLostFocus(vorn::ReturnCode result) override;
    vorn::ReturnCode cut(vorn::api::IString*) override { return vorn::ReturnCodes::Ok; }
    vorn::ReturnCode copy(vorn::api::IString*) override { return vorn::ReturnCodes::Ok; }
    vorn::ReturnCode paste(const char*, std::size_t) override { return vorn::ReturnCodes::Ok; }
    vorn::ReturnCode queryInterface(const vorn::api::Guid* iid, void** out) override;
    /// The canvas alone decides the picker's life.
    std::int32_t addRef() override { return 1; }
    std::int32_t release() override { return 1; }

    /// Rebuilds the rows for `text`, lower-cased A to Z only; nothing when that equals the applied filter. // [GUI thread]
    void updateFilter(std::wstring text);

    // ---- state, for the canvas and tests
    const std::wstring& text() const noexcept { return text_; }
    std::int32_t cursor() const noexcept { return cursor_; }
    std::int32_t selectionStart() const noexcept { return selectionStart_; }
    std::int32_t selectionEnd() const noexcept { return selectionEnd_; }
    std::int32_t hoverRow() const noexcept { return hoverRow_; }
    std::int32_t tickCount() const noexcept { return tickCount_; }
    const std::wstring& appliedFilter() const noexcept { return appliedFilter_; }
    const std::vector<Row>& rows() const noexcept { return rows_; }
    /// Whether a key listener serves the picker. // [GUI thread]
    bool hasKeyListener() const noexcept { return static_cast<bool>(keyListener_); }

private:
    class KeyForwarder;

    /// Asks the canvas's dialog host for a key listener and shows it. // [GUI thread]
    void listen();
    /// Repaints the picker's rectangle. // [GUI thread]
    void repaint();
    /// Drops the forwarder's link to this picker, then the listener. // [GUI thread]
    void letGoOfKeyboard() noexcept;

    EntrySource source_;
    vorn_sdk::CountedPtr<vorn::api::IKeyListener> keyListener_;
    vorn_sdk::CountedPtr<KeyForwarder> forwarder_;
    bool keyboardAsked_ = false;
    std::int32_t tickCount_ = 0;
    std::wstring text_;
    std::int32_t cursor_ = 0;
    std::int32_t selectionStart_ = -1;
    std::int32_t selectionEnd_ = -1;
    ModuleMenuData entries_;
    std::vector<Row> rows_;
    std::wstring measuredText_;
    std::vector<float> caretPositions_;
    float caretHeight_ = 0.0f;
    std::wstring appliedFilter_ = L"none";
    std::int32_t hoverRow_ = -1;
};
