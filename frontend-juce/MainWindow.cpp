/*
 * Builds the main window and keeps the tab strip, the centre view and the observed containers in
 * step. The records in tabs_ match the bar's buttons index for index, so code that changes both
 * silences the bar's callback meanwhile, then has openContainerView rebuild the centre for one
 * container. User actions arrive through the bar, search box, scroll bars and breadcrumb, and
 * document changes through OnNotify. Clients are detached from their host views before they are
 * released.
 */
#include "frontend-juce/MainWindow.h"

#include "app/MorvalentApp.h"
#include "document/CContainer.h"
#include "document/CUG.h"
#include "document/ModuleDragAndDropManager.h"
#include "document/MorvalentDoc.h"
#include "editor/BreadcrumbBar.h"
#include "editor/ContainerView.h"
#include "editor/ContainerViewStruct.h"
#include "editor/MfcDocPresenter.h"
#include "editor/ModuleBrowser.h"
#include "editor/Pile.h"
#include "editor/PropertiesBrowser.h"
#include "editor/TopStripLayout.h"
#include "editor/VornUiLayer.h"
#include "foundation/conversion.h"
#include "foundation/sdk_callbacks.h"
#include "frontend-juce/MessageBoxQueue.h"
#include "frontend-juce/XConnection.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 800;
constexpr int kColumn = 270;

// Codes that OnNotify answers. The data pointer is a UTF-8 or plain char string for 7 and 75,
// while for 68 and 69 the pointer value itself is a module handle and must not be dereferenced.
constexpr int kDragChanged = 7;
constexpr int kBuildCodeSkeleton = 68;
constexpr int kShowParameters = 69;
constexpr int kInsertAtCentre = 75;
constexpr int kNameChanged = 76;
// Sent rather than received: applyModuleFilter passes it to the application's observers with the
// filter text.
constexpr int kSearchText = 9;

/// Middle presses ask the owning bar to close the tab instead of selecting it.
class ClosableTabButton final : public juce::TabBarButton {
public:
    ClosableTabButton(const juce::String& name, juce::TabbedButtonBar& bar) : juce::TabBarButton(name, bar) {}

    void mouseDown(const juce::MouseEvent& event) override {
        if (event.mods.isMiddleButtonDown()) {
            if (auto* bar = dynamic_cast<MainWindow::TabBar*>(&getTabbedButtonBar()); bar != nullptr && bar->onCloseRequest)
                bar->onCloseRequest(getIndex());
            // The request can remove this very button from the bar and delete it, so nothing of it
            // may be touched after the call.
            return;
        }
        juce::TabBarButton::mouseDown(event);
    }
};

/// Asks for the new module's name over the middle of the centre view, starting from the
/// module's own name: Return writes the source project, Escape drops it.
void askSkeletonName(MorvalentApp& application, VornJuceHostView& view, std::int32_t handle,
                     std::unique_ptr<vorn::sdk::TextEditCallback>& callback) {
    MorvalentDoc* document = application.Document();
    auto* module = document != nullptr ? dynamic_cast<CUG*>(document->handleOwner()->HandleToObjectWithNull(handle))
                                       : nullptr;
    // Covers a missing document, a handle without an object and an object that is no CUG.
    if (module == nullptr)
        return;
    constexpr float width = 240.0f;
    constexpr float height = 24.0f;
    // A view narrower than the field gets it at the left edge: a width of 200 gives (200 - 240) /
    // 2 = -20, raised to 0.
    const float left = std::max(0.0f, (static_cast<float>(view.getWidth()) - width) / 2.0f);
    const float top = std::max(0.0f, (static_cast<float>(view.getHeight()) - height) / 2.0f);
    const vorn::drawing::Rect rect{left, top, left + width, top + height};
    vorn::api::IUnknown* made = nullptr;
    view.frameHost().createTextEdit(&rect, &made);
    // Takes over the reference from createTextEdit, so it is released on the early return below as
    // well.
    const auto edit = vorn_sdk::CountedPtr<vorn::api::IUnknown>::adopt(made);
    auto* textEdit = dynamic_cast<vorn::api::ITextEdit*>(made);
    if (textEdit == nullptr)
        return;
    const std::string name = WStringToUtf8(module->GetName());
    // Stored in the caller's slot because it is needed after this function returns; a further
    // request replaces it. It keeps the handle, not the module pointer, as the module may be
    // deleted while the user types.
    callback = std::make_unique<vorn::sdk::TextEditCallback>([&application, handle](const std::string& text) {
        application.BuildCodeSkeleton(handle, Utf8ToWstring(text));
    });
    callback->onChanged(name.c_str());  // Return on the untouched name keeps it
    textEdit->setText(name.c_str());
    callback->show(textEdit);
}

}  // namespace

