// What a structure-view module box draws: its outline with pin tabs and the
// outline cache, the shared resources of a drawing factory, the level of
// detail by zoom, pin colours, row shading and the texts.

#include "editor/ModuleBoxResources.h"
#include "editor/ModuleViewStruct.h"
#include "editor/ContainerViewStruct.h"
#include "editor/box_drawing_recorder.h"
#include "foundation/gamma.h"

#include <gtest/gtest.h>
#include <json/value.h>

#include <cstdio>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using MV2::ModuleViewStruct;
using MV2::pinViewInfo;
using vorn::drawing::Color;
using vorn::drawing::Graphics;
using vorn::drawing::Matrix3x2;
using vorn::drawing::Rect;
using vorn::drawing::Size;

/// The structure view, taking children straight from the test.
struct Canvas final : MV2::ContainerViewStruct {
    // The using-declaration below makes AddChild public, so the tests can hand over boxes without
    // loading a document.
    Canvas() : ContainerViewStruct({7968.0f, 7968.0f}) {}
    using ViewBase::AddChild;
};

// Direction 0 is an input on the left edge, 1 an output on the right. The index is left alone
// here, because box() numbers the pins by their place in the list.
pinViewInfo pin(const char* name, int direction, int datatype = 6, bool gui = false) {
    pinViewInfo p;
    p.name = name;
    p.direction = static_cast<std::uint8_t>(direction);
    p.datatype = static_cast<std::uint8_t>(datatype);
    p.isGuiPin = gui;
    return p;
}

/// The segments of a path as text, e.g. "M0,0 A-3.31662,11 L30,12 C36,6 Z".
std::string trace(const box_drawing::Path& path) {
    // Curves print only their end point; their handles are left out, so the corner test reads
    // those from the segment itself. %g keeps six significant digits, which is why paths show
    // -3.31662.
    std::string out;
    char piece[64];
    for (const box_drawing::Segment& s : path.segments) {
        // Z closes the figure and O leaves it open; neither has a point to print.
        if (s.kind == 'Z' || s.kind == 'O')
            std::snprintf(piece, sizeof piece, "%c", s.kind);
        else if (s.kind == 'A')
            std::snprintf(piece, sizeof piece, "A%g,%g r%g%s", s.to.x, s.to.y, s.radius,
                          s.sweep == vorn::drawing::SweepDirection::Clockwise ? "cw" : "");
        else
            std::snprintf(piece, sizeof piece, "%c%g,%g", s.kind, s.to.x, s.to.y);
        out += (out.empty() ? "" : " ") + std::string(piece);
    }
    return out;
}

// Takes 0xRRGGBB. The casts keep the low eight bits after each shift, so 0xFF8800 splits into FF,
// 88 and 00 before the conversion to linear light.
Color linear(std::uint32_t rgb) {
    return {vorn::drawing::SRGBPixelToLinear(static_cast<std::uint8_t>(rgb >> 16)),
            vorn::drawing::SRGBPixelToLinear(static_cast<std::uint8_t>(rgb >> 8)),
            vorn::drawing::SRGBPixelToLinear(static_cast<std::uint8_t>(rgb)), 1.0f};
}

Color lighter(Color c, float amount) {
    return {c.r + (1 - c.r) * amount, c.g + (1 - c.g) * amount, c.b + (1 - c.b) * amount, 1.0f};
}

void expectColour(const Color& got, const Color& want, const std::string& what) {
    EXPECT_NEAR(got.r, want.r, 1e-5f) << what;
    EXPECT_NEAR(got.g, want.g, 1e-5f) << what;
    EXPECT_NEAR(got.b, want.b, 1e-5f) << what;
    EXPECT_NEAR(got.a, want.a, 1e-5f) << what;
}

// Uniform scale with the translation in _31 and _32, the two fields the stroke and hosted GUI
// tests read back.
Matrix3x2 zoom(float z, float x = 0.0f, float y = 0.0f) { return {z, 0.0f, 0.0f, z, x, y}; }

