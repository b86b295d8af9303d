/*
 * Runs the properties panel against an application object with a real document, with test doubles
 * for the drawing host and the drawing context. A test calls launch() first, then show() to choose
 * the object on display, which discards the panel's view tree, and paint(), which rebuilds it and
 * records the drawing calls. It then finds views in the tree, fires their callbacks as a finished
 * edit would, and compares the pins, parameters, settings or recorded calls. View pointers die
 * with the tree, so they have to be looked up again after a rebuild. The module database and the
 * theme mode outlive a single test, which is why kinds are registered once and the theme is
 * restored by a guard.
 */
#include <gtest/gtest.h>

#include "app/app_fixture.h"
#include "document/CLine2.h"
#include "document/CommandMgr.h"
#include "document/CUG.h"
#include "document/plug4.h"
#include "editor/ColorSwatchView.h"
#include "editor/PropertiesBrowser.h"
#include "editor/view_tree.h"
#include "export/ExportAsPlugin.h"
#include "foundation/ParameterFieldType.h"
#include "parameters/CPatchManager.h"
#include "parameters/PatchParameter_base.h"
#include "registry/ModuleDescriptionExport.h"
#include "registry/UgDatabase.h"
#include "uikit/host_doubles.h"
#include "uikit/recording_context.h"

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace vorn::ui::builder;
using vorn::drawing::Rect;

// Kinds of this test only, registered once in the program's module database.
const char* const kTestKinds = R"(<PluginList>
  <Plugin id="Sheet Pins" name="Pin Sheet">
    <Audio>
      <Pin name="Count" datatype="int" default="3"/>
      <Pin name="Level" datatype="float" default="0.5"/>
      <Pin name="Ticked" datatype="bool" default="1"/>
      <Pin name="Tint" datatype="struct:color" default="FF0000"/>
      <Pin name="Sample" datatype="string" isFilename="true" metadata="wav"/>
      <Pin name="Hidden" datatype="float" private="true"/>
      <Pin name="Driven" datatype="float"/>
      <Pin name="Choice" datatype="enum" metadata="A,B,C" default="1"/>
      <Pin name="Huge" datatype="int64"/>
      <Pin name="Named" datatype="float" autoRename="true"/>
      <Pin name="Out" datatype="float" direction="out"/>
      <Pin name="Spare" datatype="float" autoRename="true" autoDuplicate="true"/>
    </Audio>
  </Plugin>
  <Plugin id="Sheet Params" name="Param Sheet">
    <Parameters>
      <Parameter id="0" name="Gain" datatype="float" default="0.5"/>
      <Parameter id="1" name="Bank" datatype="string" default="zebra"/>
      <Parameter id="2" name="Sound" datatype="string" default="apple" isFilename="true" metadata="wav"/>
      <Parameter id="3" name="Mode" datatype="enum" metadata="Off=0,On=1"/>
    </Parameters>
    <Audio><Pin name="Out" datatype="float" direction="out"/></Audio>
  </Plugin>
  <Plugin id="Sheet Quiet" name="Quiet Sheet">
    <Audio><Pin name="Out" datatype="float" direction="out"/></Audio>
  </Plugin>
</PluginList>)";

/// Counts whole rebuilds and opens the form's lists to the tests.
class Panel : public PropertiesBrowser {
public:
    using PropertiesBrowser::PropertiesBrowser;
    using Form::environment;
    // The count goes up before the base class builds the tree, so tests compare it with an earlier
    // reading rather than with an absolute number.
    void renderVisuals() override {
        ++rebuilds;
        PropertiesBrowser::renderVisuals();
    }
    // Both lists run between a head and a tail sentinel, so a list is empty when its head points
    // straight at its tail. The conversions to the two base types pick which head and tail are
    // meant.
    bool listsEmpty() const {
        const displayList& visuals = *this;
        const mouseList& targets = *this;
        return visuals.head.next == &visuals.tail && targets.head.next == &targets.tail;
    }
    int rebuilds = 0;
};

// Counts the settings saves and still performs them, so a test can check both how often a save
// happened and what reached the settings file.
class SheetApp : public TestApp {
public:
    void SaveSettings() override {
        ++saves;
        TestApp::SaveSettings();
    }
    int saves = 0;
};

// Sets the global theme mode for one scope and puts back the mode found at construction. The
// restore also holds when a test writes the mode again inside the scope, or leaves early through a
// failed ASSERT.
struct ThemeMode {
    explicit ThemeMode(int mode) : saved(vorn::ui::themeModeStorage()) { vorn::ui::themeModeStorage() = mode; }
    ~ThemeMode() { vorn::ui::themeModeStorage() = saved; }
    int saved;
};

// Reads the text a label or text field shows at this moment. Any other kind of view gives an empty
// string, and so does null, because dynamic_cast of a null pointer yields null.
std::string textOf(const View* view) {
    if (auto* label = dynamic_cast<const TextLabelView*>(view))
        return label->text.get();
    if (auto* edit = dynamic_cast<const TextEditView*>(view))
        return edit->text.get();
    return {};
}

// Compares edges with a tolerance because the layout multiplies by fractions such as 0.4, which
// binary floats can't hold exactly.
void expectRect(const Rect& r, float l, float t, float rr, float b) {
    EXPECT_NEAR(r.left, l, 1e-4);
    EXPECT_NEAR(r.top, t, 1e-4);
    EXPECT_NEAR(r.right, rr, 1e-4);
    EXPECT_NEAR(r.bottom, b, 1e-4);
}

// Holds the application, one panel and the recorders, plus helpers that look things up in the
// current tree or the current design. The lookups keep nothing between calls, so they stay valid
// after a rebuild, while the pointers they returned earlier do not.
class PropertiesBrowserTest : public AppTest {
protected:
    void SetUp() override {
        // Goes straight to the sandbox's set-up, because the application is created here as a
        // SheetApp and not by the AppTest step.
        HomeSandbox::SetUp();
        auto made = std::make_unique<SheetApp>();
        // The plain pointer is taken before the move and does not own anything; it gives access to
        // the save counter while app keeps the object alive.
        sheetApp = made.get();
        app = std::move(made);
        auto driver = std::make_unique<IO_None>();
        none = driver.get();
        app->addAudioDriver(std::move(driver));
        app->setWindow(&window);
    }
    void TearDown() override {
        // The panel was built on the application, so it is released before the base class takes
        // that down. It is null when a test ended before launch() created it.
        if (panel != nullptr)
            panel->release();
        AppTest::TearDown();
    }

