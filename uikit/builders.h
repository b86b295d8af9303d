#pragma once
// Retained builder views: each knows its rectangle, renders a small set of
// primitives into its canvas when dirty and splices them into its parent's
// display and mouse lists at its old place. Containers are ViewParents.

#include "uikit/primatives.h"
#include "uikit/state.h"

#include <limits>
#include <memory>
#include <vector>

namespace vorn::ui {

/// Colour tables in linear light; entries by role (label text 1, control text 2, control fill 3, separator 4, scroll bar 5 and 6).
extern const vorn::drawing::Color lightTheme[7];
extern const vorn::drawing::Color darkTheme[7];
/// Process-wide theme mode: 0 dark, 1 light.
int& themeModeStorage();
/// Counts theme changes; forms re-render their top-level views when it moves.
unsigned& themeVersion();
/// The table for the current mode.
const vorn::drawing::Color* currentTheme();

}  // namespace vorn::ui

namespace vorn::ui::builder {

using vorn::forms::primitive::Canvas;
using vorn::forms::primitive::IMouseParent;
using vorn::forms::primitive::IVisualParent;
using vorn::forms::primitive::Rect;

class View;

/// A container of views.
class ViewParent {
public:
    /// Track description of a grid.
    struct Initializer {
        float spacing = 0.0f;
        float rowHeight = 0.0f;
        float columnWidth = 0.0f;
        int orientation = 0;  // 0 vertical, 1 horizontal
        std::vector<float> columnWidths;
        std::vector<float> rowHeights;
        float defaultTrackSize = -1.0f;  // -1 with no tracks: uniform
    };

    ViewParent() = default;
    ViewParent(const ViewParent&) = delete;
    ViewParent& operator=(const ViewParent&) = delete;
    ~ViewParent();

    /// Lays out every child in order.
    void doChildLayout();
    /// Takes ownership of `child` and makes this its parent.
    void addChild(View* child);

    std::vector<std::unique_ptr<View>> children;
    Initializer initializer;
    bool childrenDirty = true;
    View* ownerView = nullptr;
};

/// A retained view; dirty when constructed.
class View : public vorn_forms::IObserver {
public:
    View() = default;
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    void OnModelWillChange() override { setDirty(); }
    /// Destroys owned states, then interactors, visuals and styles; does not unlink them.
    virtual ~View();
    virtual void doLayout() {}
    virtual void Render(vorn_forms::Environment*, Canvas&) const {}
    virtual Rect getBounds() const { return {}; }
    virtual void setBounds(Rect) {}
    virtual float getDesiredWidth() const;
    virtual float getDesiredHeight() const;
    /// Rebuilds the view's primitives in place when dirty; answers whether it did.
    virtual bool RenderIfDirty(vorn_forms::Environment* environment, IVisualParent& visualParent,
                               IMouseParent& mouseParent) const;

    /// Marks the view and climbs until a container is already marked.
    void setDirty();
    /// Takes ownership of a state that belongs to the view.
    template <class T>
    vorn_forms::State<T>* ownState(T initial) {
        auto* state = new vorn_forms::State<T>(std::move(initial));
        ownedStates.emplace_back(state);
        return state;
    }

    // Rendering is logically const: the primitives are the view's cache.
    mutable bool dirty = true;
    ViewParent* parent = nullptr;
    mutable vorn::forms::primitive::Visual* firstVisual = nullptr;
    mutable vorn::forms::primitive::Visual* lastVisual = nullptr;
    mutable vorn::forms::primitive::Interactor* firstInteractor = nullptr;
    mutable vorn::forms::primitive::Interactor* lastInteractor = nullptr;
    mutable Canvas canvas;
    std::vector<std::unique_ptr<vorn_forms::thing>> ownedStates;
};

}  // namespace vorn::ui::builder
