// The dialog objects: how each builds its JUCE widget and what it reports.

#include "frontend-juce/JuceDialogs.h"
#include "frontend-juce/VornJuceHost.h"
#include "foundation/gamma.h"
#include "fake_zenity.h"
#include "host_test_support.h"

#include <gtest/gtest.h>


namespace {

using host_test::RecordingCallbacks;
using morvalent_juce::JuceColorDialog;
using morvalent_juce::JuceFileDialog;
using morvalent_juce::JuceKeyListener;
using morvalent_juce::JucePopupMenu;
using morvalent_juce::JuceStockDialog;
using morvalent_juce::JuceTextEdit;
using vorn::api::StockDialogButton;

// Shared setup for the dialog tests: a view whose frame host creates the objects, and one recorder
// that logs what they report. A test must end with each dialog released and finished, because
// TearDown counts the references left on the recorder.
struct Dialogs : ::testing::Test {
    VornJuceHostView view;
    // Reference counted, hence the bare pointer: the fixture owns one reference and gives it back
    // in TearDown.
    RecordingCallbacks* callbacks = new RecordingCallbacks;

    void SetUp() override { view.setSize(300, 200); }
    void TearDown() override {
        // Runs what is still queued on the message loop first, so that a dialog finishing late has
        // let go before the count is read. The one reference left is the fixture's own.
        host_test::pump();
        EXPECT_EQ(callbacks->count(), 1) << "a dialog kept its callback";
        callbacks->release();
    }

    // Calls the given factory method of the frame host and casts the result to the concrete class,
    // giving null if the host built something else. The caller owns the returned reference and
    // must release it. The rectangle goes by address, so leaving it out passes an empty one, not
    // null.
    template <class T>
    T* make(vorn::ReturnCode (JuceDrawingFrameHost::*create)(const vorn::drawing::Rect*, vorn::api::IUnknown**),
            vorn::drawing::Rect rect = {}) {
        vorn::api::IUnknown* object = nullptr;
        EXPECT_EQ((view.frameHost().*create)(&rect, &object), 0);
        return dynamic_cast<T*>(object);
    }
    // The cast by way of ITextEditCallback picks which IUnknown base is handed out. Menus, key
    // listeners, file and colour dialogs get this same pointer, so they can't take it for their
    // own callback interface without asking.
    vorn::api::IUnknown* asCallback() { return static_cast<vorn::api::ITextEditCallback*>(callbacks); }
};

// ---------------------------------------------------------------- text edit

TEST_F(Dialogs, TheTextEditorSitsOnTheTruncatedRectangleWithTheAskedLayout) {
    // The corner 10.7, 5.2 becomes 10, 5, and the far edges 110.9 and 25.8 become 110 and 25,
    // which leaves 100 by 20. Rounding to the nearest would start at 11 and end at 26.
    auto* edit = make<JuceTextEdit>(&JuceDrawingFrameHost::createTextEdit, {10.7f, 5.2f, 110.9f, 25.8f});
    ASSERT_NE(edit, nullptr);
    // One value carries two settings: with 0x10000 set the editor is multi-line, and the remaining
    // 1 puts the text on the right. The 3 used further down lacks the high bit, so it gives a
    // single line, and it puts the text on the left.
    edit->setAlignment(0x10001);
    edit->setText("hi");
    edit->showAsync(asCallback());
    juce::TextEditor* editor = edit->editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->getBounds(), juce::Rectangle<int>(10, 5, 100, 20));
    EXPECT_EQ(editor->getParentComponent(), &view);
    EXPECT_TRUE(editor->isMultiLine());
    EXPECT_EQ(editor->getJustificationType(), juce::Justification::centredRight);
    EXPECT_EQ(editor->getText(), "hi");

    edit->setAlignment(3);
    // Showing again applies the new alignment. The editor is asked for afresh below, since the
    // pointer taken earlier need not be the one in use now.
    edit->showAsync(asCallback());
    EXPECT_FALSE(edit->editor()->isMultiLine());
    EXPECT_EQ(edit->editor()->getJustificationType(), juce::Justification::centredLeft);
    // Completing ends the showing and its hold on the callback; the release after it only gives
    // back the reference from make.
    edit->complete(0);
    edit->release();
}

