/*
 * Puts JUCE widgets behind the counted dialog interfaces a client uses. The client configures an
 * object and calls showAsync, which opens the widget and returns at once; the outcome arrives
 * later through a callback interface queried from the IUnknown the client supplied, per item for
 * the popup menu and per showing for the rest. The text edit, menu, file chooser and colour picker
 * add a reference to themselves while shown, so the client may let go early. Each such reference
 * must be matched by one release, which all but the menu post as a message so that no widget dies
 * inside its own handler. The key listener and the message box take no such reference.
 */
#include "frontend-juce/JuceDialogs.h"

#include "foundation/gamma.h"
#include "foundation/return_string.h"
#include "frontend-juce/MessageBoxQueue.h"
#include "frontend-juce/QueryFace.h"
#include "frontend-juce/VornJuceHost.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace morvalent_juce {

namespace {

// Null becomes an empty string here because building a std::string from a null pointer is
// undefined.
std::string copyOf(const char* text) { return text != nullptr ? std::string(text) : std::string(); }

}  // namespace

// Width and height come from the truncated edges, not from truncating the size. With left 10.6 and
// right 20.4 the edges become 10 and 20 and the width 10, where truncating 9.8 would give 9.
// Rectangles that share an edge therefore still meet exactly.
juce::Rectangle<int> truncatedBounds(const vorn::drawing::Rect& rect) noexcept {
    const int left = static_cast<int>(rect.left);
    const int top = static_cast<int>(rect.top);
    return {left, top, static_cast<int>(rect.right) - left, static_cast<int>(rect.bottom) - top};
}

// Null gives an empty string. Doubled ampersands go too, so "A && B" keeps none.
juce::String withoutAmpersands(const char* text) {
    return juce::String::fromUTF8(text != nullptr ? text : "").removeCharacters("&");
}

// ---------------------------------------------------------------- text edit

JuceTextEdit::JuceTextEdit(juce::Component* host, const vorn::drawing::Rect& rect) : host_(host), rect_(rect) {}

JuceTextEdit::~JuceTextEdit() {
    // Dropping self_ first makes the weak pointers in the editor's handlers expire, so a focus
    // loss caused by the removal below cannot call complete on an object being destroyed.
    self_.reset();
    if (editor_ != nullptr && host_ != nullptr)
        host_->removeChildComponent(editor_.get());
}

vorn::ReturnCode JuceTextEdit::queryInterface(const vorn::api::Guid* iid, void** returnInterface) {
    return vorn::answerQuery<vorn::api::ITextEdit>(this, *iid, returnInterface);
}

vorn::ReturnCode JuceTextEdit::setText(const char* text) {
    // The text is read only when showAsync builds an editor; setting it while one is open does not
    // change what is on screen.
    if (text != nullptr)
        text_ = text;
    return 0;
}

vorn::ReturnCode JuceTextEdit::setAlignment(std::int32_t alignment) {
    // 0x10002, for example, gives alignment 2 and multi-line; the other bits are ignored.
    alignment_ = alignment & 3;
    multiLine_ = ((alignment >> 16) & 1) != 0;
    return 0;
}

vorn::ReturnCode JuceTextEdit::setTextSize(float size) {
    textSize_ = size;
    return 0;
}

