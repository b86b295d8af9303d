// The panel view of a container on real documents and presenters: which
// children it builds and in what order, the adorners of edit mode, the skin
// it takes from the view model, what it draws under either role, and the
// patch cables it makes for a drag.
#include "document/document_fixture.h"
#include "editor/ContainerView.h"
#include "editor/MfcDocPresenter.h"
#include "editor/ModuleViewPanel.h"
#include "editor/PatchCableView.h"
#include "editor/ResizeAdorner.h"
#include "editor/stub_presenter.h"
#include "foundation/BundleInfo.h"
#include "foundation/conversion.h"
#include "uikit/recording_context.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using MV2::ContainerViewPanel;
using vorn::drawing::Color;
using vorn::drawing::Matrix3x2;
using vorn::drawing::Point;
using vorn::drawing::Rect;
using vorn::drawing::Size;

// The drawing test below spells out rectangles with edges at 7968 and pans about 3984, half of
// this side, so a change here means changing those numbers too.
constexpr Size kDocumentArea{7968.0f, 7968.0f};

// Malformed text makes jsoncpp's stream operator throw, so a typo in a model stops the test
// instead of passing on as a null value.
Json::Value parse(const char* text) {
    Json::Value value;
    std::istringstream in(text);
    in >> value;
    return value;
}

/// Sets the program's role for one test.
class EditorRole {
public:
    // The initialiser reads the old role before the body overwrites it. BundleInfo is one shared
    // instance, so the destructor has to put the role back, also when a failed ASSERT leaves the
    // test early; otherwise later tests would run under this one's role.
    explicit EditorRole(bool editor) : saved_(BundleInfo::instance().isEditor) { BundleInfo::instance().isEditor = editor; }
    ~EditorRole() { BundleInfo::instance().isEditor = saved_; }

private:
    bool saved_;
};

/// A panel that can take extra children, to see when children are drawn.
class Panel final : public ContainerViewPanel {
public:
    Panel() : ContainerViewPanel(kDocumentArea) {}
    using ViewBase::AddChild;
};

/// A child that notes how many calls the context had seen when it was drawn.
class Marker final : public MV2::ViewChild {
public:
    // The marker draws nothing itself, so it adds no calls to the context and the count it notes
    // is that of the drawing done before it.
    Marker(MV2::ViewBase* owner, recording::Context& context, Rect where) : ViewChild(nullptr, owner), context_(context) {
        bounds = where;
    }
    // One entry per drawing, so the length of the list tells how often the child was drawn and
    // each value tells when.
    void render(Graphics&) override { drawnAfter.push_back(context_.calls.size()); }
    void OnMoved(Rect&) override {}
    void OnNodesMoved(std::vector<Point>&) override {}

    std::vector<std::size_t> drawnAfter;

private:
    // Held by reference and used in render() alone. The tests destroy the context before the view
    // that owns the marker, which is fine as long as no destructor here reads it.
    recording::Context& context_;
};

/// One child as its kind and handle: "A" for a module view, "+A" for its adorner.
std::string describe(MV2::IViewChild* child, const std::map<int, std::string>& names) {
    // An adorner answers with the handle of the module it belongs to, so one name serves both and
    // the cast below tells them apart. A handle that is not in the map gives an empty string.
    const auto found = names.find(child->getModuleHandle());
    if (found == names.end())
        return {};
    return (dynamic_cast<MV2::ResizeAdorner*>(child) != nullptr ? "+" : "") + found->second;
}

// Keeps the order of the view's children and drops those without a name, such as the panel
// background and the hidden service modules, so the expected lists need to hold just the modules a
// test names.
std::vector<std::string> childList(const MV2::ViewBase& view, const std::map<int, std::string>& names) {
    std::vector<std::string> list;
    for (const auto& child : view.children())
        if (std::string d = describe(child.get(), names); !d.empty())
            list.push_back(d);
    return list;
}

// The tolerance of 1e-5 allows for the six-decimal literals the tests compare with; alpha has to
// be exactly 1.
bool sameColour(const Color& c, float grey) {
    return std::abs(c.r - grey) < 1e-5f && std::abs(c.g - grey) < 1e-5f && std::abs(c.b - grey) < 1e-5f &&
           c.a == 1.0f;
}

// Exact comparison works because the expected edges are whole numbers small enough for a float to
// hold without rounding.
bool sameRect(const Rect& a, const Rect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Keeps the views that open() makes until the test ends. This destructor runs before that of
// DocumentTest, so the views are released while the base fixture is still whole.
class PanelViewTest : public DocumentTest {
protected:
    ~PanelViewTest() override {
        for (MV2::ViewBase* v : views)
            v->release();
    }

    /// A panel on `container` bound to a window presenter, which rebuilds it at once.
    Panel& open(CContainer* container) {
        // Made with new because the fixture lets go of it through release(). It is listed before
        // Init, so the fixture already knows the view when the presenter fills it. A test may open
        // several views, and the earlier ones stay alive beside the new one.
        auto* view = new Panel;
        views.push_back(view);
        view->Init(new MV2::MfcDocPresenter(container, 128, nullptr));
        return *view;
    }

    std::vector<MV2::ViewBase*> views;
};

}  // namespace

