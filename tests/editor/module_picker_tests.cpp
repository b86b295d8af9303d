// The type-to-insert module picker on a structure canvas of a real document:
// opening it, the keyboard a dialog host lends it, filtering, text editing,
// hover and the insert, closing, the caret blink and what it draws.
#include "document/CUG.h"
#include "document/editing_fixture.h"
#include "editor/MfcDocPresenter.h"
#include "editor/ModulePicker.h"
#include "editor/QueryFace.h"
#include "editor/ViewBase.h"
#include "foundation/conversion.h"
#include "foundation/TimerManager.h"
#include "foundation/root_operations.h"
#include "uikit/host_doubles.h"
#include "uikit/recording_context.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using vorn::ReturnCode;
using vorn::drawing::Point;
using vorn::drawing::Rect;

// A double click is the same press with 0x4000 added, so that one bit decides whether the picker
// opens.
constexpr int kPress = 0x01 | 0x10;
constexpr int kDoubleClick = 0x01 | 0x10 | 0x4000;
constexpr int kShift = 0x10000;
// These codes are also the character codes of "%", "'" and "." for 37, 39 and 46, so the picker
// has to treat them as keys before it considers typing them.
constexpr int kLeft = 37, kRight = 39, kBackspace = 8, kDelete = 46;

/// A structure or panel canvas that builds nothing from the view model.
class Canvas final : public MV2::ViewBase {
public:
    explicit Canvas(int type) : ViewBase({7968.0f, 7968.0f}), viewType(type) {}
    // Left empty so that modules in the document get no views here; the tests look at the document
    // and the picker instead.
    void BuildModules(Json::Value*, std::map<int, MV2::ModuleView*>&) override {}
    int getViewType() override { return viewType; }
    std::string getSkinName() override { return "default"; }
    MV2::ConnectorViewBase* createCable(MV2::CableType, int, int) override { return nullptr; }
    int viewType;
};

/// Notes, when a module is added, whether the canvas still showed its picker.
struct InsertWatch final : Notifiable {
    // Holds a reference to the fixture's view pointer, so each notification looks at the canvas
    // the fixture points to at that moment.
    explicit InsertWatch(Canvas*& v) : view(v) {}
    // The order of closing and inserting can only be seen from inside the notification, since the
    // picker is gone by the time the press returns in either order.
    void OnNotify(Notifier*, int32_t code, void*) override {
        if (code == 17)
            pickerShownAtInsert = view->getModulePicker() != nullptr;
    }
    Canvas*& view;
    // Stays empty if code 17 never arrives, which a plain bool could not tell from "the picker was
    // closed".
    std::optional<bool> pickerShownAtInsert;
};

// Gathers the text, cursor and both selection bounds, so a test compares them in one step. A bound
// of -1 is the value a new picker starts with.
struct EditState {
    std::wstring text;
    int cursor, start, end;
    bool operator==(const EditState&) const = default;
};

// GoogleTest uses this to print both sides of a failed comparison. It has to live in the namespace
// of EditState to be found.
std::ostream& operator<<(std::ostream& out, const EditState& s) {
    return out << '"' << WStringToUtf8(s.text) << "\" cursor " << s.cursor << " selection " << s.start << ".."
               << s.end;
}