/// A hosted GUI that notes each drawing call, with its layer and transform, among the box's own calls.
class HostedGui final : public vorn::api::IDrawingClient, public vorn::api::IDrawingLayer {
public:
    explicit HostedGui(box_drawing::Context& c) : context(c) {}
    vorn::ReturnCode queryInterface(const vorn::api::Guid*, void** out) override {
        *out = nullptr;
        return -2;
    }
    // Constant counts are enough, as the fixture owns the object and no release may delete it.
    std::int32_t addRef() override { return 1; }
    std::int32_t release() override { return 1; }
    vorn::ReturnCode setHost(vorn::api::IUnknown*) override { return 0; }
    vorn::ReturnCode measure(const Size*, Size* desired) override {
        *desired = {};
        return 0;
    }
    vorn::ReturnCode arrange(const Rect*) override { return 0; }
    vorn::ReturnCode render(vorn::drawing::api::IDeviceContext*) override { return note("gui render"); }
    vorn::ReturnCode getClipArea(Rect* r) override {
        *r = {};
        return 0;
    }
    vorn::ReturnCode renderLayer(vorn::drawing::api::IDeviceContext*, std::int32_t layer) override {
        return note("gui layer " + std::to_string(layer));
    }

private:
    // Writes into the same call list as the box's own drawing, so its place in that list shows
    // what was drawn before and after the GUI. The transform is copied now because the box
    // restores it afterwards.
    vorn::ReturnCode note(std::string what) {
        box_drawing::Call c;
        c.op = std::move(what);
        c.transform = context.transform;
        context.calls.push_back(c);
        return 0;
    }
    box_drawing::Context& context;
};

std::vector<std::string> ops(const std::vector<box_drawing::Call>& calls) {
    std::vector<std::string> out;
    for (const auto& c : calls)
        out.push_back(c.op);
    return out;
}

class ModuleBoxDrawing : public ::testing::Test {
protected:
    /// A box with these pins at (100, 200), w wide and as high as its rows (plus `extra`).
    ModuleViewStruct& box(std::vector<pinViewInfo> pins, float w = 36.0f, float extra = 0.0f) {
        // The size is read after the insertion, so handles start at 1 and differ between boxes.
        records.emplace_back(Json::objectValue);
        records.back()["handle"] = static_cast<int>(records.size());
        auto owned = std::make_unique<ModuleViewStruct>(&records.back(), &view, views);
        // Taken before the pointer is moved into the view; moving a unique_ptr leaves the object
        // where it is, so the reference stays good.
        ModuleViewStruct& made = *owned;
        view.AddChild(std::move(owned));
        int visible = 0;
        for (std::size_t i = 0; i < pins.size(); ++i) {
            // Hidden pins are numbered too, so an index is a place in the pin list and not a row
            // on screen.
            pins[i].index = static_cast<int>(i);
            visible += pins[i].visible ? 1 : 0;
        }
        made.pins = std::move(pins);
        // Each visible pin adds 12 units, with one row as the minimum: two visible pins give 24,
        // and an empty list still gives 12. `extra` is the room for a hosted GUI below the rows.
        made.arrange({100, 200, 100 + w, 200 + std::max(12.0f, 12.0f * static_cast<float>(visible)) + extra});
        return made;
    }
    /// Draws the box at zoom z and returns its calls alone.
    std::vector<box_drawing::Call> draw(ModuleViewStruct& b, float z = 1.0f) {
        // Clearing first means that context.of(), asked after a draw, finds calls from that draw
        // only.
        context.calls.clear();
        context.transform = zoom(z);
        Graphics g(&context);
        b.render(g);
        return context.calls;
    }
    // The handle from getOutline is gone when this returns, so the reference relies on the path
    // being held elsewhere, as a box holds its outline.
    box_drawing::Path& outlineOf(ModuleViewStruct& b) {
        vorn::drawing::Factory factory(&context.factory);
        return *static_cast<box_drawing::Path*>(b.getOutline(factory).get());
    }

    // The context outlives the boxes: they hold what its factory made.
    box_drawing::Context context;
    // A list, because each box is built with the address of its record and later additions must
    // not move it.
    std::list<Json::Value> records;
    std::map<int, MV2::ModuleView*> views;
    HostedGui gui{context};
    // Declared last and so destroyed first: the boxes in it may point to the records, the view map
    // and the GUI above.
    Canvas view;
};

// ---- outline ------------------------------------------------------------------