    /// The application with a document holding one oscillator (handle 8), and a 270 by 400 panel.
    void launch(float width = 270) {
        // The order matters: the application starts, the test kinds are registered, the document
        // opens, and the panel is created, given its host, arranged and initialised. Settings a
        // test wants the first panel to read must be written before this call.
        start();
        CModuleFactory* factory = CModuleFactory::Instance();
        // The factory is a process-wide singleton, so kinds registered by an earlier test are
        // still there. Looking up one kind of the list is enough to tell, since all three are
        // registered together.
        if (factory->GetById(L"Sheet Pins") == nullptr)
            factory->RegisterPluginsXml(kTestKinds);
        // A failing ASSERT returns from the enclosing function, which is why this helper returns
        // void.
        ASSERT_NE(open(writeDocument("Sheet.morvalent", oscillator(8))), nullptr);
        panel = new Panel(app.get());
        panel->setHost(static_cast<vorn::api::IDrawingHost*>(&host));
        // At the default width of 270 the content column runs from 8 to 250, which is 242 wide.
        // The expected label widths and divider positions below follow from that 242.
        const Rect r{0, 0, width, 400};
        panel->arrange(&r);
        panel->Init();
    }
    CContainer* design() { return app->Document()->root(); }
    CUG* oscillatorModule() {
        // Searches by handle, which is 8 in the document launch() writes, so modules added by a
        // test don't get in the way. Null means the design no longer holds it.
        for (CDocOb* child : design()->childList())
            if (auto* module = dynamic_cast<CUG*>(child); module && module->handle == 8)
                return module;
        return nullptr;
    }
    template <class T = CUG>
    T* add(const wchar_t* id) {
        // Creates the object, hands it to the root container and then casts. When the object isn't
        // a T the result is null, but the object is in the design all the same.
        CDocOb* object = CreateDocObject(CModuleFactory::Instance()->GetById(id));
        design()->addToContainer(object);
        return dynamic_cast<T*>(object);
    }
    // Looks the pin up by its current name, so a pin renamed during a test is found under the new
    // name.
    CPlug4* pin(CUG* module, const wchar_t* name) { return dynamic_cast<CPlug4*>(module->GetPlug(std::wstring(name))); }
    // Changes the object on display through the application's notification and not by a call on
    // the panel. Null stands for showing nothing.
    void show(CDocOb* object) { app->VO_Notify(11, object); }
    void paint() {
        // Old calls are dropped first, so context holds a single frame and indexes such as the
        // first or last fill refer to that frame.
        context.calls.clear();
        panel->render(&context);
    }
    template <class T>
    std::vector<T*> all() {
        // Gathers the views of type T from the tree as it stands. After a model change and before
        // the next paint the tree is empty, and so is the result.
        std::vector<T*> out;
        collectViews(*panel, out);
        return out;
    }
    /// Texts of the labels in tree order: headings, names and row captions.
    std::vector<std::string> labels() {
        std::vector<std::string> out;
        for (auto* label : all<TextLabelView>())
            out.push_back(label->text.get());
        return out;
    }
    /// The horizontal row whose first cell shows the text; null when none.
    Grid* rowNamed(const std::string& name) {
        // The first match wins. Because textOf also reads text fields, a row whose name is itself
        // editable is found by that name too, such as the Named pin's row.
        for (Grid* grid : all<Grid>())
            if (grid->initializer.orientation == 1 && !grid->children.empty() && textOf(grid->children[0].get()) == name)
                return grid;
        return nullptr;
    }
    template <class T>
    T* cell(const std::string& rowName, std::size_t index) {
        // Gives null for a missing row, an index past the last cell or a cell of another type, so
        // an ASSERT on the result covers all three.
        Grid* grid = rowNamed(rowName);
        if (grid == nullptr || index >= grid->children.size())
            return nullptr;
        return dynamic_cast<T*>(grid->children[index].get());
    }
    PatchParameter_base* parameter(CUG* module, int id) { return module->get_patch_manager()->GetParameter(module, id); }
    float scroll() { return panel->currentScrollOffset(); }
    // Reaches the scroll offset through the environment entry the panel's portal uses, by binding
    // a short-lived reference to its key. Offsets are negative when scrolled down: -40 draws the
    // content 40 higher.
    void setScroll(float v) {
        vorn_forms::StateRef<float> ref;
        panel->environment.reg(ref, "ScrollPortal.scroll");
        ref.set(v);
    }
    // Replaces the settings file with one element holding the given attributes. An empty string
    // gives an element without attributes, which is how the defaults are tested.
    void setSettings(const std::string& attributes) {
        writeFile(getSettingFilePath(), "<?xml version=\"1.0\"?>\n<ApplicationSettings " + attributes + "/>\n");
    }

    SheetApp* sheetApp = nullptr;
    host_doubles::Host host;
    recording::Context context;
    Panel* panel = nullptr;
};

}  // namespace

// ---- the panel and its rebuild cycle ------------------------------------------------

TEST_F(PropertiesBrowserTest, WithoutAModuleOnlyTheBackgroundIsDrawn) {
    launch();
    CUG* pins = add(L"Sheet Pins");
    // A wire is an object that can be shown but has no module rows, so it has to leave the panel
    // as empty as null does.
    CLine2* line = design()->AddLine(pin(pins, L"Out"), pin(pins, L"Driven"), -1);
    ASSERT_NE(line, nullptr);
    const struct {
        int mode;
        float grey;
    } themes[] = {{0, 0.0252f}, {1, 0.8963f}};
    for (const auto& theme : themes) {
        // Declared inside the loop, so the previous mode is back before the next theme is set.
        ThemeMode mode(theme.mode);
        for (CDocOb* shown : {static_cast<CDocOb*>(nullptr), static_cast<CDocOb*>(line)}) {
            SCOPED_TRACE(std::to_string(theme.mode) + (shown ? " wire" : " nothing"));
            show(shown);
            paint();
            // Exactly one call means that neither the row highlight nor the divider line is drawn
            // when there is nothing to list.
            ASSERT_EQ(context.calls.size(), 1u);
            EXPECT_EQ(context.calls[0].op, "clear");
            EXPECT_NEAR(context.calls[0].colour.r, theme.grey, 1e-3);
            EXPECT_TRUE(panel->children.empty());
        }
    }
}

// The share is held between 0.15 and 0.85: 0.95 becomes 0.85, 0.05 becomes 0.15, 0.3 passes
// unchanged, and a missing attribute gives 0.4.
TEST_F(PropertiesBrowserTest, LabelColumnShareComesFromTheSettingsWithinItsLimits) {
    // Written before launch() so the very first panel sees it.
    setSettings("PropertiesLabelColumnFraction=\"0.95\"");
    launch();
    EXPECT_FLOAT_EQ(panel->labelColumnFraction, 0.85f);
    const struct {
        const char* attributes;
        float fraction;
    } cases[] = {{"PropertiesLabelColumnFraction=\"0.05\"", 0.15f}, {"", 0.4f}, {"PropertiesLabelColumnFraction=\"0.3\"", 0.3f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attributes);
        // Starts from fresh settings so that the case without the attribute gets the default and
        // not the 0.05 read by the case before it.
        app->settings = ApplicationSettings{};
        setSettings(c.attributes);
        ASSERT_TRUE(readSettingsFile(getSettingFilePath(), app->settings));
        // This panel is neither arranged nor initialised, so the share it reports was taken from
        // the settings during construction.
        Panel* other = new Panel(app.get());
        EXPECT_FLOAT_EQ(other->labelColumnFraction, c.fraction);
        other->release();
    }
}

