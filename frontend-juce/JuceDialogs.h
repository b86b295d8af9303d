#pragma once
// The dialog objects a host view hands its clients: each is counted from one
// (the caller's), reports its outcome later on the message thread, and the
// asynchronous ones keep themselves alive while on screen.

#include "foundation/root_operations.h"
#include "foundation/vorn_dialog_api.h"
#include "sdk/counted_ptr.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace morvalent_juce {

/// The integer rectangle of `rect`, each edge truncated toward zero. // [GUI thread]
juce::Rectangle<int> truncatedBounds(const vorn::drawing::Rect& rect) noexcept;

/// A juce::String of UTF-8 `text` with every '&' removed (menu mnemonics). // [GUI thread]
juce::String withoutAmpersands(const char* text);

/// An in-place juce::TextEditor over a rectangle of the host view.
class JuceTextEdit final : public vorn::RefCounted<JuceTextEdit, vorn::api::ITextEdit> {
public:
    /// Over `rect` of `host` (may be null: the editor then has no parent). // [GUI thread]
    JuceTextEdit(juce::Component* host, const vorn::drawing::Rect& rect);

    vorn::ReturnCode queryInterface(const vorn::api::Guid* iid, void** returnInterface) override;
    /// A copy the editor starts with; null keeps the text. // [GUI thread]
    vorn::ReturnCode setText(const char* text) override;
    /// Bits 0-1 alignment, bit 16 multi-line. // [GUI thread]
    vorn::ReturnCode setAlignment(std::int32_t alignment) override;
    vorn::ReturnCode setTextSize(float size) override;
    /// Opens the editor with focus and all text selected. // [GUI thread]
    vorn::ReturnCode showAsync(vorn::api::IUnknown* callback) override;

    /// Ends a shown edit with `code`; later calls do nothing. // [GUI thread]
    void complete(vorn::ReturnCode code);

    /// The open editor; null before showAsync and after completion. // [GUI thread]
    juce::TextEditor* editor() const noexcept { return editor_.get(); }

private:
    friend class vorn::RefCounted<JuceTextEdit, vorn::api::ITextEdit>;
    ~JuceTextEdit();

    juce::Component::SafePointer<juce::Component> host_;
    std::unique_ptr<juce::TextEditor> editor_;
    vorn::drawing::Rect rect_;
    std::string text_;
    std::int32_t alignment_ = 0;
    float textSize_ = 12.0f;
    bool multiLine_ = false;
    vorn_sdk::CountedPtr<vorn::api::ITextEditCallback> callback_;
    std::shared_ptr<JuceTextEdit*> self_ = std::make_shared<JuceTextEdit*>(this);
};

/// A juce::PopupMenu built item by item, with sub-menus.
class JucePopupMenu final : public vorn::RefCounted<JucePopupMenu, vorn::api::IPopupMenu> {
public:
    /// Shown below `rect` of `host` (may be null). // [GUI thread]
    JucePopupMenu(juce::Component* host, const vorn::drawing::Rect& rect);

    /// Answers IPopupMenu, IContextItemSink and the root id. // [GUI thread]
    vorn::ReturnCode queryInterface(const vorn::api::Guid* iid, void** returnInterface) override;
    /// Flags 0x10 opens a sub-menu, 0x20 closes it, 0x2 or 0x8 asks for a
    /// separator; else an item, ticked for 4, greyed for 1. // [GUI thread]
    vorn::ReturnCode addItem(const char* text, std::int32_t id, std::int32_t flags,
                             vorn::api::IUnknown* callback) override;
    vorn::ReturnCode setAlignment(std::int32_t) override { return 0; }
    /// Opens the root menu; the choice reaches the item's callback. // [GUI thread]
    vorn::ReturnCode showAsync() override;

    /// Delivers JUCE's result `result` (0 dismissed) and gives up the showing reference. // [GUI thread]
    void handleResult(int result);

    /// The root menu as built so far. // [GUI thread]
    const juce::PopupMenu& rootMenu() const noexcept { return menus_.front().menu; }
    /// The rectangle the menu is anchored at. // [GUI thread]
    const vorn::drawing::Rect& targetArea() const noexcept { return rect_; }

private:
    friend class vorn::RefCounted<JucePopupMenu, vorn::api::IPopupMenu>;
    ~JucePopupMenu() = default;

    struct Item {
        std::int32_t id;
        vorn_sdk::CountedPtr<vorn::api::IUnknown> callback;
    };
    struct Level {
        juce::PopupMenu menu;
        juce::String title;
    };

    juce::Component::SafePointer<juce::Component> host_;
    vorn::drawing::Rect rect_;
    bool separatorPending_ = false;
    std::vector<Item> items_;
    std::vector<Level> menus_;
};

/// An invisible 1 by 1 component holding the keyboard for a client.
class JuceKeyListener final : public vorn::RefCounted<JuceKeyListener, vorn::api::IKeyListener> {
public:
    class ListenerComponent final : public juce::Component, private juce::Timer {
    public:
        explicit ListenerComponent(JuceKeyListener& owner);
        ~ListenerComponent() override;
        bool keyPressed(const juce::KeyPress& key) override;
        bool keyStateChanged(bool isKeyDown) override;
        void focusLost(juce::Component::FocusChangeType cause) override;
        /// Takes the keyboard focus, and keeps asking for it a while when the window has
        /// none yet. // [GUI thread]
        void takeFocus();

    private:
        void timerCallback() override;

        JuceKeyListener& owner_;
        int focusTriesLeft_ = 0;
    };

    /// In `host` (may be null). // [GUI thread]
    explicit JuceKeyListener(juce::Component* host);