TEST_F(ModuleBoxDrawing, OutlineRunsDownTheLeftUpTheRightWithTabsPinchesAndRoundedCorners) {
    // A key has B for an input row, F for an output row, a height for a plug-in or empty row, then
    // the width. Tabs are arcs of radius 6 around the row centre. The first is centred at y 6, so
    // at y 11 it stands sqrt(36 - 25) = 3.31662 outside the edge, and the next tab resumes there
    // at y 13.
    const struct {
        const char* what;
        std::vector<pinViewInfo> pins;
        float pluginHeight;
        const char* key;
        const char* path;
    } cases[] = {
        {"one input: tab from corner to corner, right side rounded",
         {pin("In", 0)}, 0, "B:36.000000",
         "M0,0 A0,12 r6 L30,12 C36,6 L36,6 C30,0 Z"},
        {"two inputs: adjacent tabs pinched by a small clockwise arc",
         {pin("A", 0), pin("B", 0)}, 0, "BB:36.000000",
         "M0,0 A-3.31662,11 r6 A-3.31662,13 r1.2cw A0,24 r6 L30,24 C36,18 L36,6 C30,0 Z"},
        {"output over input: tabs entered and left 1.2 off their rows",
         {pin("Out", 1), pin("In", 0)}, 0, "FB:36.000000",
         "M6,0 C0,6 L0,10.8 L-3.31662,13 A0,24 r6 L30,24 C36,18 L36,13.2 L39.3166,11 A36,0 r6 Z"},
        {"input over the hosted GUI: the plug-in row has square corners",
         {pin("In", 0)}, 20, "B24.000000:36.000000",
         "M0,0 A-3.31662,11 r6 L0,13.2 L0,36 L36,36 L36,6 C30,0 Z"},
        {"no pins and no GUI: one square 12-unit row",
         {}, 0, "12.000000:36.000000", "M0,0 L0,12 L36,12 L36,0 Z"},
    };
    for (const auto& c : cases) {
        // A GUI 20 high adds 24 units below the pin row, the figure in the expected key, and the
        // box becomes 12 + 24 = 36 high. Without a GUI nothing is added, and the rectangle set
        // below has no height.
        ModuleViewStruct& b = box(c.pins, 36.0f, c.pluginHeight > 0 ? c.pluginHeight + 4.0f : 0.0f);
        b.pluginRect = {8, 14, 28, 14 + c.pluginHeight};
        box_drawing::Path& path = outlineOf(b);
        EXPECT_EQ(b.outlineKey, c.key) << c.what;
        EXPECT_EQ(trace(path), c.path) << c.what;
        EXPECT_TRUE(path.closed) << c.what;
    }
}

// The handles are 6 - 2.6892962 = 3.3107 from the ends of the curve, about 0.5518 of the radius,
// which is close to the usual factor for drawing a quarter circle as one cubic.
TEST_F(ModuleBoxDrawing, CornersAreQuarterCirclesAndSideTextsKeepOneLinePerRow) {
    pinViewInfo hidden = pin("Hidden", 0);
    hidden.visible = false;
    ModuleViewStruct& b = box({pin("Out", 1), hidden, pin("In", 0), pin("Out 2", 1)});
    // Segment 0 is the move to (6, 0). The top left is rounded because the first row is an output
    // and has no tab on that side.
    const box_drawing::Segment& topLeft = outlineOf(b).segments.at(1);
    ASSERT_EQ(topLeft.kind, 'C');
    EXPECT_NEAR(topLeft.handle1.x, 2.6892962f, 1e-5f);
    EXPECT_EQ(topLeft.handle1.y, 0.0f);
    EXPECT_EQ(topLeft.handle2.x, 0.0f);
    EXPECT_NEAR(topLeft.handle2.y, 2.6892962f, 1e-5f);
    // A visible row gives a line to both texts, empty on the side where it has no pin, so names
    // stay level with their circles. The hidden pin gives neither a line nor a letter in the key.
    EXPECT_EQ(b.leftText, "\nIn\n");
    EXPECT_EQ(b.rightText, "Out\n\nOut 2");
    EXPECT_EQ(b.outlineKey, "FBF:36.000000");
}

