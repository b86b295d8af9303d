/*
 * Runs the module browser panel between the application's notifications and two scrolling columns.
 * Init registers with the application and fetches the module lines; filtering turns them into the
 * tree and list models, and Body builds the views that show those models. Changes to the search
 * text or module set go through renderVisuals, which filters before rebuilding, while choosing a
 * group only refilters and redraws. Layout and theme changes are picked up at the next render.
 * Drag and insert requests go to the application's drag manager, and its drag notifications come
 * back as a highlighted row index.
 */
#include "editor/ModuleBrowser.h"

#include "app/MorvalentAppBase.h"
#include "document/ModuleDragAndDropManager.h"
#include "foundation/conversion.h"

#include <cmath>

namespace {

constexpr float kScrollBarStrip = 12.0f;

template <class ViewType>
ViewType* attachView(ViewType* view) {
    // The parent is whichever builder is current on this thread, so this must run while one is
    // active, as inside Body's portal blocks.
    auto* parent = vorn::ui::builder::ThreadLocalCurrentBuilder();
    view->parent = parent;
    view->setDirty();
    parent->addChild(view);
    return view;
}

}  // namespace

ModuleBrowser::ModuleBrowser(CMorvalentAppBase* application) : app(application) {
    // The form itself watches the tree model for its whole life, so a change there triggers a
    // redraw through OnModelWillChange.
    state.tree.observers.push_back(static_cast<vorn_forms::IObserver*>(this));
    setKeyboardHandler([this](const std::string& key) {
        // "\x1b" is the Escape key, which ends a running drag; other keys are ignored here.
        if (key != "\x1b" || app == nullptr)
            return;
        if (auto* manager = app->getModuleDragAndDropManager())
            manager->EndDrag();
    });
}

ModuleBrowser::~ModuleBrowser() {
    if (registered && app != nullptr)
        app->UnRegisterObserver(this);
    // The tree view leaves the tree model when deleted, so the views go while the state lives.
    clearDisplayList();
    clearMouseList();
    hoverItem = nullptr;
    children.clear();
}

void ModuleBrowser::Init() {
    if (app == nullptr)
        return;
    // The flag keeps a second Init from registering twice and tells the destructor whether there
    // is anything to undo.
    if (!registered) {
        app->RegisterObserver(this);
        registered = true;
    }
    app->ExportModules(moduleLines, true);
    renderVisuals();
}

vorn::ReturnCode ModuleBrowser::measure(const vorn::drawing::Size*, vorn::drawing::Size*) {
    return 0;
}

vorn::ReturnCode ModuleBrowser::arrange(const vorn::drawing::Rect* rect) {
    // A null rectangle keeps the previous bounds but still schedules a rebuild.
    if (rect != nullptr)
        bounds = *rect;
    rebuildNeeded = true;
    return 0;
}

vorn::ReturnCode ModuleBrowser::render(vorn::drawing::api::IDeviceContext* context) {
    const int mode = vorn::ui::themeModeStorage();
    // The theme is compared on each render, so switching it needs no notification. The pending
    // flag starts true, which makes the first render build the views.
    if (mode != themeMode || rebuildNeeded) {
        themeMode = mode;
        rebuildNeeded = false;
        renderVisuals();
    }
    if (context != nullptr) {
        const vorn::drawing::Color background = vorn::ui::currentTheme()[3];
        context->clear(&background);
    }
    return Form::render(context);
}

void ModuleBrowser::Body() {
    // Unlike MbTreeView, ListView does not take itself off its model, so pointers from the
    // previous build are dropped here. The tree's observers must not be cleared this way, since
    // the form is among them.
    state.list.observers.clear();
    // For bounds from 0 to 412, half is (412 - 12) / 2 = 200: the list spans 200 to 400, the tree
    // 0 to 198, leaving a gap of 2 between them and 12 free at the right.
    const float half = (bounds.right - kScrollBarStrip - bounds.left) * 0.5f;
    const vorn::drawing::Rect right{std::floor(bounds.right - kScrollBarStrip - half), bounds.top, bounds.right - kScrollBarStrip,
                     bounds.bottom};
    const vorn::drawing::Rect left{bounds.left, bounds.top, bounds.left + half - 2.0f, bounds.bottom};
    {
        // The block ends this portal's life before the tree's portal is made, keeping the columns
        // siblings instead of nested.
        vorn::ui::ScrollPortal portal(right, "");
        auto* list = attachView(new ListView(
            right, &state.list, [this](std::pair<std::string, std::string> ids) { beginDrag(ids.first); },
            [this](std::string id) { insert(id); }));
        state.list.observers.push_back(list);
    }
    {
        vorn::ui::ScrollPortal portal(left, "tree");
        auto* tree = attachView(new MbTreeView(left, &state.tree, [this](std::string path) { groupSelected(std::move(path)); }));
        state.tree.observers.push_back(tree);
    }
}