// Compares exactly, without tolerance, which suits the whole-number coordinates used in these
// tests.
bool sameRect(const Rect& a, const Rect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

class ModulePickerTest : public EditingTest {
protected:
    // The plugins are chosen for the filter tests: Noise holds "osc" only in its category, Phase
    // Dist Osc only in its name, and Mäander brings a letter outside A to Z. The history is
    // cleared after registering, so the tests start without earlier steps.
    ModulePickerTest() {
        factory.RegisterPluginsXml(R"(<PluginList>
            <Plugin id="Osc1" name="Oscillator" category="Waveform"><Audio><Pin name="Out" datatype="float" direction="out"/></Audio></Plugin>
            <Plugin id="PD" name="Phase Dist Osc" category="Waveform"><Audio><Pin name="Out" datatype="float" direction="out"/></Audio></Plugin>
            <Plugin id="Noise" name="Noise" category="Oscillators"><Audio><Pin name="Out" datatype="float" direction="out"/></Audio></Plugin>
            <Plugin id="Meander" name="Mäander" category="Waveform"><Audio><Pin name="Out" datatype="float" direction="out"/></Audio></Plugin>
          </PluginList>)");
        editing.ClearHistory();
        view = openView(256);
    }
    // The destructor body runs before the members and the base fixture are destroyed, so the
    // canvases are released while the host and the document still exist.
    ~ModulePickerTest() override {
        for (Canvas* v : views)
            v->release();
    }

    // Gives the canvas its presenter, host and size, in that order, and records it for release in
    // the destructor. The caller must not release the returned pointer.
    Canvas* openView(int viewType) {
        auto* v = new Canvas(viewType);
        v->Init(new MV2::MfcDocPresenter(root, viewType, nullptr));
        v->setHost(static_cast<vorn::api::IDrawingHost*>(&host));
        const Rect window{0, 0, 800, 600};
        v->arrange(&window);
        views.push_back(v);
        return v;
    }
    // Gives null both when no picker is shown and when the shown one is of another type.
    ModulePicker* picker() const { return dynamic_cast<ModulePicker*>(view->getModulePicker()); }
    // The canvas owns the picker, so the returned reference is good only until the picker closes.
    // With the default point the box, 100 wide and 80 high, covers 100,200 to 200,280.
    ModulePicker& open(Point at = {100, 200}) {
        EXPECT_TRUE(view->DoModulePicker(at));
        EXPECT_NE(picker(), nullptr);
        return *picker();
    }
    // Usable only once a picker has been given a listener. The host keeps its own reference, so
    // the listener can still be sent keys after the picker has closed.
    host_doubles::KeyListener& keys() { return *host.keyListener; }
    std::vector<std::string> labels() const {
        std::vector<std::string> found;
        for (const auto& row : picker()->rows())
            found.push_back(row.label);
        return found;
    }
    EditState state() const {
        const ModulePicker& p = *picker();
        return {p.text(), p.cursor(), p.selectionStart(), p.selectionEnd()};
    }
    // Each round stands for 16 ms, and the caret timer of 62 ms fires on every fourth, at 64 ms.
    // Tests therefore write four rounds per tick.
    static void pumpBlink(int times) {
        for (int i = 0; i < times; ++i)
            vorn::TimerManager::instance().pump(16);
    }
    // Reads the document and not the canvas, so an insert is counted even though this canvas
    // builds no module views.
    std::vector<CUG*> modules() {
        return childrenOf<CUG>(root);
    }

    host_doubles::Host host;
    std::vector<Canvas*> views;
    Canvas* view = nullptr;
    // Every entry of the fixture's database, in key order (groups first by name, none before all).
    const std::vector<std::string> everything{"Container", "Gain",    "IO Mod",     "Line",          "Mixer",
                                              "Noise",     "Mäander", "Oscillator", "Phase Dist Osc"};
};

}  // namespace

TEST_F(ModulePickerTest, ADoubleClickOnEmptyEditableCanvasOpensItAtThePointAndStartsNoRubberBand) {
    struct Case {
        const char* what;
        int viewType;
        bool locked;
        int flags;
        bool opens;
    };
    for (const Case& c : {Case{"double click on the structure", 256, false, kDoubleClick, true},
                          Case{"plain press", 256, false, kPress, false},
                          Case{"double click on a locked panel", 128, true, kDoubleClick, false}}) {
        SCOPED_TRACE(c.what);
        // The lock is set before the canvas is opened, so the canvas meets the locked document
        // from the start.
        root->setLocked(c.locked);
        Canvas* v = openView(c.viewType);
        const ReturnCode answer = v->onPointerDown({40, 50}, c.flags);
        auto* shown = dynamic_cast<ModulePicker*>(v->getModulePicker());
        EXPECT_EQ(shown != nullptr, c.opens);
        if (c.opens) {
            EXPECT_EQ(answer, 0);
            // The box starts at the press point and is 100 by 80, so 40,50 gives 140,130.
            const Rect r = shown->getLayoutRect();
            EXPECT_TRUE(sameRect(r, {40, 50, 140, 130})) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
            EXPECT_EQ(v->getCapture(), nullptr) << "the press drew no rubber band";
            EXPECT_EQ(v->children().back().get(), shown);
        }
        v->DismissModulePicker();
        // A plain press may leave the canvas holding the capture, so it is let go before the next
        // case.
        v->releaseCapture();
        root->setLocked(false);
    }
}