// The child list runs against the model: A comes first in the model, so it comes last among the
// children and is drawn over B and C. Only B is selected, and its adorner stands directly after
// it, above B but below A. Locking takes the adorner away and leaves the order of the modules as
// it was.
TEST_F(PanelViewTest, TheFirstModuleIsOnTopAndEachAdornerFollowsItsModuleWhileEditing) {
    // A container lists its newest module first: the model reads A, B, C.
    CUG* c = add(L"Gain");
    CUG* b = add(L"Gain");
    CUG* a = add(L"Gain");
    b->selected = true;
    const std::map<int, std::string> names{{a->handle, "A"}, {b->handle, "B"}, {c->handle, "C"}};

    struct Case {
        bool locked;
        std::vector<std::string> children;  // bottom-most first: drawn first, hit last
    };
    for (const Case& t : {Case{false, {"C", "B", "+B", "A"}}, Case{true, {"C", "B", "A"}}}) {
        // The lock has to be set before open(), because the children are built while the view is
        // being bound.
        root->setLocked(t.locked);
        EXPECT_EQ(childList(open(root), names), t.children) << "locked " << t.locked;
    }
}

// The test adds no module and selects nothing, so the one adorner found while unlocked comes from
// the background's ignore-mouse setting and not from a selection.
TEST_F(PanelViewTest, ThePanelBackgroundIgnoresTheMouseAndSoGetsAnAdornerInEditModeOnly) {
    for (bool locked : {false, true}) {
        root->setLocked(locked);
        Panel& view = open(root);
        int backgrounds = 0;
        int adorners = 0;
        for (const auto& child : view.children()) {
            auto* module = dynamic_cast<MV2::ModuleViewPanel*>(child.get());
            // The hidden service modules have negative handles; the test for zero or more keeps
            // them out of the count.
            backgrounds += module != nullptr && module->getModuleHandle() >= 0 ? 1 : 0;
            adorners += dynamic_cast<MV2::ResizeAdorner*>(child.get()) != nullptr ? 1 : 0;
        }
        EXPECT_EQ(backgrounds, 1) << "the panel model's background entry";
        EXPECT_EQ(adorners, locked ? 0 : 1);
    }
}

// The outcome follows Json::Value::empty(), which is true for null, [] and {}. The values false
// and 0 are not empty, so they give an adorner just as "true" does; what counts is that something
// is stored, not what it says.
TEST(PanelViewModel, IgnoreMouseOfAnyValueButEmptyGivesAnAdornerAndTheMapKeepsTheFirstOfAHandle) {
    auto* presenter = new stub::Presenter;
    Panel view;
    view.Init(presenter);
    Json::Value model = parse(R"({"modules": [
        {"handle": 1, "ignoremouse": false},
        {"handle": 2, "ignoremouse": 0},
        {"handle": 3, "ignoremouse": "true"},
        {"handle": 4, "ignoremouse": null},
        {"handle": 5, "ignoremouse": []},
        {"handle": 6, "ignoremouse": {}},
        {"handle": 7},
        {"handle": 7, "selected": true}
    ]})");
    std::map<int, MV2::ModuleView*> map;
    view.Refresh(&model, map);

    const std::map<int, std::string> names{{1, "1"}, {2, "2"}, {3, "3"}, {4, "4"}, {5, "5"}, {6, "6"}, {7, "7"}};
    // Read from the model's end: the selected 7 with its adorner, the plain 7, then 6, 5 and 4
    // with empty values and no adorner, then 3, 2 and 1 with one each.
    EXPECT_EQ(childList(view, names),
              (std::vector<std::string>{"7", "+7", "7", "6", "5", "4", "3", "+3", "2", "+2", "1", "+1"}));
    // The first entry of handle 7 is the last of the two in the list, with no adorner after it.
    std::vector<MV2::ModuleView*> sevens;
    for (const auto& child : view.children())
        if (auto* module = dynamic_cast<MV2::ModuleView*>(child.get()); module != nullptr && module->getModuleHandle() == 7)
            sevens.push_back(module);
    ASSERT_EQ(sevens.size(), 2u);
    // sevens[1] was built from the first entry of handle 7 and sevens[0] from the second, selected
    // one. A lookup by handle therefore finds the unselected view, although both are among the
    // children.
    EXPECT_EQ(map.at(7), sevens[1]);
    EXPECT_TRUE(sevens[0]->getSelected());
    EXPECT_EQ(view.getViewType(), 128);
}