TEST_F(Dialogs, TypingThenEscapeReportsEachTextThenTheCancel) {
    auto* edit = make<JuceTextEdit>(&JuceDrawingFrameHost::createTextEdit, {0, 0, 100, 20});
    edit->showAsync(asCallback());
    edit->release();  // the showing reference keeps it working
    juce::TextEditor* editor = edit->editor();
    editor->insertTextAtCaret("a");
    // JUCE announces a text change through a posted message, so each insertion is pumped on its
    // own. With a single pump at the end, both reports would find the text already at "ab".
    host_test::pump();
    editor->insertTextAtCaret("b");
    host_test::pump();
    editor->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
    host_test::pump();
    EXPECT_EQ(callbacks->log, (std::vector<std::string>{"changed a", "changed ab", "complete -3"}));
    EXPECT_EQ(view.getNumChildComponents(), 0);
    // The text edit is gone now: the leak check of the sanitized build sees it freed.
}

TEST_F(Dialogs, ReturnWithoutTypingCompletesOnceWithNoChange) {
    auto* edit = make<JuceTextEdit>(&JuceDrawingFrameHost::createTextEdit, {0, 0, 100, 20});
    // Text set before showing is not typing, so no "changed keep" may turn up in the log.
    edit->setText("keep");
    edit->showAsync(asCallback());
    edit->editor()->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    host_test::pump();
    // The second completion must find nothing left to report. The test keeps its own reference
    // until the end because it still calls the object after Return has finished it.
    edit->complete(0);  // a later focus loss
    host_test::pump();
    EXPECT_EQ(callbacks->log, std::vector<std::string>{"complete 0"});
    EXPECT_EQ(edit->editor(), nullptr);
    edit->release();
}

// ---------------------------------------------------------------- popup menu

struct MenuEntry {
    int id;
    std::string text;
    bool separator, ticked, enabled, subMenu;
};

// Copies one level of a menu into plain values that can be compared. A submenu is only flagged,
// not entered; its items need a call of their own.
std::vector<MenuEntry> entries(const juce::PopupMenu& menu) {
    std::vector<MenuEntry> result;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();) {
        const auto& item = it.getItem();
        result.push_back({item.itemID, item.text.toStdString(), item.isSeparator, item.isTicked, item.isEnabled,
                          item.subMenu != nullptr});
    }
    return result;
}

// Ids count the choosable items from 1 in the order added, also inside submenus and for disabled
// items, but skip separators and submenu headings: A is 1, B is 2, C within S is 3 and D is 4.
// Here 8 adds a separator, 16 opens a submenu, 32 ends it, 4 ticks and 1 disables.
TEST_F(Dialogs, MenuItemsGetTheirPositionsAsIdsAndTheChoiceReachesTheItemsOwnId) {
    auto* menu = make<JucePopupMenu>(&JuceDrawingFrameHost::createPopupMenu, {5, 5, 125, 25});
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(view.frameHost().currentPopupMenu(), static_cast<vorn::api::IPopupMenu*>(menu));
    menu->addItem("A", 100, 0, nullptr);
    menu->addItem("", 0, 8, nullptr);
    menu->addItem("B", 200, 0, nullptr);
    menu->addItem("S", 0, 16, nullptr);
    menu->addItem("C", 300, 4, asCallback());
    menu->addItem("", 0, 32, nullptr);
    menu->addItem("D", 400, 1, asCallback());

    const auto root = entries(menu->rootMenu());
    // A, the separator, B, S and D; C is only found inside S.
    ASSERT_EQ(root.size(), 5u);
    EXPECT_EQ(root[0].id, 1);
    EXPECT_TRUE(root[1].separator);
    EXPECT_EQ(root[2].id, 2);
    EXPECT_EQ(root[3].text, "S");
    EXPECT_TRUE(root[3].subMenu);
    EXPECT_EQ(root[4].id, 4);
    EXPECT_FALSE(root[4].enabled);
    juce::PopupMenu::MenuItemIterator it(menu->rootMenu());
    for (int i = 0; i < 4; ++i)
        it.next();
    const auto sub = entries(*it.getItem().subMenu);
    ASSERT_EQ(sub.size(), 1u);
    EXPECT_EQ(sub[0].id, 3);
    EXPECT_TRUE(sub[0].ticked);

    // handleResult gives up the reference that showing took, so each direct call needs an addRef
    // before it. Without these the menu would be freed while the test still uses it.
    menu->addRef();  // as showAsync does
    // Position 3 is C, so the callback hears C's own id, 300. The two calls after it name no item
    // and must add nothing to the log.
    menu->handleResult(3);
    menu->addRef();
    menu->handleResult(0);  // dismissed
    menu->addRef();
    menu->handleResult(9);  // out of range
    EXPECT_EQ(callbacks->log, std::vector<std::string>{"chosen 0 300"});
    menu->release();
    // The host holds its current menu, with the item callbacks, until another replaces it.
    vorn::api::IUnknown* next = nullptr;
    // Creating another menu makes the host drop the first one, and with it the references to the
    // recorder that TearDown counts.
    view.frameHost().createPopupMenu(nullptr, &next);
    next->release();
}

