// The preferences dialog on a real application in a temporary home, with the
// null driver, the JUCE driver over a test device type and a stand-in MIDI
// driver: what the controls start from, what OK writes, and that Cancel,
// Escape and the close button write nothing.

#include "frontend-juce/PreferencesDialog.h"

#include "app/ApplicationSettings.h"
#include "app/FolderTable.h"
#include "app/MorvalentApp.h"
#include "document/CContainer.h"
#include "document/CommandMgr.h"
#include "document/MorvalentDoc.h"
#include "drivers/test_audio_device.h"
#include "engine/IO_None.h"
#include "foundation/Notifier.h"
#include "foundation/home_sandbox.h"
#include "frontend-juce/drivers/IO_Juce.h"
#include "fake_zenity.h"
#include "host_test_support.h"
#include "uikit/builders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using morvalent_juce::FolderRow;
using morvalent_juce::PreferencesDialog;
using morvalent_juce::PreferencesHolder;

/// A MIDI driver whose devices the test chooses; it opens nothing.
class StandInMidi final : public IMidiDriver {
public:
    // The order of this list matters to the tests: inputs and outputs are numbered separately, so
    // the second input becomes the control midiInput1 even when an output stands between them.
    explicit StandInMidi(std::vector<driverInfo> devices) : devices_(std::move(devices)) {}
    std::vector<driverInfo> GetDriverList() override { return devices_; }
    int Setup(const std::string&, const std::string&, IO_base*, MidiInputCallback) override { return 0; }
    int Stop() override { return 0; }
    void Output(int, int, const unsigned char*) override {}
    // The offset is a result passed by reference, so it is set here rather than left as the caller
    // had it.
    void StartStreams(std::chrono::steady_clock::time_point, int& startOffsetMs) override { startOffsetMs = 0; }
    void PlayBuffer(unsigned int) override {}
    void TimeSync(int, int, int&, int&, int&, int&) override {}
    bool IsMidiOutInUse() const override { return false; }
    bool IsMidiInOpen() const override { return false; }
    int GetBufferSwitchPeriod() const override { return 0; }
    int GetMidiTimeCorrection() const override { return 0; }
    void SetErrorCallback(std::function<void(const wchar_t*)>) override {}

private:
    std::vector<driverInfo> devices_;
};

// The last field tells the direction: false for an input, true for an output. The index counts
// within one direction.
driverInfo input(int index, const char* id, const char* name) {
    return {index, id, name, false};
}
driverInfo output(int index, const char* id, const char* name) {
    return {index, id, name, true};
}

// Searches depth first and tests the root itself before its children, so the first match in child
// order wins. Null means that the id is nowhere below the root.
juce::Component* findIn(juce::Component& root, const juce::String& id) {
    if (root.getComponentID() == id)
        return &root;
    for (juce::Component* child : root.getChildren())
        if (juce::Component* found = findIn(*child, id))
            return found;
    return nullptr;
}

/// A control by its id on any tab (the tabbed component holds only the shown page).
template <class T>
T* control(PreferencesDialog& dialog, const juce::String& id) {
    juce::TabbedComponent& tabs = dialog.tabbedComponent();
    // The first component with the id decides the result. If it is not a T, the cast gives null
    // without the failure message below, and get() turns that null into an exception.
    for (int i = 0; i < tabs.getNumTabs(); ++i)
        if (juce::Component* found = findIn(*tabs.getTabContentComponent(i), id))
            return dynamic_cast<T*>(found);
    ADD_FAILURE() << "no control " << id;
    return nullptr;
}

std::vector<std::string> items(juce::ComboBox& box) {
    std::vector<std::string> texts;
    for (int i = 0; i < box.getNumItems(); ++i)
        texts.push_back(box.getItemText(i).toStdString());
    return texts;
}

// Gives each test an application with fixed devices in a sandboxed home. A test changes the
// settings, calls build() to make a dialog from them, works its controls and calls apply(), which
// does the work of OK without a window.
class Preferences : public HomeSandbox {
protected:
    void SetUp() override {
        HomeSandbox::SetUp();
        // The theme mode is shared by the whole process, so its value is kept here and put back in
        // TearDown; otherwise a test that applies a theme would affect later ones.
        themeMode = vorn::ui::themeModeStorage();
        app = std::make_unique<MorvalentApp>();
        app->addAudioDriver(std::make_unique<IO_None>());
        auto driver = std::make_unique<IO_Juce>();
        // The driver is given the behaviour member, which is declared before app and is therefore
        // destroyed after it.
        driver->deviceManager().addAudioDeviceType(std::make_unique<juce_driver_test::TestDeviceType>(
            "Alpha", juce::StringArray{"One", "Two"}, behaviour));
        app->addAudioDriver(std::move(driver));
        // The id "A" is the beginning of "AB", so a dialog that looked for ids as parts of the
        // stored text would check the wrong input.
        app->setMidiDriver(std::make_unique<StandInMidi>(std::vector<driverInfo>{
            input(0, "A", "Keys"), output(0, "X", "Synth"), input(1, "AB", "Pads"), output(1, "Y", "Drums")}));
    }
    void TearDown() override {
        // The dialog was built on the application, so it has to go first.
        dialog.reset();
        app.reset();
        vorn::ui::themeModeStorage() = themeMode;
        HomeSandbox::TearDown();
    }