TEST(PanelViewModel, ModelsWithoutModulesBuildNoModuleChildren) {
    Panel view;
    view.Init(new stub::Presenter);
    // The shapes are a missing key, a number and an object in place of the list, and a root that
    // is itself an array. jsoncpp refuses a lookup by name in an array, so the last one needs the
    // root's type checked first.
    for (const char* text : {R"({})", R"({"modules": 5})", R"({"modules": {"handle": 1}})", R"([1, 2])"}) {
        Json::Value model = parse(text);
        std::map<int, MV2::ModuleView*> map;
        view.Refresh(&model, map);
        for (const auto& child : view.children())
            EXPECT_LT(child->getModuleHandle(), 0) << text << ": only the hidden service modules";
    }
}

TEST_F(PanelViewTest, TheSkinComesFromTheDocumentAndOnlyAPlainFolderNameIsKept) {
    struct Case {
        const wchar_t* stored;
        const char* skin;
    };
    // Either kind of slash rejects the whole name, and so do "." and ".." on their own. Three dots
    // are neither of these and contain no slash, so they pass as an ordinary name. A rejected name
    // becomes empty; it is not cut down to its usable part.
    for (const Case& c : {Case{L"Dark", "Dark"}, Case{L"default3", "default3"}, Case{L"../x", ""},
                          Case{L"a/b", ""}, Case{L"/etc", ""}, Case{L"a\\b", ""}, Case{L"..\\x", ""},
                          Case{L".", ""}, Case{L"..", ""}, Case{L"...", "..."}, Case{L"", ""}}) {
        root->skinName = c.stored;
        EXPECT_EQ(open(root).getSkinName(), c.skin) << "stored '" << WStringToUtf8(c.stored) << "'";
    }
}

TEST(PanelViewModel, AModelWithoutAUsableSkinLeavesTheNameEmpty) {
    Panel view;
    view.Init(new stub::Presenter);
    std::map<int, MV2::ModuleView*> map;
    Json::Value named = parse(R"({"skin": "Dark"})");
    view.Refresh(&named, map);
    ASSERT_EQ(view.getSkinName(), "Dark");
    for (const char* text : {R"({})", R"({"skin": null})", R"({"skin": 3})", R"({"skin": ["Dark"]})"}) {
        Json::Value model = parse(text);
        view.Refresh(&model, map);
        EXPECT_EQ(view.getSkinName(), "") << text;
        // Puts "Dark" back, so that the next model, and the null one after the loop, has to clear
        // a name and cannot pass by finding it already empty.
        view.Refresh(&named, map);
    }
    view.Refresh(nullptr, map);
    EXPECT_EQ(view.getSkinName(), "");
}

TEST(PanelViewDrawing, TheEditorDrawsSurroundingsCanvasAndGridUnderTheViewTransformThenTheChildren) {
    EditorRole role(true);
    Panel view;
    recording::Context context;
    // Inside the part of the canvas the recording clip shows at zoom 2 about the centre.
    auto* marker = static_cast<Marker*>(
        view.AddChild(std::make_unique<Marker>(&view, context, Rect{3990.0f, 3990.0f, 4000.0f, 4000.0f})));
    view.applyPanZoom({3984.0f, 3984.0f}, 2.0f);
    // A shift of 52 down stands for a transform the caller has already set. Being nonzero, it
    // shows both the order of multiplication and whether the transform is put back.
    const Matrix3x2 saved{1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 52.0f};
    context.transform = saved;

    EXPECT_EQ(view.render(&context), 0);

    const auto fills = context.of("fillRectangle");
    // Four strips of surroundings and the canvas. The checks go by index, so the order of the
    // fills matters as well as their number.
    ASSERT_EQ(fills.size(), 5u);
    // The strips above and below span the full width. Those at the sides run from -1 to 7969, one
    // unit past the canvas at both ends, and so overlap the other two at the corners.
    const Rect surroundings[] = {{-100000, -100000, 100000, 0},
                                 {-100000, 7968, 100000, 100000},
                                 {-100000, -1, 0, 7969},
                                 {7968, -1, 100000, 7969}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(sameRect(fills[i].rect, surroundings[i])) << i;
        EXPECT_TRUE(sameColour(fills[i].colour, 0.090842f)) << i;
    }
    EXPECT_TRUE(sameRect(fills[4].rect, {0, 0, 7968, 7968}));
    EXPECT_TRUE(sameColour(fills[4].colour, vorn::drawing::Colors::LightGray.r));
    // Colours are linear: 211 / 255 is about 0.827, which the sRGB curve turns into about 0.6514.
    EXPECT_NEAR(vorn::drawing::Colors::LightGray.r, 0.651406f, 1e-6f) << "sRGB 211";

    const auto lines = context.of("drawLine");
    ASSERT_FALSE(lines.empty()) << "the grid";
    for (const auto& line : lines)
        EXPECT_TRUE(sameColour(line.colour, 0.723055f));
    EXPECT_TRUE(context.of("clear").empty());

    // The view's zoom and pan first, then the transform the panel was given.
    const Matrix3x2 view2 = view.getViewTransform();
    ASSERT_EQ(view2._11, 2.0f);
    for (const auto& call : context.calls) {
        EXPECT_EQ(call.transform._11, 2.0f);
        EXPECT_EQ(call.transform._31, view2._31);
        EXPECT_EQ(call.transform._32, view2._32 + 52.0f);
    }
    ASSERT_EQ(marker->drawnAfter.size(), 1u);
    EXPECT_EQ(marker->drawnAfter[0], context.calls.size()) << "children come after the background";
    EXPECT_EQ(context.transform._32, 52.0f) << "the given transform is restored";
    EXPECT_EQ(context.transform._11, 1.0f);
}