TEST_F(Dialogs, SeparatorsOnlyShowBetweenItemsAndAmpersandsAndUnendedSubMenusVanish) {
    struct Case {
        std::vector<std::pair<const char*, int>> items;
        std::vector<std::string> shown;  // "-" for a separator
    };
    // A separator waits until an item follows it, so leading and trailing ones vanish and two in a
    // row show as one. A submenu that is never ended is dropped with its contents, and an end
    // without a start is ignored. The "x" is missing from the expected list because only the top
    // level is read.
    const Case cases[] = {
        {{{"", 8}, {"A", 0}}, {"A"}},
        {{{"A", 0}, {"", 8}, {"", 2}, {"B", 0}}, {"A", "-", "B"}},
        {{{"A", 0}, {"", 8}}, {"A"}},
        {{{"&Open", 0}, {"&Sub", 16}, {"x", 0}, {"", 32}}, {"Open", "Sub"}},
        {{{"A", 0}, {"S", 16}, {"hidden", 0}}, {"A"}},
        {{{"", 32}, {"A", 0}}, {"A"}},
    };
    for (const Case& c : cases) {
        // Built directly, not through the host, so no current-menu reference is kept and the
        // single release at the end of the loop frees it.
        auto* menu = new JucePopupMenu(&view, {});
        for (const auto& [text, flags] : c.items)
            menu->addItem(text, 1, flags, nullptr);
        std::vector<std::string> shown;
        for (const MenuEntry& entry : entries(menu->rootMenu()))
            shown.push_back(entry.separator ? "-" : entry.text);
        EXPECT_EQ(shown, c.shown) << c.items.front().first;
        menu->release();
    }
}

TEST_F(Dialogs, ADismissedMenuReportsNothingAndGivesUpItsShowingReference) {
    REQUIRE_DISPLAY();
    view.addToDesktop(0);
    view.setVisible(true);
    auto* menu = new JucePopupMenu(&view, {10, 10, 130, 30});
    menu->addItem("A", 100, 0, asCallback());
    ASSERT_EQ(menu->showAsync(), 0);
    // Gives the menu time to open before it is dismissed; the longer wait afterwards lets JUCE
    // deliver the dismissal.
    host_test::pumpFor(50);
    juce::PopupMenu::dismissAllActiveMenus();
    host_test::pumpFor(200);
    EXPECT_TRUE(callbacks->log.empty());
    // The addRef and release pair reads the count: 1 means that only the test's reference is left
    // and the showing one is gone.
    menu->addRef();
    EXPECT_EQ(menu->release(), 1);
    menu->release();
    view.removeFromDesktop();
}

// ---------------------------------------------------------------- stock dialog

TEST(StockDialog, ButtonsAndTheCodeEachJuceResultStandsFor) {
    using B = StockDialogButton;
    EXPECT_EQ(JuceStockDialog::buttonsFor(0), std::vector<B>{B::Ok});
    EXPECT_EQ(JuceStockDialog::buttonsFor(1), (std::vector<B>{B::Ok, B::Cancel}));
    EXPECT_EQ(JuceStockDialog::buttonsFor(2), (std::vector<B>{B::Yes, B::No}));
    EXPECT_EQ(JuceStockDialog::buttonsFor(3), (std::vector<B>{B::Yes, B::No, B::Cancel}));
    // An unknown type falls back to a lone Ok button.
    EXPECT_EQ(JuceStockDialog::buttonsFor(7), std::vector<B>{B::Ok});
    EXPECT_STREQ(JuceStockDialog::label(B::Cancel), "Cancel");

    struct Case {
        int type, result;
        B expected;
    };
    // Results count buttons from 1, so for Yes, No, Cancel a 2 means No. Both 0 and a number past
    // the end give the last button: Cancel for type 3, No for type 2, and Ok where it stands
    // alone.
    const Case cases[] = {
        {3, 2, B::No}, {3, 0, B::Cancel}, {3, 1, B::Yes}, {2, 0, B::No}, {0, 0, B::Ok}, {0, 1, B::Ok}, {1, 5, B::Cancel},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JuceStockDialog::buttonForResult(JuceStockDialog::buttonsFor(c.type), c.result), c.expected)
            << c.type << " " << c.result;
}

