#pragma once

#include "foundation/vorn_dialog_api.h"
#include "foundation/vorn_drawing_api.h"
#include "frontend-wayland/window/IKeySink.h"

#include <cstdint>
#include <functional>
#include <string>

namespace vorn::wayland {

class Connection;
class InputDispatch;

/// The single-line editor drawn over the window: UTF-8 text with a caret and a selection
/// (byte offsets), copy, cut and paste through the clipboard. It has the keyboard while
/// shown and ends on Enter (0), Escape (-3), a press outside it (0) or another key sink (0).
class WaylandTextEdit final : public vorn::api::ITextEdit, public IKeySink
{
public:
    static constexpr vorn::drawing::Color backgroundColor{0.10f, 0.11f, 0.13f, 1.0f};
    static constexpr vorn::drawing::Color textColor{0.94f, 0.95f, 0.97f, 1.0f};
    static constexpr vorn::drawing::Color selectionColor{0.20f, 0.40f, 0.70f, 1.0f};
    static constexpr vorn::drawing::Color borderColor{0.45f, 0.60f, 0.85f, 1.0f};

    /// An empty edit over `rect` (window logical units), reference count 1. [GUI thread]
    WaylandTextEdit(Connection* connection, InputDispatch* input, vorn::drawing::api::ITextFormat* textFormat,
                    const vorn::drawing::Rect& rect);
    WaylandTextEdit(const WaylandTextEdit&) = delete;
    WaylandTextEdit& operator=(const WaylandTextEdit&) = delete;

    /// The text-edit and root ids give the edit; -2 otherwise. [GUI thread]
    ReturnCode queryInterface(const vorn::api::Guid* iid, void** returnInterface) override;
    std::int32_t addRef() override { return ++referenceCount; }
    std::int32_t release() override;
    /// Replaces the text and selects all of it; tells nobody. [GUI thread]
    ReturnCode setText(const char* text) override;
    /// Kept only: the edit always draws from its left. [GUI thread]
    ReturnCode setAlignment(std::int32_t value) override;
    ReturnCode setTextSize(float size) override;
    /// Takes the keyboard and reports to `callback` until the edit ends. [GUI thread]
    ReturnCode showAsync(vorn::api::IUnknown* callback) override;

    void onRawKey(uint32_t keysym, uint32_t codepoint, int32_t modifiers, bool pressed) override;
    void onSinkReplaced() override;

    /// Edits, moves or ends on a key press. [GUI thread]
    void handleKey(uint32_t keysym, uint32_t codepoint, int32_t modifiers, bool pressed);
    /// Inserts clipboard text in place of the selection: up to a NUL, without control bytes. [GUI thread]
    void paste(const std::string& clipboardText);
    /// Tells the callback the whole text. [GUI thread]
    void notifyChanged();
    /// Ends the edit once with `code`. [GUI thread]
    void finish(ReturnCode code);
    /// A button over the main window: true when the edit took it. [GUI thread]
    bool onPointer(double x, double y, bool pressed);
    /// Draws the edit, scrolled to keep the caret in view. [GUI thread]
    void render(vorn::drawing::api::IDeviceContext& target);
    /// Width of the first `bytes` bytes of the text. [GUI thread]
    float widthOf(int32_t bytes) const;

    int32_t referenceCount = 1;
    /// Called once when the edit ends: the frame forgets it.
    std::function<void(WaylandTextEdit&)> done;
    /// Asks the window to draw again.
    std::function<void()> repaint;
    Connection* connection = nullptr; // not owned
    InputDispatch* input = nullptr;   // not owned
    vorn::drawing::api::ITextFormat* textFormat = nullptr; // not owned
    vorn::drawing::Rect rect{};
    std::string text;
    int32_t caret = 0;
    float scroll = 0.0f;
    int32_t anchor = 0;
    int32_t alignment = 0;
    float textSize = 0.0f;
    bool finished = false;
    vorn::api::IUnknown* callback = nullptr; // counted
    /// The reference showAsync took is held.
    bool shown = false;

private:
    ~WaylandTextEdit();
    bool hasSelection() const { return caret != anchor; }
    void deleteSelection();
    void insert(const std::string& bytes);
    int32_t previousBoundary(int32_t at) const;
    int32_t nextBoundary(int32_t at) const;
    void changed();
};

} // namespace vorn::wayland
