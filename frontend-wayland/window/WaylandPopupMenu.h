#pragma once

#include "foundation/vorn_dialog_api.h"
#include "foundation/vorn_drawing_api.h"
#include "frontend-wayland/window/IPointerTarget.h"
#include "frontend-wayland/window/IPopupTeardown.h"
#include "frontend-wayland/window/ShmBuffer.h"

#include <cstdint>
#include <string>
#include <vector>

struct wl_surface;
struct xdg_surface;
struct xdg_popup;

namespace vorn::cpugfx {
class Factory;
class RenderTarget;
} // namespace vorn::cpugfx

namespace vorn::wayland {

class Connection;
class InputDispatch;

/// One level of a menu as a popup surface drawn in software; sub-menus open on hover.
/// A shown menu holds a reference to itself until it is dismissed. When a root menu
/// ends without a choice, every menu callback among its items hears (-3, 0) once.
class WaylandPopupMenu final : public vorn::api::IPopupMenu, public IPointerTarget, public IPopupTeardown
{
public:
    /// One row; copies share the callback with a reference of their own.
    struct Item
    {
        Item() = default;
        Item(const Item& other);
        Item& operator=(const Item& other);
        ~Item();

        std::string text;
        int32_t id = 0;
        bool isSeparator = false;
        bool isChecked = false;
        bool isDisabled = false;
        std::vector<Item> children;
        vorn::api::IUnknown* callback = nullptr; // counted
    };

    // Fixed metrics in logical units and the menu's colours.
    static constexpr float firstRowTop = 4.0f;
    static constexpr float itemHeight = 24.0f;
    static constexpr float separatorHeight = 9.0f;
    /// Where an item's text starts, and what lies right of it (the sub-menu arrow).
    static constexpr int32_t textLeft = 28;
    static constexpr int32_t textRightMargin = 22;
    static constexpr int32_t leastWidth = 138;
    static constexpr vorn::drawing::Color backgroundColor{0.16f, 0.17f, 0.19f, 1.0f};
    static constexpr vorn::drawing::Color textColor{0.92f, 0.93f, 0.95f, 1.0f};
    static constexpr vorn::drawing::Color disabledTextColor{0.45f, 0.46f, 0.50f, 1.0f};
    static constexpr vorn::drawing::Color highlightColor{0.16f, 0.42f, 0.75f, 1.0f};
    static constexpr vorn::drawing::Color separatorColor{0.28f, 0.29f, 0.32f, 1.0f};

    /// A menu placed against `anchor` (parent surface coordinates), reference count 1. [GUI thread]
    WaylandPopupMenu(Connection* connection, InputDispatch* input, xdg_surface* parentSurface,
                     cpugfx::Factory* factory, vorn::drawing::api::ITextFormat* textFormat,
                     const vorn::drawing::Rect& anchor);
    WaylandPopupMenu(const WaylandPopupMenu&) = delete;
    WaylandPopupMenu& operator=(const WaylandPopupMenu&) = delete;

    /// The menu, item-sink and root ids give the menu; -2 otherwise. [GUI thread]
    ReturnCode queryInterface(const vorn::api::Guid* iid, void** returnInterface) override;
    std::int32_t addRef() override;
    std::int32_t release() override;
    /// Appends to the current level; flags 0x10 and 0x20 open and close a sub-menu. [GUI thread]
    ReturnCode addItem(const char* text, std::int32_t id, std::int32_t flags, vorn::api::IUnknown* callback) override;
    /// Placement is always below and to the right; ignored. [GUI thread]
    ReturnCode setAlignment(std::int32_t) override { return ReturnCodes::Ok; }
    /// Shows the menu as a popup with a grab; -1 without parent, window manager or compositor. [GUI thread]
    ReturnCode showAsync() override;

    /// A click outside all menus: ends the menu as a dismissal. [GUI thread]
    void closeSurfaces() override;

    void onEnter(double x, double y, uint32_t serial) override;
    void onLeave() override;
    void onMotion(double x, double y, int32_t modifiers) override;
    void onButton(double x, double y, uint32_t button, bool pressed, uint32_t serial) override;
    void onWheel(double, double, int32_t, double) override {}
    void onKey(uint32_t keysym, uint32_t codepoint) override;

    /// Closes this menu and its open sub-menus. [GUI thread]
    void dismiss();
    /// Draws into the buffer and commits, once configured. [GUI thread]
    void present();
    /// Closes the open sub-menu and opens the one of item `index`, if it has one. [GUI thread]
    void openChildFor(int32_t index);
    /// Takes the menu off every list and destroys its Wayland objects. [GUI thread]
    void destroySurfaces();

    /// The menu's size in logical units. [GUI thread]
    int32_t menuWidth() const;
    int32_t menuHeight() const;
    /// Where the text of the item row at `rowTop` is drawn. [GUI thread]
    vorn::drawing::Rect textRect(float rowTop) const;
    /// The top of row `index`. [GUI thread]
    float rowTop(int32_t index) const;
    /// The item at height `y`; -1 for none or a separator. [GUI thread]
    int32_t itemAt(double y) const;
    /// Draws the menu as it looks now into a target of its size. [GUI thread]
    void draw(vorn::drawing::api::IDeviceContext& target) const;

    // xdg surface and popup listener entries; `data` is the menu. [GUI thread]
    static void surfaceConfigure(void* data, xdg_surface* surface, uint32_t serial);
    static void popupConfigure(void* data, xdg_popup* popup, int32_t x, int32_t y, int32_t width, int32_t height);
    static void popupDone(void* data, xdg_popup* popup);
    static void popupRepositioned(void* data, xdg_popup* popup, uint32_t token);

    int32_t referenceCount = 1;
    Connection* connection = nullptr;   // not owned
    InputDispatch* input = nullptr;     // not owned
    xdg_surface* parentSurface = nullptr;
    cpugfx::Factory* factory = nullptr; // not owned
    vorn::drawing::api::ITextFormat* textFormat = nullptr; // not owned
    vorn::drawing::Rect anchor{};
    std::vector<Item> items;
    std::vector<std::vector<Item>*> buildStack;
    bool pendingSeparator = false;
    wl_surface* surface = nullptr;
    xdg_surface* xdgSurface = nullptr;
    xdg_popup* popup = nullptr;
    ShmBufferPair buffers;
    int32_t hoverIndex = -1;
    WaylandPopupMenu* openChild = nullptr;
    WaylandPopupMenu* parentMenu = nullptr;
    int32_t openChildIndex = -1;
    bool isChild = false;
    bool dismissed = false;
    bool configured = false;
    /// The reference showAsync took is held.
    bool shown = false;
    /// An item was chosen: the root's end is no dismissal.
    bool chosen = false;

private:
    ~WaylandPopupMenu() override;
    WaylandPopupMenu* root();
    /// Tells each distinct menu callback among the items that nothing was chosen.
    void notifyDismissed() const;
};

} // namespace vorn::wayland