vorn::ReturnCode JuceTextEdit::showAsync(vorn::api::IUnknown* callback) {
    callback_ = queryFace<vorn::api::ITextEditCallback>(callback);
    // This test has to come before editor_ is replaced, as a non-null editor_ is the sign that the
    // showing reference is already held.
    if (editor_ == nullptr)
        addRef();  // the showing reference, given up after completion; one per open editor
    else if (host_ != nullptr)
        host_->removeChildComponent(editor_.get());
    editor_ = std::make_unique<juce::TextEditor>();
    juce::TextEditor& editor = *editor_;
    editor.setMultiLine(multiLine_, multiLine_);
    // With this off, Return reaches onReturnKey and ends the edit, even in a multi-line editor.
    editor.setReturnKeyStartsNewLine(false);
    // The font is set before the text because setFont applies only to text inserted afterwards.
    editor.setFont(juce::Font(textSize_));
    editor.setText(juce::String::fromUTF8(text_.c_str()), juce::dontSendNotification);
    // 1 is right, 2 is centred, and both 0 and 3 fall to the left.
    editor.setJustification(alignment_ == 1   ? juce::Justification::centredRight
                            : alignment_ == 2 ? juce::Justification::centred
                                              : juce::Justification::centredLeft);
    // The editor may outlive us by a message or two; its handlers check first.
    const std::weak_ptr<JuceTextEdit*> weak = self_;
    // The characters passed to onChanged belong to a temporary string and last only for the call.
    // Once complete has moved the editor out, editor_ is null and late changes are not reported.
    editor.onTextChange = [weak] {
        if (const auto self = weak.lock(); self && (*self)->callback_ && (*self)->editor_ != nullptr)
            (*self)->callback_->onChanged((*self)->editor_->getText().toRawUTF8());
    };
    editor.onReturnKey = [weak] {
        if (const auto self = weak.lock())
            (*self)->complete(0);
    };
    // Escape is the one way of ending the edit that reports -3; Return and loss of focus both
    // report 0.
    editor.onEscapeKey = [weak] {
        if (const auto self = weak.lock())
            (*self)->complete(-3);
    };
    editor.onFocusLost = [weak] {
        if (const auto self = weak.lock())
            (*self)->complete(0);
    };
    editor.setBounds(truncatedBounds(rect_));
    if (host_ != nullptr)
        host_->addAndMakeVisible(editor);
    else
        editor.setVisible(true);
    // Focus can be taken only by a component that is already showing, so this follows
    // addAndMakeVisible.
    editor.grabKeyboardFocus();
    editor.selectAll();
    return 0;
}

void JuceTextEdit::complete(vorn::ReturnCode code) {
    // One edit can end twice, for instance by Return and then by the focus loss that hiding the
    // editor causes. The first ending wins, and only it calls onComplete and posts a release.
    if (editor_ == nullptr)
        return;
    // The local copy keeps its target even if the client calls showAsync from onComplete and so
    // replaces callback_.
    const auto callback = callback_;
    // Emptying editor_ before anything else makes re-entry harmless: a nested complete returns at
    // the check above, and a nested showAsync sees no open editor and takes a reference of its
    // own.
    std::unique_ptr<juce::TextEditor> editor = std::move(editor_);
    editor->setVisible(false);
    if (host_ != nullptr)
        host_->removeChildComponent(editor.get());
    if (callback)
        callback->onComplete(code);
    // Both posted: we got here from inside one of the editor's own handlers.
    juce::MessageManager::callAsync([doomed = std::shared_ptr<juce::TextEditor>(std::move(editor))] {});
    // Gives back the reference from showAsync, which is also what keeps the captured pointer valid
    // until this message runs. The object is deleted here if the client has already released it.
    juce::MessageManager::callAsync([this] { release(); });
}

// ---------------------------------------------------------------- popup menu

JucePopupMenu::JucePopupMenu(juce::Component* host, const vorn::drawing::Rect& rect)
    : host_(host), rect_(rect), menus_(1) {}

vorn::ReturnCode JucePopupMenu::queryInterface(const vorn::api::Guid* iid, void** returnInterface) {
    // The shared helper below is told only about IPopupMenu, so this second interface is answered
    // by hand, with the reference a successful query owes its caller.
    if (*iid == vorn::api::IContextItemSink::guid) {
        *returnInterface = static_cast<vorn::api::IContextItemSink*>(this);
        addRef();
        return 0;
    }
    return vorn::answerQuery<vorn::api::IPopupMenu>(this, *iid, returnInterface);
}