// ---- TabBar ----

MainWindow::TabBar::TabBar() : juce::TabbedButtonBar(juce::TabbedButtonBar::TabsAtTop) {}

// JUCE calls this for changes made by code too, not just for clicks, which is why MainWindow
// silences its own changes with suppressTabChange_.
void MainWindow::TabBar::currentTabChanged(int newCurrentTabIndex, const juce::String&) {
    if (onTabChanged)
        onTabChanged(newCurrentTabIndex);
}

juce::TabBarButton* MainWindow::TabBar::createTabButton(const juce::String& tabName, int) {
    // The bar takes ownership of the button returned.
    return new ClosableTabButton(tabName, *this);
}

// ---- SearchBox ----

namespace {
// The field's own text-change notification, as an editor posts its own.
constexpr int kSearchTextChanged = 0x53424f58;
}  // namespace

// The real text editor, present only from the moment the box gains the keys until they have gone
// elsewhere. Losing the focus merely queues a check; the box decides in handleAsyncUpdate whether
// to delete it.
class MainWindow::SearchBox::Editor final : public juce::TextEditor {
public:
    explicit Editor(SearchBox& owner) : owner_(owner) {}

    void focusLost(FocusChangeType cause) override {
        juce::TextEditor::focusLost(cause);
        // Later: the keys may leave from inside one of the editor's own calls (Escape).
        owner_.triggerAsyncUpdate();
    }

private:
    SearchBox& owner_;
};

MainWindow::SearchBox::SearchBox() {
    // The box must be able to take the focus itself, since focusGained is what creates the editor.
    setWantsKeyboardFocus(true);
    setMouseCursor(juce::MouseCursor::IBeamCursor);
}

MainWindow::SearchBox::~SearchBox() {
    // A queued focus check must not run on a deleted box.
    cancelPendingUpdate();
}

juce::String MainWindow::SearchBox::getText() const {
    // While an editor exists its content counts; text_ stands in for it the rest of the time.
    return editor_ != nullptr ? editor_->getText() : text_;
}

void MainWindow::SearchBox::setText(const juce::String& text, bool sendTextChangeMessage) {
    if (editor_ != nullptr) {
        editor_->setText(text, sendTextChangeMessage);
        // Read back rather than copied from the argument, so that text_ matches what the editor
        // really holds.
        text_ = editor_->getText();
        return;
    }
    if (text == text_)
        return;
    // Where an editor's caret would go: kept, or to the new end from the old one.
    caret_ = caret_ >= text_.length() ? text.length() : std::min(caret_, text.length());
    // Replaced only after the caret is worked out from the old length: with "abc" becoming
    // "hello", a caret at 3 moves to 5 and one at 1 stays.
    text_ = text;
    repaint();
    // The message comes back through handleCommandMessage, so onTextChange does not run inside
    // this call.
    if (sendTextChangeMessage)
        postCommandMessage(kSearchTextChanged);
}

void MainWindow::SearchBox::setTextToShowWhenEmpty(const juce::String& text, juce::Colour colour) {
    // Kept as well as passed on, because editors come and go and configure sets up each new one
    // from these fields.
    hint_ = text;
    hintColour_ = colour;
    if (editor_ != nullptr)
        editor_->setTextToShowWhenEmpty(text, colour);
    repaint();
}

void MainWindow::SearchBox::setEscapeAndReturnKeysConsumed(bool consumed) {
    keysConsumed_ = consumed;
    if (editor_ != nullptr)
        editor_->setEscapeAndReturnKeysConsumed(consumed);
}

void MainWindow::SearchBox::configure(juce::TextEditor& editor) const {
    editor.setTextToShowWhenEmpty(hint_, hintColour_);
    editor.setEscapeAndReturnKeysConsumed(keysConsumed_);
    // Without a notification, since filling in the starting text is not an edit by the user.
    editor.setText(text_, false);
    editor.setBounds(getLocalBounds());
}