TEST_F(PropertiesBrowserTest, ContentColumnAndDividerStripSitInThePanel) {
    launch();
    show(oscillatorModule());
    paint();
    // The label column is 0.4 of the 242 wide content, which is 96.8. The line lies at 8 + 96.8 +
    // 1.5 = 106.3, the middle of the 3 wide gap between the two columns.
    EXPECT_NEAR(panel->labelColumnWidth(), 96.8f, 1e-4);
    EXPECT_NEAR(panel->dividerLineX(), 106.3f, 1e-4);

    ASSERT_EQ(panel->children.size(), 2u);
    auto* portal = dynamic_cast<ScrollPortal*>(panel->children[0].get());
    ASSERT_NE(portal, nullptr);
    auto* strip = dynamic_cast<ColumnDividerHitView*>(panel->children[1].get());
    ASSERT_NE(strip, nullptr) << "the strip lies outside the scrolled area";
    // The strip reaches 4 to either side of the line at 106.3 and covers the full height, margins
    // included, so it is easier to hit than the line itself.
    expectRect(strip->getBounds(), 102.3f, 0, 110.3f, 400);
    auto* content = dynamic_cast<Grid*>(portal->children.at(0).get());
    ASSERT_NE(content, nullptr);
    // The column keeps 8 free at the left, top and bottom but 20 at the right, where the scroll
    // bar has its place.
    expectRect(content->getBounds(), 8, 8, 250, 392);

    Grid* row = rowNamed("Pitch");
    ASSERT_NE(row, nullptr);
    EXPECT_NEAR(row->getBounds().bottom - row->getBounds().top, 16, 1e-4);
    EXPECT_NEAR(row->children[0]->getBounds().right - row->children[0]->getBounds().left, 96.8f, 1e-4);
    EXPECT_NEAR(row->children[1]->getBounds().left, 8 + 96.8f + 3, 1e-4);
}

TEST_F(PropertiesBrowserTest, AnotherObjectScrollsToTheTopAndARebuildForTheSameOneKeepsThePlace) {
    launch();
    CUG* first = add(L"Sheet Pins");
    CUG* second = add(L"Sheet Params");
    show(first);
    paint();
    setScroll(-40);

    // A new height forces a rebuild while the same object stays on display; so do the wire and the
    // divider drag that follow. The offset has to survive all three.
    const Rect taller{0, 0, 270, 500};
    panel->arrange(&taller);
    paint();
    EXPECT_FLOAT_EQ(scroll(), -40);
    // The wire ends on a pin of the displayed module, so the panel has to rebuild its rows.
    design()->AddLine(pin(second, L"Out"), pin(first, L"Level"), -1);
    paint();
    EXPECT_FLOAT_EQ(scroll(), -40) << "a wire on the shown module";
    panel->onPointerDown({panel->dividerLineX(), 60}, 0x0001 | 0x0010);
    panel->onPointerMove({panel->dividerLineX() + 5, 60}, 0x0004);
    panel->onPointerUp({panel->dividerLineX() + 5, 60}, 0x0004);
    paint();
    EXPECT_FLOAT_EQ(scroll(), -40) << "a divider drag";

    show(second);
    // Read before any paint: the reset belongs to the change of object and does not wait for the
    // rebuild.
    EXPECT_FLOAT_EQ(scroll(), 0);
}

TEST_F(PropertiesBrowserTest, OnlyASizeChangeRebuilds) {
    launch();
    show(oscillatorModule());
    paint();
    const int built = panel->rebuilds;
    // From 30 to 300 and from 10 to 410 is still 270 by 400, so the position changes but the size
    // doesn't.
    const Rect moved{30, 10, 300, 410};
    panel->arrange(&moved);
    paint();
    EXPECT_EQ(panel->rebuilds, built);
    EXPECT_FLOAT_EQ(panel->bounds.left, 30);

    const Rect higher{30, 10, 300, 510};
    panel->arrange(&higher);
    EXPECT_TRUE(panel->children.empty()) << "discarded at once";
    paint();
    EXPECT_EQ(panel->rebuilds, built + 1);
    // A second paint with nothing changed must reuse the tree that the first one built.
    paint();
    EXPECT_EQ(panel->rebuilds, built + 1);
}

// View type and theme are plain values that a test writes without notifying the panel, so the
// panel has to notice the difference when it paints.
TEST_F(PropertiesBrowserTest, ViewTypeAndThemeChangesRebuildAtTheNextPaint) {
    ThemeMode light(1);
    launch();
    auto* shown = add<CContainer>(L"Container");
    vorn::drawing::RectL r{10, 20, 110, 70};
    // The rectangle belongs to view type 128 alone, so the LAYOUT heading can appear with that
    // type selected and not with 256.
    shown->setViewObRect(128, r);
    app->Document()->SelectedViewType = 256;
    show(shown);
    paint();
    auto hasLayout = [&] {
        const auto texts = labels();
        return std::find(texts.begin(), texts.end(), "LAYOUT") != texts.end();
    };
    EXPECT_FALSE(hasLayout());
    const int built = panel->rebuilds;

    app->Document()->SelectedViewType = 128;
    paint();
    EXPECT_TRUE(hasLayout());
    app->Document()->SelectedViewType = 256;
    paint();
    EXPECT_FALSE(hasLayout());
    // One rebuild for the change to 128 and one for the change back to 256.
    EXPECT_EQ(panel->rebuilds, built + 2);

    vorn::ui::themeModeStorage() = 0;
    // Painted twice to show that a theme change costs one rebuild and not one per frame.
    paint();
    paint();
    EXPECT_EQ(panel->rebuilds, built + 3);
    EXPECT_NEAR(context.of("clear").at(0).colour.r, 0.0252f, 1e-3);
}