// menus_ works as a stack: the front is the root menu made by the constructor, the back is the
// level now being filled. The flags are tested in a fixed order and the first match decides, so
// 0x12 opens a sub-menu and asks for no separator.
vorn::ReturnCode JucePopupMenu::addItem(const char* text, std::int32_t id, std::int32_t flags,
                                        vorn::api::IUnknown* callback) {
    if ((flags & 0x10) != 0) {
        menus_.push_back({juce::PopupMenu(), withoutAmpersands(text)});
        separatorPending_ = false;
        return 0;
    }
    if ((flags & 0x20) != 0) {
        // A sub-menu joins its parent only when it is closed. The level is moved out before
        // pop_back destroys its slot. A close with just the root left is ignored, so the stack
        // never becomes empty and front() and back() stay valid.
        if (menus_.size() > 1) {
            Level closed = std::move(menus_.back());
            menus_.pop_back();
            menus_.back().menu.addSubMenu(closed.title, closed.menu, true);
        }
        separatorPending_ = false;
        return 0;
    }
    if ((flags & (0x2 | 0x8)) != 0) {
        // The separator is only noted here and added when a further item arrives. Repeated
        // requests thus give one line, and a menu neither starts nor ends with one.
        separatorPending_ = true;
        return 0;
    }
    juce::PopupMenu& top = menus_.back().menu;
    if (separatorPending_) {
        if (top.getNumItems() > 0)
            top.addSeparator();
        separatorPending_ = false;
    }
    // items_ spans all levels, and an item's JUCE id is its position counted from 1, since JUCE
    // keeps 0 for a dismissal. The client's id may therefore be 0 or repeated. If the third item
    // has client id 42, it gets itemID 3, and result 3 leads back to items_[2] and 42.
    items_.push_back({id, vorn_sdk::CountedPtr<vorn::api::IUnknown>(callback)});
    juce::PopupMenu::Item item(withoutAmpersands(text));
    item.itemID = static_cast<int>(items_.size());
    item.isEnabled = (flags & 1) == 0;
    item.isTicked = (flags & 4) != 0;
    top.addItem(std::move(item));
    return 0;
}

vorn::ReturnCode JucePopupMenu::showAsync() {
    // JUCE shows no empty menu and never calls back: the showing reference would leak.
    if (menus_.front().menu.getNumItems() == 0)
        return 0;
    addRef();  // the showing reference, given up by handleResult
    juce::PopupMenu::Options options;
    // withTargetComponent also sets the target area to the whole component, so the narrower
    // rectangle must be set after it. JUCE expects that area in screen coordinates.
    if (host_ != nullptr)
        options = options.withTargetComponent(host_.getComponent())
                      .withTargetScreenArea(host_->localAreaToGlobal(truncatedBounds(rect_)));
    // The bare pointer in the handler stays valid because of the reference taken above.
    menus_.front().menu.showMenuAsync(options, [this](int result) { handleResult(result); });
    return 0;
}

void JucePopupMenu::handleResult(int result) {
    // The host pointer turns null by itself if the view was deleted while the menu was open.
    if (host_ != nullptr)
        returnKeysAfterMenu(*host_);
    // A result of 0 reaches no callback, so the client is not told of a dismissal. The check also
    // keeps result - 1 from wrapping when it is made unsigned.
    if (result >= 1 && static_cast<std::size_t>(result) <= items_.size()) {
        const Item& item = items_[static_cast<std::size_t>(result - 1)];
        if (auto callback = queryFace<vorn::api::IPopupMenuCallback>(item.callback.get()))
            callback->onComplete(0, item.id);
    }
    // This can delete the object, so it must stay the last statement.
    release();
}

// ---------------------------------------------------------------- key listener

JuceKeyListener::ListenerComponent::ListenerComponent(JuceKeyListener& owner) : owner_(owner) {
    // Without this, JUCE would not give the component itself the focus when it is asked for.
    setWantsKeyboardFocus(true);
    setSize(1, 1);
}

JuceKeyListener::ListenerComponent::~ListenerComponent() = default;