// Names and datatypes do not enter the key, so `a` and `b` match although both differ. Three boxes
// therefore need two paths, one for each width.
TEST_F(ModuleBoxDrawing, BoxesOfOneRowPatternAndWidthShareAnOutlineUntilOneIsResized) {
    ModuleViewStruct& a = box({pin("A", 0), pin("Z", 1)});
    ModuleViewStruct& b = box({pin("Other name", 0), pin("Q", 1, 5)});
    ModuleViewStruct& wider = box({pin("A", 0), pin("Z", 1)}, 48.0f);
    draw(a);
    draw(b);
    draw(wider);
    EXPECT_EQ(context.factory.paths.size(), 2u);
    EXPECT_EQ(a.outline.get(), b.outline.get());
    EXPECT_NE(a.outline.get(), wider.outline.get());

    // Now 48 wide and still two rows high, so its key equals that of `wider`. The next draw must
    // take the cached path instead of building a third.
    b.arrange({100, 200, 148, 224});
    const auto calls = draw(b);
    EXPECT_EQ(b.outline.get(), wider.outline.get());
    ASSERT_EQ(calls.at(0).op, "fillGeometry");
    EXPECT_EQ(calls.at(0).geometry, wider.outline.get());
    EXPECT_EQ(b.resources->outlineCache.size(), 2u);
}

// ---- shared resources ------------------------------------------------------------

TEST_F(ModuleBoxDrawing, OneResourceSetPerFactoryWithItsTextFormatsAndFontFallback) {
    // A weak pointer, so that watching the resource set does not keep it alive past the last box.
    std::weak_ptr<MV2::sharedGraphicResources_struct> first;
    {
        // This factory knows only Arial, so its pin format has to fall through to that family. It
        // is declared before the view whose box uses it, and so outlives that box.
        box_drawing::Context other;
        other.factory.families = {"Arial"};
        Canvas otherView;
        std::map<int, MV2::ModuleView*> otherViews;
        Json::Value record(Json::objectValue);
        auto* elsewhere = static_cast<ModuleViewStruct*>(
            otherView.AddChild(std::make_unique<ModuleViewStruct>(&record, &otherView, otherViews)));

        ModuleViewStruct& a = box({pin("A", 0)});
        ModuleViewStruct& b = box({pin("B", 0)});
        draw(a);
        draw(b);
        ASSERT_NE(a.resources, nullptr);
        EXPECT_EQ(a.resources, b.resources);
        first = a.resources;

        vorn::drawing::Factory otherFactory(&other.factory);
        const auto theirs = elsewhere->getDrawingResources(otherFactory);
        ASSERT_NE(theirs, nullptr);
        EXPECT_NE(theirs, a.resources);

        const auto* pins = static_cast<const box_drawing::TextFormat*>(a.resources->pinTextFormat.get());
        const auto* right = static_cast<const box_drawing::TextFormat*>(a.resources->pinTextFormatRight.get());
        const auto* title = static_cast<const box_drawing::TextFormat*>(a.resources->titleTextFormat.get());
        EXPECT_EQ(pins->family, "Verdana");
        EXPECT_EQ(pins->size, 10.0f);
        EXPECT_EQ(pins->spacing, 12.0f);
        EXPECT_EQ(pins->baseline, 10.0f);
        EXPECT_EQ(pins->alignment, 0);
        EXPECT_EQ(right->alignment, 1);
        EXPECT_EQ(title->family, "Arial");
        EXPECT_EQ(title->size, 12.0f);
        EXPECT_EQ(title->alignment, 2);
        // Each of the two pin formats tries Selawik, fails and settles for Verdana; the title then
        // asks for Arial directly. The second box adds no entries, since it shares the finished
        // set.
        EXPECT_EQ(context.factory.familiesAsked,
                  (std::vector<std::string>{"Selawik", "Verdana", "Selawik", "Verdana", "Arial"}));
        EXPECT_EQ(static_cast<const box_drawing::TextFormat*>(theirs->pinTextFormat.get())->family, "Arial");
        // Removing the boxes gives up their shares in the resources. The raw format pointers read
        // above must not be used from here on.
        view.RemoveChild(&a);
        view.RemoveChild(&b);
        otherView.RemoveChild(elsewhere);
    }
    EXPECT_TRUE(first.expired());
}