    // Replaces an earlier dialog, so references to its controls end here. Settings must be in
    // place before the call, because the controls take their starting values when the dialog is
    // constructed.
    PreferencesDialog& build() {
        dialog = std::make_unique<PreferencesDialog>(*app);
        return *dialog;
    }
    // Throws on a missing control instead of returning a reference to nothing. GoogleTest reports
    // the exception as a failure of this test and goes on with the next one.
    template <class T>
    T& get(const juce::String& id) {
        T* found = control<T>(*dialog, id);
        if (found == nullptr)
            throw std::runtime_error(id.toStdString());
        return *found;
    }
    // Item ids start at 1 in display order; JUCE gives 0 when nothing is selected.
    int selected(const juce::String& id) { return get<juce::ComboBox>(id).getSelectedId(); }
    bool checked(const juce::String& id) { return get<juce::ToggleButton>(id).getToggleState(); }

    juce_driver_test::DeviceBehaviour behaviour;
    int themeMode = 1;
    std::unique_ptr<MorvalentApp> app;
    std::unique_ptr<PreferencesDialog> dialog;
};

TEST_F(Preferences, PagesAndItemsAreThoseOfEachTab) {
    build();
    EXPECT_EQ(dialog->getWidth(), 520);
    EXPECT_EQ(dialog->getHeight(), 360);
    EXPECT_EQ(dialog->tabbedComponent().getTabNames(), (juce::StringArray{"Audio", "MIDI", "Locations", "General"}));
    EXPECT_EQ(items(get<juce::ComboBox>("sampleRate")),
              (std::vector<std::string>{"11025", "22050", "44100", "48000", "88200", "96000", "176400", "192000"}));
    EXPECT_EQ(items(get<juce::ComboBox>("audioBuffer")),
              (std::vector<std::string>{"5 ms", "10 ms", "20 ms", "40 ms", "60 ms", "100 ms", "200 ms"}));
    EXPECT_EQ(items(get<juce::ComboBox>("delayCompensation")), (std::vector<std::string>{"Off", "Constrained", "Full"}));
    EXPECT_EQ(items(get<juce::ComboBox>("midiOutput")), (std::vector<std::string>{"<none>", "Synth", "Drums"}));
    EXPECT_EQ(items(get<juce::ComboBox>("theme")), (std::vector<std::string>{"System Default", "Light", "Dark"}));
    EXPECT_EQ(items(get<juce::ComboBox>("lineStyle")), (std::vector<std::string>{"Straight", "Curved"}));
    EXPECT_EQ(get<juce::ToggleButton>("reopenLastProject").getButtonText(), "Re-open last project on startup");
    EXPECT_EQ(get<juce::ToggleButton>("enableUndo").getButtonText(), "Enable undo");
    EXPECT_EQ(get<juce::TextButton>("moduleFolderBrowse").getButtonText(), "Browse...");

    // Collects one text for each row across the tabs: the row's own label, else the text of a
    // control that is itself a label, else "<wide>". The comparison therefore pins the order of
    // the rows as well as their wording.
    std::vector<std::string> labels;
    juce::TabbedComponent& tabs = dialog->tabbedComponent();
    for (int i = 0; i < tabs.getNumTabs(); ++i)
        for (const auto& row : dynamic_cast<PreferencesDialog::Page&>(*tabs.getTabContentComponent(i)).rows())
            labels.push_back(row.label ? row.label->getText().toStdString()
                                       : dynamic_cast<juce::Label*>(row.control.get()) != nullptr
                                             ? dynamic_cast<juce::Label&>(*row.control).getText().toStdString()
                                             : "<wide>");
    EXPECT_EQ(labels, (std::vector<std::string>{"Audio Device:", "Sample Rate:", "Audio Buffer:", "Delay Compensation:",
                                                "MIDI Inputs (none checked = all devices):", "<wide>", "MIDI Output:",
                                                "Modules (MVM):", "MIDI Files:", "Audio Files:", "", "", "Theme:",
                                                "Default Line Style:"}));
}

TEST_F(Preferences, ControlsStartFromTheStoredSettings) {
    struct Case {
        float rate;
        int buffer;
        int compensation;
        const char* theme;
        const char* lineStyle;
        // The expected item ids, counted from 1, for the five settings above.
        int rateItem, bufferItem, compensationItem, themeItem, lineItem;
    };
    for (const Case c : {
             Case{48000.0f, 5, 0, "Light", "Curved", 4, 1, 1, 2, 2},
             Case{32000.0f, 7, -1, "light", "curved", 3, 2, 1, 1, 1},
             Case{192000.0f, 150, 5, "Dark", "Straight", 8, 7, 3, 3, 1},
             Case{0.0f, 500, 2, "", "", 3, 7, 3, 1, 1},
             Case{11025.0f, 100, 1, "SystemDefault", "x", 1, 6, 2, 1, 1},
         }) {
        app->settings.SampleRate = c.rate;
        app->settings.AudioDriverBufferSizeMs = c.buffer;
        app->settings.LatencyCompensation = c.compensation;
        app->settings.ThemePreference = c.theme;
        app->settings.DefaultLineStyle = c.lineStyle;
        // The two switches get opposite values, so a dialog that mixed them up would fail. With
        // the limit at 100 the cases cover both states: buffers 5 and 7 give true and false, the
        // other three give false and true.
        app->settings.LoadLastFile = c.buffer < 100;
        app->settings.UndoEnabled = c.buffer >= 100;
        build();
        // A rate that is not in the list selects item 3, 44100, as 32000 shows; it is not moved to
        // the nearest rate.
        EXPECT_EQ(selected("sampleRate"), c.rateItem) << c.rate;
        // A size between two items takes the larger one: 7 selects 10 ms and 150 selects 200 ms.
        // Beyond the largest, 500 stays on the last item.
        EXPECT_EQ(selected("audioBuffer"), c.bufferItem) << c.buffer;
        // The item is the stored value plus 1, after the value is held within 0 to 2: -1 selects
        // item 1 and 5 selects item 3.
        EXPECT_EQ(selected("delayCompensation"), c.compensationItem) << c.compensation;
        // Names are matched with their case, so "light" is unknown and falls back to the first
        // item. The line style treats "curved" the same way.
        EXPECT_EQ(selected("theme"), c.themeItem) << c.theme;
        EXPECT_EQ(selected("lineStyle"), c.lineItem) << c.lineStyle;
        EXPECT_EQ(checked("reopenLastProject"), c.buffer < 100);
        EXPECT_EQ(checked("enableUndo"), c.buffer >= 100);
    }

    // The folder text starts from the application's folder table, so the test sets the entry there
    // and not a path in the settings.
    app->getFolderInfo(L"mid")->folder = L"/songs/midi";
    build();
    EXPECT_EQ(get<juce::TextEditor>("midiFolder").getText(), "/songs/midi");
}