// JUCE hands a component the focus only while its window has the X input focus; asked a
// moment before the window gets it (a pointer click still on its way, a loaded machine), the
// keys would go on to the component that had them, so the ask is repeated for a few seconds.
void JuceKeyListener::ListenerComponent::takeFocus() {
    grabKeyboardFocus();
    if (!hasKeyboardFocus(false)) {
        focusTriesLeft_ = 100;  // five seconds
        startTimer(50);
    }
}

void JuceKeyListener::ListenerComponent::timerCallback() {
    grabKeyboardFocus();
    // The argument false asks about this component alone, not its children. The count drops only
    // on a failed try, and the timer stops for good on success, so a focus lost later is not
    // fetched back.
    if (hasKeyboardFocus(false) || --focusTriesLeft_ <= 0)
        stopTimer();
}

// Returning true uses up the key, while false lets JUCE offer it to the parent components.
// Clipboard shortcuts are tried first, then keys that have a client code.
bool JuceKeyListener::ListenerComponent::keyPressed(const juce::KeyPress& key) {
    auto& callback = owner_.callback_;
    if (!callback)
        return false;
    const juce::ModifierKeys mods = key.getModifiers();
    // The bits add up: Shift and Alt together give 0x50000.
    std::int32_t keyFlags = mods.isShiftDown() ? 0x10000 : 0;
    if (mods.isAltDown())
        keyFlags |= 0x40000;
    if (mods.isCtrlDown()) {
        keyFlags |= 0x20000;
        // Upper-casing lets either case of the letter match. Shift or Alt held along with Ctrl
        // makes no difference to the shortcuts.
        const int code = juce::CharacterFunctions::toUpperCase(static_cast<juce::juce_wchar>(key.getKeyCode()));
        if (code == 'X' || code == 'C') {
            vorn::ReturnString text;
            if (code == 'X')
                callback->cut(&text);
            else
                callback->copy(&text);
            // An empty answer leaves the clipboard as it was, so copying with nothing selected
            // does not wipe it. The key still counts as used.
            if (!text.str().empty())
                juce::SystemClipboard::copyTextToClipboard(juce::String::fromUTF8(text.str().c_str()));
            return true;
        }
        if (code == 'V') {
            const juce::String pasted = juce::SystemClipboard::getTextFromClipboard();
            const char* utf8 = pasted.toRawUTF8();
            // The length is in UTF-8 bytes without the terminator, so a single "é" counts 2. The
            // pointer belongs to pasted and lasts only as long as it does.
            callback->paste(utf8, std::strlen(utf8));
            return true;
        }
    }
    // A key that means nothing to the client (Home, F5, Ctrl+S) goes on to the window's keys.
    const std::int32_t code = morvalent_juce::vornKeyOf(key).value;
    if (code == 0)
        return false;
    callback->onKeyDown(code, keyFlags);
    // One key is remembered, the latest: if A and then B are pressed and held, the next release is
    // reported for B. Clipboard shortcuts return earlier and so record nothing.
    owner_.pendingKey_ = code;
    owner_.pendingFlags_ = keyFlags;
    return true;
}

// JUCE says that some key went up but not which, so the remembered one is reported, with the
// modifiers from when it was pressed. The exchange clears it before the call, so each press gives
// at most one onKeyUp. Returning false lets other components see the change as well.
bool JuceKeyListener::ListenerComponent::keyStateChanged(bool isKeyDown) {
    if (!isKeyDown && owner_.callback_ && owner_.pendingKey_ != 0) {
        const std::int32_t key = std::exchange(owner_.pendingKey_, 0);
        owner_.callback_->onKeyUp(key, owner_.pendingFlags_);
    }
    return false;
}

void JuceKeyListener::ListenerComponent::focusLost(juce::Component::FocusChangeType) {
    // Losing the focus is only reported: the component and the callback both stay in place.
    if (owner_.callback_)
        owner_.callback_->onLostFocus(0);
}

JuceKeyListener::JuceKeyListener(juce::Component* host) : host_(host) {}

JuceKeyListener::~JuceKeyListener() {
    // The component leaves the host while callback_ is still set, so a focus loss caused by that
    // can reach the client. The callback is then cleared before the component is destroyed, as its
    // methods reach it through owner_.
    if (component_ != nullptr && host_ != nullptr)
        host_->removeChildComponent(component_.get());
    callback_.reset();
    component_.reset();
}