TEST_F(PropertiesBrowserTest, AModelChangeDiscardsTheTreeAndItsTablesAtOnce) {
    launch();
    CUG* params = add(L"Sheet Params");
    CUG* pins = add(L"Sheet Pins");
    show(pins);
    paint();
    // A module with pins fills pinNames and one with parameters fills bindings, so both kinds are
    // shown in turn to see each table filled before it is checked for being emptied.
    EXPECT_FALSE(panel->model.pinNames.empty());
    show(params);
    paint();
    EXPECT_FALSE(panel->model.bindings.empty());
    EXPECT_FALSE(panel->listsEmpty());
    const auto repaints = host.invalidated.size();

    // No paint follows, so the checks below see the state right after the notification: tree,
    // lists and tables are gone, a repaint is requested and the rebuild is still pending.
    show(pins);
    EXPECT_TRUE(panel->children.empty());
    EXPECT_TRUE(panel->listsEmpty());
    EXPECT_TRUE(panel->model.bindings.empty());
    EXPECT_TRUE(panel->model.pinNames.empty());
    EXPECT_GT(host.invalidated.size(), repaints);
    EXPECT_TRUE(panel->model.rebuildPending);
}

// A commit may arrive after its tree is gone, from an editor still open in the host or from a
// copied callback. Such a commit must not reach the module, while callbacks of the new tree must
// work.
TEST_F(PropertiesBrowserTest, AnEditThatEndsAfterARebuildChangesNothing) {
    launch();
    CUG* module = oscillatorModule();
    module->titleState().set("Lead");
    show(module);
    paint();

    // A text edit open on the title while the panel rebuilds.
    auto edits = all<TextEditView>();
    ASSERT_FALSE(edits.empty());
    const Rect title = edits[0]->getBounds();
    EXPECT_EQ(textOf(edits[0]), "Lead");
    // A press in the middle of the title field makes the host open its text editor, which then
    // exists apart from the view that asked for it.
    panel->onPointerDown({(title.left + title.right) / 2, (title.top + title.bottom) / 2}, 0x0001 | 0x0010);
    ASSERT_NE(host.textEdit, nullptr);
    const Rect wider{0, 0, 300, 400};
    // The new width discards the tree while the editor is open. The text that arrives next belongs
    // to a view that no longer exists, so the title stays "Lead".
    panel->arrange(&wider);
    host.textEdit->finish("Late");
    EXPECT_EQ(module->titleState().get(), "Lead");

    // A commit callback kept from a discarded build.
    paint();
    auto* pitch = cell<TextEditView>("Pitch", 1);
    ASSERT_NE(pitch, nullptr);
    // Copied by value, because the view that owns the original is destroyed by the next arrange.
    const auto kept = pitch->onChanged;
    const Rect narrower{0, 0, 260, 400};
    panel->arrange(&narrower);
    kept("7");
    // The 7 passed to the old callback is ignored and the pin keeps the 5 it had; the same 7 sent
    // through the new field below is stored.
    EXPECT_EQ(pin(module, L"Pitch")->GetDefault(), L"5");
    paint();
    cell<TextEditView>("Pitch", 1)->onChanged("7");
    EXPECT_EQ(pin(module, L"Pitch")->GetDefault(), L"7") << "the new build's callback works";
}

// Covers the changes that replace the design's objects as a whole: undo, redo and the restore
// after an export. Commits kept from before such a change must alter no value and record no undo
// step.
TEST_F(PropertiesBrowserTest, EditsKeptAcrossARebuildOfTheWholeDesignWriteNothing) {
    launch();
    app->headless = true;  // the export's refusals are printed, not shown
    app->SetUndoEnabled(true);
    CommandMgr& history = *app->undoHistory();
    // The design an export takes: the root holds only the exported container.
    oscillatorModule()->OnDelete();
    auto* synth = add<CContainer>(L"Container");
    auto made = [&](const wchar_t* id) {
        CDocOb* object = CreateDocObject(CModuleFactory::Instance()->GetById(id));
        synth->addToContainer(object);
        return dynamic_cast<CUG*>(object);
    };
    // Handles are kept instead of pointers because the steps below recreate the modules. A pointer
    // from before would dangle, while the handle finds the module's successor.
    const int32_t handles[] = {made(L"Sheet Pins")->handle, made(L"Sheet Params")->handle};
    // The set-up edits are removed from the history, so the undo below goes back to a state that
    // already holds both modules.
    history.ClearHistory();
    auto find = [&](int32_t handle) {
        // Looks the object up afresh on each call. A handle that leads to nothing or to another
        // type gives null, which the ASSERT after each step catches.
        return dynamic_cast<CUG*>(app->Document()->handleOwner()->HandleToObjectWithNull(handle));
    };

    // Every edit the panel offers, kept the way an open field keeps its commit.
    struct Kept {
        std::vector<std::function<void(const std::string&)>> texts;
        std::vector<std::function<void(int)>> choices;
        std::vector<std::function<void(bool)>> ticks;
    };
    // Copies the callbacks out of the views, so they can still be called once the views are
    // destroyed.
    auto keepAll = [&] {
        Kept kept;
        for (auto* edit : all<TextEditView>())
            kept.texts.push_back(edit->onChanged);
        for (auto* combo : all<ComboBoxView>())
            kept.choices.push_back(combo->onSelected);
        for (auto* tick : all<TickBox>())
            kept.ticks.push_back(tick->setValue);
        return kept;
    };
    // Fires every kept edit with a value that would show if it got through: the text 9, choice 2
    // and an unticked box. Empty callbacks are skipped, since calling an empty std::function
    // throws.
    auto commitAll = [](const Kept& kept) {
        for (const auto& commit : kept.texts)
            if (commit)
                commit("9");
        for (const auto& choose : kept.choices)
            if (choose)
                choose(2);
        for (const auto& tick : kept.ticks)
            if (tick)
                tick(false);
    };
    // Flattens a module to comparable text: its title, each pin's name and default, and the value
    // and short name of each parameter. Ids 0 to 3 cover the parameters of Sheet Params, and
    // missing ones are passed over.
    auto values = [&](int32_t handle) {
        CUG* module = find(handle);
        std::vector<std::wstring> out{Utf8ToWstring(module->titleState().get())};
        for (const auto& p : module->plugs())
            out.push_back(p->getName() + L"=" + p->GetDefault());
        if (CPatchManager* manager = module->get_patch_manager())
            for (int id = 0; id < 4; ++id)
                if (PatchParameter_base* p = manager->GetParameter(module, id))
                    out.push_back(p->GetValueString(FT_VALUE) + L"/" + p->GetValueString(FT_SHORT_NAME));
        return out;
    };

    // The order is part of the test: the redo step needs the undo that ran just before it. The run
    // functions capture by reference and act on the live document.
    const struct {
        const char* step;
        std::function<void()> run;
    } steps[] = {
        {"undo of a full step", [&] { history.Undo(); }},
        {"redo of a full step", [&] { history.Redo(); }},
        {"restore after an export", [&] { ExportAsPlugin(app->Document(), 6, L""); }},
    };
    for (const int32_t handle : handles) {
        for (const auto& step : steps) {
            SCOPED_TRACE(std::string(step.step) + " on module " + std::to_string(handle));
            // The undo step needs something to undo, so a checkpoint is made for it alone, and
            // before show(), so the panel is built on the state being left.
            if (std::string(step.step) == "undo of a full step")
                history.DoCheckpoint(L"Edit");
            show(find(handle));
            paint();
            const Kept kept = keepAll();
            ASSERT_FALSE(kept.texts.empty());
            // Counted after the checkpoint. Undo and redo are expected to leave the number of
            // entries as it is, so a larger number would mean a late commit recorded a step.
            const std::size_t entries = history.history().size();
            const auto before = values(handle);

            step.run();
            ASSERT_NE(find(handle), nullptr) << "the design is back";
            commitAll(kept);
            // The values were read before the step and are read again from the recreated module,
            // so this checks both that the step restored the design and that the late commits left
            // it alone.
            EXPECT_EQ(values(handle), before);
            EXPECT_EQ(history.history().size(), entries) << "no undo step recorded";
            // The displayed object was destroyed along with the old design, so the panel must let
            // go of it and not follow its handle to the successor.
            EXPECT_EQ(panel->model.currentObject(), nullptr);
            EXPECT_TRUE(panel->children.empty()) << "rebuilt empty before the next event";
        }
    }
}

