/*
 * Fills four tabs of controls from the application's settings and, when OK is pressed, writes them
 * all back through `apply()`. Combo box item ids tie the two directions together: each build step
 * numbers its items from 1, because JUCE keeps 0 for "nothing selected", and `apply()` subtracts
 * the same offset to index the same table or device list. Those lists must therefore stay as they
 * were built while the dialog lives. Pages own their rows and the dialog keeps plain pointers to
 * the controls it reads back. The holder puts the buttons under the dialog and lets only the first
 * answer count, and the modal window owns the holder.
 */
#include "frontend-juce/PreferencesDialog.h"

#include "app/FolderTable.h"
#include "app/MorvalentApp.h"
#include "engine/IO_base.h"
#include "uikit/builders.h"

#include <algorithm>

namespace morvalent_juce {

namespace {

// The position in the table is the combo item id minus one. The count of 8 is written out in
// `sampleRateItem()`, `buildAudioPage()` and the range check of `apply()`, so a rate added here
// has to be added there as well.
constexpr float kSampleRates[] = {11025.0f, 22050.0f, 44100.0f, 48000.0f, 88200.0f, 96000.0f, 176400.0f, 192000.0f};
// Must stay ascending, since `bufferItem()` takes the first entry that is large enough. Its length
// is written out too: 7 in the page and in `apply()`, and 6 plus a final fallback in
// `bufferItem()`.
constexpr int kBufferMs[] = {5, 10, 20, 40, 60, 100, 200};

constexpr int kDialogWidth = 520;
constexpr int kDialogHeight = 360;
constexpr int kButtonStrip = 44;
constexpr int kPageMargin = 12;
// Row height and gap together are the 32 that `Page::resized()` reserves for each fixed row;
// change them together.
constexpr int kRowHeight = 26;
constexpr int kRowGap = 6;
constexpr int kToggleHeight = 22;

/// The MIDI input toggles, owned by the list that shows them.
class ToggleList final : public juce::Component {
public:
    // The buttons are detached while they still exist; the vector deletes them only after this
    // body has run.
    ~ToggleList() override { removeAllChildren(); }
    // Takes ownership and hands the same pointer back, so the caller can keep it for reading the
    // state later.
    juce::ToggleButton* add(juce::ToggleButton* button) {
        toggles.emplace_back(button);
        addAndMakeVisible(button);
        return button;
    }

private:
    std::vector<std::unique_ptr<juce::ToggleButton>> toggles;
};

// The caller gets a box nobody owns yet; passing it to `addRow()` gives it to the page.
juce::ComboBox* comboBox(const juce::String& id) {
    auto* box = new juce::ComboBox();
    box->setComponentID(id);
    return box;
}

juce::ToggleButton* toggle(const juce::String& text, const juce::String& id, bool on) {
    auto* button = new juce::ToggleButton(text);
    button->setComponentID(id);
    button->setToggleState(on, juce::dontSendNotification);
    return button;
}

// The stored rate must equal a table entry exactly. 48000 gives item 4, while a rate that is not
// listed, such as 32000, falls back to item 3, 44100.
int sampleRateItem(float stored) {
    for (int i = 0; i < 8; ++i)
        if (kSampleRates[i] == stored)
            return i + 1;
    return 3;
}

// Rounds up to the next offered size: 30 ms passes over 5, 10 and 20 and gives item 4, 40 ms.
// Anything above 100 gives item 7, 200 ms, and zero or less gives item 1. OK then writes the
// rounded value.
int bufferItem(int storedMs) {
    for (int i = 0; i < 6; ++i)
        if (storedMs <= kBufferMs[i])
            return i + 1;
    return 7;
}

/// The stored inputs are ids separated by line feeds; only whole ids count.
bool storedInputsHold(const std::string& stored, const std::string& id) {
    std::size_t begin = 0;
    // With `<=` an empty text, or one ending in a line feed, still yields one last empty entry;
    // `compare()` accepts a start equal to the size. After the final entry `begin` is size + 1,
    // which ends the loop.
    while (begin <= stored.size()) {
        std::size_t end = stored.find('\n', begin);
        if (end == std::string::npos)
            end = stored.size();
        // Compares the entire entry, so the id "in1" is not found in a stored "in10".
        if (stored.compare(begin, end - begin, id) == 0)
            return true;
        begin = end + 1;
    }
    return false;
}

std::wstring wideText(const juce::String& text) {
    return text.toWideCharPointer();
}

}  // namespace

// ---------------------------------------------------------------------------
// Page

PreferencesDialog::Page::~Page() {
    // Rows own their components; take them off the page before they go.
    removeAllChildren();
}

// Only adds the row; the bounds come from `resized()`. The dialog therefore builds all its pages
// before its first `setSize()`. Moving a `Row` moves only its pointers, so control addresses kept
// elsewhere survive growth of the vector.
void PreferencesDialog::Page::addRow(const juce::String& labelText, juce::Component* control) {
    Row row;
    row.label = std::make_unique<juce::Label>(juce::String(), labelText);
    row.label->setJustificationType(juce::Justification::centredRight);
    row.control.reset(control);
    addAndMakeVisible(*row.label);
    addAndMakeVisible(*row.control);
    rows_.push_back(std::move(row));
}

void PreferencesDialog::Page::addWideRow(juce::Component* control, bool stretch) {
    Row row;
    row.control.reset(control);
    row.wide = true;
    row.stretch = stretch;
    addAndMakeVisible(*row.control);
    rows_.push_back(std::move(row));
}

// Lays the rows out from top to bottom, clamping every size so that none turns negative on a small
// page. At a width of 520 the inner area is 496: label 150, gap 6, and the control from x = 168
// with a width of 340.
void PreferencesDialog::Page::resized() {
    const juce::Rectangle<int> inner(kPageMargin, kPageMargin, std::max(0, getWidth() - 2 * kPageMargin),
                                     std::max(0, getHeight() - 2 * kPageMargin));
    const int labelWidth = std::min(150, inner.getWidth());
    const int gap = std::min(kRowGap, inner.getWidth() - labelWidth);
    const int controlX = inner.getX() + labelWidth + gap;
    const int controlWidth = inner.getWidth() - labelWidth - gap;

    const auto fixedRows = static_cast<int>(std::count_if(rows_.begin(), rows_.end(),
                                                          [](const Row& row) { return !row.stretch; }));
    // What the fixed rows leave over, each taking 32 with its gap. With an inner height of 300 and
    // two fixed rows the stretching row gets 236, and 26 + 6 + 236 + 6 + 26 fills the page
    // exactly. That sum holds for one stretching row per page.
    const int stretchHeight = std::max(inner.getHeight() - 32 * fixedRows, kRowHeight);

    int y = inner.getY();
    for (Row& row : rows_) {
        // `y` never passes the inner bottom, so rows that no longer fit get a height of 0 instead
        // of running off the page.
        const int height = std::min(row.stretch ? stretchHeight : kRowHeight, inner.getBottom() - y);
        if (row.wide) {
            row.control->setBounds(inner.getX(), y, inner.getWidth(), height);
        } else {
            row.label->setBounds(inner.getX(), y, labelWidth, height);
            row.control->setBounds(controlX, y, controlWidth, height);
        }
        y += height;
        y += std::min(kRowGap, inner.getBottom() - y);
    }
}

// ---------------------------------------------------------------------------
// FolderRow

FolderRow::FolderRow() {
    editor.setMultiLine(false);
    // Escape in a folder text still closes the dialog.
    editor.setEscapeAndReturnKeysConsumed(false);
    addAndMakeVisible(editor);
    addAndMakeVisible(browseButton);
}

FolderRow::~FolderRow() = default;

// The button gets its width first and the text takes the rest: at 340 the button starts at 260 and
// the editor is 256 wide. Below 80 the button fills the row and the editor shrinks to 0.
void FolderRow::resized() {
    const int browseWidth = std::min(80, getWidth());
    browseButton.setBounds(getWidth() - browseWidth, 0, browseWidth, getHeight());
    const int rest = getWidth() - browseWidth;
    editor.setBounds(0, 0, rest - std::min(4, rest), getHeight());
}

// ---------------------------------------------------------------------------
// PreferencesDialog

PreferencesDialog::PreferencesDialog(MorvalentApp& application) : app(application) {
    tabs.setOutline(0);
    addAndMakeVisible(tabs);
    buildAudioPage();
    buildMidiPage();
    buildLocationsPage();
    buildGeneralPage();
    // Last, because it triggers `resized()`, which sizes the tabs and through them the pages,
    // whose rows must already be there.
    setSize(kDialogWidth, kDialogHeight);
}

PreferencesDialog::~PreferencesDialog() {
    // A chooser still open goes before the editors it would write into.
    folderChoosers.clear();
}

void PreferencesDialog::resized() {
    tabs.setBounds(getLocalBounds());
}

// The tabs delete the page, as the final `true` asks, so the returned reference is good for as
// long as the tab stays.
PreferencesDialog::Page& PreferencesDialog::addPage(const juce::String& name) {
    auto* page = new Page();
    tabs.addTab(name, findColour(juce::ResizableWindow::backgroundColourId), page, true);
    return *page;
}

void PreferencesDialog::buildAudioPage() {
    Page& page = addPage("Audio");
    const ApplicationSettings& settings = app.settings;

    audioOutputs = app.getAudioDriversInfo();
    audioDeviceBox = comboBox("audioDevice");
    int selected = 0;
    for (std::size_t i = 0; i < audioOutputs.size(); ++i) {
        const int id = static_cast<int>(i) + 1;
        audioDeviceBox->addItem(juce::String(audioOutputs[i]->getDescription().c_str()), id);
        // The test for 0 keeps the first match if two outputs report the same id.
        if (selected == 0 && audioOutputs[i]->getUniqueID() == settings.AudioOutDevice)
            selected = id;
    }
    // A device no driver offers now leaves the first entry chosen.
    if (selected == 0 && !audioOutputs.empty())
        selected = 1;
    // With no outputs at all nothing is selected; `apply()` then computes -1 and leaves the audio
    // device alone.
    if (selected != 0)
        audioDeviceBox->setSelectedId(selected, juce::dontSendNotification);
    page.addRow("Audio Device:", audioDeviceBox);

    sampleRateBox = comboBox("sampleRate");
    for (int i = 0; i < 8; ++i)
        sampleRateBox->addItem(juce::String(static_cast<int>(kSampleRates[i])), i + 1);
    sampleRateBox->setSelectedId(sampleRateItem(settings.SampleRate), juce::dontSendNotification);
    page.addRow("Sample Rate:", sampleRateBox);

    audioBufferBox = comboBox("audioBuffer");
    for (int i = 0; i < 7; ++i)
        audioBufferBox->addItem(juce::String(kBufferMs[i]) + " ms", i + 1);
    audioBufferBox->setSelectedId(bufferItem(settings.AudioDriverBufferSizeMs), juce::dontSendNotification);
    page.addRow("Audio Buffer:", audioBufferBox);

    delayCompensationBox = comboBox("delayCompensation");
    delayCompensationBox->addItem("Off", 1);
    delayCompensationBox->addItem("Constrained", 2);
    delayCompensationBox->addItem("Full", 3);
    // Stored 0 to 2 become items 1 to 3. The clamp makes a value outside that range show the
    // nearest choice, so 5 appears as "Full".
    delayCompensationBox->setSelectedId(std::clamp(settings.LatencyCompensation, 0, 2) + 1,
                                        juce::dontSendNotification);
    page.addRow("Delay Compensation:", delayCompensationBox);
}

void PreferencesDialog::buildMidiPage() {
    Page& page = addPage("MIDI");
    const ApplicationSettings& settings = app.settings;
    // Splits the devices by direction and keeps their order. Toggle i belongs to `midiInputs[i]`,
    // which is how `apply()` finds the id for a checked box.
    for (driverInfo& device : app.getMidiDriversInfo())
        (device.isOutput ? midiOutputs : midiInputs).push_back(std::move(device));

    auto* caption = new juce::Label(juce::String(), "MIDI Inputs (none checked = all devices):");
    page.addWideRow(caption, false);

    auto* list = new ToggleList();
    list->setComponentID("midiInputList");
    for (std::size_t i = 0; i < midiInputs.size(); ++i) {
        const driverInfo& input = midiInputs[i];
        // An input without an id starts checked whatever the settings hold.
        const bool checked = input.id.empty() || storedInputsHold(settings.CurrentMidiInDevs, input.id);
        juce::ToggleButton* button =
            toggle(juce::String::fromUTF8(input.name.c_str()), "midiInput" + juce::String(static_cast<int>(i)), checked);
        // The list has no layout of its own, so each toggle is placed here: the fourth, index 3,
        // sits at y = 66. The list's size set below must cover them all, as the viewport scrolls
        // over exactly that area.
        button->setBounds(4, kToggleHeight * static_cast<int>(i), 400, kToggleHeight);
        midiInputToggles.push_back(list->add(button));
    }
    list->setSize(410, kToggleHeight * static_cast<int>(midiInputs.size()));
    midiInputList = list;
    auto* viewport = new juce::Viewport();
    viewport->setComponentID("midiInputs");
    // The `true` makes the viewport delete the list, and with it the toggles; the pointers kept in
    // the dialog are only borrowed.
    viewport->setViewedComponent(list, true);
    viewport->setScrollBarsShown(true, false);
    page.addWideRow(viewport, true);

    midiOutputBox = comboBox("midiOutput");
    midiOutputBox->addItem("<none>", 1);
    int selected = 1;
    for (std::size_t k = 0; k < midiOutputs.size(); ++k) {
        const int id = static_cast<int>(k) + 2;
        midiOutputBox->addItem(juce::String::fromUTF8(midiOutputs[k].name.c_str()), id);
        if (selected == 1 && midiOutputs[k].id == settings.CurrentMidiOutDev)
            selected = id;
    }
    midiOutputBox->setSelectedId(selected, juce::dontSendNotification);
    page.addRow("MIDI Output:", midiOutputBox);
}

void PreferencesDialog::buildLocationsPage() {
    Page& page = addPage("Locations");
    addFolderRow(page, "Modules (MVM):", moduleFolderEditor, app.getFolderInfo(L"mvm")->folder, "moduleFolder");
    addFolderRow(page, "MIDI Files:", midiFolderEditor, app.getFolderInfo(L"mid")->folder, "midiFolder");
    addFolderRow(page, "Audio Files:", audioFolderEditor, app.getFolderInfo(L"wav")->folder, "audioFolder");
}

void PreferencesDialog::buildGeneralPage() {
    Page& page = addPage("General");
    const ApplicationSettings& settings = app.settings;

    reopenLastProjectToggle = toggle("Re-open last project on startup", "reopenLastProject", settings.LoadLastFile);
    // The empty label keeps the toggle in line with the controls of the labelled rows.
    page.addRow({}, reopenLastProjectToggle);
    enableUndoToggle = toggle("Enable undo", "enableUndo", settings.UndoEnabled);
    page.addRow({}, enableUndoToggle);

    themeBox = comboBox("theme");
    themeBox->addItem("System Default", 1);
    themeBox->addItem("Light", 2);
    themeBox->addItem("Dark", 3);
    // Any stored text other than "Light" or "Dark" counts as the system default.
    themeBox->setSelectedId(settings.ThemePreference == "Light"  ? 2
                            : settings.ThemePreference == "Dark" ? 3
                                                                 : 1,
                            juce::dontSendNotification);
    page.addRow("Theme:", themeBox);

    lineStyleBox = comboBox("lineStyle");
    lineStyleBox->addItem("Straight", 1);
    lineStyleBox->addItem("Curved", 2);
    lineStyleBox->setSelectedId(settings.DefaultLineStyle == "Curved" ? 2 : 1, juce::dontSendNotification);
    page.addRow("Default Line Style:", lineStyleBox);
}

void PreferencesDialog::addFolderRow(Page& page, const juce::String& labelText, juce::TextEditor*& editorOut,
                                     const std::wstring& folder, const juce::String& id) {
    auto* row = new FolderRow();
    row->editor.setComponentID(id);
    row->browseButton.setComponentID(id + "Browse");
    row->editor.setText(juce::String(folder.c_str()), false);
    juce::TextEditor* editor = &row->editor;
    // The plain editor pointer is enough here: button and editor are members of the same row and
    // go together.
    row->browseButton.onClick = [this, editor] { browseFolder(*editor); };
    editorOut = editor;
    page.addRow(labelText, row);
}

void PreferencesDialog::browseFolder(juce::TextEditor& editor) {
    auto chooser = std::make_unique<juce::FileChooser>("Choose folder", juce::File(editor.getText()), juce::String(),
                                                       true, false);
    juce::FileChooser& launched = *chooser;
    // The chooser has to outlive this call because its result arrives later. It lives on the heap,
    // so `launched` stays valid after the move and when the vector grows.
    folderChoosers.push_back(std::move(chooser));
    juce::Component::SafePointer<juce::TextEditor> target(&editor);
    launched.launchAsync(juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                         [target](const juce::FileChooser& done) {
                             // Cancelling yields an empty file, which leaves the text as it was.
                             const juce::File result = done.getResult();
                             if (target != nullptr && result != juce::File())
                                 target->setText(result.getFullPathName(), false);
                         });
}

// Reads every control back with the offset its page used. The sample rate and buffer calls are
// skipped when the id is outside the table, as it is with nothing selected.
void PreferencesDialog::apply() {
    const int device = audioDeviceBox->getSelectedId() - 1;
    if (device >= 0 && device < static_cast<int>(audioOutputs.size()))
        app.SetAudioOutput(audioOutputs[static_cast<std::size_t>(device)]->getUniqueID());

    const int rate = sampleRateBox->getSelectedId();
    if (rate >= 1 && rate <= 8)
        app.SetSampleRate(kSampleRates[rate - 1]);

    const int buffer = audioBufferBox->getSelectedId();
    if (buffer >= 1 && buffer <= 7)
        app.SetLatency(kBufferMs[buffer - 1]);

    app.setLatencyCompensation(
        static_cast<ElatencyContraintType>(std::clamp(delayCompensationBox->getSelectedId() - 1, 0, 2)));

    // Builds the form that `storedInputsHold()` reads: with "a" and "c" checked out of a, b and c
    // the result is "a", a line feed and "c", without one at the end. None checked gives an empty
    // text.
    std::string inputs;
    for (std::size_t i = 0; i < midiInputToggles.size(); ++i) {
        if (!midiInputToggles[i]->getToggleState())
            continue;
        if (!inputs.empty())
            inputs += '\n';
        inputs += midiInputs[i].id;
    }
    app.settings.CurrentMidiInDevs = inputs;

    const int output = midiOutputBox->getSelectedId() - 2;
    app.settings.CurrentMidiOutDev =
        output >= 0 && output < static_cast<int>(midiOutputs.size()) ? midiOutputs[static_cast<std::size_t>(output)].id
                                                                     : std::string();

    app.getFolderInfo(L"mvm")->folder = wideText(moduleFolderEditor->getText());
    app.getFolderInfo(L"mid")->folder = wideText(midiFolderEditor->getText());
    app.getFolderInfo(L"wav")->folder = wideText(audioFolderEditor->getText());

    app.settings.LoadLastFile = reopenLastProjectToggle->getToggleState();
    app.SetUndoEnabled(enableUndoToggle->getToggleState());
    // The toggle is filled from this field the next time the dialog opens, so it is written along
    // with the call above.
    app.settings.UndoEnabled = enableUndoToggle->getToggleState();

    const int theme = themeBox->getSelectedId();
    app.settings.ThemePreference = theme == 2 ? "Light" : theme == 3 ? "Dark" : "SystemDefault";
    // 1 is light and 0 is dark. The system default is resolved to the desktop's mode at the moment
    // of OK. The version below goes up only when the mode really changes.
    const int mode = theme == 2 ? 1 : theme == 3 ? 0 : juce::Desktop::getInstance().isDarkModeActive() ? 0 : 1;
    if (vorn::ui::themeModeStorage() != mode) {
        ++vorn::ui::themeVersion();
        vorn::ui::themeModeStorage() = mode;
    }

    app.settings.DefaultLineStyle = lineStyleBox->getSelectedId() == 2 ? "Curved" : "Straight";

    // Saving follows all the assignments so that the file holds the new values; the views are
    // refreshed after the theme and line style are in place.
    app.SaveSettings();
    app.refreshAllStructureViews();
}

// ---------------------------------------------------------------------------
// PreferencesHolder

PreferencesHolder::PreferencesHolder(std::unique_ptr<PreferencesDialog> preferencesDialog,
                                     std::function<void()> applied)
    : dialog(std::move(preferencesDialog)), onApplied(std::move(applied)) {
    okButton.setComponentID("ok");
    cancelButton.setComponentID("cancel");
    addAndMakeVisible(*dialog);
    addAndMakeVisible(okButton);
    addAndMakeVisible(cancelButton);
    // `close()` has its own check, but it comes after the settings are written, so a second click
    // must be stopped here to avoid applying twice.
    okButton.onClick = [this] {
        if (answered)
            return;
        dialog->apply();
        if (onApplied)
            onApplied();
        close(1);
    };
    cancelButton.onClick = [this] { close(0); };
    setSize(dialog->getWidth(), dialog->getHeight() + kButtonStrip);
}

PreferencesHolder::~PreferencesHolder() {
    // The dialog and buttons are members of this object and are detached before they are
    // destroyed.
    removeAllChildren();
}

// The first answer wins. Outside a `DialogWindow` the call only marks the holder as answered.
void PreferencesHolder::close(int result) {
    if (answered)
        return;
    answered = true;
    if (auto* window = findParentComponentOfClass<juce::DialogWindow>())
        window->exitModalState(result);
}

// At 520 by 404 the dialog gets the upper 360 and the buttons sit at y = 368, 28 high, with OK at
// x = 420 and Cancel at 322. In a narrow window OK takes its width first, then the gap, then
// Cancel: 100 usable leaves Cancel 2.
void PreferencesHolder::resized() {
    const int strip = std::min(kButtonStrip, getHeight());
    dialog->setBounds(0, 0, getWidth(), getHeight() - strip);
    const int top = getHeight() - strip + 8;
    const int buttonHeight = std::max(0, strip - 16);
    const int usable = std::max(0, getWidth() - 20);
    const int okWidth = std::min(90, usable);
    const int okX = 10 + usable - okWidth;
    okButton.setBounds(okX, top, okWidth, buttonHeight);
    const int gap = std::min(8, usable - okWidth);
    const int cancelWidth = std::min(90, usable - okWidth - gap);
    cancelButton.setBounds(okX - gap - cancelWidth, top, cancelWidth, buttonHeight);
}

// ---------------------------------------------------------------------------
// Opening

void PreferencesDialog::show(MorvalentApp& app, juce::Component* parent, std::function<void()> onApplied) {
    auto holder = std::make_unique<PreferencesHolder>(std::make_unique<PreferencesDialog>(app), std::move(onApplied));
    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = "Preferences";
    // From here the options own the holder, and launching passes it on to the window.
    options.content.setOwned(holder.release());
    options.componentToCentreAround = parent;
    options.dialogBackgroundColour = parent != nullptr
                                         ? parent->findColour(juce::ResizableWindow::backgroundColourId)
                                         : juce::Colours::darkgrey;
    // Escape acts as the title bar's close button and does not run OK's handler, so nothing is
    // written.
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;
    // Read before launching, because the options give up the content when the window is created.
    const juce::Rectangle<int> contentSize = options.content->getLocalBounds();
    if (juce::DialogWindow* window = options.launchAsync()) {
        // The window was sized for JUCE's own frame before it took the native one.
        window->setContentComponentSize(contentSize.getWidth(), contentSize.getHeight());
        // Centred after the resize, since the position depends on the final window size.
        window->centreAroundComponent(parent, window->getWidth(), window->getHeight());
    }
}

}  // namespace morvalent_juce
