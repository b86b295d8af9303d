#pragma once

#include "foundation/vorn_dialog_api.h"
#include "foundation/vorn_drawing_api.h"
#include "frontend-wayland/window/StripWidget.h"

#include <cstdint>
#include <functional>
#include <string>

namespace vorn::wayland {

/// The module search field: shows the text or a placeholder and a clearing cross, and
/// edits in place, passing every change on at once. It neither filters nor takes keys.
class WaylandSearchBox final : public StripWidget<WaylandSearchBox>
{
public:
    /// What the text edit reports to. Counted on its own: an edit still open when the box
    /// goes keeps it alive, and finds no box to call.
    class EditCallback final : public vorn::api::ITextEditCallback
    {
    public:
        explicit EditCallback(WaylandSearchBox* box_) : box(box_) {}
        ReturnCode queryInterface(const vorn::api::Guid* iid, void** returnInterface) override;
        std::int32_t addRef() override;
        std::int32_t release() override;
        ReturnCode onChanged(const char* text) override;
        ReturnCode onComplete(ReturnCode result) override;

        /// Cleared by the box's destructor.
        WaylandSearchBox* box;

    private:
        ~EditCallback() = default;
        int32_t refCount = 1;
        };

    static constexpr float height = 26.0f;
    static constexpr const char* placeholder = "Search modules";
    static constexpr vorn::drawing::Color backgroundColor{0.13f, 0.14f, 0.16f, 1.0f};
    static constexpr vorn::drawing::Color fieldColor{0.17f, 0.18f, 0.21f, 1.0f};
    static constexpr vorn::drawing::Color hoverFieldColor{0.20f, 0.21f, 0.24f, 1.0f};
    static constexpr vorn::drawing::Color textColor{0.88f, 0.89f, 0.92f, 1.0f};
    static constexpr vorn::drawing::Color dimColor{0.55f, 0.57f, 0.61f, 1.0f};

    /// Reference count 1, empty text; `textFormat` is not owned and may be null. [GUI thread]
    explicit WaylandSearchBox(vorn::drawing::api::ITextFormat* textFormat);
    WaylandSearchBox(const WaylandSearchBox&) = delete;
    WaylandSearchBox& operator=(const WaylandSearchBox&) = delete;

    ReturnCode arrange(const vorn::drawing::Rect* finalRect) override;
    ReturnCode render(vorn::drawing::api::IDeviceContext* context) override;

    ReturnCode setHover(bool isMouseOverMe) override;
    /// The cross clears a non-empty text; any other press opens the edit. [GUI thread]
    ReturnCode onPointerDown(vorn::drawing::Point point, std::int32_t flags) override;
    ReturnCode onPointerMove(vorn::drawing::Point point, std::int32_t flags) override;

    /// Opens the host's text edit over the field; nothing while one is open. [GUI thread]
    void beginEdit();
    /// The edit's text changed. [GUI thread]
    void liveChange(const std::string& newText);
    /// The edit closed: 0 keeps the text, anything else puts back the text from before. [GUI thread]
    void editComplete(ReturnCode result);
    /// The field, which is also the text edit's rectangle.
    vorn::drawing::Rect fieldRect() const;

    std::function<void(const std::string&)> onTextChanged;
    std::string text;
    bool hover = false;
    bool editing = false;

private:
    friend StripWidget;
    ~WaylandSearchBox();
    bool onCross(vorn::drawing::Point point) const;

    vorn::drawing::api::ITextFormat* textFormat;
    std::string textBeforeEdit;
    EditCallback* editCallback;
    vorn::api::ITextEdit* textEdit = nullptr;
};

} // namespace vorn::wayland