TEST_F(Preferences, AudioDevicesComeInDriverOrderWithTheNullDriverFirst) {
    struct Case {
        const wchar_t* stored;
        int item;
    };
    // A stored name holds the driver, then the device type and the device, as in JUCE:Alpha:Two. A
    // device that is no longer present, such as JUCE:Gone:Away, selects the null driver.
    for (const Case c : {Case{L"JUCE:Alpha:Two", 4}, Case{L"JUCE:default", 2}, Case{L"<none>", 1},
                         Case{L"JUCE:Gone:Away", 1}, Case{L"", 1}}) {
        app->settings.AudioOutDevice = c.stored;
        build();
        EXPECT_EQ(items(get<juce::ComboBox>("audioDevice")),
                  (std::vector<std::string>{"<none>", "Default audio output", "Alpha: One", "Alpha: Two"}));
        EXPECT_EQ(selected("audioDevice"), c.item);
    }
    // Item 3 is shown as "Alpha: One", but what gets stored is the full name with the driver in
    // front, not the text on display.
    get<juce::ComboBox>("audioDevice").setSelectedId(3);
    dialog->apply();
    EXPECT_EQ(app->settings.AudioOutDevice, L"JUCE:Alpha:One");
}

TEST_F(Preferences, WithoutDevicesTheAudioDeviceStaysAndMidiSettingsBecomeEmpty) {
    // The dialog of the earlier application, if there is one, must go before that application is
    // replaced. The new one gets no drivers at all.
    dialog.reset();
    app = std::make_unique<MorvalentApp>();
    app->settings.AudioOutDevice = L"JUCE:Kept";
    app->settings.CurrentMidiInDevs = "A";
    app->settings.CurrentMidiOutDev = "X";
    build();
    EXPECT_EQ(get<juce::ComboBox>("audioDevice").getNumItems(), 0);
    EXPECT_EQ(selected("audioDevice"), 0);
    EXPECT_EQ(items(get<juce::ComboBox>("midiOutput")), std::vector<std::string>{"<none>"});
    // With no audio item selected, apply() leaves the stored device alone, so a machine without
    // devices does not lose the choice. The MIDI settings are rebuilt from the controls, and there
    // is nothing checked or chosen to write.
    dialog->apply();
    EXPECT_EQ(app->settings.AudioOutDevice, L"JUCE:Kept");
    EXPECT_EQ(app->settings.CurrentMidiInDevs, "");
    EXPECT_EQ(app->settings.CurrentMidiOutDev, "");
}

TEST_F(Preferences, MidiInputsMatchWholeStoredIdsAndOkStoresTheCheckedOnesInOrder) {
    struct Case {
        const char* stored;
        bool keys, pads;
    };
    // Stored ids are separated by line breaks and compared whole, in any order: "AB" checks Pads
    // but not Keys, and "B" checks neither although "AB" contains it.
    for (const Case c : {Case{"AB", false, true}, Case{"A", true, false}, Case{"AB\nA", true, true},
                         Case{"", false, false}, Case{"B", false, false}}) {
        app->settings.CurrentMidiInDevs = c.stored;
        build();
        EXPECT_EQ(checked("midiInput0"), c.keys) << c.stored;
        EXPECT_EQ(checked("midiInput1"), c.pads) << c.stored;
    }
    EXPECT_EQ(get<juce::ToggleButton>("midiInput1").getButtonText(), "Pads");

    // Checked in reverse order on purpose: the result below follows the order of the devices, not
    // that of the clicks. No notification is sent, so apply() has to read the state of the buttons
    // itself.
    get<juce::ToggleButton>("midiInput1").setToggleState(true, juce::dontSendNotification);
    get<juce::ToggleButton>("midiInput0").setToggleState(true, juce::dontSendNotification);
    dialog->apply();
    EXPECT_EQ(app->settings.CurrentMidiInDevs, "A\nAB");
    // The same dialog can be applied again, and the second call replaces the earlier list instead
    // of adding to it.
    get<juce::ToggleButton>("midiInput0").setToggleState(false, juce::dontSendNotification);
    get<juce::ToggleButton>("midiInput1").setToggleState(false, juce::dontSendNotification);
    dialog->apply();
    EXPECT_EQ(app->settings.CurrentMidiInDevs, "");
}