void MainWindow::SearchBox::focusGained(FocusChangeType) {
    if (editor_ == nullptr) {
        editor_ = std::make_unique<Editor>(*this);
        configure(*editor_);
        editor_->onTextChange = [this] {
            // The copy is brought up to date before the callback, so it already agrees with the
            // editor when the filter is applied.
            text_ = editor_->getText();
            if (onTextChange)
                onTextChange();
        };
        editor_->onEscapeKey = [this] {
            if (onEscapeKey)
                onEscapeKey();
        };
        // Puts the caret back where handleAsyncUpdate saved it when the previous editor was
        // dropped.
        editor_->setCaretPosition(caret_);
        addAndMakeVisible(*editor_);
    }
    // JUCE expects a component to be on screen before it grabs the focus.
    if (editor_->isShowing())
        editor_->grabKeyboardFocus();
}

void MainWindow::SearchBox::handleAsyncUpdate() {
    // The focus may have returned between the queued request and this call; then the editor stays.
    if (editor_ == nullptr || editor_->hasKeyboardFocus(true))
        return;
    // Nobody has the keys: the window lost them, and hands them back to the editor it remembers.
    if (juce::Component::getCurrentlyFocusedComponent() == nullptr)
        return;
    // Text and caret must be saved before the editor goes: paint and the next focusGained work
    // from these copies.
    text_ = editor_->getText();
    caret_ = editor_->getCaretPosition();
    editor_.reset();
    repaint();
}

// The press that gave the field the keys made the editor under it: the editor gets that press
// and what follows it, so the caret lands where an editor's own would.
void MainWindow::SearchBox::mouseDown(const juce::MouseEvent& e) {
    // The position is translated into the editor's coordinates, as the event was delivered to the
    // box.
    if (editor_ != nullptr)
        editor_->mouseDown(e.getEventRelativeTo(editor_.get()));
}

void MainWindow::SearchBox::mouseDrag(const juce::MouseEvent& e) {
    if (editor_ != nullptr)
        editor_->mouseDrag(e.getEventRelativeTo(editor_.get()));
}

void MainWindow::SearchBox::mouseUp(const juce::MouseEvent& e) {
    if (editor_ != nullptr)
        editor_->mouseUp(e.getEventRelativeTo(editor_.get()));
}

void MainWindow::SearchBox::handleCommandMessage(int commandId) {
    if (commandId == kSearchTextChanged && onTextChange)
        onTextChange();
}

void MainWindow::SearchBox::paint(juce::Graphics& g) {
    // A live editor is a child component and paints itself.
    if (editor_ != nullptr)
        return;
    // An editor made for this paint only: its mouse listener and caret go with it.
    juce::TextEditor painter;
    // The temporary editor has no parent to inherit from, so it is given the box's look and feel
    // explicitly.
    painter.setLookAndFeel(&getLookAndFeel());
    painter.setCaretVisible(false);
    configure(painter);
    painter.paintEntireComponent(g, false);
}

void MainWindow::SearchBox::resized() {
    if (editor_ != nullptr)
        editor_->setBounds(getLocalBounds());
}

// ---- Content ----

MainWindow::Content::Content() {
    for (juce::Component* child : {static_cast<juce::Component*>(&leftView), static_cast<juce::Component*>(&centreView),
                                   static_cast<juce::Component*>(&rightView), static_cast<juce::Component*>(&tabBar),
                                   static_cast<juce::Component*>(&horizontalBar),
                                   static_cast<juce::Component*>(&verticalBar),
                                   static_cast<juce::Component*>(&searchBox)})
        addAndMakeVisible(child);
    // Keeps the bars visible even when the whole range fits, as resized always reserves room for
    // them.
    horizontalBar.setAutoHide(false);
    verticalBar.setAutoHide(false);
    searchBox.setTextToShowWhenEmpty("Search modules", juce::Colours::grey);
    // Escape and Return travel on to the window's key mappings.
    searchBox.setEscapeAndReturnKeysConsumed(false);
    // Triggers the first resized, and the window later takes its own size from this one.
    setSize(kWidth, kHeight);
}

MainWindow::Content::~Content() {
    // The children go in the reverse of the order they were added.
    removeAllChildren();
}