vorn::ReturnCode JuceKeyListener::queryInterface(const vorn::api::Guid* iid, void** returnInterface) {
    return vorn::answerQuery<vorn::api::IKeyListener>(this, *iid, returnInterface);
}

// No showing reference is taken here: the client has to hold its own for as long as it wants keys,
// and its last release takes the component off the host. Showing again swaps in a new component
// and callback.
vorn::ReturnCode JuceKeyListener::showAsync(vorn::api::IUnknown* callback) {
    callback_ = queryFace<vorn::api::IKeyListenerCallback>(callback);
    if (component_ != nullptr && host_ != nullptr)
        host_->removeChildComponent(component_.get());
    component_ = std::make_unique<ListenerComponent>(*this);
    if (host_ != nullptr)
        host_->addAndMakeVisible(*component_);
    component_->takeFocus();
    return 0;
}

// ---------------------------------------------------------------- file dialog

JuceFileDialog::JuceFileDialog(juce::Component* host, std::int32_t dialogType)
    : host_(host), dialogType_(dialogType) {}

vorn::ReturnCode JuceFileDialog::queryInterface(const vorn::api::Guid* iid, void** returnInterface) {
    return vorn::answerQuery<vorn::api::IFileDialog>(this, *iid, returnInterface);
}

vorn::ReturnCode JuceFileDialog::addExtension(const char* extension, const char* description) {
    extensions_.push_back({copyOf(extension), copyOf(description)});
    return 0;
}

vorn::ReturnCode JuceFileDialog::setInitialFilename(const char* text) {
    initialFilename_ = copyOf(text);
    return 0;
}

vorn::ReturnCode JuceFileDialog::setInitialDirectory(const char* text) {
    initialDirectory_ = copyOf(text);
    return 0;
}

// Extensions are expected without a dot. "wav", "" and "aif" give "*.wav;*.aif", the empty one
// being skipped, and "*" is passed on as it is.
juce::String JuceFileDialog::pattern() const {
    juce::String result;
    for (const Extension& entry : extensions_) {
        if (entry.extension.empty())
            continue;
        if (result.isNotEmpty())
            result << ";";
        result << (entry.extension == "*" ? juce::String("*") : "*." + juce::String::fromUTF8(entry.extension.c_str()));
    }
    return result.isEmpty() ? juce::String("*") : result;
}

// Directory "/tmp" with name "a.wav" gives "/tmp/a.wav". A name without a directory is taken as a
// path by itself, and with neither set the result is an empty juce::File.
juce::File JuceFileDialog::initialFile() const {
    juce::File start;
    if (!initialDirectory_.empty())
        start = juce::File(juce::String::fromUTF8(initialDirectory_.c_str()));
    if (!initialFilename_.empty()) {
        const juce::String name = juce::String::fromUTF8(initialFilename_.c_str());
        start = initialDirectory_.empty() ? juce::File(name) : start.getChildFile(name);
    }
    return start;
}

juce::String JuceFileDialog::title() const {
    return dialogType_ == 1 ? "Save file" : dialogType_ == 2 ? "Choose folder" : "Open file";
}