// The result solves foreground = background * (1 - alpha) + colour * alpha. For red that is 0.2 +
// (0.6 - 0.2) / 0.5 = 1.0, and for green 0.2 + 0.2 / 0.5 = 0.6.
TEST(ModuleBoxColours, CalcColorGivesWhatShowsTheForegroundOverTheBackground) {
    const Color c = MV2::calcColor({0.6f, 0.4f, 0.2f, 1.0f}, {0.2f, 0.2f, 0.2f, 1.0f}, 0.5f);
    EXPECT_FLOAT_EQ(c.r, 1.0f);
    EXPECT_FLOAT_EQ(c.g, 0.6f);
    EXPECT_FLOAT_EQ(c.b, 0.2f);
    EXPECT_FLOAT_EQ(c.a, 0.5f);
}

TEST_F(ModuleBoxDrawing, DataToGraphIsOneOpenPolylineAndEmptyForNoPoints) {
    Graphics g(&context);
    auto graph = DataToGraph(g, {{0, 1}, {2, 3}, {4, 5}});
    EXPECT_EQ(trace(*static_cast<box_drawing::Path*>(graph.get())), "M0,1 L2,3 L4,5 O");
    // No points still gives a usable path object with no segments, so a caller need not test for
    // null.
    auto none = DataToGraph(g, {});
    ASSERT_FALSE(none.isNull());
    EXPECT_TRUE(static_cast<box_drawing::Path*>(none.get())->segments.empty());
}

// ---- level of detail -------------------------------------------------------------