TEST_F(Dialogs, StockAndFileDialogsRefuseAMissingOrUnsuitableCallback) {
    // A valid object that answers for IUnknown alone, so a dialog asking it for a callback
    // interface gets nothing.
    struct Plain final : vorn::RefCounted<Plain, vorn::api::IUnknown> {
        vorn::ReturnCode queryInterface(const vorn::api::Guid* iid, void** out) override {
            return vorn::answerQuery<vorn::api::IUnknown>(this, vorn::api::IUnknown::guid, *iid, out);
        }
    };
    auto* plain = new Plain;
    vorn::api::IUnknown* object = nullptr;
    view.frameHost().createStockDialog(3, nullptr, nullptr, &object);
    auto* stock = dynamic_cast<JuceStockDialog*>(object);
    EXPECT_EQ(stock->showAsync(nullptr), -1);
    EXPECT_EQ(stock->showAsync(plain), -1);
    stock->release();
    view.frameHost().createFileDialog(0, &object);
    auto* file = dynamic_cast<JuceFileDialog*>(object);
    EXPECT_EQ(file->showAsync(nullptr, nullptr), -1);
    EXPECT_EQ(file->showAsync(nullptr, plain), -1);
    file->release();
    // Reaching 0 here proves that neither refusal kept a reference.
    EXPECT_EQ(plain->release(), 0);
}

// ---------------------------------------------------------------- file dialog

TEST_F(Dialogs, TheFileChooserIsSetUpFromExtensionsFolderNameAndType) {
    auto* open = new JuceFileDialog(&view, 0);
    EXPECT_EQ(open->pattern(), "*");
    open->addExtension("wav", "Wave");
    // A null extension is skipped and leaves no empty entry in the pattern.
    open->addExtension(nullptr, nullptr);
    open->addExtension("*", "All");
    EXPECT_EQ(open->pattern(), "*.wav;*");
    EXPECT_EQ(open->title(), "Open file");
    open->release();

    auto* save = new JuceFileDialog(&view, 1);
    save->setInitialDirectory("/a/b");
    save->setInitialFilename("c.xml");
    EXPECT_EQ(save->initialFile().getFullPathName(), "/a/b/c.xml");
    EXPECT_EQ(save->title(), "Save file");
    // A null folder clears the earlier one, and the file name is then resolved against the working
    // directory.
    save->setInitialDirectory(nullptr);
    EXPECT_EQ(save->initialFile(), juce::File::getCurrentWorkingDirectory().getChildFile("c.xml"));
    save->release();

    auto* folder = new JuceFileDialog(&view, 2);
    EXPECT_EQ(folder->title(), "Choose folder");
    folder->release();
}

// Takes the log by reference so that the check sees entries added while pumping. It returns at
// once if the log already holds something.
void waitFor(const std::vector<std::string>& log) {
    host_test::pumpUntil([&log] { return !log.empty(); });
}

TEST_F(Dialogs, TheNativeChooserReportsTheChosenPathOrACancel) {
    // Has to come before the availability question below, which is when JUCE may look for the
    // program on PATH.
    host_test::FakeZenity zenity;
    if (!juce::FileChooser::isPlatformDialogAvailable())
        GTEST_SKIP() << "JUCE looked for zenity before the stand-in was on PATH";
    const juce::File workingFolder = juce::File::getCurrentWorkingDirectory();  // the chooser moves it

    setenv("FAKE_ZENITY_ANSWER", "/tmp/chosen.xml", 1);
    auto* save = new JuceFileDialog(&view, 1);
    save->addExtension("xml", "Document");
    save->setInitialFilename("c.xml");
    ASSERT_EQ(save->showAsync(nullptr, asCallback()), 0);
    // The test's reference can go while the chooser is open; the answer still arrives through the
    // showing one.
    save->release();
    waitFor(callbacks->log);
    EXPECT_EQ(callbacks->log, std::vector<std::string>{"file 0 /tmp/chosen.xml"});
    const juce::String passed = zenity.arguments.loadFileAsString();
    EXPECT_TRUE(passed.contains("--title=Save file")) << passed;
    EXPECT_TRUE(passed.contains("--save")) << passed;
    EXPECT_TRUE(passed.contains("--file-filter=*.xml")) << passed;
    EXPECT_TRUE(passed.contains("--filename=c.xml")) << passed;

    // Without this the next waitFor would return on the first chooser's entry.
    callbacks->log.clear();
    setenv("FAKE_ZENITY_ANSWER", "", 1);
    auto* open = new JuceFileDialog(&view, 0);
    ASSERT_EQ(open->showAsync(nullptr, asCallback()), 0);
    open->release();
    waitFor(callbacks->log);
    EXPECT_EQ(callbacks->log, std::vector<std::string>{"file -3 "});
    workingFolder.setAsCurrentWorkingDirectory();
}