TEST_F(Preferences, AnInputWithoutIdStartsChecked) {
    // Replaces the driver before build(), because the dialog makes its input buttons from the
    // devices it finds at that moment.
    app->setMidiDriver(std::make_unique<StandInMidi>(std::vector<driverInfo>{input(0, "", "Any")}));
    app->settings.CurrentMidiInDevs = "A";
    build();
    EXPECT_TRUE(checked("midiInput0"));
}

TEST_F(Preferences, MidiOutputIsTheFirstWithTheStoredIdElseNone) {
    struct Case {
        const char* stored;
        int item;
        const char* written;
    };
    for (const Case c : {Case{"Y", 3, "Y"}, Case{"X", 2, "X"}, Case{"Z", 1, ""}, Case{"", 1, ""}}) {
        app->settings.CurrentMidiOutDev = c.stored;
        build();
        EXPECT_EQ(selected("midiOutput"), c.item) << c.stored;
        dialog->apply();
        EXPECT_EQ(app->settings.CurrentMidiOutDev, c.written) << c.stored;
    }
}

TEST_F(Preferences, OkWritesEveryControlAndTheSettingsFile) {
    build();
    // Items are picked by position: 4 is Alpha: Two, 6 is 96000, 3 is 20 ms and 2 is Constrained,
    // which is stored as 1.
    get<juce::ComboBox>("audioDevice").setSelectedId(4);
    get<juce::ComboBox>("sampleRate").setSelectedId(6);
    get<juce::ComboBox>("audioBuffer").setSelectedId(3);
    get<juce::ComboBox>("delayCompensation").setSelectedId(2);
    get<juce::ToggleButton>("midiInput1").setToggleState(true, juce::dontSendNotification);
    get<juce::ComboBox>("midiOutput").setSelectedId(3);
    // Folder texts are taken as typed: this folder does not exist and the next one is relative,
    // and both are expected back unchanged.
    get<juce::TextEditor>("moduleFolder").setText("/no/such/modules");
    get<juce::TextEditor>("midiFolder").setText("relative midi");
    get<juce::TextEditor>("audioFolder").setText("");
    get<juce::ToggleButton>("reopenLastProject").setToggleState(true, juce::dontSendNotification);
    // Turned over from its starting state rather than set to a fixed value, so the switch changes
    // whatever the default is.
    const bool undo = !checked("enableUndo");
    get<juce::ToggleButton>("enableUndo").setToggleState(undo, juce::dontSendNotification);
    get<juce::ComboBox>("theme").setSelectedId(3);
    get<juce::ComboBox>("lineStyle").setSelectedId(2);
    dialog->apply();

    // A second settings object is read back from the file and checked beside the one in memory, so
    // a value that reaches just one of them fails.
    ApplicationSettings stored;
    ASSERT_TRUE(readSettingsFile(getSettingFilePath(), stored));
    for (const ApplicationSettings* s : {&app->settings, &stored}) {
        EXPECT_EQ(s->AudioOutDevice, L"JUCE:Alpha:Two");
        EXPECT_EQ(s->SampleRate, 96000.0f);
        EXPECT_EQ(s->AudioDriverBufferSizeMs, 20);
        EXPECT_EQ(s->LatencyCompensation, 1);
        EXPECT_EQ(s->CurrentMidiInDevs, "AB");
        EXPECT_EQ(s->CurrentMidiOutDev, "Y");
        EXPECT_EQ(s->ModulePath, L"/no/such/modules");
        EXPECT_EQ(s->MidiPath, L"relative midi");
        EXPECT_EQ(s->AudioPath, L"");
        EXPECT_TRUE(s->LoadLastFile);
        EXPECT_EQ(s->UndoEnabled, undo);
        EXPECT_EQ(s->ThemePreference, "Dark");
        EXPECT_EQ(s->DefaultLineStyle, "Curved");
    }
    // Applying also has to update the running application: its folder table and its undo history
    // take the new values without a restart.
    EXPECT_EQ(app->getFolderInfo(L"mid")->folder, L"relative midi");
    EXPECT_EQ(app->undoHistory()->undoEnabled(), undo);
    // Storing a folder must not create it.
    EXPECT_FALSE(std::filesystem::exists("/no/such/modules"));
}

TEST_F(Preferences, ThemeModeFollowsTheChoiceAndItsVersionMovesOnlyOnAChange) {
    // Mode 0 is dark and 1 is light. The system choice follows the desktop, so its expected mode
    // is worked out on the machine that runs the test.
    const int darkDesktop = juce::Desktop::getInstance().isDarkModeActive() ? 0 : 1;
    struct Case {
        int item;
        const char* stored;
        int mode;
    };
    // Starts from light, so the first case chooses the mode already in force and has to leave the
    // version alone.
    vorn::ui::themeModeStorage() = 1;
    build();
    for (const Case c : {Case{2, "Light", 1}, Case{3, "Dark", 0}, Case{3, "Dark", 0}, Case{1, "SystemDefault", darkDesktop},
                         Case{2, "Light", 1}}) {
        // Read before apply(), since the expected step depends on the change: choosing Dark moves
        // the version by 1, and choosing it again moves it by 0. The system case may or may not be
        // a change, depending on the desktop.
        const int modeBefore = vorn::ui::themeModeStorage();
        const unsigned versionBefore = vorn::ui::themeVersion();
        get<juce::ComboBox>("theme").setSelectedId(c.item);
        dialog->apply();
        EXPECT_EQ(app->settings.ThemePreference, c.stored);
        EXPECT_EQ(vorn::ui::themeModeStorage(), c.mode) << c.stored;
        EXPECT_EQ(vorn::ui::themeVersion(), versionBefore + (c.mode != modeBefore ? 1u : 0u)) << c.stored;
    }
}