TEST_F(ModuleBoxDrawing, ZoomingOutDropsTextsThenPinRimsThenTheOutlineThenThePins) {
    ModuleViewStruct& b = box({pin("In", 0), pin("Out", 1)});
    b.title = "Title";
    const Color flat{0.78353f, 0.78353f, 0.78353f, 1.0f};
    // The rows bracket the switching points without naming them: texts go between zoom 1 and 0.5,
    // the gradient by 0.28, rims and shaped outline by 0.25, and circles between 0.2 and 0.1. The
    // three texts at full size are the left names, the right names and the title.
    const struct {
        float z;
        const char* shape;
        bool flatBackground;
        std::size_t circles, rims, texts;
    } cases[] = {
        {1.0f, "fillGeometry", false, 2, 2, 3},
        {0.5f, "fillGeometry", false, 2, 2, 0},
        {0.28f, "fillGeometry", true, 2, 2, 0},
        {0.25f, "fillRectangle", true, 2, 0, 0},
        {0.2f, "fillRectangle", true, 2, 0, 0},
        {0.1f, "fillRectangle", true, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const auto calls = draw(b, c.z);
        const std::string what = "zoom " + std::to_string(c.z);
        ASSERT_FALSE(calls.empty()) << what;
        EXPECT_EQ(calls[0].op, c.shape) << what;
        EXPECT_EQ(calls[0].stops.empty(), c.flatBackground) << what;
        if (c.flatBackground)
            expectColour(calls[0].colour, flat, what);
        // The plain rectangle is in the box's own coordinates: 36 wide and two rows of 12 high,
        // although the box is placed at (100, 200).
        if (calls[0].op == "fillRectangle") {
            EXPECT_EQ(calls[0].rect.right, 36.0f) << what;
            EXPECT_EQ(calls[0].rect.bottom, 24.0f) << what;
        }
        EXPECT_EQ(context.of("fillEllipse").size(), c.circles) << what;
        EXPECT_EQ(context.of("drawEllipse").size(), c.rims) << what;
        EXPECT_EQ(context.of("drawTextU").size(), c.texts) << what;
    }
}

TEST_F(ModuleBoxDrawing, OutlineStrokeIsWholeDevicePixelsOnAPixelSnappedTransform) {
    ModuleViewStruct& b = box({pin("In", 0)});
    const Color grey{0.201556f, 0.201556f, 0.201556f, 1.0f};
    // Widths are whole device pixels divided by the zoom. At 1.5 the plain line would be 1.5
    // pixels and becomes 2, the hovered one is exactly 3, and at 0.4 it is held at 1. The
    // translation (10.3, 20.8) is rounded to (10, 21), with half a pixel added for odd widths so
    // that the line fills its pixels evenly.
    const struct {
        float z;
        bool hovered;
        float width;
        float x, y;  // translation while stroking
        Color rim;
    } cases[] = {
        {1.0f, false, 1.0f, 10.5f, 21.5f, grey},  // odd: centred on a pixel
        {1.0f, true, 2.0f, 10.0f, 21.0f, vorn::drawing::Colors::DodgerBlue},
        {1.5f, false, 2.0f / 1.5f, 10.0f, 21.0f, grey},
        {1.5f, true, 3.0f / 1.5f, 10.5f, 21.5f, vorn::drawing::Colors::DodgerBlue},
        {0.4f, false, 1.0f / 0.4f, 10.5f, 21.5f, grey},  // never thinner than a pixel
    };
    for (const auto& c : cases) {
        b.hover = c.hovered;
        context.calls.clear();
        context.transform = zoom(c.z, 10.3f, 20.8f);
        Graphics g(&context);
        b.render(g);
        const std::string what = "zoom " + std::to_string(c.z) + (c.hovered ? " hovered" : "");
        const auto strokes = context.of("drawGeometry");
        ASSERT_EQ(strokes.size(), 1u) << what;
        EXPECT_FLOAT_EQ(strokes[0].strokeWidth, c.width) << what;
        EXPECT_FLOAT_EQ(strokes[0].transform._31, c.x) << what;
        EXPECT_FLOAT_EQ(strokes[0].transform._32, c.y) << what;
        expectColour(strokes[0].colour, c.rim, what);
        // The snapped transform is for the stroke alone; leaving it set would shift whatever is
        // drawn next.
        EXPECT_FLOAT_EQ(context.transform._31, 10.3f) << what << ": restored";
    }
}

// ---- pins ------------------------------------------------------------------------

TEST_F(ModuleBoxDrawing, PinCirclesTakeTheirDatatypesColoursOnTheirEdges) {
    // Both flags are needed for the white spare look. The next pin has autoDuplicate alone and
    // keeps the colours of its datatype.
    pinViewInfo spare = pin("Spare", 0, 5);
    spare.autoDuplicate = true;
    spare.isContainerIoPlug = true;
    pinViewInfo onlyCopied = pin("Copy", 1, 5);
    onlyCopied.autoDuplicate = true;
    pinViewInfo partial = pin("Partial", 1, 8);
    partial.partial = true;
    // For ordinary datatypes the rim is three quarters of the fill's sRGB bytes: 0xBB is 187, and
    // 0.75 of that is 140, or 0x8C. Codes past the table use one colour for both, and the last one
    // also shows that a large code is not used as an index.
    const struct {
        const char* what;
        pinViewInfo pin;
        std::uint32_t fill, rim;
    } cases[] = {
        {"enum", pin("E", 0, 0), 0x00BB00, 0x008C00},
        {"MIDI", pin("M", 1, 2), 0xFFCC00, 0xBF9900},
        {"audio", pin("A", 0, 5), 0x0044FF, 0x0033BF},
        {"object", pin("O", 1, 13), 0xFF55FF, 0xBF40BF},
        {"spare container pin", spare, 0xFFFFFF, 0x808080},
        {"auto-copied pin of a plain module", onlyCopied, 0x0044FF, 0x0033BF},
        {"partial pin: white rim", partial, 0xFF8800, 0xFFFFFF},
        {"code past the table", pin("X", 0, 15), 0x008989, 0x008989},
        {"code far past the table", pin("Y", 1, 200), 0x008989, 0x008989},
    };
    std::vector<pinViewInfo> pins;
    for (const auto& c : cases)
        pins.push_back(c.pin);
    ModuleViewStruct& b = box(pins);
    draw(b);
    const auto fills = context.of("fillEllipse");
    const auto rims = context.of("drawEllipse");
    ASSERT_EQ(fills.size(), std::size(cases));
    ASSERT_EQ(rims.size(), std::size(cases));
    // Circles are matched to cases by position, which works because pins are drawn in list order
    // and none is hidden.
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        const auto& c = cases[k];
        expectColour(fills[k].colour, linear(c.fill), c.what);
        expectColour(rims[k].colour, linear(c.rim), c.what);
        // Circles sit on the edge itself, at x 0 for inputs and at the full width of 36 for
        // outputs. The third pin, k = 2, has its centre at 6 + 24 = 30.
        EXPECT_EQ(fills[k].ellipse.center.x, c.pin.direction == 0 ? 0.0f : 36.0f) << c.what;
        EXPECT_EQ(fills[k].ellipse.center.y, 6.0f + 12.0f * static_cast<float>(k)) << c.what;
        EXPECT_FLOAT_EQ(fills[k].ellipse.radiusX, 3.1f) << c.what;
        EXPECT_EQ(rims[k].strokeWidth, 1.0f) << c.what;
    }
}

