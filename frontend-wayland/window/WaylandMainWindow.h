#pragma once
// The one window of the Wayland program: menu bar, module column with its search box,
// tab bar, the scroll frame around the current container view with its breadcrumb bar,
// and the properties panel. It is the application's window interface and observes the
// application and every container a tab shows.

#include "app/IMVAppManaged.h"
#include "editor/Presenter.h"
#include "foundation/Notifier.h"
#include "foundation/vorn_client_api.h"
#include "foundation/vorn_drawing_api.h"
#include "sdk/counted_ptr.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CContainer;
class ModuleBrowser;
class MorvalentApp;
class PropertiesBrowser;

namespace MV2 {
class BreadcrumbBar;
class Pile;
class TopStripLayout;
class TopView;
} // namespace MV2

namespace vorn::sdk {
class TextEditCallback;
} // namespace vorn::sdk

namespace vorn::wayland {

class WaylandMenuBar;
class WaylandScrollFrame;
class WaylandSearchBox;
class WaylandTabBar;
class WaylandToplevel;

class WaylandMainWindow final : public IMVAppManaged, public Notifiable
{
public:
    static constexpr int kStructureView = 256;
    static constexpr int kPanelView = 128;
    /// The document area of every container view, in canvas units.
    static constexpr float kDocumentSize = 7968.0f;
    static constexpr float kMenuStrip = 26.0f;
    static constexpr float kSideColumn = 270.0f;
    static constexpr float kSearchStrip = 26.0f;
    static constexpr float kTabStrip = 24.0f;
    static constexpr float kBreadcrumbStrip = 52.0f;

    /// One open container view, in tab order. The title is the container's name when
    /// the tab was made.
    struct ViewTab
    {
        CContainer* container = nullptr; // not owned
        int32_t viewType = kStructureView;
        std::wstring title;
    };

    /// Registers with the application, installs the drag cursor, builds the menus and the
    /// tab bar; no browser and no view yet. [GUI thread]
    WaylandMainWindow(MorvalentApp& app, WaylandToplevel& toplevel, vorn::drawing::api::ITextFormat* textFormat);
    /// Unregisters everywhere; CloseAllViews has detached the root before. [GUI thread]
    ~WaylandMainWindow() override;
    WaylandMainWindow(const WaylandMainWindow&) = delete;
    WaylandMainWindow& operator=(const WaylandMainWindow&) = delete;

    // ---- IMVAppManaged ----
    void* MainWindowhandle() override { return nullptr; }
    /// The toplevel's dialog host: stock dialogs and portal file dialogs. [GUI thread]
    vorn::api::IDialogHost* getCurrentDialogHost() override;
    /// The Edit menu asks the undo history when it opens instead. [GUI thread]
    void UpdateUndoMenus(bool, bool, std::wstring, std::wstring) override {}
    /// Queues the text and returns; the next tick shows it through the application in a
    /// box captioned "Morvalent". The engine's threads report this way. [any thread]
    void DeferredMessageBox(const wchar_t* text, int flags) override;
    void AppPropertyChanged(const std::wstring&) override {}
    /// Remembers the container as the current one; nothing is rebuilt. [GUI thread]
    void AttachContainerModel(CContainer* container) override;
    /// Removes every tab, stops watching the containers and drops the view stack. [GUI thread]
    void CloseAllViews() override;
    /// Rebuilds the current container's view; nothing without one. [GUI thread]
    void ReloadAllViews() override;
    /// Selects the container's tab of that view type, or adds one. [GUI thread]
    void OpenView(CContainer* container, int viewType) override;

    // ---- Notifiable ----
    /// 7 drag of a new module, 8 a notifier going away, 68 build a code skeleton,
    /// 75 insert at the view's centre. [GUI thread]
    void OnNotify(Notifier* sender, int32_t code, void* data) override;

    // ---- start-up and tick ----
    /// Creates the module browser, the search box and the properties panel. [GUI thread]
    void initBrowsers();
    /// Runs the pending deferred action once (one set meanwhile waits for the next tick),
    /// then shows the queued message boxes in the order they came. [GUI thread]
    void pumpDeferred();

    // ---- menus ----
    /// A new menu bar with File, Edit, View and Audio. [GUI thread]
    void buildMenus();
    /// Flips a pane flag, relabels the View menu, shows the new layout from the next tick. [GUI thread]
    void togglePane(bool& flag);
    /// Hands an edit command to the current view's presenter. [GUI thread]
    void doCommand(MV2::PresenterCommand command);

