/*
 * Builds, lays out, draws and runs one level of a menu as an xdg popup. addItem() fills the item
 * tree through a stack of open lists, showAsync() creates the Wayland objects, and the first
 * configure event lets present() paint. Pointer events map a height to a row, and a row with
 * children gets its own menu object, linked to this one through openChild and parentMenu. Each
 * ending goes through dismiss(), which closes the deeper levels first, destroys the surfaces,
 * reports a cancelled root and drops the reference that showAsync() took. Since that may delete
 * the menu, handlers that go on using it hold a reference of their own.
 */
#include "frontend-wayland/window/WaylandPopupMenu.h"

#include "cpugfx/Factory.h"
#include "cpugfx/RenderTarget.h"
#include "cpugfx/SurfaceEncoder.h"
#include "frontend-wayland/window/Connection.h"
#include "frontend-wayland/window/InputDispatch.h"

#include <wayland-client.h>
#include <xdg-shell-client-protocol.h>

#include <algorithm>
#include <cmath>

namespace vorn::wayland {
namespace {

constexpr uint32_t keyEscape = 0xff1b;
constexpr int32_t flagDisabled = 0x1;
// Either bit marks a separator, since addItem() tests the mask for any overlap.
constexpr int32_t flagSeparator = 0x2 | 0x8;
constexpr int32_t flagChecked = 0x4;
constexpr int32_t flagBeginSubMenu = 0x10;
constexpr int32_t flagEndSubMenu = 0x20;

// libwayland keeps the pointer to a listener table and does not copy it, so both tables need
// static lifetime. The order of the entries is the order of the protocol's events.
const xdg_surface_listener surfaceListener = {&WaylandPopupMenu::surfaceConfigure};
const xdg_popup_listener popupListener = {&WaylandPopupMenu::popupConfigure, &WaylandPopupMenu::popupDone,
                                          &WaylandPopupMenu::popupRepositioned};

// The listeners are registered with a WaylandPopupMenu pointer as data, so the cast back must name
// exactly that type. A pointer to one of the base classes could have another address.
WaylandPopupMenu& self(void* data)
{
    return *static_cast<WaylandPopupMenu*>(data);
}

// Drops the shortcut markers, so "&Open" is shown as "Open". A null text becomes an empty one,
// which still makes a row.
std::string withoutMnemonics(const char* text)
{
    std::string result = text != nullptr ? text : "";
    std::erase(result, '&');
    return result;
}

// Layout and hit testing take their row heights from here, while draw() steps by the two constants
// directly. A new kind of row needs both places changed, or clicks land on the wrong row.
float rowHeight(const WaylandPopupMenu::Item& item)
{
    return item.isSeparator ? WaylandPopupMenu::separatorHeight : WaylandPopupMenu::itemHeight;
}

// Keeps a menu alive across calls that may drop its last other reference.
class Hold
{
public:
    explicit Hold(WaylandPopupMenu& menu) : menu_(menu) { menu_.addRef(); }
    // May delete the menu, so nothing that runs after the Hold's scope may touch it without
    // another reference.
    ~Hold() { menu_.release(); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

private:
    WaylandPopupMenu& menu_;
};

// Walks the tree depth first and lists each callback object once, however many items share it. The
// pointers are borrowed: the caller must take references before running code that could destroy
// the items.
void collectCallbacks(const std::vector<WaylandPopupMenu::Item>& items, std::vector<vorn::api::IUnknown*>& found)
{
    for (const WaylandPopupMenu::Item& item : items) {
        if (item.callback != nullptr && std::find(found.begin(), found.end(), item.callback) == found.end())
            found.push_back(item.callback);
        collectCallbacks(item.children, found);
    }
}

} // namespace

// Copying the children runs this constructor for each of them, so a copied subtree holds its own
// reference to each callback in it. Declaring it also leaves Item without a move constructor:
// std::move on an item copies it.
WaylandPopupMenu::Item::Item(const Item& other)
    : text(other.text), id(other.id), isSeparator(other.isSeparator), isChecked(other.isChecked),
      isDisabled(other.isDisabled), children(other.children), callback(other.callback)
{
    if (callback != nullptr)
        callback->addRef();
}

WaylandPopupMenu::Item& WaylandPopupMenu::Item::operator=(const Item& other)
{
    if (this == &other)
        return *this;
    // The new callback is counted before the old one is let go. If both items share one object
    // whose last reference is ours, the other order would destroy it in between.
    if (other.callback != nullptr)
        other.callback->addRef();
    if (callback != nullptr)
        callback->release();
    text = other.text;
    id = other.id;
    isSeparator = other.isSeparator;
    isChecked = other.isChecked;
    isDisabled = other.isDisabled;
    children = other.children;
    callback = other.callback;
    return *this;
}

WaylandPopupMenu::Item::~Item()
{
    if (callback != nullptr)
        callback->release();
}

WaylandPopupMenu::WaylandPopupMenu(Connection* connection_, InputDispatch* input_, xdg_surface* parentSurface_,
                                   cpugfx::Factory* factory_, vorn::drawing::api::ITextFormat* textFormat_,
                                   const vorn::drawing::Rect& anchor_)
    : connection(connection_), input(input_), parentSurface(parentSurface_), factory(factory_),
      textFormat(textFormat_), anchor(anchor_)
{
    // The bottom of the stack is the top-level list. addItem() does not pop it, so there is a list
    // to append to at all times.
    buildStack.push_back(&items);
}

WaylandPopupMenu::~WaylandPopupMenu()
{
    destroySurfaces();
}

ReturnCode WaylandPopupMenu::queryInterface(const vorn::api::Guid* iid, void** returnInterface)
{
    // One face answers all three ids, and the caller receives a reference that it has to release.
    if (*iid == vorn::api::IPopupMenu::guid || *iid == vorn::api::IUnknown::guid ||
        *iid == vorn::api::IContextItemSink::guid) {
        *returnInterface = static_cast<vorn::api::IPopupMenu*>(this);
        addRef();
        return ReturnCodes::Ok;
    }
    *returnInterface = nullptr;
    return ReturnCodes::NoSupport;
}

std::int32_t WaylandPopupMenu::addRef()
{
    return ++referenceCount;
}

std::int32_t WaylandPopupMenu::release()
{
    // The count is kept in a local because the member is gone once the menu has deleted itself.
    const int32_t left = --referenceCount;
    if (left == 0)
        delete this;
    return left;
}

// Appends to the innermost open list. The sub-menu flags are tested before the separator bits, so
// they win when both are set. Callback, disabled and checked state are stored for plain items
// only.
ReturnCode WaylandPopupMenu::addItem(const char* text, std::int32_t id, std::int32_t flags,
                                     vorn::api::IUnknown* callback)
{
    std::vector<Item>& list = *buildStack.back();
    if ((flags & flagBeginSubMenu) != 0) {
        Item title;
        title.text = withoutMnemonics(text);
        title.id = id;
        list.push_back(std::move(title));
        // The pointer into the new title stays valid while the sub-menu is open, because items
        // then go to the inner lists and the list that holds the title cannot grow.
        buildStack.push_back(&list.back().children);
        pendingSeparator = false;
    } else if ((flags & flagEndSubMenu) != 0) {
        // A surplus end flag is ignored, so the top-level list stays open.
        if (buildStack.size() > 1)
            buildStack.pop_back();
        pendingSeparator = false;
    } else if ((flags & flagSeparator) != 0) {
        // A separator is only remembered here and written when a plain item follows. Leading,
        // trailing and repeated separators therefore leave no row: separator, A, separator,
        // separator, B gives A, one line, B.
        pendingSeparator = true;
    } else {
        if (pendingSeparator && !list.empty()) {
            Item separator;
            separator.isSeparator = true;
            list.push_back(std::move(separator));
        }
        pendingSeparator = false;
        Item item;
        item.text = withoutMnemonics(text);
        item.id = id;
        item.isDisabled = (flags & flagDisabled) != 0;
        item.isChecked = (flags & flagChecked) != 0;
        item.callback = callback;
        // This reference belongs to the local item. The copy in the list takes its own, and the
        // local one is released at the end of the block.
        if (callback != nullptr)
            callback->addRef();
        // Appending may move the list's items; the stack holds lists, never items.
        list.push_back(std::move(item));
    }
    return ReturnCodes::Ok;
}

// Measures the texts on each call, so the width follows the items and no cached value can go
// stale. A widest text of 100.4 gives 101 + 28 + 22 = 151, while texts up to 88 wide stay at the
// least width of 138. The limit of 10000 keeps long texts on one line while measuring.
int32_t WaylandPopupMenu::menuWidth() const
{
    float widest = 0.0f;
    if (textFormat != nullptr)
        for (const Item& item : items) {
            if (item.isSeparator || item.text.empty())
                continue;
            vorn::drawing::Size extent{};
            textFormat->getTextExtentU(item.text.c_str(), static_cast<int32_t>(item.text.size()), 10000.0f, &extent);
            widest = std::max(widest, extent.width);
        }
    // The text rectangle (28 .. width - 22) holds the widest text whole; narrower, it wraps.
    return std::max(leastWidth, static_cast<int32_t>(std::ceil(widest)) + textLeft + textRightMargin);
}

vorn::drawing::Rect WaylandPopupMenu::textRect(float rowTop) const
{
    return {static_cast<float>(textLeft), rowTop + 3.0f, static_cast<float>(menuWidth() - textRightMargin),
            rowTop + itemHeight};
}

int32_t WaylandPopupMenu::menuHeight() const
{
    // Four units above the first row, matching firstRowTop, and four below the last. Two items
    // with a separator between them give 8 + 24 + 9 + 24 = 65.
    float height = 8.0f;
    for (const Item& item : items)
        height += rowHeight(item);
    return static_cast<int32_t>(height);
}

// Sums the rows before the index: with an item and a separator ahead, row 2 starts at 4 + 24 + 9 =
// 37. An index past the end gives the bottom of the last row.
float WaylandPopupMenu::rowTop(int32_t index) const
{
    float top = firstRowTop;
    for (int32_t i = 0; i < index && i < static_cast<int32_t>(items.size()); ++i)
        top += rowHeight(items[static_cast<size_t>(i)]);
    return top;
}

// Rows include their top edge and exclude their bottom one, so a height on a boundary belongs to
// the lower row. With an item, a separator and an item, 27.9 gives 0, 28 to below 37 gives -1, and
// 37 gives 2. Disabled items are returned too; callers check that themselves.
int32_t WaylandPopupMenu::itemAt(double y) const
{
    float top = firstRowTop;
    for (size_t i = 0; i < items.size(); ++i) {
        const float height = rowHeight(items[i]);
        if (top <= y && y < top + height)
            return items[i].isSeparator ? -1 : static_cast<int32_t>(i);
        top += height;
    }
    return -1;
}

ReturnCode WaylandPopupMenu::showAsync()
{
    // All preconditions are checked before the reference is taken, so a failed call leaves the
    // count and the surfaces untouched.
    if (parentSurface == nullptr || connection == nullptr || !connection->onGuiThread("showAsync of a popup menu") ||
        connection->wmBase == nullptr || connection->compositor == nullptr)
        return ReturnCodes::Fail;
    if (surface != nullptr || dismissed)
        return ReturnCodes::Ok; // one showing per menu
    // The menu now keeps itself alive, even if its creator releases it at once. The shown flag
    // tells dismiss() to give this reference back.
    addRef();
    shown = true;
    surface = wl_compositor_create_surface(connection->compositor);
    xdgSurface = xdg_wm_base_get_xdg_surface(connection->wmBase, surface);
    xdg_surface_add_listener(xdgSurface, &surfaceListener, this);

    xdg_positioner* positioner = xdg_wm_base_create_positioner(connection->wmBase);
    xdg_positioner_set_size(positioner, menuWidth(), menuHeight());
    const auto width = static_cast<int32_t>(anchor.right - anchor.left);
    const auto height = static_cast<int32_t>(anchor.bottom - anchor.top);
    // A width of 0.6 truncates to 0, and a positioner with an empty anchor rectangle is not
    // complete, so each side is at least 1.
    xdg_positioner_set_anchor_rect(positioner, static_cast<int32_t>(anchor.left), static_cast<int32_t>(anchor.top),
                                   std::max(1, width), std::max(1, height));
    // A sub-menu starts at the top right corner of its anchor, beside the row. A root menu hangs
    // from the bottom left corner, below its anchor.
    xdg_positioner_set_anchor(positioner, isChild ? XDG_POSITIONER_ANCHOR_TOP_RIGHT : XDG_POSITIONER_ANCHOR_BOTTOM_LEFT);
    xdg_positioner_set_gravity(positioner, XDG_POSITIONER_GRAVITY_BOTTOM_RIGHT);
    xdg_positioner_set_constraint_adjustment(positioner, 15); // slide and flip on both axes
    popup = xdg_surface_get_popup(xdgSurface, parentSurface, positioner);
    connection->livePopups.push_back(this);
    xdg_positioner_destroy(positioner);
    xdg_popup_add_listener(popup, &popupListener, this);

    // A grab needs a seat: without one the menu shows without taking the input.
    if (connection->seat != nullptr && input != nullptr)
        xdg_popup_grab(popup, connection->seat, input->lastInputSerial);
    if (input != nullptr)
        input->registerSurface(surface, this);
    // This commit carries no buffer: it asks the compositor for the first configure, and present()
    // attaches pixels only after that. The role, the listeners and the grab must all be in place
    // before it.
    wl_surface_commit(surface);
    return ReturnCodes::Ok;
}

void WaylandPopupMenu::surfaceConfigure(void* data, xdg_surface* surface, uint32_t serial)
{
    WaylandPopupMenu& menu = self(data);
    // The acknowledgement has to precede the commit that present() makes, so that the new content
    // counts as the answer to this configure.
    xdg_surface_ack_configure(surface, serial);
    menu.configured = true;
    menu.present();
}

// The size offered by the compositor is not used: the menu is drawn at the size that menuWidth()
// and menuHeight() compute.
void WaylandPopupMenu::popupConfigure(void*, xdg_popup*, int32_t, int32_t, int32_t, int32_t) {}

void WaylandPopupMenu::popupDone(void* data, xdg_popup*)
{
    WaylandPopupMenu& menu = self(data);
    if (!menu.dismissed)
        menu.dismiss();
}

void WaylandPopupMenu::popupRepositioned(void*, xdg_popup*, uint32_t) {}

// Steps through the rows exactly as itemAt() does, so the highlight matches the row that a click
// would hit. A brush that could not be created stays null, and the parts that need it are skipped.
void WaylandPopupMenu::draw(vorn::drawing::api::IDeviceContext& target) const
{
    target.clear(&backgroundColor);
    vorn::drawing::api::ISolidColorBrush* brushes[4] = {};
    const vorn::drawing::Color* colors[4] = {&textColor, &disabledTextColor, &highlightColor, &separatorColor};
    for (int i = 0; i < 4; ++i)
        target.createSolidColorBrush(colors[i], nullptr, &brushes[i]);
    const auto width = static_cast<float>(menuWidth());
    float top = firstRowTop;
    for (size_t i = 0; i < items.size(); ++i) {
        const Item& item = items[i];
        if (item.isSeparator) {
            const vorn::drawing::Rect line{6.0f, top + 4.5f, width - 6.0f, top + 5.5f};
            if (brushes[3] != nullptr)
                target.fillRectangle(&line, brushes[3]);
            top += separatorHeight;
            continue;
        }
        // A disabled row can be the hovered one but gets no highlight.
        if (static_cast<int32_t>(i) == hoverIndex && !item.isDisabled && brushes[2] != nullptr) {
            const vorn::drawing::Rect highlight{3.0f, top, width - 3.0f, top + itemHeight};
            target.fillRectangle(&highlight, brushes[2]);
        }
        vorn::drawing::api::ISolidColorBrush* text = item.isDisabled ? brushes[1] : brushes[0];
        if (textFormat != nullptr && text != nullptr) {
            if (item.isChecked) {
                const vorn::drawing::Rect check{8.0f, top + 3.0f, 26.0f, top + itemHeight};
                // The length counts UTF-8 bytes, not characters: the check mark takes three, and
                // so does the arrow below.
                target.drawTextU("\u2713", 3, textFormat, &check, text, 0);
            }
            const vorn::drawing::Rect label = textRect(top);
            target.drawTextU(item.text.c_str(), static_cast<uint32_t>(item.text.size()), textFormat, &label, text, 0);
            if (!item.children.empty()) {
                const vorn::drawing::Rect arrow{width - 20.0f, top + 3.0f, width - 6.0f, top + itemHeight};
                target.drawTextU("\u203a", 3, textFormat, &arrow, text, 0);
            }
        }
        top += itemHeight;
    }
    for (auto* brush : brushes)
        if (brush != nullptr)
            brush->release();
}

void WaylandPopupMenu::present()
{
    // Attaching a buffer before the first configure is a protocol error. Handlers may still call
    // this early or after a dismissal; it then does nothing.
    if (!configured || surface == nullptr || connection == nullptr || factory == nullptr)
        return;
    const int32_t width = menuWidth();
    const int32_t height = menuHeight();
    bool fresh = false;
    ShmBuffer* buffer = buffers.acquire(connection->shm, width, height, fresh);
    if (buffer == nullptr)
        return; // the next hover change draws again
    vorn::drawing::api::IBitmapRenderTarget* made = nullptr;
    factory->createCpuRenderTarget({static_cast<uint32_t>(width), static_cast<uint32_t>(height)}, 0, &made, 0.0f);
    // The bitmap is reachable only through the concrete class, so any other kind of target is
    // released and the frame is skipped.
    auto* target = dynamic_cast<cpugfx::RenderTarget*>(made);
    if (target == nullptr) {
        if (made != nullptr)
            made->release();
        return;
    }
    draw(*target);
    target->endDraw();
    const cpugfx::Bitmap& bitmap = target->bitmap();
    const vorn::drawing::RectL all{0, 0, width, height};
    // Must run before the target is released, since the bitmap read here belongs to it.
    cpugfx::encodeDirtyRect({bitmap.data(), bitmap.stride(), bitmap.width(), bitmap.height()},
                            {buffer->data, buffer->stride, width, height, 0}, all);
    target->release();
    wl_surface_attach(surface, buffer->buffer, 0, 0);
    wl_surface_damage(surface, 0, 0, width, height);
    buffers.presented(*buffer, all);
    wl_surface_commit(surface);
    buffers.committed();
}

void WaylandPopupMenu::onEnter(double, double y, uint32_t)
{
    hoverIndex = itemAt(y);
    present();
}

void WaylandPopupMenu::onLeave()
{
    // Moving into an open sub-menu also leaves this surface. The title row keeps its highlight
    // while its sub-menu shows.
    if (openChild != nullptr)
        return;
    hoverIndex = -1;
    present();
}

void WaylandPopupMenu::onMotion(double, double y, int32_t)
{
    const int32_t item = itemAt(y);
    if (item == hoverIndex)
        return;
    hoverIndex = item;
    // Going to any other row closes the open sub-menu, because openChildFor() closes before it
    // looks at the new row. A plain row or a separator thus just ends it.
    if (item != openChildIndex)
        openChildFor(item);
    present();
}

void WaylandPopupMenu::onButton(double, double y, uint32_t, bool pressed, uint32_t)
{
    // Choices are made when a button is let go, whichever button it is.
    if (pressed)
        return;
    Hold hold(*this);
    const int32_t index = itemAt(y);
    // A title with children is not a choice: the click opens its sub-menu if hovering has not done
    // so, and the menu stays.
    if (index >= 0 && !items[static_cast<size_t>(index)].children.empty()) {
        if (openChildIndex != index)
            openChildFor(index);
        return;
    }
    if (index >= 0 && !items[static_cast<size_t>(index)].isDisabled) {
        const Item& item = items[static_cast<size_t>(index)];
        WaylandPopupMenu* top = root();
        // Set before the callback runs: should the callback end the menu itself, dismiss() must
        // already know that this is no cancellation. It is set on the root, the only level that
        // reports one.
        top->chosen = true;
        // The callback may drop the last outside reference to the root, which is still read
        // afterwards.
        Hold holdRoot(*top);
        void* face = nullptr;
        if (item.callback != nullptr &&
            item.callback->queryInterface(&vorn::api::IPopupMenuCallback::guid, &face) == ReturnCodes::Ok &&
            face != nullptr) {
            auto* callback = static_cast<vorn::api::IPopupMenuCallback*>(face);
            callback->onComplete(ReturnCodes::Ok, item.id);
            callback->release();
        }
        // Ending the root closes every level below it, this one included.
        if (!top->dismissed)
            top->dismiss();
        return;
    }
    // Reached for a disabled row, a separator or a height outside the rows. On the root this
    // counts as ending without a choice.
    dismiss();
}

void WaylandPopupMenu::onKey(uint32_t keysym, uint32_t)
{
    if (keysym != keyEscape)
        return;
    Hold hold(*this);
    // Escape closes one step at a time: first the open sub-menu, and this menu only when none is
    // open.
    if (openChild != nullptr) {
        WaylandPopupMenu* child = openChild;
        openChild = nullptr;
        openChildIndex = -1;
        child->dismiss();
        return;
    }
    dismiss();
}

void WaylandPopupMenu::openChildFor(int32_t index)
{
    if (openChild != nullptr) {
        WaylandPopupMenu* child = openChild;
        // The link is cleared before the child is dismissed, so that code running during the
        // dismissal finds no half-closed sub-menu here.
        openChild = nullptr;
        openChildIndex = -1;
        child->dismiss();
    }
    if (index < 0 || index >= static_cast<int32_t>(items.size()) || items[static_cast<size_t>(index)].children.empty() ||
        xdgSurface == nullptr)
        return;
    const float top = rowTop(index);
    const auto width = static_cast<float>(menuWidth());
    // The anchor is a strip six units wide at the right end of the row, in this menu's
    // coordinates. With width 138 and row 1 below a plain item it is 132 to 138 across and 28 to
    // 52 down.
    auto* child = new WaylandPopupMenu(connection, input, xdgSurface, factory, textFormat,
                                       {width - 6.0f, top, width, top + itemHeight});
    // The child gets copies with callback references of their own, so it does not depend on this
    // menu's list.
    child->items = items[static_cast<size_t>(index)].children;
    child->parentMenu = this;
    child->isChild = true;
    openChild = child;
    openChildIndex = index;
    if (child->showAsync() != ReturnCodes::Ok) {
        openChild = nullptr;
        openChildIndex = -1;
    }
    // Gives up the constructor's reference. A shown child lives on by the one showAsync() took,
    // and one that failed to show is deleted here.
    child->release();
}

WaylandPopupMenu* WaylandPopupMenu::root()
{
    WaylandPopupMenu* menu = this;
    while (menu->parentMenu != nullptr)
        menu = menu->parentMenu;
    return menu;
}

// Runs once per menu. It may drop the last reference, so a caller without its own must not touch
// the menu afterwards.
void WaylandPopupMenu::dismiss()
{
    if (dismissed)
        return;
    Hold hold(*this);
    // Set first, so that a nested call from the child or a callback returns at once.
    dismissed = true;
    // The deeper level goes first, because xdg-shell demands that popups be destroyed from the
    // topmost down.
    if (openChild != nullptr) {
        WaylandPopupMenu* child = openChild;
        openChild = nullptr;
        openChildIndex = -1;
        if (!child->dismissed)
            child->dismiss();
    }
    if (parentMenu != nullptr) {
        if (parentMenu->openChild == this) {
            parentMenu->openChild = nullptr;
            parentMenu->openChildIndex = -1;
        }
        parentMenu = nullptr;
    }
    destroySurfaces();
    // Only a root reports a cancellation, and only without a choice. Both flags are read into
    // locals because the finish step may run later, when the members have changed.
    const bool tell = !isChild && !chosen;
    const bool drop = shown;
    shown = false;
    // The report comes before the release because it reads the items. With just the showing
    // reference left, the count goes from 1 to 2 by the Hold, back to 1 here, and to 0 when the
    // Hold ends.
    auto finish = [this, tell, drop] {
        if (tell)
            notifyDismissed();
        if (drop)
            release();
    };
    if (connection != nullptr && connection->closingPopups) {
        // closeLivePopups still walks its copy of the list: this menu must outlive it.
        addRef();
        connection->afterPopupsClosed.emplace_back([this, finish] {
            finish();
            release();
        });
        return;
    }
    finish();
}

void WaylandPopupMenu::notifyDismissed() const
{
    std::vector<vorn::api::IUnknown*> callbacks;
    collectCallbacks(items, callbacks);
    for (vorn::api::IUnknown* candidate : callbacks)
        candidate->addRef(); // a callback may release the menu and with it the items
    // Works on the local list alone, so it goes on even if a callback has the menu deleted.
    for (vorn::api::IUnknown* candidate : callbacks) {
        void* face = nullptr;
        if (candidate->queryInterface(&vorn::api::IPopupMenuCallback::guid, &face) == ReturnCodes::Ok &&
            face != nullptr) {
            auto* callback = static_cast<vorn::api::IPopupMenuCallback*>(face);
            callback->onComplete(ReturnCodes::Cancel, 0);
            callback->release();
        }
    }
    for (vorn::api::IUnknown* candidate : callbacks)
        candidate->release();
}

void WaylandPopupMenu::closeSurfaces()
{
    dismiss();
}

// Called by dismiss() and again by the destructor. The pointers are nulled at the end, so the
// second pass destroys nothing twice, though it still hands retireSurface a null surface.
void WaylandPopupMenu::destroySurfaces()
{
    if (connection != nullptr)
        std::erase(connection->livePopups, static_cast<IPopupTeardown*>(this));
    if (input != nullptr && surface != nullptr)
        input->unregisterSurface(surface);
    buffers.release();
    // The protocol fixes the order: the popup role goes before its xdg surface, and that one
    // before the wl_surface.
    if (popup != nullptr)
        xdg_popup_destroy(popup);
    if (xdgSurface != nullptr)
        xdg_surface_destroy(xdgSurface);
    if (connection != nullptr)
        connection->retireSurface(surface);
    else if (surface != nullptr)
        wl_surface_destroy(surface);
    popup = nullptr;
    xdgSurface = nullptr;
    surface = nullptr;
    configured = false;
}

} // namespace vorn::wayland