// Outside the editor the clear is the one call recorded, so the marker must have seen exactly one
// call before it.
TEST(PanelViewDrawing, OutsideTheEditorTheTargetIsClearedBlackWithoutGrid) {
    EditorRole role(false);
    Panel view;
    recording::Context context;
    auto* marker =
        static_cast<Marker*>(view.AddChild(std::make_unique<Marker>(&view, context, Rect{100.0f, 100.0f, 200.0f, 200.0f})));

    EXPECT_EQ(view.render(&context), 0);

    ASSERT_EQ(context.calls.size(), 1u);
    EXPECT_EQ(context.calls[0].op, "clear");
    EXPECT_TRUE(sameColour(context.calls[0].colour, 0.0f));
    EXPECT_EQ(marker->drawnAfter, std::vector<std::size_t>{1u});
    // A null context is reported as -1, where a completed drawing returns 0.
    EXPECT_EQ(view.render(nullptr), -1);
}

TEST_F(PanelViewTest, CablesAreAlwaysPatchCablesInTheSharedColourRotation) {
    CUG* module = add(L"Gain");
    Panel& view = open(root);

    std::vector<int> colours;
    std::vector<std::unique_ptr<MV2::ConnectorViewBase>> made;
    for (int i = 0; i < 6; ++i) {
        // The requested kind alternates, yet each result must be a patch cable: the panel does not
        // go by the type it is asked for.
        const auto type = i % 2 == 0 ? MV2::CableType::StructureCable : MV2::CableType::PatchCable;
        made.emplace_back(view.createCable(type, module->handle, i));
        auto* cable = dynamic_cast<MV2::PatchCableView*>(made.back().get());
        ASSERT_NE(cable, nullptr) << "type " << static_cast<int>(type);
        EXPECT_EQ(cable->cableType, MV2::CableType::PatchCable);
        EXPECT_EQ(cable->fromModuleHandle, module->handle);
        EXPECT_EQ(cable->fromPinIndex, i);
        // A new cable hangs from its first pin alone; -1 for module and pin marks the far end as
        // not connected.
        EXPECT_EQ(cable->toModuleHandle, -1);
        EXPECT_EQ(cable->toPinIndex, -1);
        colours.push_back(cable->colorIndex);
        if (i == 2) {
            // Any other new patch cable of the process takes its turn in between.
            MV2::PatchCableView other(&view, module->handle, 0, module->handle, 1);
            colours.push_back(other.colorIndex);
        }
    }
    // Compares neighbours and not fixed indices, since cables made earlier in the process may have
    // moved the rotation on. The list has seven entries: six from the loop and the extra one after
    // i == 2.
    for (std::size_t i = 1; i < colours.size(); ++i)
        EXPECT_EQ(colours[i], (colours[i - 1] + 1) % MV2::PatchCableView::kColours) << i;

    // A drag from a pin puts the cable among the children and gives it the pointer.
    MV2::ModuleView* from = nullptr;
    // The loop keeps the last match. The module is not selected, so no adorner with the same
    // handle follows it to turn the cast into null.
    for (const auto& child : view.children())
        if (child->getModuleHandle() == module->handle)
            from = dynamic_cast<MV2::ModuleView*>(child.get());
    ASSERT_NE(from, nullptr);
    view.StartCableDrag(MV2::CableType::StructureCable, from, 0, {10.0f, 10.0f}, {20.0f, 20.0f});
    auto* dragged = dynamic_cast<MV2::PatchCableView*>(view.children().back().get());
    ASSERT_NE(dragged, nullptr);
    EXPECT_EQ(view.getCapture(), dragged);
    EXPECT_EQ(dragged->colorIndex, (colours.back() + 1) % MV2::PatchCableView::kColours);
}
