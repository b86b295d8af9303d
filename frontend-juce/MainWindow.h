#pragma once
// The one top-level window of the JUCE program: module browser on the left,
// the container view stack in the centre under a tab bar and between two
// scroll bars, properties panel on the right. It is the application's window
// interface and observes the application and every container a tab shows.

#include "app/IMVAppManaged.h"
#include "editor/ScrollBarSpec.h"
#include "foundation/Notifier.h"
#include "frontend-juce/VornJuceHost.h"
#include "sdk/counted_ptr.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CContainer;
class ModuleBrowser;
class MorvalentApp;
class PropertiesBrowser;

namespace vorn::sdk {
class TextEditCallback;
}  // namespace vorn::sdk

namespace MV2 {
class BreadcrumbBar;
enum class PresenterCommand : std::int32_t;
class TopView;
}  // namespace MV2

class MainWindow : public juce::DocumentWindow,
                   public juce::MenuBarModel,
                   public juce::ApplicationCommandTarget,
                   public juce::ScrollBar::Listener,
                   public IMVAppManaged,
                   public Notifiable {
public:
    static constexpr int kStructureView = 256;
    static constexpr int kPanelView = 128;
    /// The document area of every container view, in canvas units.
    static constexpr float kDocumentSize = 7968.0f;

    /// Tabs on top; reports tab changes and middle-click close requests by index.
    class TabBar : public juce::TabbedButtonBar {
    public:
        /// [GUI thread]
        TabBar();
        /// Calls onTabChanged with the new index when set. // [GUI thread]
        void currentTabChanged(int newCurrentTabIndex, const juce::String& newCurrentTabName) override;
        /// A button whose middle press asks onCloseRequest instead of selecting. // [GUI thread]
        juce::TabBarButton* createTabButton(const juce::String& tabName, int tabIndex) override;

        std::function<void(int)> onTabChanged;
        std::function<void(int)> onCloseRequest;
    };

    /// The module search field. Its juce::TextEditor exists only while the field has the keys:
    /// every editor listens to the mouse globally, which makes JUCE ask the X server for the
    /// pointer ten times a second, and an unfocused editor's caret blinks on a timer of its own.
    /// Unfocused, the field paints what an unfocused editor would.
    class SearchBox : public juce::Component, private juce::AsyncUpdater {
    public:
        /// Empty, without an editor. // [GUI thread]
        SearchBox();
        ~SearchBox() override;

        /// The editor's text while editing, else the kept text. // [GUI thread]
        juce::String getText() const;
        /// Replaces the text; a notification reaches onTextChange from the message queue. // [GUI thread]
        void setText(const juce::String& text, bool sendTextChangeMessage = true);
        /// Whether there is no text. // [GUI thread]
        bool isEmpty() const { return getText().isEmpty(); }
        /// The grey hint of an empty field. // [GUI thread]
        void setTextToShowWhenEmpty(const juce::String& text, juce::Colour colour);
        /// The hint last set. // [GUI thread]
        const juce::String& getTextToShowWhenEmpty() const { return hint_; }
        /// Whether the editor keeps Escape and Return from the keys' further way. // [GUI thread]
        void setEscapeAndReturnKeysConsumed(bool consumed);
        /// The editor while the field is edited, else null. // [GUI thread]
        juce::TextEditor* editor() const { return editor_.get(); }

        /// Makes the editor and hands it the keys. // [GUI thread]
        void focusGained(FocusChangeType cause) override;
        /// Without an editor, what an unfocused editor would paint. // [GUI thread]
        void paint(juce::Graphics& g) override;
        /// The editor fills the field. // [GUI thread]
        void resized() override;
        /// The press that focused the field, passed on to the editor made for it. // [GUI thread]
        void mouseDown(const juce::MouseEvent& e) override;
        void mouseDrag(const juce::MouseEvent& e) override;
        void mouseUp(const juce::MouseEvent& e) override;

        std::function<void()> onTextChange;  ///< after every change of the text, from the message queue
        std::function<void()> onEscapeKey;   ///< Escape while editing

    private:
        class Editor;
        void configure(juce::TextEditor& editor) const;
        void handleAsyncUpdate() override;
        void handleCommandMessage(int commandId) override;

        juce::String text_;
        juce::String hint_;
        juce::Colour hintColour_;
        bool keysConsumed_ = true;
        int caret_ = 0;
        std::unique_ptr<juce::TextEditor> editor_;
    };

    /// The fixed arrangement of the window's widgets.
    class Content : public juce::Component {
    public:
        /// All children added and visible, 1280 by 800. // [GUI thread]
        Content();
        ~Content() override;
        /// Two fixed 270-wide side columns; the centre and its bars get the rest. // [GUI thread]
        void resized() override;

        VornJuceHostView leftView;
        VornJuceHostView centreView;
        VornJuceHostView rightView;
        TabBar tabBar;
        SearchBox searchBox;
        juce::ScrollBar horizontalBar{false};
        juce::ScrollBar verticalBar{true};
    };

    /// One tab of the tab bar, in the same order.
    struct TabRecord {
        CContainer* container = nullptr;  ///< not owned
        int viewType = kStructureView;
        std::wstring title;
    };

    /// Builds, centres and shows the window at 1280 by 800. // [GUI thread]
    explicit MainWindow(MorvalentApp& application);
    /// Stops observing, closes every view and tears down in order. // [GUI thread]
    ~MainWindow() override;

    /// The window's commands; every menu item is one of them.
    enum CommandId : juce::CommandID {
        cmdNew = 1,
        cmdOpen = 2,
        cmdSave = 3,
        cmdSaveAs = 4,
        cmdExportVornPlugin = 5,
        cmdExit = 6,
        cmdUndo = 20,
        cmdRedo = 21,
        cmdCut = 22,
        cmdCopy = 23,
        cmdPaste = 24,
        cmdDelete = 25,
        cmdSelectAll = 26,
        cmdPreferences = 27,
        cmdRun = 40,
    };

    // ---- menus and commands (MainWindowMenus.cpp) ----
    /// "File", "Edit", "Audio". // [GUI thread]
    juce::StringArray getMenuBarNames() override;
    /// Command items of the named menu; an unknown name gives an empty menu. // [GUI thread]
    juce::PopupMenu getMenuForIndex(int topLevelMenuIndex, const juce::String& menuName) override;
    /// Nothing: items are performed through the command manager. // [GUI thread]
    void menuItemSelected(int menuItemID, int topLevelMenuIndex) override;
    /// None: the window is the only command target. // [GUI thread]
    juce::ApplicationCommandTarget* getNextCommandTarget() override;
    /// Every command id, in menu order. // [GUI thread]
    void getAllCommands(juce::Array<juce::CommandID>& commands) override;
    /// Text, keys and state of a command; an unknown id leaves the info untouched. // [GUI thread]
    void getCommandInfo(juce::CommandID commandID, juce::ApplicationCommandInfo& result) override;
    /// Runs the command; false for an id outside the table. // [GUI thread]
    bool perform(const InvocationInfo& info) override;
    /// Hands the edit command to the current view's presenter, then focuses the centre view. // [GUI thread]
    void doCommand(MV2::PresenterCommand command);

    // ---- file commands (MainWindowFiles.cpp) ----
    /// New document, after the save question. // [GUI thread]
    void fileNew();
    /// Open chooser, after the save question. // [GUI thread]
    void fileOpen();
    /// Saves under the document's path, or asks for one. // [GUI thread]
    void fileSave();
    /// Save chooser. // [GUI thread]
    void fileSaveAs();
    /// Quits, after the save question. // [GUI thread]
    void closeButtonPressed() override;
    /// Runs the action at once, or after asking whether to save a modified document. // [GUI thread]
    void withSaveCheck(std::function<void()> action);
    /// The preferences dialog. // [GUI thread]
    void showPreferences();
    /// The plug-in export of the current document. // [GUI thread]
    void exportVornPlugin();
    /// True while a save question or a file chooser is open: New, Open, Save As and Exit wait for it. // [GUI thread]
    bool fileCommandPending() const noexcept { return saveQuestionOpen_ || chooser_ != nullptr; }
    /// The open file chooser, or none. // [GUI thread]
    std::weak_ptr<juce::FileChooser> fileChooser() const noexcept { return chooser_; }
    /// How Exit and the close button end the program (the application's quit unless replaced). // [GUI thread]
    void setQuitHandler(std::function<void()> quit) { quit_ = std::move(quit); }

    /// Scrolls the current view and stores its new centre in the container. // [GUI thread]
    void scrollBarMoved(juce::ScrollBar* scrollBarThatHasMoved, double newRangeStart) override;

    // ---- Notifiable ----
    /// 7 drag of a new module, 8 a container going away, 68 build a code skeleton, 69 show a module's
    /// parameters, 75 insert at centre, 76 renamed. // [GUI thread]
    void OnNotify(Notifier* sender, int32_t code, void* data) override;

    // ---- IMVAppManaged ----
    void* MainWindowhandle() override { return nullptr; }
    /// The centre host view's dialog host. // [GUI thread]
    vorn::api::IDialogHost* getCurrentDialogHost() override;
    /// Refreshes command states, the menu bar and the title; the passed values are read again when asked. // [GUI thread]
    void UpdateUndoMenus(bool canUndo, bool canRedo, std::wstring undoText, std::wstring redoText) override;
    /// Posts an alert titled "Morvalent" with one "OK" button; returns before it shows. // [GUI thread]
    void DeferredMessageBox(const wchar_t* text, int flags) override;
    /// "EngineRunning" refreshes the menu bar so Run's tick follows; other names are ignored. // [GUI thread]
    void AppPropertyChanged(const std::wstring& name) override;
    void AttachContainerModel(CContainer*) override {}
    /// Removes every tab and the centre stack, and lets go of the breadcrumb bar. // [GUI thread]
    void CloseAllViews() override;
    /// Rebuilds the current view; nothing without one. // [GUI thread]
    void ReloadAllViews() override;
    /// Shows the container in that view type, reusing its tab. // [GUI thread]
    void OpenView(CContainer* container, int viewType) override;

    // ---- views and tabs ----
    /// Rebuilds the centre stack for the container and makes it current; tabs untouched. // [GUI thread]
    void openContainerView(CContainer* container, int viewType);
    /// Middle-click close: refused for the root's structure tab. // [GUI thread]
    void closeTab(int index);
    /// Makes the tab current without a change message and rebuilds its view. // [GUI thread]
    void selectTab(int index);
    /// The tab bar's change: opens the tab unless the window itself is changing the bar. // [GUI thread]
    void tabChanged(int index);
    /// Replaces the current tab's container, keeping the tab. // [GUI thread]
    void navigateInPlace(CContainer* container, int viewType);
    /// Removes the tabs of a container that is going away. // [GUI thread]
    void onContainerClosing(CContainer* container);
    /// Stops observing a container no tab shows. // [GUI thread]
    void unobserveContainerIfUnused(CContainer* container);

    // ---- side panels and title ----
    /// Creates and attaches the module browser and the properties panel. // [GUI thread]
    void initBrowsers();
    /// Sends the search text (notification 9) to every observer of the application. // [GUI thread]
    void applyModuleFilter();
    /// "<document> - Morvalent", or "Morvalent" for an untitled document. // [GUI thread]
    void updateWindowTitle();

    // ---- read by tests and the menus ----
    Content& content() noexcept { return content_; }
    const std::vector<TabRecord>& tabs() const noexcept { return tabs_; }
    MV2::TopView* currentView() const noexcept { return currentView_; }
    CContainer* currentContainer() const noexcept { return currentContainer_; }
    int currentViewType() const noexcept { return currentViewType_; }
    MV2::BreadcrumbBar* breadcrumbBar() const noexcept { return breadcrumb_.get(); }
    ModuleBrowser* moduleBrowser() const noexcept { return moduleBrowser_.get(); }
    PropertiesBrowser* propertiesBrowser() const noexcept { return propertiesBrowser_.get(); }
    juce::ApplicationCommandManager& commandManager() noexcept { return *commandManager_; }
    /// The tab bar's label for a record: its title, plus " (panel)" for view type 128. // [any thread]
    static juce::String tabLabel(const TabRecord& tab);
    /// Range minimum .. maximum + page, thumb at the position, without notifying. // [GUI thread]
    static void applyScrollBarSpec(juce::ScrollBar& bar, const MV2::scrollBarSpec& range);

private:
    void clearCentre();
    bool showsContainer(const CContainer* container) const;
    void observeContainer(CContainer* container);
    void setCurrentTabQuietly(int index);
    void removeTabButton(int index);
    void removeContainerTabs(CContainer* container, bool tellContainer);
    // The breadcrumb's deferred pick: the container by handle, as it may be gone by then.
    void navigateToHandle(std::int32_t handle, int viewType);
    void answerSaveQuestion(int result, const std::function<void()>& action);
    void launchChooser(const juce::String& title, int browserFlags, std::function<void(const juce::File&)> chosen);
    void quitProgram();

    MorvalentApp& application_;
    Content content_;
    std::unique_ptr<juce::ApplicationCommandManager> commandManager_;
    vorn_sdk::CountedPtr<vorn::api::IDrawingClient> rootClient_;
    MV2::TopView* currentView_ = nullptr;
    CContainer* currentContainer_ = nullptr;
    int currentViewType_ = 0;
    bool saveQuestionOpen_ = false;
    std::shared_ptr<juce::FileChooser> chooser_;
    std::function<void()> quit_;
    vorn_sdk::CountedPtr<MV2::BreadcrumbBar> breadcrumb_;
    std::vector<TabRecord> tabs_;
    bool suppressTabChange_ = false;
    std::unique_ptr<ModuleBrowser> moduleBrowser_;
    std::unique_ptr<PropertiesBrowser> propertiesBrowser_;
    // The open name edit of "Build Code Skeleton..."; its editor reports to nobody once this goes.
    std::unique_ptr<vorn::sdk::TextEditCallback> skeletonName_;
    // Looks on every vertical blank for X events JUCE has not handled yet.
    juce::VBlankAttachment heldEventWake_;
};