    // ---- the view stack ----
    /// Builds a complete new stack for the container's view and attaches it. [GUI thread]
    void openContainerView(CContainer* container, int viewType);
    /// Drops the stack and leaves the menu bar alone attached, so File stays reachable
    /// without a view; bars, browsers and the search box survive. [GUI thread]
    void releaseViewStack();
    /// Attaches a root holding only the menu bar. [GUI thread]
    void showMenuBarOnly();
    /// Stops observing every watched container. [GUI thread]
    void unwatchContainers();

    // ---- tabs ----
    /// Puts the tab titles into the tab bar. [GUI thread]
    void rebuildTabs();
    /// Shows the tab's view; an index out of range is ignored. [GUI thread]
    void selectTab(int index);
    /// Removes a tab and shows the one now current; the last tab stays. [GUI thread]
    void closeTab(int index);

    // ---- documents and title ----
    /// After the save check: a new document. [GUI thread]
    void fileNew();
    /// After the save check: a document chosen in the open dialog. [GUI thread]
    void fileOpen();
    /// Opens a document; when that fails and leaves none, a new one takes its place, so the
    /// window always shows a document. [GUI thread]
    void openDocument(const std::wstring& path);
    /// Saves under the document's path, or asks for one. [GUI thread]
    void fileSave();
    /// Saves under a path chosen in the save dialog, which starts at the document's own
    /// folder and name; a name not ending in ".morvalent" gets it. [GUI thread]
    void fileSaveAs();
    /// Exit from the menu or the decoration's close button, after the save check: the loop
    /// ends after this iteration. [GUI thread]
    void fileExit();
    /// Runs `action` at once when the document is unmodified, else asks whether to save
    /// first: Yes saves and acts only when nothing is left unsaved, No acts, Cancel does
    /// nothing. [GUI thread]
    void confirmDiscard(std::function<void()> action);
    /// "<document> - Morvalent", or "Morvalent"; set on the toplevel. [GUI thread]
    void updateWindowTitle();

    MorvalentApp& app;
    WaylandToplevel& toplevel;
    vorn_sdk::CountedPtr<MV2::TopStripLayout> rootLayout;
    vorn_sdk::CountedPtr<MV2::Pile> centrePile;
    vorn_sdk::CountedPtr<MV2::BreadcrumbBar> breadcrumbBar;
    vorn_sdk::CountedPtr<WaylandMenuBar> menuBar;
    vorn_sdk::CountedPtr<ModuleBrowser> moduleBrowser;
    vorn_sdk::CountedPtr<WaylandSearchBox> searchBox;
    vorn_sdk::CountedPtr<MV2::TopStripLayout> moduleColumn;
    vorn_sdk::CountedPtr<PropertiesBrowser> propertiesBrowser;
    vorn_sdk::CountedPtr<WaylandScrollFrame> scrollFrame;
    vorn_sdk::CountedPtr<WaylandTabBar> tabBar;
    vorn_sdk::CountedPtr<MV2::TopStripLayout> tabColumn;
    vorn_sdk::CountedPtr<MV2::TopStripLayout> leftSplit;
    vorn_sdk::CountedPtr<MV2::TopStripLayout> rightSplit;
    std::vector<ViewTab> tabs;
    std::vector<CContainer*> watchedContainers;
    int32_t currentTab = -1;
    vorn::drawing::api::ITextFormat* textFormat = nullptr; // not owned
    bool showModuleBrowser = true;
    bool showProperties = true;
    MV2::TopView* currentView = nullptr; // owned by the stack's layout
    CContainer* currentContainer = nullptr;
    int32_t currentViewType = 0;
    std::wstring title;
    std::function<void()> deferredAction;
    /// The name edit of "Build Code Skeleton..." reports here while it is open.
    std::unique_ptr<vorn::sdk::TextEditCallback> skeletonName;

private:
    struct QueuedBox
    {
        std::wstring text;
        int flags = 0;
    };
    /// Filled from any thread, emptied by the tick and at teardown.
    std::mutex queuedBoxesLock;
    std::vector<QueuedBox> queuedBoxes;

    /// Shows the boxes queued so far; one queued meanwhile waits for the next tick. [GUI thread]
    void showQueuedBoxes();
    /// The breadcrumb's pick, by handle: the container may be gone by the next tick.
    void navigateToHandle(int32_t handle, int32_t viewType);
    /// Opens the name edit over the centre view, starting from the module's name; Return
    /// writes the module's source project. [GUI thread]
    void askSkeletonName(int32_t moduleHandle);
    /// Observes the container once and remembers it. [GUI thread]
    void watch(CContainer* container);
    /// Detaches from the toplevel and drops every layout of the stack. [GUI thread]
    void dropViewStack();
    /// A path from the file dialog, made absolute against the documents' folder.
    std::wstring documentPath(const std::wstring& chosen);
};

} // namespace vorn::wayland