TEST_F(ModulePickerTest, ANewPickerStartsEmptyAndItsFirstArrangeListsEveryEntryAndTakesTheKeyboard) {
    // Made straight from the presenter and never arranged, to show the state before the first
    // arrange fills the rows.
    std::unique_ptr<ModulePicker> made(view->Presenter()->createModulePicker(view));
    EXPECT_EQ(made->getModuleHandle(), -1);
    EXPECT_EQ(made->tickCount(), 0);
    EXPECT_EQ(made->hoverRow(), -1);
    EXPECT_EQ((EditState{made->text(), made->cursor(), made->selectionStart(), made->selectionEnd()}),
              (EditState{L"", 0, -1, -1}));
    // "none" differs from the empty text, so a picker that has not filtered yet can be told from
    // one that has applied an empty filter.
    EXPECT_EQ(made->appliedFilter(), L"none");
    EXPECT_TRUE(made->rows().empty());
    made.reset();

    ModulePicker& p = open({100, 200});
    EXPECT_EQ(labels(), everything);
    EXPECT_EQ(p.appliedFilter(), L"");
    // ASSERT, because keys() dereferences the listener on the next lines.
    ASSERT_EQ(host.keyListenersMade, 1);
    EXPECT_TRUE(sameRect(host.lastRect, {100, 200, 200, 280}));
    EXPECT_EQ(keys().shows, 1);
    EXPECT_TRUE(p.hasKeyListener());

    // Three rounds make 48 ms, which is short of the interval; the fourth passes it.
    pumpBlink(3);
    EXPECT_EQ(p.tickCount(), 0);
    pumpBlink(1);
    EXPECT_EQ(p.tickCount(), 1) << "62 ms fires every 64 ms under the 16 ms pump";

    const Rect window{0, 0, 800, 600};
    view->arrange(&window);
    EXPECT_EQ(host.keyListenersMade, 1) << "a later arrange keeps the listener it has";
    EXPECT_TRUE(sameRect(p.getLayoutRect(), {100, 200, 200, 280}));
}

TEST_F(ModulePickerTest, WithoutADialogHostItListsEverythingAndTakesNoKeys) {
    host.offersDialogs = false;
    // The fixture handed the host over while it still offered dialogs, so it is handed over again
    // after the switch.
    view->setHost(static_cast<vorn::api::IDrawingHost*>(&host));
    ModulePicker& p = open();
    EXPECT_EQ(labels(), everything);
    EXPECT_FALSE(p.hasKeyListener());
    EXPECT_EQ(host.keyListenersMade, 0);
}

// The text is searched in the category and name joined by a backslash. "osc" finds Noise through
// "Oscillators", and "waveform\o" reaches across the separator, so it keeps only Oscillator. A
// typed capital Ä stays as it is and does not match the small ä in Mäander.
TEST_F(ModulePickerTest, TypedTextKeepsTheEntriesWhoseKeyContainsItLowerCasedFromAToZOnly) {
    struct Case {
        std::wstring typed;
        std::vector<std::string> rows;
    };
    for (const Case& c : {Case{L"osc", {"Noise", "Oscillator", "Phase Dist Osc"}},
                          Case{L"OSC", {"Noise", "Oscillator", "Phase Dist Osc"}},
                          Case{L"waveform\\o", {"Oscillator"}},
                          Case{L"\u00e4", {"Mäander"}},
                          Case{L"\u00c4", {}},
                          Case{L"zzz", {}}}) {
        SCOPED_TRACE(WStringToUtf8(c.typed));
        open();
        keys().type(c.typed);
        EXPECT_EQ(labels(), c.rows);
        // Closing the picker gives the next case a new one with empty text.
        view->DismissModulePicker();
    }
}

// The filter has to widen again as well as narrow: two Backspaces remove "ph", and the empty text
// lists everything.
TEST_F(ModulePickerTest, DeletingWhatWasTypedBringsBackEveryEntryAndCaretMovesKeepTheRows) {
    open();
    keys().type(L"ph");
    EXPECT_EQ(labels(), (std::vector<std::string>{"Phase Dist Osc"}));
    keys().down(kLeft);
    keys().down(kRight);
    EXPECT_EQ(labels(), (std::vector<std::string>{"Phase Dist Osc"}));
    keys().down(kBackspace);
    keys().down(kBackspace);
    EXPECT_EQ(labels(), everything);
}