// Space is shared out in order: left column, right column, then the centre with what remains. At
// 1280 by 800 the centre is 740 wide from x = 270; less the tab strip of 26 and bars of 12, the
// view gets 728 by 762. At a width of 400 the columns take 270 and 130 and the centre shrinks to
// 0. The minimums and clamps keep the sizes from going negative in a small window.
void MainWindow::Content::resized() {
    const int w = getWidth();
    const int h = getHeight();
    const int left = std::min(w, kColumn);
    const int search = std::min(h, 24);
    searchBox.setBounds(2, 2, std::max(0, left - 4), std::max(0, search - 4));
    leftView.setBounds(0, search, left, h - search);
    const int right = std::min(w - left, kColumn);
    rightView.setBounds(w - right, 0, right, h);
    const int centre = w - left - right;
    const int tabs = std::min(h, 26);
    tabBar.setBounds(left, 0, centre, tabs);
    const int vertical = std::min(centre, 12);
    verticalBar.setBounds(left + centre - vertical, tabs, vertical, std::max(0, h - tabs - 12));
    const int horizontal = std::min(h - tabs, 12);
    horizontalBar.setBounds(left, h - horizontal, centre - vertical, horizontal);
    centreView.setBounds(left, tabs, centre - vertical, h - tabs - horizontal);
}

// ---- MainWindow ----

MainWindow::MainWindow(MorvalentApp& application)
    : juce::DocumentWindow("Morvalent",
                           juce::LookAndFeel::getDefaultLookAndFeel().findColour(
                               juce::ResizableWindow::backgroundColourId),
                           juce::DocumentWindow::allButtons, true),
      application_(application) {
    commandManager_ = std::make_unique<juce::ApplicationCommandManager>();
    setUsingNativeTitleBar(true);
    setResizable(true, false);
    // content_ is a member, so JUCE must not delete it; the second argument fits the window to its
    // size.
    setContentNonOwned(&content_, true);
    setMenuBar(this);
    content_.centreView.keyHandler = [this](int code) {
        if (currentView_ == nullptr)
            return false;
        // Only a result of 1 is reported as handled.
        return currentView_->onKey(code, nullptr) == 1;
    };
    centreWithSize(kWidth, kHeight);
    setVisible(true);
    heldEventWake_ = juce::VBlankAttachment(this, [this] { morvalent::juce_frontend::wakeForHeldXEvents(*this); });
    application_.RegisterObserver(this);
    // The window is the only target: menus and keys must not depend on which component has the focus.
    commandManager_->setFirstCommandTarget(this);
    commandManager_->registerAllCommandsForTarget(this);
    addKeyListener(commandManager_->getKeyMappings());
    setApplicationCommandManagerToWatch(commandManager_.get());
    if (ModuleDragAndDropManager* drags = application_.getModuleDragAndDropManager())
        drags->SetCursorHandler([this](bool dragging) {
            content_.centreView.setMouseCursor(dragging ? juce::MouseCursor::CrosshairCursor
                                                        : juce::MouseCursor::NormalCursor);
        });
    content_.horizontalBar.addListener(this);
    content_.verticalBar.addListener(this);
    content_.tabBar.onTabChanged = [this](int index) { tabChanged(index); };
    content_.tabBar.onCloseRequest = [this](int index) { closeTab(index); };
    content_.searchBox.onTextChange = [this] { applyModuleFilter(); };
    content_.searchBox.onEscapeKey = [this] {
        // Cleared without a notification, so the filter is applied once, right here. Moving the
        // focus to the centre then queues the removal of the editor; it is not deleted at once,
        // since this runs inside its own Escape callback.
        content_.searchBox.setText({}, false);
        applyModuleFilter();
        content_.centreView.grabKeyboardFocus();
    };
}

MainWindow::~MainWindow() {
    // Goes first because its callback uses the window, which is about to be taken apart.
    heldEventWake_ = juce::VBlankAttachment();
    // Asks for the queue without creating one just for the teardown.
    if (auto* boxes = morvalent_juce::MessageBoxQueue::getInstanceWithoutCreating())
        boxes->forget(*this);
    application_.UnRegisterObserver(this);
    // The cursor handler points at this window.
    if (ModuleDragAndDropManager* drags = application_.getModuleDragAndDropManager())
        drags->SetCursorHandler({});
    setMenuBar(nullptr);
    CloseAllViews();
    // Both host views let go of their browsers before the browsers are deleted.
    content_.leftView.detachClient();
    content_.rightView.detachClient();
    propertiesBrowser_.reset();
    moduleBrowser_.reset();
    tabs_.clear();
    breadcrumb_.reset();
    rootClient_.reset();
    content_.horizontalBar.removeListener(this);
    content_.verticalBar.removeListener(this);
    // The menu watcher, the key listener and the command target are all disconnected while the
    // command manager still exists.
    setApplicationCommandManagerToWatch(nullptr);
    removeKeyListener(commandManager_->getKeyMappings());
    commandManager_->setFirstCommandTarget(nullptr);
    commandManager_.reset();
    // Members are destroyed before the DocumentWindow base, so the base must give up its pointer
    // to content_ now.
    clearContentComponent();
}

