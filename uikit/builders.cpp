/*
 * Holds the theme colours and the common behaviour of retained views. A model change marks a view
 * through setDirty, which also marks the containers above it; RenderIfDirty later replaces the
 * view's primitives in the shared display and mouse lists. Colours are read from the theme when
 * primitives are made, so a theme change shows only after views render again.
 */
#include "uikit/builders.h"

#include "foundation/gamma.h"

namespace vorn::ui {

namespace {
// Splits a 0xRRGGBB code by shifting, with each cast keeping the low eight bits: 0xBFBDBF gives
// BF, BD and BF. Alpha is 1.
vorn::drawing::Color fromSrgb(unsigned code) {
    using vorn::drawing::SRGBPixelToLinear;
    return {SRGBPixelToLinear(static_cast<std::uint8_t>(code >> 16)),
            SRGBPixelToLinear(static_cast<std::uint8_t>(code >> 8)), SRGBPixelToLinear(static_cast<std::uint8_t>(code)),
            1.0f};
}
}  // namespace

const vorn::drawing::Color lightTheme[7] = {fromSrgb(0xF3F3F3), fromSrgb(0x404040), fromSrgb(0x111111),
                                            fromSrgb(0xE0E0E0), fromSrgb(0xC0C0C0), fromSrgb(0xD0D0D0),
                                            fromSrgb(0x808080)};
const vorn::drawing::Color darkTheme[7] = {fromSrgb(0x2C2C2C), fromSrgb(0xBFBDBF), fromSrgb(0xEEEEEE),
                                           fromSrgb(0x383838), fromSrgb(0x444444), fromSrgb(0x505050),
                                           fromSrgb(0xA0A0A0)};

int& themeModeStorage() {
    static int mode = 1;
    return mode;
}

unsigned& themeVersion() {
    static unsigned version = 0;
    return version;
}

const vorn::drawing::Color* currentTheme() {
    return themeModeStorage() != 0 ? lightTheme : darkTheme;
}

}  // namespace vorn::ui

namespace vorn::ui::builder {

using vorn::forms::primitive::displayList;
using vorn::forms::primitive::Interactor;
using vorn::forms::primitive::mouseList;
using vorn::forms::primitive::Visual;

// Defined here because the header only forward-declares View before this class, and deleting the
// children needs the complete type.
ViewParent::~ViewParent() = default;

void ViewParent::doChildLayout() {
    for (auto& child : children)
        child->doLayout();
}

void ViewParent::addChild(View* child) {
    // The unique_ptr takes over before the vector grows, so the child is freed if push_back
    // throws. The child must not be null.
    std::unique_ptr<View> owned(child);
    children.push_back(std::move(owned));
    child->parent = this;
}

View::~View() {
    ownedStates.clear();
    canvas.interactors.clear();
    canvas.visuals.clear();
    canvas.children.clear();
}

float View::getDesiredWidth() const {
    const Rect r = getBounds();
    return r.right - r.left;
}

float View::getDesiredHeight() const {
    const Rect r = getBounds();
    return r.bottom - r.top;
}

void View::setDirty() {
    dirty = true;
    // Stopping at the first marked container relies on those above it being marked already; clear
    // the flags in a way that keeps this true.
    for (ViewParent* container = parent; container != nullptr && !container->childrenDirty;) {
        container->childrenDirty = true;
        View* owner = container->ownerView;
        container = owner != nullptr ? owner->parent : nullptr;
    }
}

bool View::RenderIfDirty(vorn_forms::Environment* environment, IVisualParent& visualParent,
                         IMouseParent& mouseParent) const {
    if (!dirty)
        return false;
    // Cleared before Render, so a setDirty made while rendering is kept for the next pass.
    dirty = false;

    displayList& visuals = *visualParent.getDisplayList();
    mouseList& targets = *mouseParent.getMouseTargetList();
    // Finds the element before the old run while the links still exist. A view with nothing listed
    // goes just before the tail.
    Visual* visualAfter = firstVisual != nullptr ? firstVisual->prev : visuals.tail.prev;
    Interactor* targetAfter = firstInteractor != nullptr ? firstInteractor->prev : targets.tail.prev;

    for (auto& v : canvas.visuals) {
        v->parent = &visualParent;
        visualParent.Invalidate(v->ClipRect());
    }
    if (firstVisual != nullptr) {
        firstVisual->prev->next = lastVisual->next;
        lastVisual->next->prev = firstVisual->prev;
        firstVisual = lastVisual = nullptr;
    }
    if (firstInteractor != nullptr) {
        firstInteractor->prev->next = lastInteractor->next;
        lastInteractor->next->prev = firstInteractor->prev;
        firstInteractor = lastInteractor = nullptr;
    }
    canvas.children.clear();
    canvas.visuals.clear();
    canvas.interactors.clear();

    Render(environment, canvas);

    // Moving the anchor along keeps canvas order: x and y rendered between A and B give A, x, y,
    // B.
    for (auto& v : canvas.visuals) {
        displayList::insertBefore(visualAfter->next, v.get(), &visualParent);
        visualAfter = v.get();
        if (firstVisual == nullptr)
            firstVisual = v.get();
        lastVisual = v.get();
    }
    for (auto& i : canvas.interactors) {
        mouseList::insertBefore(targetAfter->next, i.get(), &mouseParent);
        targetAfter = i.get();
        if (firstInteractor == nullptr)
            firstInteractor = i.get();
        lastInteractor = i.get();
    }
    for (auto& v : canvas.visuals)
        visualParent.Invalidate(v->ClipRect());
    return true;
}

}  // namespace vorn::ui::builder