// ---- the rows ---------------------------------------------------------------------

TEST_F(PropertiesBrowserTest, HeaderNamesTheTypeAndTheTitleFieldRenames) {
    launch();
    CUG* module = oscillatorModule();
    module->titleState().set("Lead");
    show(module);
    paint();
    ASSERT_FALSE(labels().empty());
    // The heading shows the name of the module's kind in capitals, not its title, so the rename
    // below leaves it as it was.
    EXPECT_EQ(labels()[0], "OSCILLATOR");
    auto* title = all<TextEditView>().at(0);
    EXPECT_EQ(textOf(title), "Lead");
    // One commit has to reach both the title state and the name that GetName() returns.
    title->onChanged("Bass");
    EXPECT_EQ(module->titleState().get(), "Bass");
    EXPECT_EQ(module->GetName(), L"Bass");
    EXPECT_EQ(labels()[0], "OSCILLATOR");
}

// Every case starts from left 10, top 20, width 100 and height 50. X and Y move the rectangle and
// keep its size, so X = -30 gives -30 to 70. W and H move the right or bottom edge, with a least
// size of 1: W = -5 gives a right edge of 11. Text that isn't a number counts as 0, and 12.7 is
// cut to 12.
TEST_F(PropertiesBrowserTest, LayoutRowsMoveAndSizeThePanelRectangle) {
    launch();
    auto* shown = add<CContainer>(L"Container");
    app->Document()->SelectedViewType = 128;
    show(shown);
    const struct {
        const char* row;
        const char* typed;
        vorn::drawing::RectL expected;
        const char* shown;
    } cases[] = {
        {"X", "abc", {0, 20, 100, 70}, "0"},
        {"X", "-30", {-30, 20, 70, 70}, "-30"},
        {"Y", "12.7", {10, 12, 110, 62}, "12"},
        {"W", "-5", {10, 20, 11, 70}, "1"},
        {"H", "0", {10, 20, 110, 21}, "1"},
        {"W", "99999999999", {10, 20, 2147483647, 70}, "2147483637"},
        {"X", "-99999999999", {-2147483647 - 1, 20, -2147483647 - 1 + 100, 70}, "-2147483648"},
        {"X", "2147483600", {2147483600, 20, 2147483647, 70}, "2147483600"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.row) + " " + c.typed);
        vorn::drawing::RectL start{10, 20, 110, 70};
        shown->setViewObRect(128, start);
        paint();
        auto* field = cell<TextEditView>(c.row, 1);
        ASSERT_NE(field, nullptr);
        field->onChanged(c.typed);
        const vorn::drawing::RectL r = shown->getViewObRect(128);
        EXPECT_EQ(r.left, c.expected.left);
        EXPECT_EQ(r.top, c.expected.top);
        EXPECT_EQ(r.right, c.expected.right);
        EXPECT_EQ(r.bottom, c.expected.bottom);
        // Read from the same field after the commit: the field shows the value that was accepted,
        // not the text that was typed.
        EXPECT_EQ(textOf(field), c.shown);
    }
}

TEST_F(PropertiesBrowserTest, LayoutNeedsAPanelViewAndAPanelRectangle) {
    launch();
    auto* container = add<CContainer>(L"Container");
    // The right view type is selected, so what keeps the heading away here is the rectangle the
    // container was never given.
    app->Document()->SelectedViewType = 128;
    show(container);
    paint();
    auto texts = labels();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "LAYOUT"), 0) << "an empty rectangle";
    show(oscillatorModule());
    paint();
    texts = labels();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "LAYOUT"), 0) << "a module without one";
}

TEST_F(PropertiesBrowserTest, PinsShowTheirNamesAndOnlyTheRowsThatQualify) {
    launch();
    CUG* module = add(L"Sheet Pins");
    CUG* source = add(L"Sheet Quiet");
    // The wire makes Driven a connected input. Its default no longer matters, so its row shows the
    // name alone, with a single column and no editor.
    design()->AddLine(pin(source, L"Out"), pin(module, L"Driven"), -1);
    show(module);
    paint();
    const auto texts = labels();
    const std::vector<std::string> expected{"PIN SHEET", "PINS", "Count", "Level", "Ticked", "", "Tint", "Sample",
                                            "Driven", "Choice", "Huge"};
    EXPECT_EQ(texts, expected) << "private, output and spare pins are left out; Named is a field; the tick-box cell has an empty label";
    EXPECT_EQ(rowNamed("Driven")->initializer.columnWidths, std::vector<float>{-1.0f});
    EXPECT_EQ(rowNamed("Driven")->children.size(), 1u);
    // A pin with a plain editor has two columns. A file name adds a third, 20 wide, for the browse
    // button, and a colour adds one of 16 for the swatch.
    EXPECT_EQ(rowNamed("Level")->initializer.columnWidths, (std::vector<float>{panel->labelColumnWidth(), -1.0f}));
    EXPECT_EQ(rowNamed("Sample")->initializer.columnWidths, (std::vector<float>{panel->labelColumnWidth(), -1.0f, 20.0f}));
    EXPECT_EQ(rowNamed("Tint")->initializer.columnWidths, (std::vector<float>{panel->labelColumnWidth(), -1.0f, 16.0f}));

    auto* named = cell<TextEditView>("Named", 0);
    ASSERT_NE(named, nullptr);
    named->onChanged("Cutoff");
    // Index 9 is Named, counting from Count at 0 with the private Hidden pin included. The new
    // name must belong to that same pin and not to a new one.
    EXPECT_EQ(pin(module, L"Cutoff"), module->plugs()[9].get());

    show(source);
    paint();
    EXPECT_EQ(labels(), std::vector<std::string>{"QUIET SHEET"}) << "no PINS heading without a shown pin";
}