TEST_F(ModuleBoxDrawing, ThePinNearThePointerIsLighterButNotWhileOnItsName) {
    pinViewInfo hidden = pin("Hidden", 0);
    hidden.visible = false;
    ModuleViewStruct& b = box({hidden, pin("A", 0, 5), pin("B", 1, 5)});
    // Index 2 is pin B, because the hidden pin has index 0. On screen B is the second row, so its
    // circle is fills[1] with its centre at y 18.
    b.hoverPin.index = 2;
    b.hoverPin.fuzzy = true;
    draw(b);
    auto fills = context.of("fillEllipse");
    auto rims = context.of("drawEllipse");
    ASSERT_EQ(fills.size(), 2u);
    expectColour(fills[0].colour, linear(0x0044FF), "other pin");
    expectColour(fills[1].colour, lighter(linear(0x0044FF), 0.35f), "hovered fill");
    expectColour(rims[1].colour, lighter(linear(0x0033BF), 0.25f), "hovered rim");
    EXPECT_EQ(fills[1].ellipse.center.y, 18.0f);

    // The index still names the same pin; only `fuzzy` tells near the pin from on its name, and
    // the second case must not lighten the circle.
    b.hoverPin.fuzzy = false;
    draw(b);
    expectColour(context.of("fillEllipse")[1].colour, linear(0x0044FF), "on the name");
}

TEST_F(ModuleBoxDrawing, HostedGuiDrawsAtItsRectangleUnderTheRowsAtEveryZoom) {
    ModuleViewStruct& b = box({pin("In", 0)}, 36.0f, 24.0f);
    b.pluginRect = {4, 14, 32, 34};
    // With only a drawing client set, the GUI is drawn once, after the names, with its origin
    // moved to the corner of pluginRect.
    b.drawingClient = vorn_sdk::CountedPtr<vorn::api::IDrawingClient>(&gui);
    EXPECT_EQ(ops(draw(b)), (std::vector<std::string>{"fillGeometry", "drawGeometry", "fillEllipse", "drawEllipse",
                                                      "drawTextU", "gui render"}));
    EXPECT_FLOAT_EQ(context.calls.back().transform._31, 4.0f);
    EXPECT_FLOAT_EQ(context.calls.back().transform._32, 14.0f);
    EXPECT_FLOAT_EQ(context.transform._32, 0.0f) << "restored";
    EXPECT_EQ(ops(draw(b, 0.05f)), (std::vector<std::string>{"fillRectangle", "gui render"}));
    // The offset is scaled along with the box: 4 units at zoom 0.05 are 0.2 on the device. The GUI
    // is still drawn here, though pins and texts are gone.
    EXPECT_FLOAT_EQ(context.calls.back().transform._31, 4.0f * 0.05f);

    // With layers: the back layer under the pins, layer 0 last; other layers come through their own call.
    b.drawingLayer = vorn_sdk::CountedPtr<vorn::api::IDrawingLayer>(&gui);
    EXPECT_EQ(ops(draw(b)), (std::vector<std::string>{"fillGeometry", "drawGeometry", "gui layer -1", "fillEllipse",
                                                      "drawEllipse", "drawTextU", "gui layer 0"}));
    context.calls.clear();
    Graphics g(&context);
    // Layer -1 has its place inside the box's own render, so asking for it here must draw nothing,
    // or it would appear twice. Layer 1 is passed on, at the same origin as the others.
    b.renderPluginLayer(g, -1);
    b.renderPluginLayer(g, 1);
    ASSERT_EQ(ops(context.calls), std::vector<std::string>{"gui layer 1"});
    EXPECT_FLOAT_EQ(context.calls[0].transform._32, 14.0f);
}

// ---- shading and texts -------------------------------------------------------------

