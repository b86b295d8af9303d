#include "frontend-wayland/window/WaylandMainWindow.h"

#include "app/MorvalentApp.h"
#include "editor/BreadcrumbBar.h"
#include "editor/ModuleBrowser.h"
#include "editor/Pile.h"
#include "editor/PropertiesBrowser.h"
#include "editor/TopStripLayout.h"
#include "editor/TopView.h"
#include "frontend-wayland/window/WaylandMenuBar.h"
#include "frontend-wayland/window/WaylandScrollFrame.h"
#include "frontend-wayland/window/WaylandSearchBox.h"
#include "frontend-wayland/window/WaylandTabBar.h"
#include "frontend-wayland/window/WaylandToplevel.h"

namespace vorn::wayland {

WaylandMainWindow::WaylandMainWindow(MorvalentApp& app_, WaylandToplevel& toplevel_,
                                     vorn::drawing::api::ITextFormat* textFormat_)
    : app(app_), toplevel(toplevel_), textFormat(textFormat_)
{
}

WaylandMainWindow::~WaylandMainWindow() = default;

vorn::api::IDialogHost* WaylandMainWindow::getCurrentDialogHost()
{
    return &toplevel;
}

void WaylandMainWindow::DeferredMessageBox(const wchar_t*, int) {}
void WaylandMainWindow::AttachContainerModel(CContainer* container)
{
    currentContainer = container;
}
void WaylandMainWindow::CloseAllViews() {}
void WaylandMainWindow::ReloadAllViews() {}
void WaylandMainWindow::OpenView(CContainer*, int) {}
void WaylandMainWindow::OnNotify(Notifier*, int32_t, void*) {}
void WaylandMainWindow::initBrowsers() {}
void WaylandMainWindow::pumpDeferred() {}
void WaylandMainWindow::buildMenus() {}
void WaylandMainWindow::togglePane(bool&) {}
void WaylandMainWindow::doCommand(MV2::PresenterCommand) {}
void WaylandMainWindow::openContainerView(CContainer*, int) {}
void WaylandMainWindow::releaseViewStack() {}
void WaylandMainWindow::unwatchContainers() {}
void WaylandMainWindow::rebuildTabs() {}
void WaylandMainWindow::selectTab(int) {}
void WaylandMainWindow::closeTab(int) {}
void WaylandMainWindow::fileNew() {}
void WaylandMainWindow::fileOpen() {}
void WaylandMainWindow::fileSave() {}
void WaylandMainWindow::fileSaveAs() {}
void WaylandMainWindow::fileExit() {}
void WaylandMainWindow::confirmDiscard(std::function<void()>) {}
void WaylandMainWindow::requestClose() {}
void WaylandMainWindow::updateWindowTitle() {}

} // namespace vorn::wayland
