/*
 * Tests a colour swatch control: which hex texts it accepts, how it paints them, and how a colour
 * picked in a dialog comes back as text. The Swatch fixture joins a view to its text state,
 * environment and canvas; render() must run before style() or press(), since both read the canvas
 * it builds. A press makes the view ask the environment's dialog host for a colour dialog, and the
 * fake dialog keeps the callback until pick() sends a colour through it to onChanged. Reference
 * counts on the fake dialogs show when the view lets go of one.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "editor/ColorSwatchView.h"
#include "foundation/gamma.h"

namespace
{
using vorn::ReturnCode;

class FakeColorDialog final : public vorn::api::IColorDialog
{
public:
    ReturnCode queryInterface(const vorn::api::Guid* iid, void** out) override
    {
        if (*iid == vorn::api::IColorDialog::guid || *iid == vorn::api::IUnknown::guid)
        {
            addRef();
            *out = static_cast<vorn::api::IColorDialog*>(this);
            return 0;
        }
        *out = nullptr;
        return -2;
    }
    std::int32_t addRef() override { return ++count; }
    std::int32_t release() override { return --count; } // the test owns the object
    ReturnCode showAsync(vorn::api::IUnknown* cb) override
    {
        // The reference gained here is given up by pick(), or by the destructor when no colour was
        // picked.
        cb->queryInterface(&vorn::api::IColorDialogCallback::guid, reinterpret_cast<void**>(&callback));
        return 0;
    }
    // Needs an earlier showAsync(), which stores the callback. One showing takes one pick:
    // clearing the pointer afterwards keeps the destructor from releasing it a second time.
    void pick(vorn::drawing::Color colour)
    {
        callback->onComplete(0, colour);
        callback->release();
        callback = nullptr;
    }
    ~FakeColorDialog()
    {
        if (callback)
            callback->release();
    }
    // Starts at 1 for the reference that createColorDialog() hands out without calling addRef().
    // Reaching 0 deletes nothing, so a test can still read the count afterwards.
    int count = 1;
    vorn::api::IColorDialogCallback* callback = nullptr;
};

// Only colour dialogs; every other dialog is refused.
class ColourHost final : public vorn::api::IDialogHost
{
public:
    ReturnCode queryInterface(const vorn::api::Guid*, void** out) override { *out = nullptr; return -2; }
    std::int32_t addRef() override { return 1; }
    std::int32_t release() override { return 1; }
    ReturnCode createTextEdit(const vorn::drawing::Rect*, vorn::api::IUnknown** out) override { return refuse(out); }
    ReturnCode createPopupMenu(const vorn::drawing::Rect*, vorn::api::IUnknown** out) override { return refuse(out); }
    ReturnCode createKeyListener(const vorn::drawing::Rect*, vorn::api::IUnknown** out) override { return refuse(out); }
    ReturnCode createFileDialog(std::int32_t, vorn::api::IUnknown** out) override { return refuse(out); }
    ReturnCode createStockDialog(std::int32_t, const char*, const char*, vorn::api::IUnknown** out) override
    {
        return refuse(out);
    }
    ReturnCode createColorDialog(vorn::drawing::Color initial, vorn::api::IUnknown** out) override
    {
        // Recorded before the refusal check, so a refused request is listed too.
        initialColours.push_back(initial);
        if (!offersColour)
            return refuse(out);
        dialogs.push_back(std::make_unique<FakeColorDialog>());
        *out = dialogs.back().get();
        return 0;
    }
    static ReturnCode refuse(vorn::api::IUnknown** out)
    {
        *out = nullptr;
        return -2;
    }
    bool offersColour = true;
    std::vector<vorn::drawing::Color> initialColours;
    // Held by pointer so that each dialog keeps its address when the vector grows; the view holds
    // on to those addresses.
    std::vector<std::unique_ptr<FakeColorDialog>> dialogs;
};

struct Swatch
{
    explicit Swatch(const wchar_t* colour) : text(colour), view(text) { view.bounds = {0, 0, 40, 20}; }
    void render()
    {
        // A new canvas for each render, so index 0 in style() and press() refers to the latest
        // drawing and not to one left from before.
        canvas = std::make_unique<vorn::ui::builder::Canvas>();
        view.Render(&environment, *canvas);
    }
    const vorn::forms::primitive::ShapeStyle& style() const
    {
        return *dynamic_cast<vorn::forms::primitive::ShapeStyle*>(canvas->children.at(0).get());
    }
    void press()
    {
        auto* target = dynamic_cast<vorn::forms::primitive::RectangleMouseTarget*>(canvas->interactors.at(0).get());
        target->pointerDownHandler(nullptr);
    }

    // Declaration order matters: text is constructed before the view that is given it, and host is
    // destroyed after the view, so the dialogs still exist while the view goes away.
    ColourHost host;
    vorn_forms::Environment environment;
    vorn_forms::State<std::wstring> text;
    ColorSwatchView view;
    std::unique_ptr<vorn::ui::builder::Canvas> canvas;
};

// The tolerance of 0.001 lets the tests write expected channels to three decimals, such as 0.216.
void expectColour(vorn::drawing::Color actual, vorn::drawing::Color expected, const char* what)
{
    EXPECT_NEAR(actual.r, expected.r, 0.001) << what;
    EXPECT_NEAR(actual.g, expected.g, 0.001) << what;
    EXPECT_NEAR(actual.b, expected.b, 0.001) << what;
    EXPECT_NEAR(actual.a, expected.a, 0.001) << what;
}
} // namespace

TEST(NormalizeHexColor, AcceptsOnlySixOrEightHexDigits)
{
    // An empty normal form means the text is rejected. Spaces, tabs and line ends around the
    // digits are dropped, but a vertical tab is not; one '#' and then one "0x" may precede the
    // digits, so "#0XABCDEF" gives "ABCDEF".
    struct Case
    {
        const char* text;
        const char* normal;
    } cases[] = {
        {" #ff8000\n", "FF8000"},  {"0x80ff8000", "80FF8000"}, {"#0XABCDEF", "ABCDEF"}, {"\t\rabcdef ", "ABCDEF"},
        {"##FF8000", ""},          {"FF800", ""},              {"FF80000", ""},        {"GG8000", ""},
        {"FF 8000", ""},           {"", ""},                   {"0x", ""},             {"\vFF8000", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(normalizeHexColor(c.text), c.normal) << '"' << c.text << '"';
}

TEST(ColorSwatchView, DrawsTheTextsColourInsetWithTheThemeOutline)
{
    // Colour channels are linear while alpha is a plain fraction: byte 0x80 becomes about 0.216 as
    // green but 128/255 as alpha. Text that is no colour paints opaque black.
    struct Case
    {
        const wchar_t* text;
        vorn::drawing::Color colour;
    } cases[] = {
        {L"FF8000", {1.0f, 0.216f, 0.0f, 1.0f}},
        {L"80FF8000", {1.0f, 0.216f, 0.0f, 128.0f / 255.0f}},
        {L"not a colour", {0.0f, 0.0f, 0.0f, 1.0f}},
        {L"", {0.0f, 0.0f, 0.0f, 1.0f}},
    };
    // The theme mode is shared by the whole process, so its value is kept here and put back after
    // the loop.
    const int savedMode = vorn::ui::themeModeStorage();
    for (const Case& c : cases)
    {
        Swatch swatch(c.text);
        vorn::ui::themeModeStorage() = 0;
        swatch.render();
        expectColour(swatch.style().fillColor, c.colour, "fill");
        EXPECT_NEAR(swatch.style().strokeColor.r, 0.0578, 0.0001);
        EXPECT_EQ(swatch.text.get(), c.text) << "the text is not rewritten";

        auto* rect = dynamic_cast<vorn::forms::primitive::Rectangle*>(swatch.canvas->visuals.at(0).get());
        ASSERT_NE(rect, nullptr);
        // Bounds of 40 by 20 inset by 2 on each side give 2, 2, 38 and 18.
        EXPECT_EQ(rect->bounds.left, 2);
        EXPECT_EQ(rect->bounds.top, 2);
        EXPECT_EQ(rect->bounds.right, 38);
        EXPECT_EQ(rect->bounds.bottom, 18);

        // The same swatch is rendered again, which shows that the outline follows the mode at
        // render time, not at construction.
        vorn::ui::themeModeStorage() = 1;
        swatch.render();
        EXPECT_NEAR(swatch.style().strokeColor.r, 0.5271, 0.0001);
    }
    vorn::ui::themeModeStorage() = savedMode;

    Swatch swatch(L"FF8000");
    swatch.view.dirty = false;
    swatch.text.set(L"00FF00");
    EXPECT_TRUE(swatch.view.dirty) << "a new text repaints the swatch";
}

TEST(ColorSwatchView, PickedColoursComeBackAsHexText)
{
    const float orange = vorn::drawing::SRGBPixelToLinear(0x80);
    EXPECT_EQ(ColorSwatchView::textOf({1.0f, orange, 0.0f, 1.0f}), "FF8000");
    // Alpha leads the text: 0.5 * 255 = 127.5 rounds up to 0x80. In the next case 0.9995 rounds to
    // 255, which counts as opaque and is left out; -3 is clamped to 0 and written as "00".
    EXPECT_EQ(ColorSwatchView::textOf({1.0f, orange, 0.0f, 0.5f}), "80FF8000");
    EXPECT_EQ(ColorSwatchView::textOf({1.0f, orange, 0.0f, 0.9995f}), "FF8000");
    EXPECT_EQ(ColorSwatchView::textOf({1.0f, orange, 0.0f, -3.0f}), "00FF8000");

    Swatch swatch(L"FF8000");
    swatch.environment.setDialogHost(&swatch.host);
    std::vector<std::string> changes;
    swatch.view.onChanged = [&](const std::string& t) { changes.push_back(t); };
    swatch.render();
    swatch.press();
    ASSERT_EQ(swatch.host.dialogs.size(), 1u);
    expectColour(swatch.host.initialColours.at(0), {1.0f, 0.216f, 0.0f, 1.0f}, "initial colour");
    swatch.host.dialogs[0]->pick({0.0f, 0.0f, 1.0f, 0.5f});
    EXPECT_EQ(changes, std::vector<std::string>{"800000FF"});
}

TEST(ColorSwatchView, ASecondPressReplacesAndReleasesTheFirstDialog)
{
    Swatch swatch(L"FF8000");
    swatch.environment.setDialogHost(&swatch.host);
    swatch.render();
    swatch.press();
    swatch.press();
    ASSERT_EQ(swatch.host.dialogs.size(), 2u);
    EXPECT_EQ(swatch.host.dialogs[0]->count, 0) << "the first dialog is released";
    EXPECT_EQ(swatch.host.dialogs[1]->count, 1) << "the swatch holds the second";
    EXPECT_EQ(swatch.view.dialog.get(), swatch.host.dialogs[1].get());

    // The second dialog is still held at this point, so the press must drop it even though no new
    // one arrives.
    swatch.host.offersColour = false;
    swatch.press();
    EXPECT_TRUE(swatch.view.dialog.isNull()) << "a refused dialog leaves none open";
    swatch.environment.setDialogHost(nullptr);
}

TEST(ColorSwatchView, APressWithoutADialogHostDoesNothing)
{
    Swatch swatch(L"FF8000");
    swatch.render();
    swatch.press();
    EXPECT_TRUE(swatch.view.dialog.isNull());
    EXPECT_TRUE(swatch.host.initialColours.empty());
}

TEST(ColorSwatchView, ADialogOutlivingItsSwatchCallsOnlyItsOwnHandler)
{
    // The host and the change list sit outside the block because both are used after the swatch is
    // destroyed: the dialog keeps its callback, and the handler writes to the list by reference.
    ColourHost host;
    std::vector<std::string> changes;
    {
        Swatch swatch(L"FF8000");
        swatch.environment.setDialogHost(&host);
        swatch.view.onChanged = [&](const std::string& t) { changes.push_back(t); };
        swatch.render();
        swatch.press();
        swatch.environment.setDialogHost(nullptr);
    }
    ASSERT_EQ(host.dialogs.size(), 1u);
    host.dialogs[0]->pick({1.0f, 1.0f, 1.0f, 1.0f});
    EXPECT_EQ(changes, std::vector<std::string>{"FFFFFF"});
}