/// Keeps the codes a notifier sends.
struct CodeLog final : Notifiable {
    std::vector<int> codes;
    void OnNotify(Notifier* sender, int32_t code, void*) override {
        codes.push_back(code);
        // Leaves the notifier while it is still there to be left, so no registration outlives it.
        if (code == Notifier::GoingAwayCode)
            sender->UnRegisterObserver(this);
    }
};

TEST_F(Preferences, OkRedrawsTheStructureViewsAndKeepsTheUndoStepsUnlessTheSwitchChanges) {
    app->createNewDocument();
    app->Document()->OnNewDocument();
    CodeLog views;
    // The log is a local object, so it has to be unregistered before the test returns; the last
    // line does that.
    app->Document()->root()->RegisterObserver(&views);
    app->SetUndoEnabled(true);
    // Puts a step into the history, so that a dialog which cleared it on each OK would be noticed.
    app->undoHistory()->DoCheckpoint(L"Edit");
    ASSERT_EQ(app->undoHistory()->history().size(), 2u);

    // Built after undo is switched on, so the check box starts checked and the first apply()
    // changes nothing about it.
    build();
    ASSERT_TRUE(checked("enableUndo"));
    dialog->apply();
    EXPECT_EQ(app->undoHistory()->history().size(), 2u);
    EXPECT_TRUE(app->settings.UndoEnabled);
    // Other codes may arrive as well; what matters is that one OK sends this one exactly once.
    EXPECT_EQ(std::count(views.codes.begin(), views.codes.end(), 6), 1);

    // Turning the switch off is the case that does drop the history, and it must reach both the
    // settings and the running history.
    get<juce::ToggleButton>("enableUndo").setToggleState(false, juce::dontSendNotification);
    dialog->apply();
    EXPECT_TRUE(app->undoHistory()->history().empty());
    EXPECT_FALSE(app->settings.UndoEnabled);
    EXPECT_FALSE(app->undoHistory()->undoEnabled());
    app->Document()->root()->UnRegisterObserver(&views);
}

TEST(PreferencesLayout, PagesPlaceLabelsControlsAndTheStretchingRow) {
    using Rect = juce::Rectangle<int>;
    // A page works without a dialog, so its layout can be checked with plain components. The rows
    // hold their controls through smart pointers, which is why the test deletes none of them.
    PreferencesDialog::Page page;
    auto* first = new juce::Component();
    auto* wide = new juce::Component();
    auto* stretch = new juce::Component();
    page.addRow("Label:", first);
    page.addWideRow(wide, false);
    page.addWideRow(stretch, true);
    // A margin of 12 leaves 376 by 276. The label takes 150, and after a gap of 6 the control
    // starts at 168 and gets the remaining 220. Rows are 26 high and 6 apart, so they start at 12,
    // 44 and 76, and the stretching row takes 276 - 64 = 212.
    page.setSize(400, 300);
    const auto& rows = page.rows();
    EXPECT_EQ(rows[0].label->getBounds(), Rect(12, 12, 150, 26));
    EXPECT_EQ(rows[0].label->getJustificationType(), juce::Justification::centredRight);
    EXPECT_EQ(first->getBounds(), Rect(168, 12, 220, 26));
    EXPECT_EQ(wide->getBounds(), Rect(12, 44, 376, 26));
    EXPECT_EQ(stretch->getBounds(), Rect(12, 76, 376, 276 - 64));

    // Too small: nothing negative, rows cut to what is left.
    page.setSize(100, 40);
    // The margins leave 76 by 16. The label is cut to that, which leaves its control no width, and
    // no row may pass the bottom margin at 40 - 12 = 28.
    EXPECT_EQ(rows[0].label->getBounds(), Rect(12, 12, 76, 16));
    EXPECT_EQ(first->getBounds().getWidth(), 0);
    for (const auto& row : rows) {
        EXPECT_GE(row.control->getHeight(), 0);
        EXPECT_LE(row.control->getBottom(), 28);
    }

    FolderRow folder;
    // The button keeps its 80 at the right edge, and the editor gets the rest less a gap of 4: 300
    // - 80 - 4 = 216.
    folder.setSize(300, 26);
    EXPECT_EQ(folder.browseButton.getBounds(), Rect(220, 0, 80, 26));
    EXPECT_EQ(folder.editor.getBounds(), Rect(0, 0, 216, 26));
    // Just 2 are left beside the button, less than the gap, so the editor's width stops at 0
    // instead of going negative.
    folder.setSize(82, 26);
    EXPECT_EQ(folder.browseButton.getBounds(), Rect(2, 0, 80, 26));
    EXPECT_EQ(folder.editor.getBounds(), Rect(0, 0, 0, 26));
}