    vorn::ReturnCode queryInterface(const vorn::api::Guid* iid, void** returnInterface) override;
    /// Adds the listening component to the host view and focuses it. // [GUI thread]
    vorn::ReturnCode showAsync(vorn::api::IUnknown* callback) override;

    /// The listening component; null before showAsync. // [GUI thread]
    ListenerComponent* component() const noexcept { return component_.get(); }

private:
    friend class vorn::RefCounted<JuceKeyListener, vorn::api::IKeyListener>;
    ~JuceKeyListener();

    juce::Component::SafePointer<juce::Component> host_;
    std::unique_ptr<ListenerComponent> component_;
    vorn_sdk::CountedPtr<vorn::api::IKeyListenerCallback> callback_;
    std::int32_t pendingKey_ = 0;
    std::int32_t pendingFlags_ = 0;
};

/// The native file chooser: open a file, save a file or choose a folder.
class JuceFileDialog final : public vorn::RefCounted<JuceFileDialog, vorn::api::IFileDialog> {
public:
    /// Type 0 open, 1 save, 2 folder (any other value opens). // [GUI thread]
    JuceFileDialog(juce::Component* host, std::int32_t dialogType);

    vorn::ReturnCode queryInterface(const vorn::api::Guid* iid, void** returnInterface) override;
    /// Null texts are kept as empty ones. // [GUI thread]
    vorn::ReturnCode addExtension(const char* extension, const char* description) override;
    vorn::ReturnCode setInitialFilename(const char* text) override;
    vorn::ReturnCode setInitialDirectory(const char* text) override;
    /// -1 without an IFileDialogCallback; the rectangle is not used. // [GUI thread]
    vorn::ReturnCode showAsync(const vorn::drawing::Rect* rect, vorn::api::IUnknown* callback) override;

    /// The chooser's wildcard pattern, "*" when no extension was given. // [GUI thread]
    juce::String pattern() const;
    /// Where the chooser starts. // [GUI thread]
    juce::File initialFile() const;
    /// "Open file", "Save file" or "Choose folder". // [GUI thread]
    juce::String title() const;

private:
    friend class vorn::RefCounted<JuceFileDialog, vorn::api::IFileDialog>;
    ~JuceFileDialog() = default;

    struct Extension {
        std::string extension;
        std::string description;
    };

    juce::Component::SafePointer<juce::Component> host_;
    std::int32_t dialogType_;
    std::string initialFilename_;
    std::string initialDirectory_;
    std::vector<Extension> extensions_;
    std::unique_ptr<juce::FileChooser> chooser_;
    bool showing_ = false;
};

/// A message box with stock buttons.
class JuceStockDialog final : public vorn::RefCounted<JuceStockDialog, vorn::api::IStockDialog> {
public:
    /// Type 0 OK, 1 OK Cancel, 2 Yes No, 3 Yes No Cancel (others OK); null texts are empty. // [GUI thread]
    JuceStockDialog(juce::Component* host, std::int32_t dialogType, const char* title, const char* text);

    vorn::ReturnCode queryInterface(const vorn::api::Guid* iid, void** returnInterface) override;
    /// -1 without an IStockDialogCallback. // [GUI thread]
    vorn::ReturnCode showAsync(vorn::api::IUnknown* callback) override;

    /// The buttons of a dialog type, left to right. // [any thread]
    static std::vector<vorn::api::StockDialogButton> buttonsFor(std::int32_t dialogType);
    /// The button JUCE's result `result` stands for (0: the last one, also for a dismissal). // [any thread]
    static vorn::api::StockDialogButton buttonForResult(const std::vector<vorn::api::StockDialogButton>& buttons,
                                                        int result) noexcept;
    /// "OK", "Cancel", "Yes" or "No". // [any thread]
    static const char* label(vorn::api::StockDialogButton button) noexcept;

private:
    friend class vorn::RefCounted<JuceStockDialog, vorn::api::IStockDialog>;
    ~JuceStockDialog() = default;

    juce::Component::SafePointer<juce::Component> host_;
    std::int32_t dialogType_;
    std::string title_;
    std::string text_;
};

/// A colour picker in a window of its own; closing it accepts the colour.
class JuceColorDialog final : public vorn::RefCounted<JuceColorDialog, vorn::api::IColorDialog> {
public:
    class ColorDialogWindow final : public juce::DocumentWindow {
    public:
        ColorDialogWindow(JuceColorDialog& owner, juce::Colour initial);
        void closeButtonPressed() override;
        juce::ColourSelector& selector() noexcept { return selector_; }

    private:
        JuceColorDialog& owner_;
        juce::ColourSelector selector_;
    };

    /// Starts at the linear colour `initial`. // [GUI thread]
    explicit JuceColorDialog(vorn::drawing::Color initial);

    vorn::ReturnCode queryInterface(const vorn::api::Guid* iid, void** returnInterface) override;
    /// Opens "Choose color" on top of everything. // [GUI thread]
    vorn::ReturnCode showAsync(vorn::api::IUnknown* callback) override;

    /// The open window; null before showAsync. // [GUI thread]
    ColorDialogWindow* window() const noexcept { return window_.get(); }
    /// `color` as the sRGB bytes the selector shows, alpha clamped to 0..1. // [any thread]
    static juce::Colour toSelectorColour(vorn::drawing::Color color) noexcept;
    /// The selector's bytes back in linear light. // [any thread]
    static vorn::drawing::Color fromSelectorColour(juce::Colour colour) noexcept;

private:
    friend class vorn::RefCounted<JuceColorDialog, vorn::api::IColorDialog>;
    ~JuceColorDialog();
    void finish();

    vorn::drawing::Color initial_;
    std::unique_ptr<ColorDialogWindow> window_;
    vorn_sdk::CountedPtr<vorn::api::IColorDialogCallback> callback_;
    bool showing_ = false;
};

}  // namespace morvalent_juce
