// Construction, the application's calls, notifications, the browsers and the tick.
#include "frontend-wayland/window/WaylandMainWindow.h"

#include "app/MorvalentApp.h"
#include "document/CContainer.h"
#include "document/CUG.h"
#include "document/ModuleDragAndDropManager.h"
#include "document/MorvalentDoc.h"
#include "editor/BreadcrumbBar.h"
#include "editor/ModuleBrowser.h"
#include "editor/Pile.h"
#include "editor/PropertiesBrowser.h"
#include "editor/TopStripLayout.h"
#include "editor/TopView.h"
#include "foundation/conversion.h"
#include "foundation/sdk_callbacks.h"
#include "frontend-wayland/window/CursorShapeProtocol.h"
#include "frontend-wayland/window/WaylandMenuBar.h"
#include "frontend-wayland/window/WaylandScrollFrame.h"
#include "frontend-wayland/window/WaylandSearchBox.h"
#include "frontend-wayland/window/WaylandTabBar.h"
#include "frontend-wayland/window/WaylandToplevel.h"

#include <algorithm>
#include <utility>

namespace vorn::wayland {

namespace {

constexpr int32_t kDragChanged = 7;
constexpr int32_t kBuildCodeSkeleton = 68;
constexpr int32_t kShowParameters = 69;
constexpr int32_t kInsertAtCentre = 75;
constexpr uint32_t kCrosshairShape = 8;
constexpr float kNameEditWidth = 240.0f;
constexpr float kNameEditHeight = 24.0f;

} // namespace

// Wires the window to the application, the toplevel and the tab strip. These hooks capture `this`,
// so the destructor has to undo the ones held by objects that outlive the window.
WaylandMainWindow::WaylandMainWindow(MorvalentApp& app_, WaylandToplevel& toplevel_,
                                     vorn::drawing::api::ITextFormat* textFormat_)
    : app(app_), toplevel(toplevel_), textFormat(textFormat_)
{
    app.RegisterObserver(this);
    if (ModuleDragAndDropManager* drags = app.getModuleDragAndDropManager()) {
        drags->SetCursorHandler([this](bool dragging) {
            InputDispatch& input = toplevel.inputDispatch();
            // The shape is remembered even when the pointer is outside or there is no shape
            // device; it is sent at once only while the pointer is inside, since the protocol
            // wants the serial of the latest enter event.
            input.cursorShape = dragging ? kCrosshairShape : cursor_shape::shapeDefault;
            if (input.cursorShapeDevice != nullptr && input.pointerInside)
                cursor_shape::setShape(input.cursorShapeDevice, input.enterSerial, input.cursorShape);
        });
    }
    buildMenus();
    tabBar = vorn_sdk::CountedPtr<WaylandTabBar>::adopt(new WaylandTabBar(textFormat));
    tabBar->onSelect = [this](int index) { selectTab(index); };
    tabBar->onClose = [this](int index) { closeTab(index); };
    toplevel.closeRequested = [this] { fileExit(); };
}

WaylandMainWindow::~WaylandMainWindow()
{
    // Observer registrations go first, so no notification reaches the window while its parts are
    // being released.
    unwatchContainers();
    app.UnRegisterObserver(this);
    // The handler points at this window; the manager outlives it.
    if (ModuleDragAndDropManager* drags = app.getModuleDragAndDropManager())
        drags->SetCursorHandler({});
    toplevel.closeRequested = nullptr;
    // CloseAllViews leaves the menu bar attached; the toplevel must not keep it past the window.
    if (toplevel.client != nullptr)
        toplevel.attachClient(nullptr);
    // Dropped without running, as the action may refer to this window.
    deferredAction = nullptr;
    {
        // Nothing queued opens once the window is gone.
        const std::lock_guard<std::mutex> guard(queuedBoxesLock);
        queuedBoxes.clear();
    }
    // Released by hand from the tabs to the root layout, so the order holds whatever order the
    // members are declared in.
    tabs.clear();
    rightSplit.reset();
    leftSplit.reset();
    tabColumn.reset();
    tabBar.reset();
    scrollFrame.reset();
    propertiesBrowser.reset();
    moduleColumn.reset();
    searchBox.reset();
    moduleBrowser.reset();
    menuBar.reset();
    breadcrumbBar.reset();
    centrePile.reset();
    rootLayout.reset();
}

vorn::api::IDialogHost* WaylandMainWindow::getCurrentDialogHost()
{
    return static_cast<vorn::api::IDialogHost*>(&toplevel);
}

// Copies the text, so the caller's buffer may go away right after the call; null text becomes an
// empty box. The box opens later, from `pumpDeferred`.
void WaylandMainWindow::DeferredMessageBox(const wchar_t* text, int flags)
{
    QueuedBox box{text != nullptr ? text : L"", flags};
    const std::lock_guard<std::mutex> guard(queuedBoxesLock);
    queuedBoxes.push_back(std::move(box));
}

void WaylandMainWindow::showQueuedBoxes()
{
    std::vector<QueuedBox> due;
    {
        const std::lock_guard<std::mutex> guard(queuedBoxesLock);
        // Swapping empties the queue under a short lock. A box queued while these open lands in
        // the emptied queue and waits for the next call.
        due.swap(queuedBoxes);
    }
    // Unlocked: a box may report again while it opens.
    for (const QueuedBox& box : due)
        app.MvMessageBoxAsync(box.text.c_str(), L"Morvalent", box.flags, {});
}

void WaylandMainWindow::AttachContainerModel(CContainer* container)
{
    currentContainer = container;
}

// Stops watching the containers, then empties `tabs` and the strip together, so that the strip's
// indices never point at tabs that are gone.
void WaylandMainWindow::CloseAllViews()
{
    unwatchContainers();
    tabs.clear();
    currentTab = -1;
    if (tabBar) {
        tabBar->items.clear();
        tabBar->selectedIndex = -1;
        tabBar->layout();
        tabBar->invalidate();
    }
    releaseViewStack();
}

// Reopens only the current container, in the view type it had; with no container it does nothing.
void WaylandMainWindow::ReloadAllViews()
{
    if (currentContainer != nullptr)
        openContainerView(currentContainer, currentViewType);
}

void WaylandMainWindow::unwatchContainers()
{
    for (CContainer* container : watchedContainers)
        container->UnRegisterObserver(this);
    watchedContainers.clear();
}

// What `data` means depends on the code: a UTF-8 string for a drag or an insertion, a module
// handle stored in the pointer value itself for the skeleton and parameter codes. Only
// GoingAwayCode leaves the switch for the clean-up below it; every other code returns from inside.
void WaylandMainWindow::OnNotify(Notifier* sender, int32_t code, void* data)
{
    switch (code) {
    case kDragChanged:
        if (currentView != nullptr)
            currentView->DragNewModule(static_cast<const char*>(data));
        return;
    case kInsertAtCentre:
        if (currentView != nullptr && currentView->Presenter() != nullptr && data != nullptr)
            currentView->Presenter()->AddModule(Utf8ToWstring(static_cast<const char*>(data)),
                                                currentView->getCenter());
        return;
    case kBuildCodeSkeleton:
        askSkeletonName(static_cast<int32_t>(reinterpret_cast<intptr_t>(data)));
        return;
    case kShowParameters:
        app.ShowModuleParameters(static_cast<int32_t>(reinterpret_cast<intptr_t>(data)));
        return;
    case Notifier::GoingAwayCode:
        break;
    default:
        return;
    }

    sender->UnRegisterObserver(this);
    // Matched by address only: the container is being destroyed.
    const auto watched = std::find_if(watchedContainers.begin(), watchedContainers.end(),
                                      [sender](CContainer* c) { return static_cast<Notifier*>(c) == sender; });
    if (watched == watchedContainers.end())
        return;
    CContainer* gone = *watched;
    watchedContainers.erase(watched);
    // Each removed tab left of the current one shifts it by one. With currentTab 3 and tabs 0 and
    // 2 going, `shown` becomes 1, the same tab's new index.
    int32_t shown = currentTab;
    for (int32_t i = 0; i < currentTab && i < static_cast<int32_t>(tabs.size()); ++i)
        if (tabs[static_cast<size_t>(i)].container == gone)
            --shown;
    std::erase_if(tabs, [gone](const ViewTab& tab) { return tab.container == gone; });
    // The limit matters when the current tab itself was last and goes too; with no tabs left it
    // gives -1.
    currentTab = std::min(shown, static_cast<int32_t>(tabs.size()) - 1);
    rebuildTabs();
    // When another container is still on display, its view stays as it is and only the strip has
    // changed.
    if (gone != currentContainer)
        return;
    // Both pointers lead into the dying container, so they are cleared before another tab is
    // selected or the view stack is released.
    currentView = nullptr;
    currentContainer = nullptr;
    if (currentTab < 0)
        releaseViewStack();
    else
        selectTab(currentTab);
}

// Opens an in-place edit holding the module's name and builds the skeleton under the name entered.
// An unknown handle, or one of an object that isn't a CUG, opens nothing.
void WaylandMainWindow::askSkeletonName(int32_t moduleHandle)
{
    MorvalentDoc* document = app.Document();
    auto* module = document != nullptr
                       ? dynamic_cast<CUG*>(document->handleOwner()->HandleToObjectWithNull(moduleHandle))
                       : nullptr;
    if (module == nullptr)
        return;
    // Centred over the canvas: right of the module column, below the menu and tab strips.
    const float left = moduleBrowser && showModuleBrowser ? kSideColumn : 0.0f;
    const float right = static_cast<float>(toplevel.width) - (propertiesBrowser && showProperties ? kSideColumn : 0.0f)
                        - WaylandScrollFrame::barThickness;
    const float top = kMenuStrip + kTabStrip;
    const float bottom = static_cast<float>(toplevel.height) - WaylandScrollFrame::barThickness;
    // With left 0 and right 1000, x is (1000 - 240) / 2 = 380 and the edit ends at 620. If the
    // window is too narrow the result would fall left of the canvas, so it is held at `left`.
    const float x = std::max(left, (left + right - kNameEditWidth) / 2.0f);
    const float y = std::max(top, (top + bottom - kNameEditHeight) / 2.0f);
    const vorn::drawing::Rect rect{x, y, x + kNameEditWidth, y + kNameEditHeight};

    vorn::api::IUnknown* made = nullptr;
    toplevel.createTextEdit(&rect, &made);
    // This reference and the one from queryInterface are both given back on return, early returns
    // included.
    const auto edit = vorn_sdk::CountedPtr<vorn::api::IUnknown>::adopt(made);
    vorn::api::ITextEdit* textEdit = nullptr;
    if (made == nullptr || made->queryInterface(&vorn::api::ITextEdit::guid, reinterpret_cast<void**>(&textEdit))
                               != ReturnCodes::Ok)
        return;
    const auto face = vorn_sdk::CountedPtr<vorn::api::ITextEdit>::adopt(textEdit);
    const std::string name = WStringToUtf8(module->GetName());
    // Captures the handle and not the module pointer, so a module deleted while the edit is open
    // isn't reached through a stale address. The callback is kept in a member because it must
    // outlive this function.
    skeletonName = std::make_unique<vorn::sdk::TextEditCallback>([this, moduleHandle](const std::string& text) {
        app.BuildCodeSkeleton(moduleHandle, Utf8ToWstring(text));
    });
    skeletonName->onChanged(name.c_str()); // Return on the untouched name keeps it
    textEdit->setText(name.c_str());
    skeletonName->show(textEdit);
}

void WaylandMainWindow::initBrowsers()
{
    moduleBrowser = vorn_sdk::CountedPtr<ModuleBrowser>::adopt(new ModuleBrowser(&app));
    moduleBrowser->Init();
    searchBox = vorn_sdk::CountedPtr<WaylandSearchBox>::adopt(new WaylandSearchBox(textFormat));
    // Told as the application's search notification, so the browser keeps the text for
    // the filter of every later rebuild.
    searchBox->onTextChanged = [this](const std::string& text) {
        // The wide copy lives only until this handler returns, so a receiver that keeps the text
        // must copy it.
        std::wstring wide = Utf8ToWstring(text);
        app.NotifySafe2(ModuleBrowser::kSearchText, wide.data());
    };
    propertiesBrowser = vorn_sdk::CountedPtr<PropertiesBrowser>::adopt(new PropertiesBrowser(&app));
    propertiesBrowser->Init();
}

void WaylandMainWindow::pumpDeferred()
{
    if (deferredAction) {
        // The member is emptied before the action runs, so an action may set a new one; that one
        // waits for the next pump.
        std::function<void()> action = std::exchange(deferredAction, nullptr);
        action();
    }
    // Comes after the action, so a box the action queued opens in the same pump.
    showQueuedBoxes();
}

} // namespace vorn::wayland