void ModuleBrowser::captureMouse(std::function<void(vorn::drawing::Size)> handler) {
    Form::captureMouse(std::move(handler));
}

void ModuleBrowser::renderVisuals() {
    // Filtering comes first so that Body builds its views from current rows.
    updateFilter(state.searchText);
    Form::renderVisuals();
}

vorn::ReturnCode ModuleBrowser::onPointerMove(Point point, std::int32_t flags) {
    if (!dragHandler)
        return Form::onPointerMove(point, flags);
    // Points are mapped through the form's transform before subtracting, so the handler gets
    // movement in form units. Storing the mapped point each time makes every delta relative to the
    // last move: x going 10, 13, 15 reports 3, then 2.
    const Point mapped = vorn::forms::primitive::transformPoint(transform, point);
    const vorn::drawing::Size delta{mapped.x - lastPoint.x, mapped.y - lastPoint.y};
    lastPoint = mapped;
    dragHandler(delta);
    redraw();
    return 0;
}

vorn::ReturnCode ModuleBrowser::onPointerUp(Point point, std::int32_t flags) {
    bool captured = false;
    if (!inputHost.isNull())
        inputHost.get()->getCapture(captured);
    // Without an input host captured stays false, so the code below can use the host without
    // testing it again.
    if (!captured)
        return Form::onPointerUp(point, flags);
    inputHost.get()->releaseCapture();
    dragHandler = nullptr;
    return 0;
}

void ModuleBrowser::OnNotify(Notifier* sender, std::int32_t code, void* data) {
    switch (code) {
    case Notifier::GoingAwayCode:
        sender->UnRegisterObserver(this);
        // With the flag cleared and app null, the destructor won't call the departed application,
        // and later drag or insert requests return early.
        registered = false;
        if (sender == static_cast<Notifier*>(app))
            app = nullptr;
        break;
    case kModulesReloaded:
        moduleLines.clear();
        if (app != nullptr)
            app->ExportModules(moduleLines, true);
        // An empty row list is what makes the filter rebuild the tree; otherwise it would keep the
        // old groups.
        state.tree.rows.clear();
        rebuildNeeded = true;
        renderVisuals();
        break;
    case kDragChanged: {
        // The index stays -1 when the drag ended or when the dragged module is filtered out of the
        // list.
        std::int32_t index = -1;
        if (data != nullptr) {
            const std::string id(static_cast<const char*>(data));
            const auto& items = state.list.items;
            for (std::size_t i = 0; i < items.size(); ++i) {
                if (items[i].id == id) {
                    index = static_cast<std::int32_t>(i);
                    break;
                }
            }
        }
        // Observers are told only when the highlighted row differs, so repeated notifications
        // cause no extra redraws.
        if (index != state.list.dragIndex) {
            state.list.dragIndex = index;
            state.list.notify();
        }
        break;
    }
    case kSearchText:
        // The text is kept in the state because later rebuilds and group changes filter with it
        // again. Null data means no search text.
        state.searchText = data != nullptr ? WStringToUtf8(static_cast<const wchar_t*>(data)) : std::string();
        renderVisuals();
        break;
    default:
        break;
    }
}

void ModuleBrowser::updateFilter(std::string search) {
    filterModuleLines(moduleLines, std::move(search), state);
}

void ModuleBrowser::beginDrag(const std::string& id) {
    if (app == nullptr)
        return;
    if (auto* manager = app->getModuleDragAndDropManager())
        manager->BeginDrag(id);
}

void ModuleBrowser::insert(const std::string& id) {
    if (app == nullptr)
        return;
    if (auto* manager = app->getModuleDragAndDropManager())
        manager->InsertAtViewCenter(id);
}

void ModuleBrowser::groupSelected(std::string path) {
    vorn_forms::StateRef<float> scroll;
    environment.reg(scroll, "ScrollPortal.scroll");
    // A new group starts at the top of the list; a scroll already at zero is left alone to avoid a
    // needless change. The reference is then detached from its source before the list is refilled.
    if (scroll.getSource() != nullptr && scroll.get() != 0.0f)
        scroll.set(0.0f);
    scroll.setSource(nullptr);
    state.selectedGroupPath = std::move(path);
    // The existing views stay and read the refilled model, so a redraw is enough here.
    updateFilter(state.searchText);
    redraw();
}