TEST_F(Preferences, HolderPutsOkAndCancelInTheStripAndTheMidiListScrollsVertically) {
    using Rect = juce::Rectangle<int>;
    PreferencesHolder holder(std::make_unique<PreferencesDialog>(*app), {});
    EXPECT_EQ(holder.getWidth(), 520);
    // The dialog's 360 plus a strip of 44 for the buttons.
    EXPECT_EQ(holder.getHeight(), 404);
    EXPECT_EQ(holder.preferences().getBounds(), Rect(0, 0, 520, 360));
    // Placed from the right edge: 520 - 10 - 90 = 420, and Cancel a gap of 8 further left at 322.
    // In height the strip keeps 8 free above and below, which leaves 28.
    EXPECT_EQ(holder.okButton.getBounds(), Rect(420, 368, 90, 28));
    EXPECT_EQ(holder.cancelButton.getBounds(), Rect(322, 368, 90, 28));
    EXPECT_EQ(holder.okButton.getButtonText(), "OK");
    EXPECT_EQ(holder.cancelButton.getButtonText(), "Cancel");
    // In a small holder OK keeps its width and Cancel gives way: it gets what lies between the
    // margin at 10 and 50 - 8 = 42, so 32.
    holder.setSize(150, 30);
    EXPECT_EQ(holder.okButton.getBounds(), Rect(50, 8, 90, 14));
    EXPECT_EQ(holder.cancelButton.getBounds(), Rect(10, 8, 32, 14));

    auto* viewport = control<juce::Viewport>(holder.preferences(), "midiInputs");
    ASSERT_NE(viewport, nullptr);
    // JUCE answers here whether the bar is enabled, not whether it is on screen, so two short rows
    // are enough for the check.
    EXPECT_TRUE(viewport->isVerticalScrollBarShown());
    EXPECT_FALSE(viewport->isHorizontalScrollBarShown());
    ASSERT_NE(viewport->getViewedComponent(), nullptr);
    // Two inputs at 22 each make 44. The position is left out of the comparison because the
    // viewport moves this component when it scrolls.
    EXPECT_EQ(viewport->getViewedComponent()->getBounds().withPosition(0, 0), Rect(0, 0, 410, 44));
    EXPECT_EQ(control<juce::ToggleButton>(holder.preferences(), "midiInput1")->getBounds(), Rect(4, 22, 400, 22));
}

// ---------------------------------------------------------------- the window

/// The open preferences window, or null.
juce::DialogWindow* preferencesWindow() {
    // Looks through JUCE's top-level windows and matches both the type and the title, so the
    // parent window of the tests is passed over.
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        if (auto* window = dynamic_cast<juce::DialogWindow*>(juce::Desktop::getInstance().getComponent(i)))
            if (window->getName() == "Preferences")
                return window;
    return nullptr;
}

/// A real pointer click at a screen point, while JUCE's messages run.
bool clickAt(juce::Point<int> point) {
    juce::ChildProcess xdotool;
    if (!xdotool.start(juce::StringArray{"xdotool", "mousemove", juce::String(point.x), juce::String(point.y),
                                         "click", "1"}))
        return false;
    // Waits by running messages instead of blocking, because the click is delivered to this same
    // thread. Success below means that xdotool ran properly, not that a button took the click.
    host_test::pumpUntil([&xdotool] { return !xdotool.isRunning(); });
    return xdotool.getExitCode() == 0;
}

// Says nothing about the outcome, so callers check preferencesWindow() afterwards.
void pumpUntilClosed() {
    host_test::pumpUntil([] { return preferencesWindow() == nullptr; });
}

// Counts the clicks a button takes.
struct Clicks final : juce::Button::Listener {
    int taken = 0;
    void buttonClicked(juce::Button*) override { ++taken; }
};

// A real click on the button once the dialog is on the X screen (a click sent before it is
// mapped lands on nothing), then a wait for the dialog to close. A click the button has not
// taken within 10 s was lost (seen on a loaded machine) and is sent again, three times at
// most; one it took is never repeated, so nothing is applied twice.
bool clickWhenShown(juce::Button& button) {
    juce::DialogWindow* window = preferencesWindow();
    // False means that a click could not be made at all. True does not promise that the dialog
    // closed, which the tests check themselves.
    if (window == nullptr || !host_test::pumpUntilOnScreen(*window))
        return false;
    Clicks clicks;
    button.addListener(&clicks);
    // The condition reads the counter and not the button, because a click that was taken may
    // already have closed the dialog and destroyed the button.
    for (int attempt = 0; attempt < 3 && clicks.taken == 0; ++attempt) {
        if (!clickAt(button.getScreenBounds().getCentre())) {
            // The listener is a local object, so it must be taken off the button before this early
            // return.
            button.removeListener(&clicks);
            return false;
        }
        host_test::pumpUntil([&clicks] { return clicks.taken > 0; }, 10);
    }
    // Once the window is gone the button must not be touched, and its listener list went with it.
    if (preferencesWindow() != nullptr)
        button.removeListener(&clicks); // the dialog, and so the button, is still there
    pumpUntilClosed();
    return true;
}

