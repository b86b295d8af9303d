// The tabs and the view stack: one complete layout tree per shown container view.
#include "frontend-wayland/window/WaylandMainWindow.h"

#include "app/MorvalentApp.h"
#include "document/CContainer.h"
#include "document/MorvalentDoc.h"
#include "editor/BreadcrumbBar.h"
#include "editor/ContainerView.h"
#include "editor/ContainerViewStruct.h"
#include "editor/MfcDocPresenter.h"
#include "editor/ModuleBrowser.h"
#include "editor/Pile.h"
#include "editor/PropertiesBrowser.h"
#include "editor/TopStripLayout.h"
#include "editor/TopView.h"
#include "editor/VornUiLayer.h"
#include "foundation/conversion.h"
#include "frontend-wayland/window/WaylandMenuBar.h"
#include "frontend-wayland/window/WaylandScrollFrame.h"
#include "frontend-wayland/window/WaylandSearchBox.h"
#include "frontend-wayland/window/WaylandTabBar.h"
#include "frontend-wayland/window/WaylandToplevel.h"

namespace vorn::wayland {

namespace {

constexpr int32_t kTopEdge = 0;
constexpr int32_t kLeftEdge = 1;
constexpr int32_t kRightEdge = 2;

vorn::api::IUnknown* face(vorn::api::IDrawingClient* client)
{
    return client;
}

vorn_sdk::CountedPtr<MV2::TopStripLayout> makeSplit(int32_t edge, float thickness, vorn::api::IDrawingClient* strip,
                                                    vorn::api::IDrawingClient* rest)
{
    auto layout = vorn_sdk::CountedPtr<MV2::TopStripLayout>::adopt(new MV2::TopStripLayout);
    layout->edge = edge;
    layout->thickness = thickness;
    layout->setChild(layout->strip, face(strip));
    layout->setChild(layout->main, face(rest));
    return layout;
}

} // namespace

void WaylandMainWindow::OpenView(CContainer* container, int viewType)
{
    if (container == nullptr)
        return;
    for (size_t i = 0; i < tabs.size(); ++i) {
        if (tabs[i].container == container && tabs[i].viewType == viewType) {
            selectTab(static_cast<int>(i));
            return;
        }
    }
    tabs.push_back(ViewTab{container, viewType, container->GetName()});
    watch(container);
    rebuildTabs();
    selectTab(static_cast<int>(tabs.size()) - 1);
}

void WaylandMainWindow::watch(CContainer* container)
{
    if (container->IsRegistered(this))
        return;
    container->RegisterObserver(this);
    watchedContainers.push_back(container);
}

void WaylandMainWindow::rebuildTabs()
{
    if (!tabBar)
        return;
    tabBar->items.clear();
    for (const ViewTab& tab : tabs)
        tabBar->items.push_back(TabBarItem{WStringToUtf8(tab.title), {}});
    tabBar->selectedIndex = currentTab;
    tabBar->layout();
    tabBar->invalidate();
}

void WaylandMainWindow::selectTab(int index)
{
    if (index < 0 || index >= static_cast<int>(tabs.size()))
        return;
    currentTab = index;
    if (tabBar) {
        tabBar->selectedIndex = index;
        tabBar->invalidate();
    }
    const ViewTab& tab = tabs[static_cast<size_t>(index)];
    openContainerView(tab.container, tab.viewType);
}

void WaylandMainWindow::closeTab(int index)
{
    if (index < 0 || index >= static_cast<int>(tabs.size()) || tabs.size() < 2)
        return;
    tabs.erase(tabs.begin() + index);
    if (index < currentTab)
        --currentTab;
    if (currentTab >= static_cast<int32_t>(tabs.size()))
        currentTab = static_cast<int32_t>(tabs.size()) - 1;
    rebuildTabs();
    selectTab(currentTab);
}

void WaylandMainWindow::navigateToHandle(int32_t handle, int32_t viewType)
{
    MorvalentDoc* document = app.Document();
    if (document == nullptr || handle < 0)
        return;
    if (auto* container = dynamic_cast<CContainer*>(document->handleOwner()->HandleToObjectWithNull(handle)))
        openContainerView(container, viewType);
}

void WaylandMainWindow::dropViewStack()
{
    if (toplevel.client != nullptr)
        toplevel.attachClient(nullptr);
    toplevel.inputDispatch().inputClient = nullptr;
    rootLayout.reset();
    leftSplit.reset();
    moduleColumn.reset();
    rightSplit.reset();
    tabColumn.reset();
    centrePile.reset();
    scrollFrame.reset();
    currentView = nullptr;
}

void WaylandMainWindow::releaseViewStack()
{
    dropViewStack();
    currentContainer = nullptr;
    showMenuBarOnly();
}

void WaylandMainWindow::showMenuBarOnly()
{
    if (toplevel.client != nullptr)
        toplevel.attachClient(nullptr);
    rootLayout = makeSplit(kTopEdge, kMenuStrip, menuBar.get(), nullptr);
    toplevel.attachClient(rootLayout.get());
}

void WaylandMainWindow::openContainerView(CContainer* container, int viewType)
{
    if (container == nullptr)
        return;
    // Every split goes, the side ones too: a hidden pane's old split would keep the old view alive.
    dropViewStack();

    const vorn::drawing::Size area{kDocumentSize, kDocumentSize};
    MV2::TopView* view = viewType == kStructureView ? static_cast<MV2::TopView*>(new MV2::ContainerViewStruct(area))
                                                    : static_cast<MV2::TopView*>(new MV2::ContainerViewPanel(area));
    auto viewReference = vorn_sdk::CountedPtr<vorn::api::IDrawingClient>::adopt(view);

    if (!breadcrumbBar) {
        breadcrumbBar = vorn_sdk::CountedPtr<MV2::BreadcrumbBar>::adopt(new MV2::BreadcrumbBar);
        breadcrumbBar->onNavigate = [this](CContainer* picked) {
            const int32_t handle = picked != nullptr ? picked->handle : -1;
            const int32_t type = breadcrumbBar ? breadcrumbBar->viewType : currentViewType;
            deferredAction = [this, handle, type] { navigateToHandle(handle, type); };
        };
    }

    auto crumbs = makeSplit(kTopEdge, kBreadcrumbStrip, breadcrumbBar.get(), view);
    centrePile = vorn_sdk::CountedPtr<MV2::Pile>::adopt(new MV2::Pile);
    centrePile->addChild(face(crumbs.get()));
    auto overlay = vorn_sdk::CountedPtr<MV2::VornUiLayer>::adopt(new MV2::VornUiLayer);
    centrePile->addChild(static_cast<vorn::api::IDrawingClient*>(overlay.get()));

    scrollFrame = vorn_sdk::CountedPtr<WaylandScrollFrame>::adopt(new WaylandScrollFrame);
    scrollFrame->setChild(face(centrePile.get()));
    // The frame holds the pile that owns the view, so the view outlives these calls.
    scrollFrame->onHScroll = [view](double position) {
        view->onHScroll(position);
        view->updateScrollBars();
    };
    scrollFrame->onVScroll = [view](double position) {
        view->onVScroll(position);
        view->updateScrollBars();
    };
    scrollFrame->onResize = [view] { view->updateScrollBars(); };

    tabColumn = makeSplit(kTopEdge, kTabStrip, tabBar.get(), scrollFrame.get());
    vorn::api::IDrawingClient* below = tabColumn.get();
    if (propertiesBrowser && showProperties) {
        rightSplit = makeSplit(kRightEdge, kSideColumn, propertiesBrowser.get(), below);
        below = rightSplit.get();
    }
    if (moduleBrowser && showModuleBrowser) {
        moduleColumn = makeSplit(kTopEdge, kSearchStrip, searchBox.get(), moduleBrowser.get());
        leftSplit = makeSplit(kLeftEdge, kSideColumn, moduleColumn.get(), below);
        below = leftSplit.get();
    }
    rootLayout = makeSplit(kTopEdge, kMenuStrip, menuBar.get(), below);
    toplevel.attachClient(rootLayout.get());

    breadcrumbBar->document = container->Document();
    breadcrumbBar->currentHandle = container->handle;
    breadcrumbBar->viewType = viewType;
    breadcrumbBar->rebuildTrail();
    breadcrumbBar->cacheTrailThumbnails();
    if (vorn::api::IDrawingHost* host = breadcrumbBar->drawingHost())
        host->invalidateRect(nullptr);

    auto* presenter = new MV2::MfcDocPresenter(container, viewType, {});
    WaylandScrollFrame* frame = scrollFrame.get();
    view->setScrollBarCallbacks(
        [frame](MV2::scrollBarSpec& bar) {
            frame->hSpec = bar;
            frame->invalidate();
        },
        [frame](MV2::scrollBarSpec& bar) {
            frame->vSpec = bar;
            frame->invalidate();
        });
    view->applyPanZoom(container->GetViewCenter(viewType), container->GetZoom(viewType));
    view->updateScrollBars();
    view->setDocument(presenter);
    view->setDragInFinishedCallback([] {});

    // A crumb's container has no tab: watched all the same, so its going away is seen.
    watch(container);
    currentView = view;
    currentContainer = container;
    currentViewType = viewType;
    updateWindowTitle();
}

} // namespace vorn::wayland