void MainWindow::applyScrollBarSpec(juce::ScrollBar& bar, const MV2::scrollBarSpec& range) {
    // JUCE's limits include the visible page, so it is added to the maximum: a range of 0 to 100
    // with a page of 20 gives limits of 0 to 120, and the thumb's start can reach exactly 100.
    // Without dontSendNotification the view's own update would come back through scrollBarMoved.
    bar.setRangeLimits(range.minimum, range.maximum + range.page, juce::dontSendNotification);
    bar.setCurrentRange(range.position, range.page, juce::dontSendNotification);
    bar.setSingleStepSize(range.smallStep);
}

void MainWindow::scrollBarMoved(juce::ScrollBar* scrollBarThatHasMoved, double newRangeStart) {
    if (currentView_ == nullptr || currentView_->Presenter() == nullptr)
        return;
    if (scrollBarThatHasMoved == &content_.horizontalBar)
        currentView_->onHScroll(newRangeStart);
    else if (scrollBarThatHasMoved == &content_.verticalBar)
        currentView_->onVScroll(newRangeStart);
    // Told after the scroll, so that getCenter yields the new position.
    currentView_->Presenter()->SetViewCenter(currentView_->getCenter());
}

vorn::api::IDialogHost* MainWindow::getCurrentDialogHost() {
    return &content_.centreView.frameHost();
}

// ---- views and tabs ----

juce::String MainWindow::tabLabel(const TabRecord& tab) {
    juce::String label(tab.title.c_str());
    // Two tabs of one container share its title; the suffix tells them apart.
    if (tab.viewType == kPanelView)
        label << " (panel)";
    return label;
}

bool MainWindow::showsContainer(const CContainer* container) const {
    return std::any_of(tabs_.begin(), tabs_.end(), [container](const TabRecord& t) { return t.container == container; });
}

void MainWindow::observeContainer(CContainer* container) {
    // The window registers once with a container, however many tabs show it.
    if (container != nullptr && !container->IsRegistered(this))
        container->RegisterObserver(this);
}

void MainWindow::unobserveContainerIfUnused(CContainer* container) {
    // Call this after the tab has left tabs_ or its record has changed; otherwise the container
    // still counts as shown and stays registered. A remaining tab of the other view type keeps the
    // registration too.
    if (container != nullptr && !showsContainer(container) && container->IsRegistered(this))
        container->UnRegisterObserver(this);
}

void MainWindow::setCurrentTabQuietly(int index) {
    // Passing false suppresses only JUCE's change message, not currentTabChanged, so without the
    // flag tabChanged would open the view and the caller would open it again. The setter restores
    // the former value, so these guards can nest.
    const juce::ScopedValueSetter<bool> quiet(suppressTabChange_, true);
    content_.tabBar.setCurrentTabIndex(index, false);
}

void MainWindow::removeTabButton(int index) {
    // Removing a button can move JUCE's current index, to -1 for the current tab or down by one
    // for a later one. Callers choose the next view themselves.
    const juce::ScopedValueSetter<bool> quiet(suppressTabChange_, true);
    content_.tabBar.removeTab(index);
}

void MainWindow::OpenView(CContainer* container, int viewType) {
    if (container == nullptr)
        return;
    // A container has at most one tab per view type: asking again selects the existing tab and
    // rebuilds its view.
    for (std::size_t i = 0; i < tabs_.size(); ++i) {
        if (tabs_[i].container == container && tabs_[i].viewType == viewType) {
            setCurrentTabQuietly(static_cast<int>(i));
            openContainerView(container, viewType);
            return;
        }
    }
    TabRecord tab{container, viewType, container->GetName()};
    tabs_.push_back(tab);
    observeContainer(container);
    {
        const juce::ScopedValueSetter<bool> quiet(suppressTabChange_, true);
        // The index -1 appends the button, matching the push_back above.
        content_.tabBar.addTab(tabLabel(tab),
                               getLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId), -1);
    }
    setCurrentTabQuietly(static_cast<int>(tabs_.size()) - 1);
    openContainerView(container, viewType);
}