TEST_F(ModuleBoxDrawing, RowShadingChangesHardWhereGuiRowsMeetAudioRows) {
    pinViewInfo hidden = pin("Hidden", 0, 6, true);
    hidden.visible = false;
    ModuleViewStruct& b = box({pin("G", 0, 6, true), hidden, pin("A", 0), pin("B", 1)});
    const auto calls = draw(b);
    const auto& stops = calls.at(0).stops;
    ASSERT_EQ(stops.size(), 4u);
    // The GUI row ends after 12 of 36 units. The hidden GUI pin must not count, or the boundary
    // would move down.
    const float t = 12.0f / 36.0f;
    // Both ramps run over the full box height and are sampled at the boundary. With t = 1/3 the
    // GUI red is 0.77785 - 0.37774 / 3 = 0.65194, while the audio grey there is 0.84098. Two stops
    // at one position make the hard change. Blue above 1 is expected, as these values are not
    // clamped.
    const struct {
        float position;
        Color colour;
    } want[] = {
        {0.0f, {0.77785146f, 0.93307203f, 1.1036689f, 0.85f}},
        {t, {0.77785146f - 0.3777381f * t, 0.93307203f - 0.42124665f * t, 1.1036689f - 0.46608543f * t, 0.85f}},
        {t, {0.94267744f - 0.30509394f * t, 0.94267744f - 0.30509394f * t, 0.94267744f - 0.30509394f * t, 0.85f}},
        {1.0f, {0.6375835f, 0.6375835f, 0.6375835f, 0.85f}},
    };
    for (std::size_t i = 0; i < stops.size(); ++i) {
        EXPECT_FLOAT_EQ(stops[i].position, want[i].position) << i;
        expectColour(stops[i].color, want[i].colour, "stop " + std::to_string(i));
    }

    ModuleViewStruct& bare = box({});
    // Copied on purpose: draw() returns a temporary, and a reference into it would be left
    // dangling.
    const auto flat = draw(bare).at(0).stops;
    ASSERT_EQ(flat.size(), 1u);
    EXPECT_EQ(flat[0].position, 1.0f);
    expectColour(flat[0].color, {0.6375835f, 0.6375835f, 0.6375835f, 0.85f}, "no pins");
}

TEST_F(ModuleBoxDrawing, TextsAreBlackBesideTheEdgesWithTheTitleWidenedToFit) {
    ModuleViewStruct& b = box({pin("In", 0), pin("Out", 1)});
    b.title = "A long title";  // 72 wide in the recorder's metric
    b.muted = true;
    const auto calls = draw(b);
    // Muting swaps the gradient for a plain darker grey but, as the next checks show, leaves the
    // outline and the pin circles in place.
    expectColour(calls.at(0).colour, {0.396755f, 0.396755f, 0.396755f, 1.0f}, "muted background");
    EXPECT_EQ(context.of("drawGeometry").size(), 1u);
    EXPECT_EQ(context.of("fillEllipse").size(), 2u);

    const auto texts = context.of("drawTextU");
    ASSERT_EQ(texts.size(), 3u);
    // The names leave a strip 31 - 5 = 26 wide and the title needs 72, so each side grows by half
    // the missing 46, plus 1. That is 24, and the title runs from -19 to 55.
    const float e = (72.0f - 26.0f) / 2.0f + 1.0f;
    const struct {
        const char* text;
        const vorn::drawing::api::ITextFormat* format;
        Rect rect;
    } want[] = {
        {"In\n", b.resources->pinTextFormat.get(), {5, -0.5f, 31, 24}},
        {"\nOut", b.resources->pinTextFormatRight.get(), {5, -0.5f, 31, 24}},
        {"A long title", b.resources->titleTextFormat.get(), {5 - e, -16.5f, 31 + e, 24}},
    };
    for (std::size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(texts[i].text, want[i].text);
        EXPECT_EQ(texts[i].format, want[i].format) << want[i].text;
        EXPECT_FLOAT_EQ(texts[i].rect.left, want[i].rect.left) << want[i].text;
        EXPECT_FLOAT_EQ(texts[i].rect.top, want[i].rect.top) << want[i].text;
        EXPECT_FLOAT_EQ(texts[i].rect.right, want[i].rect.right) << want[i].text;
        EXPECT_FLOAT_EQ(texts[i].rect.bottom, want[i].rect.bottom) << want[i].text;
        expectColour(texts[i].colour, vorn::drawing::Colors::Black, want[i].text);
    }
}

}  // namespace