// Adds a real parent window and a saved settings file to the fixture, so that tests can open the
// dialog as the application does and compare the file before and after.
class PreferencesWindow : public Preferences {
protected:
    void SetUp() override {
        Preferences::SetUp();
        REQUIRE_DISPLAY();
        // These values differ from the ones that openAndChangeEverything() picks, so a write that
        // should not happen shows up.
        app->settings.SampleRate = 44100.0f;
        app->settings.CurrentMidiInDevs = "A";
        app->settings.LoadLastFile = false;
        app->SaveSettings();
        // Read after saving, so this is the exact content the file must still have when a dialog
        // is dismissed.
        before = readFile(getSettingFilePath());
        ASSERT_FALSE(before.empty());
        parent = std::make_unique<juce::DocumentWindow>("Parent", juce::Colours::navy, 0);
        parent->setBounds(100, 100, 800, 600);
        parent->setVisible(true);
    }
    void TearDown() override {
        // A test that failed or threw may leave its dialog open. It works on the application and
        // was opened over the parent, so it goes before both.
        if (auto* window = preferencesWindow())
            delete window;
        parent.reset();
        Preferences::TearDown();
    }

    /// Shows the dialog and changes every control in it.
    PreferencesHolder& openAndChangeEverything() {
        // The dialog is shown without waiting for an answer, so messages are run for a moment
        // before the window is looked up. The callback counts how often an answer was applied.
        PreferencesDialog::show(*app, parent.get(), [this] { ++applied; });
        host_test::pumpFor(100);
        juce::DialogWindow* window = preferencesWindow();
        if (window == nullptr)
            throw std::runtime_error("no preferences window");
        // The returned holder belongs to the window, so the reference is good only until the
        // dialog closes.
        auto& holder = dynamic_cast<PreferencesHolder&>(*window->getContentComponent());
        PreferencesDialog& d = holder.preferences();
        control<juce::ComboBox>(d, "audioDevice")->setSelectedId(3);
        control<juce::ComboBox>(d, "sampleRate")->setSelectedId(8);
        control<juce::ComboBox>(d, "audioBuffer")->setSelectedId(1);
        control<juce::ComboBox>(d, "delayCompensation")->setSelectedId(3);
        // Swaps the checked input from Keys to Pads, so the stored "A" would become "AB".
        // Notifications are sent here, as they are for a user's click.
        control<juce::ToggleButton>(d, "midiInput0")->setToggleState(false, juce::sendNotification);
        control<juce::ToggleButton>(d, "midiInput1")->setToggleState(true, juce::sendNotification);
        control<juce::ComboBox>(d, "midiOutput")->setSelectedId(2);
        control<juce::TextEditor>(d, "audioFolder")->setText("/elsewhere");
        control<juce::ToggleButton>(d, "reopenLastProject")->setToggleState(true, juce::sendNotification);
        control<juce::ToggleButton>(d, "enableUndo")->setToggleState(true, juce::sendNotification);
        control<juce::ComboBox>(d, "theme")->setSelectedId(2);
        control<juce::ComboBox>(d, "lineStyle")->setSelectedId(2);
        return holder;
    }
    // Checks the file, the settings in memory, the folder table and the callback separately, since
    // an OK reaches all of them and a partial write would otherwise go unseen.
    void expectNothingWritten() {
        EXPECT_EQ(readFile(getSettingFilePath()), before);
        EXPECT_EQ(app->settings.SampleRate, 44100.0f);
        EXPECT_EQ(app->settings.CurrentMidiInDevs, "A");
        EXPECT_EQ(app->settings.AudioOutDevice, L"");
        EXPECT_FALSE(app->settings.LoadLastFile);
        EXPECT_EQ(app->getFolderInfo(L"wav")->folder, L"");
        EXPECT_EQ(applied, 0);
    }

    std::string before;
    std::unique_ptr<juce::DocumentWindow> parent;
    int applied = 0;
};

TEST_F(PreferencesWindow, OpensModalFixedAndCentredOverTheMainWindow) {
    PreferencesDialog::show(*app, parent.get(), {});
    host_test::pumpFor(100);
    juce::DialogWindow* window = preferencesWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isCurrentlyModal());
    EXPECT_FALSE(window->isResizable());
    EXPECT_TRUE(window->isUsingNativeTitleBar());
    EXPECT_EQ(window->getContentComponent()->getWidth(), 520);
    EXPECT_EQ(window->getContentComponent()->getHeight(), 404);
    // The dialog takes its background from the parent it is shown over, not from a colour of its
    // own.
    EXPECT_EQ(window->getBackgroundColour(), parent->findColour(juce::ResizableWindow::backgroundColourId));
    // Centring halves the sizes, and an odd difference rounds, so a pixel either way is accepted.
    EXPECT_LE(std::abs(window->getBounds().getCentreX() - parent->getBounds().getCentreX()), 1);
    EXPECT_LE(std::abs(window->getBounds().getCentreY() - parent->getBounds().getCentreY()), 1);
}

TEST_F(PreferencesWindow, ARealClickOnOkAppliesSavesAndCloses) {
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no xdotool (package xdotool)";
    PreferencesHolder& holder = openAndChangeEverything();
    // A click that could not be made ends the test here, because the checks below would then fail
    // for the wrong reason. After this line the holder must not be used.
    ASSERT_TRUE(clickWhenShown(holder.okButton)) << "the dialog never came on the X screen, or xdotool failed";
    EXPECT_EQ(preferencesWindow(), nullptr);
    EXPECT_EQ(applied, 1);
    ApplicationSettings stored;
    ASSERT_TRUE(readSettingsFile(getSettingFilePath(), stored));
    // Read from the file rather than from memory: item 8 of the rates is 192000, and the swapped
    // inputs leave just "AB".
    EXPECT_EQ(stored.SampleRate, 192000.0f);
    EXPECT_EQ(stored.AudioOutDevice, L"JUCE:Alpha:One");
    EXPECT_EQ(stored.CurrentMidiInDevs, "AB");
    EXPECT_EQ(stored.AudioPath, L"/elsewhere");
    EXPECT_EQ(stored.ThemePreference, "Light");
}