void MainWindow::clearCentre() {
    content_.centreView.detachClient();
    rootClient_.reset();
    // Must be cleared along with the tree that held the view: the key, scroll and notification
    // handlers test this pointer before they use it.
    currentView_ = nullptr;
}

// Replaces the centre with a new tree: a pile whose first layer holds the breadcrumb strip and the
// view, and whose second is the overlay. A null container is accepted and gives the breadcrumb no
// document and the handle -1.
void MainWindow::openContainerView(CContainer* container, int viewType) {
    clearCentre();

    const vorn::drawing::Size area{kDocumentSize, kDocumentSize};
    MV2::TopView* view = viewType == kStructureView ? static_cast<MV2::TopView*>(new MV2::ContainerViewStruct(area))
                                                    : static_cast<MV2::TopView*>(new MV2::ContainerViewPanel(area));
    // Takes over the reference from new and drops it when this function ends; after that the view
    // lives through the tree built below.
    auto viewReference = vorn_sdk::CountedPtr<vorn::api::IDrawingClient>::adopt(view);

    // Made once and reused for later views until CloseAllViews drops it. The callback holds the
    // bar as a plain pointer, since a counted one inside the bar's own callback would keep it
    // alive forever.
    if (!breadcrumb_) {
        breadcrumb_ = vorn_sdk::CountedPtr<MV2::BreadcrumbBar>::adopt(new MV2::BreadcrumbBar);
        juce::Component::SafePointer<MainWindow> window(this);
        breadcrumb_->onNavigate = [window, bar = breadcrumb_.get()](CContainer* picked) {
            const std::int32_t handle = picked != nullptr ? picked->handle : -1;
            const int type = bar->viewType;
            // Deferred because navigating replaces the tree the clicked bar sits in. By then the
            // container or the window may be gone, hence the handle, which is looked up again, and
            // the SafePointer.
            juce::MessageManager::callAsync([window, handle, type] {
                if (MainWindow* w = window.getComponent())
                    w->navigateToHandle(handle, type);
            });
        };
    }

    auto layout = vorn_sdk::CountedPtr<MV2::TopStripLayout>::adopt(new MV2::TopStripLayout);
    layout->edge = 0;
    layout->thickness = MV2::BreadcrumbBar::kHeight;
    layout->setChild(layout->strip, static_cast<vorn::api::IDrawingClient*>(breadcrumb_.get()));
    layout->setChild(layout->main, static_cast<vorn::api::IDrawingClient*>(view));

    auto pile = vorn_sdk::CountedPtr<MV2::Pile>::adopt(new MV2::Pile);
    pile->addChild(static_cast<vorn::api::IDrawingClient*>(layout.get()));
    auto overlay = vorn_sdk::CountedPtr<MV2::VornUiLayer>::adopt(new MV2::VornUiLayer);
    pile->addChild(static_cast<vorn::api::IDrawingClient*>(overlay.get()));

    // Unlike adopt, this constructor adds a reference, so the tree survives when the local `pile`
    // gives up its own.
    rootClient_ = vorn_sdk::CountedPtr<vorn::api::IDrawingClient>(static_cast<vorn::api::IDrawingClient*>(pile.get()));
    content_.centreView.attachClient(rootClient_.get());

    breadcrumb_->document = container != nullptr ? container->Document() : nullptr;
    breadcrumb_->currentHandle = container != nullptr ? container->handle : -1;
    breadcrumb_->viewType = viewType;
    breadcrumb_->rebuildTrail();
    breadcrumb_->cacheTrailThumbnails();
    // The bar is reused, so its new trail needs a repaint; it is already attached to the centre
    // view at this point.
    if (vorn::api::IDrawingHost* host = breadcrumb_->drawingHost())
        host->invalidateRect(nullptr);

    auto* presenter = new MV2::MfcDocPresenter(container, viewType, {});
    view->setScrollBarCallbacks(
        [this](MV2::scrollBarSpec& range) { applyScrollBarSpec(content_.horizontalBar, range); },
        [this](MV2::scrollBarSpec& range) { applyScrollBarSpec(content_.verticalBar, range); });
    // A container keeps a centre and a zoom for each view type, and the new view starts from them.
    if (container != nullptr)
        view->applyPanZoom(container->GetViewCenter(viewType), container->GetZoom(viewType));
    view->setDocument(presenter);
    view->setDragInFinishedCallback([] {});

    // Null since clearCentre, so a key, scroll or notification that arrives while the view is
    // being built finds no view to act on.
    currentView_ = view;
    currentContainer_ = container;
    currentViewType_ = viewType;
    updateWindowTitle();
}