vorn::ReturnCode JuceFileDialog::showAsync(const vorn::drawing::Rect*, vorn::api::IUnknown* callback) {
    auto fileCallback = queryFace<vorn::api::IFileDialogCallback>(callback);
    // Checked before any state changes, so a refused call leaves the count and a chooser already
    // open untouched.
    if (!fileCallback)
        return -1;
    int flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
    if (dialogType_ == 1)
        flags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles |
                juce::FileBrowserComponent::warnAboutOverwriting;
    else if (dialogType_ == 2)
        flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories;

    // A chooser still open from an earlier showing is replaced; its handler never runs.
    chooser_ = std::make_unique<juce::FileChooser>(title(), initialFile(), pattern(), true, false, nullptr);
    if (!showing_)
        addRef();  // the showing reference, one however often it is shown
    showing_ = true;
    // The handler holds its own callback pointer, so a later showing with another callback cannot
    // redirect it.
    chooser_->launchAsync(flags, [this, fileCallback](const juce::FileChooser& chooser) {
        const juce::File result = chooser.getResult();
        // An empty file is how JUCE reports a cancelled chooser; the client gets -3 and an empty
        // path. The path given on success is valid only during the call.
        if (result == juce::File())
            fileCallback->onComplete(-3, "");
        else
            fileCallback->onComplete(0, result.getFullPathName().toRawUTF8());
        showing_ = false;
        // Releasing here could delete the chooser inside its own callback.
        juce::MessageManager::callAsync([this] { release(); });
    });
    return 0;
}

// ---------------------------------------------------------------- stock dialog

JuceStockDialog::JuceStockDialog(juce::Component* host, std::int32_t dialogType, const char* title,
                                 const char* text)
    : host_(host), dialogType_(dialogType), title_(copyOf(title)), text_(copyOf(text)) {}

vorn::ReturnCode JuceStockDialog::queryInterface(const vorn::api::Guid* iid, void** returnInterface) {
    return vorn::answerQuery<vorn::api::IStockDialog>(this, *iid, returnInterface);
}

// The order matters beyond layout: results are matched by position, and the last button is also
// the answer to a dismissal. That makes it Cancel for types 1 and 3, No for type 2 and OK
// otherwise.
std::vector<vorn::api::StockDialogButton> JuceStockDialog::buttonsFor(std::int32_t dialogType) {
    using B = vorn::api::StockDialogButton;
    switch (dialogType) {
        case 1: return {B::Ok, B::Cancel};
        case 2: return {B::Yes, B::No};
        case 3: return {B::Yes, B::No, B::Cancel};
        default: return {B::Ok};
    }
}

vorn::api::StockDialogButton JuceStockDialog::buttonForResult(
    const std::vector<vorn::api::StockDialogButton>& buttons, int result) noexcept {
    // The list must not be empty or this would wrap; buttonsFor gives at least one button. For
    // Yes, No, Cancel, result 1 gives position 0 (Yes), 2 gives No and 0 gives Cancel. Results
    // past the end are held to the last button and negative ones to the first.
    const std::size_t last = buttons.size() - 1;
    const std::size_t position = result == 0 ? last : std::min(static_cast<std::size_t>(std::max(result - 1, 0)), last);
    return buttons[position];
}

const char* JuceStockDialog::label(vorn::api::StockDialogButton button) noexcept {
    switch (button) {
        case vorn::api::StockDialogButton::Cancel: return "Cancel";
        case vorn::api::StockDialogButton::Yes: return "Yes";
        case vorn::api::StockDialogButton::No: return "No";
        case vorn::api::StockDialogButton::Ok: break;
    }
    return "OK";
}

vorn::ReturnCode JuceStockDialog::showAsync(vorn::api::IUnknown* callback) {
    auto stockCallback = queryFace<vorn::api::IStockDialogCallback>(callback);
    if (!stockCallback)
        return -1;
    auto buttons = buttonsFor(dialogType_);
    auto options = juce::MessageBoxOptions()
                       .withTitle(juce::String::fromUTF8(title_.c_str()))
                       .withMessage(juce::String::fromUTF8(text_.c_str()))
                       .withAssociatedComponent(host_.getComponent());
    // Added in the same order as the list the handler captures, which is what lets a result be
    // turned back into a button.
    for (const auto button : buttons)
        options = options.withButton(label(button));
    // The handler owns copies of the callback and the buttons and never touches the dialog, so the
    // client may release the dialog before the box is answered.
    MessageBoxQueue::getInstance()->show(options, [stockCallback, buttons](int result) {
        stockCallback->onComplete(buttonForResult(buttons, result));
    });
    return 0;
}

// ---------------------------------------------------------------- colour dialog

