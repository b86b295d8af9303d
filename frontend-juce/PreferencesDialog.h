#pragma once
// The preferences dialog: audio, MIDI, folder and general settings on four
// tabs above OK and Cancel. Every control starts from the settings; nothing
// is written before OK, which writes all of them at once.

#include "engine/IMidiDriver.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class IO_output_info;
class MorvalentApp;

namespace morvalent_juce {

class PreferencesDialog final : public juce::Component {
public:
    /// One tab: rows of a right-aligned label and a control, or of a control
    /// across the whole width.
    class Page final : public juce::Component {
    public:
        struct Row {
            std::unique_ptr<juce::Label> label;  ///< null for a wide row
            std::unique_ptr<juce::Component> control;
            bool wide = false;
            bool stretch = false;
        };

        /// [GUI thread]
        ~Page() override;
        /// A label with the text and the control (owned from now on). // [GUI thread]
        void addRow(const juce::String& labelText, juce::Component* control);
        /// The control (owned from now on) across the page; a stretching row takes the free height. // [GUI thread]
        void addWideRow(juce::Component* control, bool stretch);
        /// [GUI thread]
        void resized() override;
        /// [GUI thread]
        const std::vector<Row>& rows() const noexcept { return rows_; }

    private:
        std::vector<Row> rows_;
    };

    /// Opens the modal window over `parent` and returns at once; OK applies,
    /// then calls `onApplied` (may be empty). // [GUI thread]
    static void show(MorvalentApp& app, juce::Component* parent, std::function<void()> onApplied);

    /// The four pages, filled from the current settings; 520 by 360. // [GUI thread]
    explicit PreferencesDialog(MorvalentApp& app);
    /// [GUI thread]
    ~PreferencesDialog() override;

    /// Writes every setting, saves the settings file and redraws the structure views. // [GUI thread]
    void apply();
    /// [GUI thread]
    void resized() override;

    /// [GUI thread]
    juce::TabbedComponent& tabbedComponent() noexcept { return tabs; }
    /// Folder choosers opened so far; all go with the dialog. // [GUI thread]
    std::size_t folderChooserCount() const noexcept { return folderChoosers.size(); }

private:
    void buildAudioPage();
    void buildMidiPage();
    void buildLocationsPage();
    void buildGeneralPage();
    void addFolderRow(Page& page, const juce::String& labelText, juce::TextEditor*& editorOut,
                      const std::wstring& folder, const juce::String& id);
    void browseFolder(juce::TextEditor& editor);
    Page& addPage(const juce::String& name);

    MorvalentApp& app;
    juce::TabbedComponent tabs{juce::TabbedButtonBar::TabsAtTop};
    juce::ComboBox* audioDeviceBox = nullptr;
    juce::ComboBox* sampleRateBox = nullptr;
    juce::ComboBox* audioBufferBox = nullptr;
    juce::ComboBox* delayCompensationBox = nullptr;
    std::vector<IO_output_info*> audioOutputs;
    juce::Component* midiInputList = nullptr;
    std::vector<juce::ToggleButton*> midiInputToggles;
    std::vector<driverInfo> midiInputs;
    std::vector<driverInfo> midiOutputs;
    juce::ComboBox* midiOutputBox = nullptr;
    juce::TextEditor* moduleFolderEditor = nullptr;
    juce::TextEditor* midiFolderEditor = nullptr;
    juce::TextEditor* audioFolderEditor = nullptr;
    std::vector<std::unique_ptr<juce::FileChooser>> folderChoosers;
    juce::ToggleButton* reopenLastProjectToggle = nullptr;
    juce::ToggleButton* enableUndoToggle = nullptr;
    juce::ComboBox* themeBox = nullptr;
    juce::ComboBox* lineStyleBox = nullptr;
};

/// A folder text with its Browse... button.
class FolderRow final : public juce::Component {
public:
    /// [GUI thread]
    FolderRow();
    /// [GUI thread]
    ~FolderRow() override;
    /// [GUI thread]
    void resized() override;

    juce::TextEditor editor;
    juce::TextButton browseButton{"Browse..."};
};

/// The dialog above the OK and Cancel buttons: the window's content.
class PreferencesHolder final : public juce::Component {
public:
    /// Owns the dialog; the dialog's size plus the button strip. // [GUI thread]
    PreferencesHolder(std::unique_ptr<PreferencesDialog> dialog, std::function<void()> onApplied);
    /// [GUI thread]
    ~PreferencesHolder() override;
    /// [GUI thread]
    void resized() override;

    /// [GUI thread]
    PreferencesDialog& preferences() noexcept { return *dialog; }

    juce::TextButton okButton{"OK"};
    juce::TextButton cancelButton{"Cancel"};

private:
    void close(int result);

    std::unique_ptr<PreferencesDialog> dialog;
    std::function<void()> onApplied;
    /// Set by the first OK or Cancel: clicks queued behind it (a double click) change nothing.
    bool answered = false;
};

}  // namespace morvalent_juce