void MainWindow::tabChanged(int index) {
    // Indexes can be -1 when no tab is selected, and changes made by the window's own code are
    // left to the caller.
    if (index < 0 || suppressTabChange_ || index >= static_cast<int>(tabs_.size()))
        return;
    openContainerView(tabs_[static_cast<std::size_t>(index)].container, tabs_[static_cast<std::size_t>(index)].viewType);
}

void MainWindow::selectTab(int index) {
    if (index < 0 || index >= static_cast<int>(tabs_.size()))
        return;
    setCurrentTabQuietly(index);
    openContainerView(tabs_[static_cast<std::size_t>(index)].container, tabs_[static_cast<std::size_t>(index)].viewType);
}

void MainWindow::closeTab(int index) {
    if (index < 0 || index >= static_cast<int>(tabs_.size()))
        return;
    // A copy, because the record is erased before its container is last used.
    const TabRecord closing = tabs_[static_cast<std::size_t>(index)];
    // The structure tab of a container without a parent stays open; its panel tab may be closed.
    if (closing.viewType == kStructureView && closing.container != nullptr && closing.container->parent == nullptr)
        return;
    const int current = content_.tabBar.getCurrentTabIndex();
    if (closing.container != nullptr)
        closing.container->onViewClosed(closing.viewType);
    tabs_.erase(tabs_.begin() + index);
    removeTabButton(index);
    unobserveContainerIfUnused(closing.container);
    if (tabs_.empty())
        return;
    // Closing the current tab opens the one that moved into its place, or the last one: closing
    // index 2 of three opens index 1. For another tab the bar's index is read again, since it may
    // have shifted down by one.
    if (index == current)
        selectTab(std::min(index, static_cast<int>(tabs_.size()) - 1));
    else
        selectTab(content_.tabBar.getCurrentTabIndex());
}

void MainWindow::navigateToHandle(std::int32_t handle, int viewType) {
    MorvalentDoc* document = application_.Document();
    if (document == nullptr || handle < 0)
        return;
    // The handle may have outlived its object or name something other than a container; either way
    // nothing happens.
    if (auto* container = dynamic_cast<CContainer*>(document->handleOwner()->HandleToObjectWithNull(handle)))
        navigateInPlace(container, viewType);
}

void MainWindow::navigateInPlace(CContainer* container, int viewType) {
    const int index = content_.tabBar.getCurrentTabIndex();
    if (container == nullptr || index < 0 || index >= static_cast<int>(tabs_.size()))
        return;
    TabRecord& tab = tabs_[static_cast<std::size_t>(index)];
    if (tab.container == container && tab.viewType == viewType)
        return;
    // Kept aside because the record is overwritten below, and the old container can be
    // unregistered only once no tab names it.
    CContainer* old = tab.container;
    if (old != nullptr && old != container)
        old->onViewClosed(tab.viewType);
    tab = TabRecord{container, viewType, container->GetName()};
    observeContainer(container);
    if (old != container)
        unobserveContainerIfUnused(old);
    content_.tabBar.setTabName(index, tabLabel(tab));
    openContainerView(container, viewType);
}

void MainWindow::onContainerClosing(CContainer* container) {
    removeContainerTabs(container, true);
}

void MainWindow::removeContainerTabs(CContainer* container, bool tellContainer) {
    // Read before the removals, which change the bar's own index.
    const int remembered = content_.tabBar.getCurrentTabIndex();
    {
        const juce::ScopedValueSetter<bool> quiet(suppressTabChange_, true);
        // Runs backwards, so erasing an entry does not shift the ones still to be looked at.
        for (int i = static_cast<int>(tabs_.size()) - 1; i >= 0; --i) {
            if (tabs_[static_cast<std::size_t>(i)].container != container)
                continue;
            // A container under destruction is used for comparison only; calling into it would
            // reach a partly destroyed object.
            if (tellContainer)
                container->onViewClosed(tabs_[static_cast<std::size_t>(i)].viewType);
            tabs_.erase(tabs_.begin() + i);
            content_.tabBar.removeTab(i);
        }
    }
    // When another container is on show, its view stays as it is.
    if (container != currentContainer_)
        return;
    clearCentre();
    currentContainer_ = nullptr;
    if (tabs_.empty())
        return;
    const int last = static_cast<int>(tabs_.size()) - 1;
    // Stays near the old position: with index 3 remembered and two tabs left, index 1 opens.
    selectTab(remembered < 0 ? 0 : std::min(remembered, last));
}