TEST_F(PreferencesWindow, ARealClickOnCancelWritesNothing) {
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no xdotool (package xdotool)";
    PreferencesHolder& holder = openAndChangeEverything();
    ASSERT_TRUE(clickWhenShown(holder.cancelButton)) << "the dialog never came on the X screen, or xdotool failed";
    EXPECT_EQ(preferencesWindow(), nullptr);
    // Includes the callback count, so Cancel must not report an applied change either.
    expectNothingWritten();
}

// Clicks queued behind the first answer (a quick double click) arrive while the dialog is still there.
TEST_F(PreferencesWindow, ClicksAfterTheFirstAnswerChangeNothing) {
    PreferencesHolder& holder = openAndChangeEverything();
    // The handlers are called directly, with no messages run between them, so the second and third
    // answers reach a dialog that has been answered but not yet removed.
    holder.okButton.onClick();
    holder.okButton.onClick();
    holder.cancelButton.onClick();
    pumpUntilClosed();
    EXPECT_EQ(preferencesWindow(), nullptr);
    EXPECT_EQ(applied, 1);

    PreferencesHolder& again = openAndChangeEverything();
    // The same with Cancel first: the later OK must not win, so the count stays at the 1 from the
    // first dialog.
    again.cancelButton.onClick();
    again.okButton.onClick();
    pumpUntilClosed();
    EXPECT_EQ(applied, 1);
}

TEST_F(PreferencesWindow, EscapeAndTheCloseButtonWriteNothing) {
    PreferencesHolder& holder = openAndChangeEverything();
    // Typed into a folder text, Escape goes on to the window.
    juce::Component* editor = control<juce::TextEditor>(holder.preferences(), "audioFolder");
    // False tells JUCE that the key was not used, and it then offers the key to the parent
    // components. An editor that kept the key would stop Escape from closing the dialog.
    EXPECT_FALSE(editor->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    juce::Component* window = preferencesWindow();
    ASSERT_TRUE(window->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    pumpUntilClosed();
    EXPECT_EQ(preferencesWindow(), nullptr);
    expectNothingWritten();

    // A fresh dialog for the second way out. The reference values still hold because Escape wrote
    // nothing.
    openAndChangeEverything();
    preferencesWindow()->closeButtonPressed();
    pumpUntilClosed();
    EXPECT_EQ(preferencesWindow(), nullptr);
    expectNothingWritten();
}

TEST_F(PreferencesWindow, TheFolderChooserReplacesTheTextQuietlyAndGoesWithTheDialog) {
    host_test::FakeZenity zenity;
    if (!juce::FileChooser::isPlatformDialogAvailable())
        GTEST_SKIP() << "JUCE looked for zenity before the stand-in was on PATH";
    const juce::File workingFolder = juce::File::getCurrentWorkingDirectory();  // the chooser moves it
    build();
    auto& editor = get<juce::TextEditor>("midiFolder");
    // False keeps this first text from sending a change notice, and the counter is attached
    // afterwards, so it sees just what the chooser does.
    editor.setText("/start/here", false);
    int notices = 0;
    editor.onTextChange = [&notices] { ++notices; };

    setenv("FAKE_ZENITY_ANSWER", "/chosen/folder", 1);
    // The click only starts the chooser; its answer comes later through the message loop, so the
    // test waits for the text to change.
    get<juce::TextButton>("midiFolderBrowse").onClick();
    host_test::pumpUntil([&editor] { return editor.getText() != "/start/here"; });
    EXPECT_EQ(editor.getText(), "/chosen/folder");
    // The chosen folder is put into the editor without a change notice.
    EXPECT_EQ(notices, 0);
    const juce::String passed = zenity.arguments.loadFileAsString();
    EXPECT_TRUE(passed.contains("--title=Choose folder")) << passed;
    EXPECT_TRUE(passed.contains("--directory")) << passed;

    setenv("FAKE_ZENITY_ANSWER", "", 1);
    get<juce::TextButton>("midiFolderBrowse").onClick();
    // No change is expected, so there is nothing to wait for, and a fixed time gives a wrong write
    // the chance to happen.
    host_test::pumpFor(500);
    EXPECT_EQ(editor.getText(), "/chosen/folder");
    // The two Browse clicks so far have each started a chooser of their own.
    EXPECT_EQ(dialog->folderChooserCount(), 2u);

    // Still open when the dialog goes: it is ended with it and writes nothing.
    setenv("FAKE_ZENITY_ANSWER", "/late/answer", 1);
    // Holds the answer back long enough that this chooser is still running when the dialog is
    // destroyed just below.
    setenv("FAKE_ZENITY_DELAY", "30", 1);
    get<juce::TextButton>("audioFolderBrowse").onClick();
    host_test::pumpFor(100);
    dialog.reset();
    // Messages run once more after the dialog is gone, so a late callback that still used its
    // editor would show up here.
    host_test::pumpFor(100);
    EXPECT_EQ(app->getFolderInfo(L"wav")->folder, L"");
    // The working folder belongs to the whole process, so it is put back for the tests that
    // follow.
    workingFolder.setAsCurrentWorkingDirectory();
}

}  // namespace