// ---------------------------------------------------------------- key listener

TEST_F(Dialogs, TheKeyListenerReportsKeysWithFlagsAndOnlyTheLastKeyGoingUp) {
    auto* listener = make<JuceKeyListener>(&JuceDrawingFrameHost::createKeyListener);
    ASSERT_NE(listener, nullptr);
    listener->showAsync(asCallback());
    JuceKeyListener::ListenerComponent* component = listener->component();
    ASSERT_NE(component, nullptr);
    EXPECT_EQ(component->getParentComponent(), &view);
    EXPECT_EQ(component->getWidth(), 1);

    using M = juce::ModifierKeys;
    // The character counts, not the key code: 'a' typed as 'A' is reported as 65, while 'k' stays
    // 107. The left arrow has no character and is reported as 37.
    EXPECT_TRUE(component->keyPressed(juce::KeyPress('a', M(M::shiftModifier), 'A')));
    EXPECT_TRUE(component->keyPressed(juce::KeyPress('k', M(M::altModifier), 'k')));
    // Keys that mean nothing to the listener go on to the window's keys.
    EXPECT_FALSE(component->keyPressed(juce::KeyPress('k', M(M::ctrlModifier), 11)));
    EXPECT_FALSE(component->keyPressed(juce::KeyPress(juce::KeyPress::homeKey)));
    EXPECT_TRUE(component->keyPressed(juce::KeyPress(juce::KeyPress::leftKey)));
    // The first call reports the left arrow going up, though it returns false; the second finds no
    // key held and adds nothing. The two earlier keys never get an "up" of their own.
    EXPECT_FALSE(component->keyStateChanged(false));
    component->keyStateChanged(false);
    EXPECT_EQ(callbacks->log, (std::vector<std::string>{"down 65 65536", "down 107 262144", "down 37 0", "up 37 0"}));
    // One release, with no completion and no pumping, is enough to take the component off the
    // view.
    listener->release();
    EXPECT_EQ(view.getNumChildComponents(), 0);
}

TEST_F(Dialogs, ClipboardShortcutsUseTheCallbacksClipboardOperations) {
    REQUIRE_DISPLAY();
    auto* listener = make<JuceKeyListener>(&JuceDrawingFrameHost::createKeyListener);
    listener->showAsync(asCallback());
    auto* component = listener->component();
    using M = juce::ModifierKeys;
    juce::SystemClipboard::copyTextToClipboard("before");
    callbacks->copyText = "";
    component->keyPressed(juce::KeyPress('C', M(M::ctrlModifier), 0));
    EXPECT_EQ(juce::SystemClipboard::getTextFromClipboard(), "before");
    callbacks->copyText = "copied";
    component->keyPressed(juce::KeyPress('X', M(M::ctrlModifier), 0));
    EXPECT_EQ(juce::SystemClipboard::getTextFromClipboard(), "copied");
    // Pastes what the cut just put on the clipboard. The key going up afterwards logs nothing, as
    // shortcuts are not reported as keys going down.
    component->keyPressed(juce::KeyPress('V', M(M::ctrlModifier), 0));
    component->keyStateChanged(false);
    EXPECT_EQ(callbacks->log, (std::vector<std::string>{"copy", "cut", "paste copied"}));
    listener->release();
}