void MainWindow::CloseAllViews() {
    // The registration test matters when a container has two tabs: the first one already
    // unregisters it.
    for (const TabRecord& tab : tabs_)
        if (tab.container != nullptr && tab.container->IsRegistered(this))
            tab.container->UnRegisterObserver(this);
    tabs_.clear();
    {
        const juce::ScopedValueSetter<bool> quiet(suppressTabChange_, true);
        content_.tabBar.clearTabs();
    }
    clearCentre();
    // Holds a pointer to the document, so it goes with the views; the next openContainerView makes
    // a new one.
    breadcrumb_.reset();
    currentContainer_ = nullptr;
    currentViewType_ = 0;
}

void MainWindow::ReloadAllViews() {
    if (currentView_ != nullptr)
        openContainerView(currentContainer_, currentViewType_);
}

// ---- notifications ----

void MainWindow::OnNotify(Notifier* sender, int32_t code, void* data) {
    switch (code) {
    case kDragChanged:
        if (currentView_ != nullptr)
            currentView_->DragNewModule(static_cast<const char*>(data));
        break;
    case Notifier::GoingAwayCode: {
        // The sender may also be something no tab shows; then `closing` stays null and no tab is
        // removed.
        sender->UnRegisterObserver(this);
        // Matched by address: the container is being destroyed, so it is neither cast nor told.
        CContainer* closing = nullptr;
        for (const TabRecord& tab : tabs_)
            if (tab.container != nullptr && static_cast<Notifier*>(tab.container) == sender)
                closing = tab.container;
        if (closing != nullptr)
            removeContainerTabs(closing, false);
        break;
    }
    case kBuildCodeSkeleton:
        askSkeletonName(application_, content_.centreView, static_cast<std::int32_t>(reinterpret_cast<intptr_t>(data)),
                        skeletonName_);
        break;
    case kShowParameters:
        application_.ShowModuleParameters(static_cast<std::int32_t>(reinterpret_cast<intptr_t>(data)));
        break;
    case kInsertAtCentre:
        if (currentView_ != nullptr && data != nullptr && currentView_->Presenter() != nullptr)
            currentView_->Presenter()->AddModule(Utf8ToWstring(static_cast<const char*>(data)),
                                                 currentView_->getCenter());
        break;
    case kNameChanged:
        // Goes through the whole list, because a container can have both a structure tab and a
        // panel tab.
        for (std::size_t i = 0; i < tabs_.size(); ++i) {
            if (tabs_[i].container == nullptr || static_cast<Notifier*>(tabs_[i].container) != sender)
                continue;
            tabs_[i].title = tabs_[i].container->GetName();
            content_.tabBar.setTabName(static_cast<int>(i), tabLabel(tabs_[i]));
        }
        break;
    default:
        break;
    }
}

// ---- side panels ----

void MainWindow::initBrowsers() {
    // Detached before the old browser is deleted by the assignment, so this can be called again.
    // The program calls it after InitInstance, not from the constructor, and Init runs once the
    // browser is attached.
    content_.leftView.detachClient();
    moduleBrowser_ = std::make_unique<ModuleBrowser>(&application_);
    content_.leftView.attachClient(static_cast<vorn::api::IDrawingClient*>(moduleBrowser_.get()));
    moduleBrowser_->Init();
    content_.rightView.detachClient();
    propertiesBrowser_ = std::make_unique<PropertiesBrowser>(&application_);
    content_.rightView.attachClient(static_cast<vorn::api::IDrawingClient*>(propertiesBrowser_.get()));
    propertiesBrowser_->Init();
}

void MainWindow::applyModuleFilter() {
    // The local string backs the pointer sent below, so an observer that needs the text after the
    // call must copy it, and none may write through it.
    const std::wstring text = content_.searchBox.getText().toWideCharPointer();
    // Walks a copy of the observer list: an observer may unregister while it is told.
    application_.NotifySafe2(kSearchText, const_cast<wchar_t*>(text.c_str()));
}