// The typed text is cut to a whole number and clamped to 32 bits, then compared with the number on
// display. With +3 stored, both 3.9 and 03 give 3, so the stored spelling stays; 8 differs and is
// written. Text without a number gives 0.
TEST_F(PropertiesBrowserTest, IntegerPinsStoreOnlyWhatChangesTheWholeNumber) {
    launch();
    CUG* module = add(L"Sheet Pins");
    show(module);
    const struct {
        const wchar_t* pinName;
        const wchar_t* holding;
        const char* shown;
        const char* typed;
        const wchar_t* stored;
    } cases[] = {
        {L"Count", L"+3", "3", "3.9", L"+3"},
        {L"Count", L"+3", "3", "03", L"+3"},
        {L"Count", L"+3", "3", "8", L"8"},
        {L"Count", L"+3", "3", "letters", L"0"},
        {L"Count", L"3", "3", "99999999999", L"2147483647"},
        {L"Count", L"3", "3", "-99999999999", L"-2147483648"},
        {L"Huge", L"5000000000", "2147483647", "99999999999", L"5000000000"},
        {L"Huge", L"5000000000", "2147483647", "-7", L"-7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        pin(module, c.pinName)->SetDefaultQuiet(c.holding);
        paint();
        auto* field = cell<TextEditView>(WStringToUtf8(c.pinName), 1);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(textOf(field), c.shown);
        field->onChanged(c.typed);
        EXPECT_EQ(pin(module, c.pinName)->GetDefault(), c.stored);
    }
}

// Typed numbers are rounded the way the field displays them: 0.5001 reads 0.500 and stores 0.5,
// and 0.0004 reads 0.000 and stores 0. Larger values get fewer decimals, so 12.345 stores 12.3.
// Text without a number gives 0, while 1e999, too large for a float, leaves the held 0.5.
TEST_F(PropertiesBrowserTest, FloatPinsStoreAtTheShownPrecision) {
    launch();
    CUG* module = add(L"Sheet Pins");
    show(module);
    const struct {
        const char* typed;
        const wchar_t* stored;
    } cases[] = {{"0.5001", L"0.5"}, {"0.0004", L"0"}, {"12.345", L"12.3"}, {"abc", L"0"}, {"1e999", L"0.5"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Each case starts from 0.5 again, so a case that should change nothing can be told from
        // one that stores a new value.
        pin(module, L"Level")->SetDefaultQuiet(L"0.5");
        paint();
        auto* field = cell<TextEditView>("Level", 1);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(textOf(field), "0.500");
        field->onChanged(c.typed);
        EXPECT_EQ(pin(module, L"Level")->GetDefault(), c.stored);
    }
}

TEST_F(PropertiesBrowserTest, BoolEnumColourAndFileNamePinsHaveTheirEditors) {
    launch();
    CUG* module = add(L"Sheet Pins");
    show(module);
    paint();

    CPlug4* ticked = pin(module, L"Ticked");
    std::vector<TickBox*> ticks = all<TickBox>();
    ASSERT_EQ(ticks.size(), 1u);
    TickBox* tick = ticks[0];
    EXPECT_TRUE(tick->value.get());
    ticked->SetDefaultQuiet(L"true");
    // No paint happens in between, so the box reads the pin's default directly each time it is
    // asked.
    EXPECT_FALSE(tick->value.get()) << "only a value reading as 1 ticks it";
    tick->setValue(true);
    EXPECT_EQ(ticked->GetDefault(), L"1");
    tick->setValue(false);
    EXPECT_EQ(ticked->GetDefault(), L"0");

    auto* combo = cell<ComboBoxView>("Choice", 1);
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->items.get(), "A,B,C");
    EXPECT_EQ(combo->value.get(), 1);
    combo->onSelected(2);
    // The pin stores the number of the choice as text, not its label, so C is held as 2.
    EXPECT_EQ(pin(module, L"Choice")->GetDefault(), L"2");
    EXPECT_EQ(combo->value.get(), 2);

    CPlug4* tint = pin(module, L"Tint");
    auto* colourText = cell<TextEditView>("Tint", 1);
    auto* swatch = cell<ColorSwatchView>("Tint", 2);
    ASSERT_NE(colourText, nullptr);
    ASSERT_NE(swatch, nullptr);
    // Blanks around the text and the leading # are dropped and the digits become capitals before
    // storing. Text that isn't a colour leaves the previous value in place.
    colourText->onChanged(" #00ff00 ");
    EXPECT_EQ(tint->GetDefault(), L"00FF00");
    colourText->onChanged("not a colour");
    EXPECT_EQ(tint->GetDefault(), L"00FF00");
    swatch->onChanged("800000FF");
    EXPECT_EQ(tint->GetDefault(), L"800000FF");
    // The field and the swatch edit the same pin, so a colour of eight digits chosen in the swatch
    // shows up in the field at once.
    EXPECT_EQ(textOf(colourText), "800000FF");

    CPlug4* sample = pin(module, L"Sample");
    auto* sampleText = cell<TextEditView>("Sample", 1);
    auto* browse = cell<FileBrowseButtonView>("Sample", 2);
    ASSERT_NE(sampleText, nullptr);
    ASSERT_NE(browse, nullptr);
    EXPECT_FALSE(sampleText->multiLine);
    sample->SetDefaultQuiet(L"kick.wav");
    // Showing nothing and then the module again makes the panel build new rows from the quietly
    // changed default. The browse button found earlier is gone after this, so it is looked up
    // again.
    show(nullptr);
    show(module);
    paint();
    browse = cell<FileBrowseButtonView>("Sample", 2);
    const std::string resolved = WStringToUtf8(app->ResolveFilename(L"kick.wav", L"wav"));
    EXPECT_EQ(browse->path.get(), resolved);
    // The button works with the full path while the pin holds a short name. Choosing the file that
    // the short name already resolves to must not rewrite the pin.
    browse->onChanged(resolved);
    EXPECT_EQ(sample->GetDefault(), L"kick.wav") << "the same file changes nothing";
    const std::string chosen = (HomeSandbox::root / "samples" / "snare.wav").string();
    browse->onChanged(chosen);
    // A different file is stored in its shortened form, as ShortenFilename gives it.
    EXPECT_EQ(sample->GetDefault(), Utf8ToWstring(app->ShortenFilename(chosen, "wav")));
}

TEST_F(PropertiesBrowserTest, ParameterBlocksFollowTheirValuesAndOfferTheirKindsRows) {
    launch();
    CUG* module = add(L"Sheet Params");
    show(module);
    paint();

    // Mode holds 0 (one nul character), Sound "apple", Bank "zebra", Gain a float's bytes.
    std::vector<std::string> blocks;
    for (Grid* grid : all<Grid>()) {
        // Picks out the parameter blocks by their shape: vertical grids that sit inside another
        // grid and don't start with a switch. The last condition leaves out the columns of
        // switches, which have the same shape.
        if (grid->initializer.orientation == 0 && grid->parent != nullptr && grid->parent->ownerView != nullptr &&
            dynamic_cast<Grid*>(grid->parent->ownerView) && !grid->children.empty() &&
            dynamic_cast<ToggleSwitch*>(grid->children[0].get()) == nullptr)
            blocks.push_back(textOf(grid->children[0].get()));
    }
    // The blocks are ordered by the values the parameters hold, so apple comes before zebra. The
    // order of the ids would have been Gain, Bank, Sound, Mode.
    EXPECT_EQ(blocks, (std::vector<std::string>{"Mode", "Sound", "Bank", "Gain"}));

    const auto texts = labels();
    auto count = [&](const char* text) { return std::count(texts.begin(), texts.end(), text); };
    EXPECT_EQ(count("PARAMETERS"), 1);
    EXPECT_EQ(count("Hint"), 4);
    EXPECT_EQ(count("Value"), 4);
    EXPECT_EQ(count("Low"), 1) << "only the float";
    EXPECT_EQ(count("High"), 1);
    EXPECT_EQ(count("MIDI"), 1) << "not the texts, not the enum int";
    // Three switches in each of the four blocks. Their captions repeat in the same order per
    // block, which the index used further down relies on.
    EXPECT_EQ(all<ToggleSwitch>().size(), 12u);
    EXPECT_EQ(all<ToggleSwitch>()[0]->caption.get(), "Ignore Program Change");
    EXPECT_EQ(all<ToggleSwitch>()[1]->caption.get(), "Private");
    EXPECT_EQ(all<ToggleSwitch>()[2]->caption.get(), "Stateful");
    EXPECT_EQ(all<FileBrowseButtonView>().size(), 1u) << "the wav text alone";
    EXPECT_EQ(all<ComboBoxView>().size(), 1u) << "the enum int's value";

    PatchParameter_base* gain = parameter(module, 0);
    auto menus = all<PopupMenuView>();
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(menus[0]->items.get(), "Learn=1,Unlearn,Edit...");
    EXPECT_EQ(menus[0]->text.get(), "<none>");
    // Learn carries the value 1 in the item list, and choosing it sets the parameter's automation
    // to -2. The menu's text follows without a repaint.
    menus[0]->onSelected(1);
    EXPECT_EQ(gain->automation(), -2);
    EXPECT_EQ(menus[0]->text.get(), "Learn...");

    // The switches edit the parameter's own flags.
    ToggleSwitch* privateSwitch = all<ToggleSwitch>()[10];  // the last block is Gain's
    EXPECT_EQ(privateSwitch->caption.get(), "Private");
    privateSwitch->setValue(true);
    EXPECT_TRUE(gain->isPrivate());
}

TEST_F(PropertiesBrowserTest, BrowsingForAParameterFileStoresTheShortForm) {
    launch();
    CUG* module = add(L"Sheet Params");
    show(module);
    paint();
    auto* browse = all<FileBrowseButtonView>().at(0);
    // The parameter's default of apple is resolved with the wav extension from its metadata, so
    // the button starts from a full path even though the parameter holds a short one.
    EXPECT_EQ(browse->path.get(), WStringToUtf8(app->ResolveFilename(L"apple", L"wav")));
    const std::string chosen = (HomeSandbox::root / "samples" / "snare.wav").string();
    browse->onChanged(chosen);
    EXPECT_EQ(parameter(module, 2)->GetValueString(FT_VALUE), Utf8ToWstring(app->ShortenFilename(chosen, "wav")));
}

// ---- divider, highlight and scrolling ----------------------------------------------------

TEST_F(PropertiesBrowserTest, DraggingTheDividerChangesTheShareAndSavesItOnRelease) {
    launch();
    show(oscillatorModule());
    paint();
    const int savedAtStart = sheetApp->saves;
    const float x = panel->dividerLineX();
    panel->onPointerDown({x, 50}, 0x0001 | 0x0010);
    EXPECT_TRUE(panel->draggingDivider);
    EXPECT_EQ(host.captures, 1);
    panel->onPointerMove({x + 12.1f, 50}, 0x0004);
    EXPECT_TRUE(panel->children.empty()) << "every movement discards the tree";
    // Painting between two movements rebuilds the tree, strip included, in the middle of the drag.
    // The drag has to go on regardless, so its state can't live in the views.
    paint();
    panel->onPointerMove({x + 24.2f, 52}, 0x0004);
    paint();
    EXPECT_NEAR(panel->labelColumnFraction, 0.5f, 1e-5);
    EXPECT_NEAR(panel->dividerLineX(), 8 + 121 + 1.5f, 1e-3);
    // However many movements arrive, the settings are written at the release and not before, so a
    // drag costs one save.
    EXPECT_EQ(sheetApp->saves, savedAtStart);
    panel->onPointerUp({x + 24.2f, 52}, 0x0004);
    EXPECT_FALSE(panel->draggingDivider);
    EXPECT_EQ(host.releases, 1) << "released once";
    EXPECT_EQ(sheetApp->saves, savedAtStart + 1);
    EXPECT_NEAR(app->settings.PropertiesLabelColumnFraction, 0.5f, 1e-5);
    ApplicationSettings stored;
    // Reads the file back to show that the share was really written and not just changed in
    // memory.
    ASSERT_TRUE(readSettingsFile(getSettingFilePath(), stored));
    EXPECT_NEAR(stored.PropertiesLabelColumnFraction, 0.5f, 1e-5);

    // A press and release without movement saves nothing.
    const float at = panel->dividerLineX();
    panel->onPointerDown({at, 50}, 0x0001 | 0x0010);
    panel->onPointerUp({at, 50}, 0x0004);
    EXPECT_EQ(sheetApp->saves, savedAtStart + 1);

    const struct {
        float dx;
        float fraction;
        float label;
    } limits[] = {{-1000, 0.15f, 36.3f}, {1000, 0.85f, 205.7f}};
    // With 242 to share out, the limits give label columns of 0.15 * 242 = 36.3 and 0.85 * 242 =
    // 205.7. The line has moved after each pass, so its position is read again.
    for (const auto& limit : limits) {
        SCOPED_TRACE(limit.dx);
        paint();
        const float from = panel->dividerLineX();
        panel->onPointerDown({from, 50}, 0x0001 | 0x0010);
        panel->onPointerMove({from + limit.dx, 50}, 0x0004);
        // A second movement, further past the limit, must leave the share where the first one
        // stopped it.
        panel->onPointerMove({from + limit.dx * 2, 50}, 0x0004);
        panel->onPointerUp({from + limit.dx * 2, 50}, 0x0004);
        EXPECT_FLOAT_EQ(panel->labelColumnFraction, limit.fraction);
        EXPECT_NEAR(panel->labelColumnWidth(), limit.label, 1e-3);
    }
}

TEST_F(PropertiesBrowserTest, ANarrowPanelIgnoresDividerMovements) {
    // With the 28 units of side margin seen at width 270, a panel 29 wide has 1 unit left for its
    // columns. A drag of 10 would then be a huge share, so movements are ignored, the share stays
    // 0.4 and the release has nothing to save.
    launch(29);
    show(oscillatorModule());
    paint();
    const int savedAtStart = sheetApp->saves;
    const float x = panel->dividerLineX();
    panel->onPointerDown({x, 50}, 0x0001 | 0x0010);
    ASSERT_TRUE(panel->draggingDivider);
    panel->onPointerMove({x + 10, 50}, 0x0004);
    panel->onPointerUp({x + 10, 50}, 0x0004);
    EXPECT_FLOAT_EQ(panel->labelColumnFraction, 0.4f);
    EXPECT_EQ(sheetApp->saves, savedAtStart);
}

TEST_F(PropertiesBrowserTest, TheDividerLineShowsOnlyUnderThePointer) {
    const struct {
        int mode;
        float grey;
    } themes[] = {{0, 0.3515f}, {1, 0.2159f}};
    launch();
    show(oscillatorModule());
    for (const auto& theme : themes) {
        SCOPED_TRACE(theme.mode);
        ThemeMode mode(theme.mode);
        panel->onPointerMove({200, 390}, 0);
        paint();
        auto fills = context.of("fillRectangle");
        ASSERT_FALSE(fills.empty());
        // The line is the last rectangle drawn, 1 wide around 106.3. Without the pointer it is
        // still drawn, but with an alpha of 0.
        expectRect(fills.back().rect, 105.8f, 0, 106.8f, 400);
        EXPECT_EQ(fills.back().colour.a, 0.0f);

        const auto repaints = host.invalidated.size();
        // 104 lies within the strip from 102.3 to 110.3 although it is off the line itself, so the
        // strip decides the highlight.
        panel->onPointerMove({104, 390}, 0);
        EXPECT_TRUE(panel->dividerHover);
        EXPECT_GT(host.invalidated.size(), repaints);
        paint();
        fills = context.of("fillRectangle");
        EXPECT_NEAR(fills.back().colour.r, theme.grey, 1e-3);
        EXPECT_EQ(fills.back().colour.a, 1.0f);
        // Moving away ends the hover before the next theme starts, so that pass begins from the
        // same state.
        panel->onPointerMove({200, 390}, 0);
        EXPECT_FALSE(panel->dividerHover);
    }
}

TEST_F(PropertiesBrowserTest, TheRowUnderThePointerIsHighlightedThroughTheScroll) {
    ThemeMode light(1);
    launch();
    CUG* module = add(L"Sheet Pins");
    show(module);
    paint();
    ASSERT_FALSE(panel->rowRects.empty());
    setScroll(-40);

    // With a scroll of -40 the pointer at 100 lies over content position 140. The row rectangles
    // are kept in content coordinates, so the expected row spans 140 and not 100.
    panel->onPointerMove({50, 100}, 0);
    ASSERT_TRUE(panel->hoverRowValid);
    EXPECT_LE(panel->hoverRow.top, 140);
    EXPECT_GT(panel->hoverRow.bottom, 140);
    const auto repaints = host.invalidated.size();
    panel->onPointerMove({60, 101}, 0);
    EXPECT_EQ(host.invalidated.size(), repaints) << "the same row asks for no repaint";

    paint();
    const auto fills = context.of("fillRectangle");
    ASSERT_FALSE(fills.empty());
    // The highlight is the first rectangle drawn, beneath the other fills. Its stored rectangle is
    // moved up by the scroll of 40 to get panel coordinates.
    expectRect(fills[0].rect, panel->hoverRow.left, panel->hoverRow.top - 40, panel->hoverRow.right,
               panel->hoverRow.bottom - 40);
    EXPECT_EQ(fills[0].colour.r, 0.0f);
    EXPECT_NEAR(fills[0].colour.a, 0.05f, 1e-6);

    // Headings, separators and the scroll-bar gutter clear it.
    auto* pinsHeading = all<TextLabelView>().at(1);
    ASSERT_EQ(textOf(pinsHeading), "PINS");
    const Rect heading = pinsHeading->getBounds();
    // The heading's bounds are content positions, so the scroll of 40 is taken off to aim the
    // pointer at its middle.
    panel->onPointerMove({50, (heading.top + heading.bottom) / 2 - 40}, 0);
    EXPECT_FALSE(panel->hoverRowValid);
    panel->onPointerMove({50, 100}, 0);
    ASSERT_TRUE(panel->hoverRowValid);
    // 262 lies to the right of the content column's edge at 250, so no row is there even though
    // the height matches one.
    panel->onPointerMove({262, 100}, 0);
    EXPECT_FALSE(panel->hoverRowValid);
    EXPECT_EQ(panel->hoverRow.bottom, 0.0f);

    // A row partly scrolled out is clipped to the panel's top; leaving the panel clears it.
    const Rect first = panel->rowRects[0];
    // Scrolls the first row's top to 4 above the panel. The pointer at 1 is then over that row, 5
    // below its top, and the visible part runs from 0 to the row's height less 4.
    setScroll(-(first.top + 4));
    panel->onPointerMove({50, 1}, 0);
    ASSERT_TRUE(panel->hoverRowValid);
    paint();
    expectRect(context.of("fillRectangle")[0].rect, first.left, 0, first.right, first.bottom - first.top - 4);
    // Leaving the panel sends no pointer position, so the highlight is cleared through the hover
    // state instead.
    panel->setHover(false);
    EXPECT_FALSE(panel->hoverRowValid);
}

TEST_F(PropertiesBrowserTest, TheDarkHighlightIsFaintWhite) {
    ThemeMode dark(0);
    launch();
    show(oscillatorModule());
    paint();
    panel->onPointerMove({50, 40}, 0);
    ASSERT_TRUE(panel->hoverRowValid);
    paint();
    // The first fill is the highlight: white with an alpha of 0.06 in the dark theme, where the
    // light one uses black with 0.05.
    const auto fill = context.of("fillRectangle").at(0);
    EXPECT_EQ(fill.colour.r, 1.0f);
    EXPECT_NEAR(fill.colour.a, 0.06f, 1e-6);
}