// The picker asks for the keys as it opens; when its window has no focus yet (a click still
// on its way), the keys must come to it once the window has, not stay with the old owner.
TEST_F(Dialogs, AKeyListenerShownBeforeItsWindowHasFocusTakesTheKeysWhenItDoes) {
    REQUIRE_DISPLAY();
    juce::Component previous;
    previous.setWantsKeyboardFocus(true);
    previous.setBounds(0, 0, 10, 10);
    // A rival child that also wants the keyboard, so the window has somewhere else to put the
    // focus when it gets it.
    view.addAndMakeVisible(previous);
    auto* listener = make<JuceKeyListener>(&JuceDrawingFrameHost::createKeyListener);
    listener->showAsync(asCallback());
    EXPECT_FALSE(listener->component()->hasKeyboardFocus(false));  // off screen: no focus to give

    // The window comes on screen only after the listener is shown; this order is what the test is
    // about.
    view.setBounds(100, 100, 300, 200);
    view.addToDesktop(0);
    view.setVisible(true);
    ASSERT_TRUE(host_test::pumpUntilOnScreen(view)) << "the test window never came on the X screen";
    view.toFront(true);
    EXPECT_TRUE(host_test::pumpUntil([listener] { return listener->component()->hasKeyboardFocus(false); }))
        << "the listener never took the keys once its window was on screen";
    listener->release();
    view.removeChildComponent(&previous);
    view.removeFromDesktop();
}

TEST_F(Dialogs, AKeyListenerWithoutCallbackLeavesKeysAlone) {
    auto* listener = new JuceKeyListener(&view);
    listener->showAsync(nullptr);
    // Returning false lets the key travel on to the window.
    EXPECT_FALSE(listener->component()->keyPressed(juce::KeyPress('a', juce::ModifierKeys(), 'a')));
    listener->release();
}

// ---------------------------------------------------------------- colour dialog

TEST(ColorDialog, ColoursBecomeSelectorBytesWithAlphaClampedAndComeBackLinear) {
    struct Case {
        float alpha;
        int byte;
    };
    // 0.5 of 255 is 127.5, which rounds up to 128; values outside 0 to 1 stop at 0 or 255.
    for (const Case c : {Case{0.5f, 128}, Case{1.5f, 255}, Case{-0.5f, 0}, Case{1.0f, 255}})
        EXPECT_EQ(JuceColorDialog::toSelectorColour({0, 0, 0, c.alpha}).getAlpha(), c.byte) << c.alpha;
    EXPECT_EQ(JuceColorDialog::toSelectorColour({1, 0, 0, 1}).getRed(), 255);

    // 128 / 255 is about 0.502 in sRGB, which is about 0.216 in linear light. Alpha is not bent by
    // the curve and stays 1.
    const vorn::drawing::Color grey = JuceColorDialog::fromSelectorColour(juce::Colour(128, 128, 128));
    EXPECT_NEAR(grey.r, 0.216f, 0.001f);
    EXPECT_NEAR(grey.g, 0.216f, 0.001f);
    EXPECT_NEAR(grey.b, 0.216f, 0.001f);
    EXPECT_FLOAT_EQ(grey.a, 1.0f);
}

TEST_F(Dialogs, ClosingTheColourWindowReportsTheShownColourOnce) {
    REQUIRE_DISPLAY();
    vorn::api::IUnknown* object = nullptr;
    // Starts from the linear value of 128, so the selector must show 128 and the report must come
    // back as the same 0.216.
    const float grey = vorn::drawing::SRGBPixelToLinear(128);
    view.frameHost().createColorDialog({grey, grey, grey, 1.0f}, &object);
    auto* dialog = dynamic_cast<JuceColorDialog*>(object);
    ASSERT_EQ(dialog->showAsync(asCallback()), 0);
    dialog->release();  // the showing reference keeps it open
    auto* window = dialog->window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->getName(), "Choose color");
    EXPECT_TRUE(window->isAlwaysOnTop());
    EXPECT_EQ(window->selector().getCurrentColour().getRed(), 128);
    host_test::pumpFor(50);
    window->closeButtonPressed();
    // The window must outlast the first click, since it goes only when messages are pumped. After
    // that pump neither window nor dialog may be touched, so only the recorder is read.
    window->closeButtonPressed();  // a second click before the window goes
    host_test::pump();
    EXPECT_EQ(callbacks->log, std::vector<std::string>{"colour 0"});
    EXPECT_NEAR(callbacks->colour.r, 0.216f, 0.001f);
    EXPECT_FLOAT_EQ(callbacks->colour.a, 1.0f);
}

}  // namespace