// Plain typing leaves both bounds at -1, while a plain Left or Right sets them to the cursor. On
// "abc", Shift+Left moves the cursor from 3 to 2 and the start to 2 but leaves the end at -1,
// which Backspace takes as the end of the text, so "c" goes. With a plain Left first, the bounds
// are already 2, and Shift+Left then selects from 1 to 2.
TEST_F(ModulePickerTest, KeysEditTheTextCaretAndSelection) {
    struct Key {
        int code;
        // The default lets a case write an unshifted key as its code alone.
        int flags = 0;
    };
    const Key shiftLeft{kLeft, kShift}, shiftRight{kRight, kShift};
    struct Case {
        const char* what;
        std::wstring typed;
        std::vector<Key> keys;
        EditState after;
    };
    const std::vector<Case> cases{
        {"Shift+Left keeps the end at -1", L"abc", {shiftLeft}, {L"abc", 2, 2, -1}},
        {"Backspace then erases from the start to the end", L"abc", {shiftLeft, {kBackspace}}, {L"ab", 2, 2, 2}},
        {"after Left, Shift+Left selects one character", L"abc", {{kLeft}, shiftLeft}, {L"abc", 1, 1, 2}},
        {"after Right, Shift+Left selects one character", L"abc", {{kLeft}, {kRight}, shiftLeft}, {L"abc", 2, 2, 3}},
        {"typing inserts at the cursor and keeps the bounds", L"abc", {{kLeft}, shiftLeft, {'x'}}, {L"axbc", 2, 1, 2}},
        {"Delete without a selection erases at the cursor", L"abc", {{kLeft}, {kLeft}, {kDelete}}, {L"ac", 1, 1, 1}},
        {"37, 39 and 46 are keys, not characters", L"a", {{37}, {39}, {37}, {46}}, {L"", 0, 0, 0}},
        {"Up and Down (38, 40) type neither & nor (", L"ab", {{38}, {40}, {kLeft}, {38}, {40}}, {L"ab", 1, 1, 1}},
        {"control characters and Tab, Enter, Escape type nothing", L"a", {{0}, {1}, {9}, {13}, {27}}, {L"a", 1, -1, -1}},
        {"Shift+Right from a start of -1 erases from 0 with Backspace", L"ab", {shiftRight, {kBackspace}}, {L"", 0, 0, 0}},
        {"and with Delete", L"ab", {shiftRight, {kDelete}}, {L"", 0, 0, 0}},
        {"Shift+Left at 0 on no text, then Delete and Backspace", L"", {shiftLeft, {kDelete}, {kBackspace}}, {L"", 0, 0, 0}},
        {"Shift+Left to 0 then Delete erases to the end", L"ab", {shiftLeft, shiftLeft, {kDelete}}, {L"", 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        open();
        keys().type(c.typed);
        // The listener answers 0 for keys that change nothing too, such as Escape or Up.
        for (const Key& k : c.keys)
            EXPECT_EQ(keys().down(k.code, k.flags), 0);
        EXPECT_EQ(state(), c.after);
        view->DismissModulePicker();
    }
}

TEST_F(ModulePickerTest, AnEditRestartsTheBlinkAndRepaintsTheBoxButBackspaceAtTheStartDoesNothing) {
    ModulePicker& p = open({100, 200});
    // Eight rounds give two ticks. The count must not be zero here, or the restart checked below
    // could not be seen.
    pumpBlink(8);
    ASSERT_EQ(p.tickCount(), 2);
    host.invalidated.clear();

    // There is no text and no selection, so nothing is erased, and neither the blink nor the
    // screen is touched.
    keys().down(kBackspace);
    EXPECT_EQ(state(), (EditState{L"", 0, -1, -1}));
    EXPECT_EQ(p.tickCount(), 2);
    EXPECT_TRUE(host.invalidated.empty());

    keys().down('a');
    EXPECT_EQ(p.tickCount(), 0);
    ASSERT_EQ(host.invalidated.size(), 1u);
    // One edit asks for one repaint covering the whole box, because the rows may change along with
    // the text.
    EXPECT_TRUE(sameRect(host.invalidated[0], {100, 200, 200, 280}));
}

// The repaint comes on ticks 8 and 16 and on none between, so seven ticks leave the host's list
// empty.
TEST_F(ModulePickerTest, TheCaretBlinksByRepaintingEveryEightTicks) {
    ModulePicker& p = open();
    host.invalidated.clear();
    pumpBlink(4 * 7);
    EXPECT_EQ(p.tickCount(), 7);
    EXPECT_TRUE(host.invalidated.empty());
    pumpBlink(4);
    EXPECT_EQ(host.invalidated.size(), 1u);
    pumpBlink(4 * 8);
    EXPECT_EQ(p.tickCount(), 16);
    EXPECT_EQ(host.invalidated.size(), 2u);
}

TEST_F(ModulePickerTest, HoverRowFollowsThePointerHeightOnlyAndRepaintsNothing) {
    ModulePicker& p = open({100, 200});
    // Besides IO Mod and Mixer this keeps all three entries of "Waveform", whose category holds an
    // "m".
    keys().type(L"m");  // five keys hold an "m"
    ASSERT_EQ(p.rows().size(), 5u);
    host.invalidated.clear();
    struct Case {
        float below;
        int row;
    };
    // Lines are 12 high and the first one is the text, so 30 below the top is in the third line
    // and gives row 1. Above row 0 the result is -1, and 200 is held at the last row, 4. The x of
    // -500 lies far outside the box and changes nothing.
    for (const Case& c : {Case{-30, -1}, Case{5, -1}, Case{11, -1}, Case{12, 0}, Case{30, 1}, Case{200, 4}}) {
        EXPECT_EQ(p.onPointerMove({-500, 200 + c.below}, 0), -1);
        EXPECT_EQ(p.hoverRow(), c.row) << c.below;
    }
    EXPECT_TRUE(host.invalidated.empty());

    // This time the move goes through the canvas, so the point has to lie inside the box: 230 less
    // 200 is 30, again row 1.
    view->onPointerMove({150, 230}, 0);
    EXPECT_EQ(p.hoverRow(), 1) << "the canvas hands the picker moves over its rectangle";
}

TEST_F(ModulePickerTest, APressOnAHoveredRowClosesThePickerThenInsertsThatModuleAsOneStep) {
    // Registered before the press so that it sees the insert while it happens.
    InsertWatch watch(view);
    root->RegisterObserver(&watch);
    open({100, 200});
    keys().type(L"osc");
    const std::size_t stepsBefore = editing.history.history().size();

    // No move comes first, so the press point alone must settle the row: 30 below the top is row 1
    // of Noise, Oscillator and Phase Dist Osc.
    EXPECT_EQ(view->onPointerDown({150, 230}, kPress), 0);  // row 1, "Oscillator"

    EXPECT_EQ(view->getModulePicker(), nullptr);
    ASSERT_TRUE(watch.pickerShownAtInsert.has_value());
    EXPECT_FALSE(*watch.pickerShownAtInsert) << "the picker closes before the insert";
    const std::vector<CUG*> now = modules();
    ASSERT_EQ(now.size(), 1u);
    EXPECT_EQ(now[0]->moduleType, factory.GetById(L"Osc1"));
    const RectL placed = now[0]->getViewObRect(256);
    // Exactly one more step in the history, so a single Undo takes the whole insert back.
    ASSERT_EQ(editing.history.history().size(), stepsBefore + 1);
    EXPECT_EQ(entries().back(), L"Insert Module");

    // Undoes the insert and adds the same module through the presenter at the same point. That
    // placement serves as the reference, so the test needs no fixed coordinates.
    editing.history.Undo();
    ASSERT_TRUE(modules().empty());
    view->Presenter()->AddModule(L"Osc1", {150, 230});
    ASSERT_EQ(modules().size(), 1u);
    const RectL dropped = modules()[0]->getViewObRect(256);
    EXPECT_EQ(placed.left, dropped.left) << "placed as a drop at the press point";
    EXPECT_EQ(placed.top, dropped.top);

    // A late key from the listener the closed picker let go of reaches nothing.
    EXPECT_EQ(keys().count, 1);
    EXPECT_EQ(keys().down('x'), -1);
    // The watch is a local and must be taken off the document before it goes out of scope.
    root->UnRegisterObserver(&watch);
}

TEST_F(ModulePickerTest, APressWithNoRowUnderItInsertsNothing) {
    struct Case {
        const char* what;
        float y;
        std::wstring typedAfterHover;
        bool stillOpen;
    };
    for (const Case& c : {Case{"on the text line", 205, L"", true},
                          Case{"on a row that the filter has since removed", 250, L"ph", true}}) {
        SCOPED_TRACE(c.what);
        ModulePicker& p = open({100, 200});
        // With every entry listed, 50 below the top is in the fifth line, which stores row 3.
        // Typing "ph" then leaves one row. The press goes straight to the picker, which uses the
        // stored row and finds no entry there.
        view->onPointerMove({150, c.y}, 0);
        keys().type(c.typedAfterHover);
        EXPECT_EQ(p.onPointerDown({150, c.y}, kPress), -1);
        EXPECT_EQ(view->getModulePicker() != nullptr, c.stillOpen);
        EXPECT_TRUE(modules().empty());
        view->DismissModulePicker();
    }
    // A press outside the box has to go through the canvas, since it is the canvas that closes the
    // picker.
    open({100, 200});
    view->onPointerDown({400, 400}, kPress);
    EXPECT_EQ(view->getModulePicker(), nullptr) << "a press elsewhere dismisses it";
    EXPECT_TRUE(modules().empty());
}

// It is the release of these keys that closes the picker; pressing them only types nothing. Enter
// closes too, and does not insert the first or the hovered entry.
TEST_F(ModulePickerTest, ReleasingEscapeTabOrEnterClosesWithoutInserting) {
    for (int key : {27, 9, 13}) {
        SCOPED_TRACE(key);
        open();
        keys().type(L"osc");
        keys().up('o');
        ASSERT_NE(view->getModulePicker(), nullptr) << "other keys do nothing on release";
        keys().up(key);
        EXPECT_EQ(view->getModulePicker(), nullptr);
        EXPECT_TRUE(modules().empty());
        EXPECT_EQ(keys().count, 1) << "the picker let go of its listener";
    }
}

TEST_F(ModulePickerTest, LosingTheKeyboardReleasesTheListenerOnceAndCloses) {
    open();
    // One reference belongs to the host double and one to the picker.
    EXPECT_EQ(keys().count, 2);
    keys().loseFocus();
    EXPECT_EQ(view->getModulePicker(), nullptr);
    EXPECT_EQ(keys().count, 1);
    // The listener reports the loss once more, but it no longer has a callback to reach, so it
    // answers -1 and the count does not drop a second time.
    EXPECT_EQ(keys().loseFocus(), -1);
    EXPECT_EQ(keys().count, 1);
}

// A refresh destroys the picker without the usual closing call. The listener outlives it in the
// host, so the picker must detach itself on destruction, or the next key would call into a
// destroyed object.
TEST_F(ModulePickerTest, ACanvasRebuildThatDropsThePickerLeavesItsListenerCallingNothing) {
    open();
    view->Presenter()->RefreshView();
    EXPECT_EQ(view->getModulePicker(), nullptr);
    EXPECT_EQ(keys().count, 1);
    EXPECT_EQ(keys().down('a'), -1);
    EXPECT_EQ(keys().up(27), -1);
}

TEST_F(ModulePickerTest, DrawsTheBoxSelectionTextCaretAndTheRowsThatFit) {
    ModulePicker& p = open({100, 200});
    keys().type(L"m");  // five rows
    // Shift+Left moves the cursor to 0 with the start at 0, and Shift+Right brings it back to 1
    // and sets the end to 1. That selects "m" with the cursor behind it.
    keys().down(kLeft, kShift);
    keys().down(kRight, kShift);
    ASSERT_EQ(state(), (EditState{L"m", 1, 0, 1}));
    // 40 below the top is in the fourth line, which is row 2.
    p.onPointerMove({0, 200 + 40}, 0);  // row 2

    recording::Context context;
    vorn::drawing::Graphics graphics(&context);
    p.render(graphics);

    // The fills come in drawing order: the box, the selection, then the hovered row. Coordinates
    // are relative to the box, so row 2 spans 36 to 48, below the text line and two rows.
    const auto fills = context.of("fillRectangle");
    ASSERT_EQ(fills.size(), 3u);
    EXPECT_TRUE(sameRect(fills[0].rect, {0, 0, 100, 80}));
    EXPECT_EQ(fills[0].colour.a, 0.75f);
    EXPECT_EQ(fills[0].colour.r + fills[0].colour.g + fills[0].colour.b, 0.0f);
    EXPECT_TRUE(sameRect(fills[1].rect, {0, 0, 6, 12})) << "the selection, measured with the text format";
    EXPECT_EQ(fills[1].colour.a, 0.3f);
    EXPECT_TRUE(sameRect(fills[2].rect, {0, 36, 100, 48})) << "the hovered row";
    EXPECT_EQ(fills[2].colour.g, vorn::drawing::Colors::Orange.g);

    const auto texts = context.of("drawTextU");
    std::vector<std::string> drawn;
    for (const auto& call : texts)
        drawn.push_back(call.text);
    EXPECT_EQ(drawn, (std::vector<std::string>{"m", "IO Mod", "Mixer", "Mäander", "Oscillator", "Phase Dist Osc"}));
    // Text 0 is the typed line, so the index of each later text is also its line number. Five rows
    // and the text line take 72 of the 80 units, so all of them fit.
    for (std::size_t i = 1; i < texts.size(); ++i)
        EXPECT_TRUE(sameRect(texts[i].rect, {0, 12.0f * i, 100, 12.0f * (i + 1)})) << i;
    EXPECT_EQ(context.factory.familiesAsked, (std::vector<std::string>{"Arial", "Arial"}))
        << "one format for the text line, one for the rows; their size 12 shows in the heights measured";

    const auto lines = context.of("drawLine");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(sameRect(lines[0].rect, {6, 0, 6, 12})) << "the caret after the first character";
    EXPECT_EQ(lines[0].strokeWidth, 1.0f);

    pumpBlink(4 * 8);  // bit 3 of the tick count set: the caret is hidden
    recording::Context blinked;
    vorn::drawing::Graphics blinkedGraphics(&blinked);
    p.render(blinkedGraphics);
    EXPECT_TRUE(blinked.of("drawLine").empty());
}

TEST_F(ModulePickerTest, TheFirstRowIsDrawnEvenWhenTheBoxIsShorter) {
    ModulePicker& p = open({100, 200});
    // The new height of 10 is less than a single line of 12. The text line, drawn even when empty,
    // and the first row still appear, and the second row does not.
    p.arrange({100, 200, 200, 210});
    recording::Context context;
    vorn::drawing::Graphics graphics(&context);
    p.render(graphics);
    EXPECT_EQ(context.texts(), (std::vector<std::string>{"", "Container"}));
}

TEST_F(ModulePickerTest, AnswersOnlyItsKeyboardFaceAndCountsNothing) {
    ModulePicker& p = open();
    struct Case {
        const vorn::api::Guid* id;
        ReturnCode answer;
    };
    for (const Case& c : {Case{&vorn::api::IKeyListenerCallback::guid, 0}, Case{&vorn::api::IUnknown::guid, 0},
                          Case{&vorn::api::IDialogHost::guid, -2}}) {
        // Starts as a non-null value, so the test can see that a refused interface sets the
        // pointer to null and does not just leave it alone.
        void* face = reinterpret_cast<void*>(1);
        EXPECT_EQ(p.queryInterface(c.id, &face), c.answer);
        EXPECT_EQ(face, c.answer == 0 ? static_cast<void*>(static_cast<vorn::api::IKeyListenerCallback*>(&p))
                                      : nullptr);
    }
    // The answers stay at 1 whatever is called, because the canvas owns the picker and references
    // do not decide its lifetime.
    EXPECT_EQ(p.addRef(), 1);
    EXPECT_EQ(p.release(), 1);
    keys().type(L"ab");
    // The clipboard calls report success but leave the text, the cursor and the bounds as they
    // were.
    EXPECT_EQ(p.cut(nullptr), 0);
    EXPECT_EQ(p.copy(nullptr), 0);
    EXPECT_EQ(p.paste("zz", 2), 0);
    EXPECT_EQ(state(), (EditState{L"ab", 2, -1, -1}));
}