JuceColorDialog::ColorDialogWindow::ColorDialogWindow(JuceColorDialog& owner, juce::Colour initial)
    : juce::DocumentWindow("Choose color",
                           juce::LookAndFeel::getDefaultLookAndFeel().findColour(
                               juce::ResizableWindow::backgroundColourId),
                           juce::DocumentWindow::closeButton, true),
      owner_(owner),
      selector_(30, 4, 7) {
    selector_.setCurrentColour(initial, juce::sendNotification);
    // The selector needs its size before it becomes the content, because the true below makes the
    // window fit itself to it. It is a member, hence the non-owning call.
    selector_.setSize(300, 400);
    setContentNonOwned(&selector_, true);
    setUsingNativeTitleBar(true);
    centreWithSize(getWidth(), getHeight());
    setVisible(true);
    setAlwaysOnTop(true);
}

// Closing is the only way to finish, so there is no cancelled outcome.
void JuceColorDialog::ColorDialogWindow::closeButtonPressed() { owner_.finish(); }

JuceColorDialog::JuceColorDialog(vorn::drawing::Color initial) : initial_(initial) {}

JuceColorDialog::~JuceColorDialog() {
    // The window refers back to this object, so it is destroyed here while the other members still
    // exist.
    callback_.reset();
    window_.reset();
}

vorn::ReturnCode JuceColorDialog::queryInterface(const vorn::api::Guid* iid, void** returnInterface) {
    return vorn::answerQuery<vorn::api::IColorDialog>(this, *iid, returnInterface);
}

juce::Colour JuceColorDialog::toSelectorColour(vorn::drawing::Color color) noexcept {
    // Clamped first: 1.01 would otherwise wrap to a nearly transparent byte.
    const float alpha = std::clamp(color.a, 0.0f, 1.0f);
    // Only the colour channels go through the sRGB curve; alpha is scaled directly. Adding 0.5
    // rounds to the nearest byte: 0.5 becomes 127.5, then 128.
    return juce::Colour(vorn::drawing::linearPixelToSRGB(color.r), vorn::drawing::linearPixelToSRGB(color.g),
                        vorn::drawing::linearPixelToSRGB(color.b), static_cast<std::uint8_t>(alpha * 255.0f + 0.5f));
}

vorn::drawing::Color JuceColorDialog::fromSelectorColour(juce::Colour colour) noexcept {
    // Eight bits per channel make the round trip inexact: an alpha of 0.5 goes out as 128 and
    // returns as about 0.502.
    return {vorn::drawing::SRGBPixelToLinear(colour.getRed()), vorn::drawing::SRGBPixelToLinear(colour.getGreen()),
            vorn::drawing::SRGBPixelToLinear(colour.getBlue()), colour.getAlpha() / 255.0f};
}

vorn::ReturnCode JuceColorDialog::showAsync(vorn::api::IUnknown* callback) {
    callback_ = queryFace<vorn::api::IColorDialogCallback>(callback);
    if (!showing_)
        addRef();  // the showing reference, given up after the window closes
    showing_ = true;
    // The old window goes before the new one is built, so two are never open together. It is
    // destroyed without being closed, so it reports nothing. The new one starts from initial_
    // again, not from a colour picked earlier.
    window_.reset();
    window_ = std::make_unique<ColorDialogWindow>(*this, toSelectorColour(initial_));
    return 0;
}

void JuceColorDialog::finish() {
    // The window is hidden, not destroyed, so a further close request could still arrive; this
    // check keeps it from reporting or releasing twice.
    if (!showing_)
        return;
    showing_ = false;
    const juce::Colour colour = window_->selector().getCurrentColour();
    // Moving the callback out leaves callback_ empty, so the dialog drops its hold on the client
    // once the colour has been delivered.
    auto callback = std::move(callback_);
    window_->setVisible(false);
    if (callback)
        callback->onComplete(0, fromSelectorColour(colour));
    // The window is inside its own close handler; it goes with the dialog later.
    juce::MessageManager::callAsync([this] { release(); });
}

}  // namespace morvalent_juce
