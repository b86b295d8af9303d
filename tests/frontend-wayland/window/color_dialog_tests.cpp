/*
 * Checks the colour dialog: how a linear starting colour becomes hue, saturation and value, how
 * clicks, drags and keys change it, and how its callback is answered once. The ColourFixture tests
 * need no compositor: they build the dialog on an unopened connection and call its event handlers
 * directly, with the callback put in place by hand. The callback object records the answers and
 * counts references, so a test can see both a second answer and a reference that was not given
 * back. One test shows a real dialog in a window and reads its pixels.
 */
#include "cpugfx/Factory.h"
#include "frontend-wayland/window/Connection.h"
#include "frontend-wayland/window/InputDispatch.h"
#include "frontend-wayland/window/WaylandColorDialog.h"
#include "window_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace vorn::wayland {
namespace {

using vorn::drawing::Color;

/// Records every answer and counts its references.
class ColourAnswers final : public vorn::api::IColorDialogCallback
{
public:
    ReturnCode queryInterface(const vorn::api::Guid* iid, void** out) override
    {
        // A successful query hands out a counted reference; a failed one sets the pointer to null.
        if (*iid == vorn::api::IColorDialogCallback::guid || *iid == vorn::api::IUnknown::guid) {
            *out = static_cast<vorn::api::IColorDialogCallback*>(this);
            addRef();
            return ReturnCodes::Ok;
        }
        *out = nullptr;
        return ReturnCodes::NoSupport;
    }
    // The count starts at 1 for the test's own hold, and reaching 0 destroys nothing, since the
    // object is a member or a local. A final count of 1 means that the dialog gave back what it
    // took.
    int32_t addRef() override { return ++references; }
    int32_t release() override { return --references; }
    ReturnCode onComplete(ReturnCode result, Color colour) override
    {
        codes.push_back(result);
        colours.push_back(colour);
        return ReturnCodes::Ok;
    }
    std::vector<ReturnCode> codes;
    std::vector<Color> colours;
    int32_t references = 1;
};

struct ColourFixture : ::testing::Test
{
    /// A dialog held by the test, reporting to `answers` as if shown.
    WaylandColorDialog* make(Color initial)
    {
        auto* dialog = new WaylandColorDialog(connection, input, nullptr, factory, nullptr, initial);
        // The dialog gives this reference back when it is done with the callback, so it has to be
        // added here, where showAsync is bypassed.
        answers.addRef();
        dialog->callback = &answers;
        return dialog;
    }

    Connection connection;
    InputDispatch input;
    cpugfx::Factory factory;
    ColourAnswers answers;
};

TEST_F(ColourFixture, InitialColourBecomesGammaEncodedHsv)
{
    struct Case
    {
        Color initial;
        float hue, saturation, value, alpha;
    };
    // The sRGB encoding of linear 0.5, about 0.735. A grey has no hue or saturation, so the whole
    // colour is in the value.
    const float greyValue = 1.055f * std::pow(0.5f, 0.41666666f) - 0.055f;
    const Case cases[] = {
        {{1, 0, 0, 1}, 0, 1, 1, 1},
        {{0.5f, 0.5f, 0.5f, 0.25f}, 0, 0, greyValue, 0.25f},
        {{0, 1, 0, 1}, 120, 1, 1, 1},
        {{0, 0, 1, 1}, 240, 1, 1, 1},
        {{2.0f, -1.0f, -0.5f, 1.5f}, 0, 1, 1, 1.5f}, // clamped components, alpha kept
        {{0, 0, 0, 0}, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        WaylandColorDialog* dialog = make(c.initial);
        EXPECT_NEAR(dialog->hsv.hue, c.hue, 1e-3);
        EXPECT_NEAR(dialog->hsv.saturation, c.saturation, 1e-5);
        EXPECT_NEAR(dialog->hsv.value, c.value, 1e-5);
        EXPECT_FLOAT_EQ(dialog->alpha, c.alpha);
        dialog->release();
    }
    // Red with some blue lies between magenta (300) and red (360). Blue encodes to about 0.735, so
    // the hue is 360 - 60 * 0.735, about 316; the negative angle has to wrap round.
    WaylandColorDialog* magenta = make({1, 0, 0.5f, 1});
    EXPECT_GT(magenta->hsv.hue, 300.0f);
    EXPECT_LT(magenta->hsv.hue, 360.0f);
    magenta->release();
}

TEST_F(ColourFixture, LayoutPlacesOkRightOfCancel)
{
    WaylandColorDialog* dialog = make({1, 0, 0, 1});
    EXPECT_EQ(dialog->width, 316);
    EXPECT_EQ(dialog->height, 316);
    const vorn::drawing::Rect ok = dialog->buttons[0].rect;
    const vorn::drawing::Rect cancel = dialog->buttons[1].rect;
    EXPECT_EQ(dialog->buttons[0].label, "OK");
    EXPECT_TRUE(dialog->buttons[0].isOk);
    EXPECT_EQ(dialog->buttons[1].label, "Cancel");
    // The buttons are 92 by 30, with 10 between them and 20 to the right and bottom edges: 316 -
    // 20 = 296, 296 - 92 = 204, 204 - 10 = 194, 194 - 92 = 102.
    EXPECT_FLOAT_EQ(ok.left, 204);
    EXPECT_FLOAT_EQ(ok.top, 266);
    EXPECT_FLOAT_EQ(ok.right, 296);
    EXPECT_FLOAT_EQ(ok.bottom, 296);
    EXPECT_FLOAT_EQ(cancel.left, 102);
    EXPECT_FLOAT_EQ(cancel.right, 194);
    dialog->release();
}

TEST_F(ColourFixture, OkAtOnceGivesTheInitialColourBack)
{
    WaylandColorDialog* dialog = make({1, 0, 0, 1});
    // 0x110 is the left button in Linux input codes, and (250, 280) lies inside OK.
    dialog->onButton(250, 280, 0x110, true, 1);
    dialog->onButton(250, 280, 0x110, false, 2);
    ASSERT_EQ(answers.codes, std::vector<ReturnCode>{0});
    EXPECT_NEAR(answers.colours[0].r, 1.0f, 1e-5);
    EXPECT_NEAR(answers.colours[0].g, 0.0f, 1e-5);
    EXPECT_NEAR(answers.colours[0].b, 0.0f, 1e-5);
    EXPECT_FLOAT_EQ(answers.colours[0].a, 1.0f);
    // 0xFF0D is the Return keysym. The dialog has already answered, so the key must not bring a
    // second answer.
    dialog->onKey(0xFF0D, 0);
    EXPECT_EQ(answers.codes.size(), 1u);
    dialog->release();
    EXPECT_EQ(answers.references, 1);
}

TEST_F(ColourFixture, BarsAndSquareFollowTheDrag)
{
    WaylandColorDialog* dialog = make({0.5f, 0.5f, 0.5f, 1.5f});
    dialog->onButton(240, 20, 0x110, true, 1); // top edge of the hue bar
    EXPECT_EQ(dialog->dragMode, WaylandColorDialog::DragHue);
    EXPECT_FLOAT_EQ(dialog->hsv.hue, 0.0f);
    dialog->onMotion(240, 120, 0);
    // The bar runs from y = 20 to 220, so y = 120 is halfway.
    EXPECT_NEAR(dialog->hsv.hue, 359.99f * 0.5f, 1e-3);
    dialog->onMotion(10, 400, 0); // below the bar, off it
    // The hue stops just short of 360, which would be the same red as 0. The drag keeps hold of
    // the bar although x has left it.
    EXPECT_FLOAT_EQ(dialog->hsv.hue, 359.99f);
    EXPECT_FLOAT_EQ(dialog->alpha, 1.5f); // untouched until the alpha bar is used
    dialog->onButton(10, 400, 0x110, false, 2); // released outside everything: ends the drag only
    EXPECT_EQ(dialog->dragMode, WaylandColorDialog::NoDrag);

    dialog->onButton(280, 70, 0x110, true, 3); // alpha bar, a quarter down
    // Alpha falls from 1 at the top: 1 - (70 - 20) / 200 = 0.75. The first use of the bar replaces
    // the 1.5 that was kept until now.
    EXPECT_FLOAT_EQ(dialog->alpha, 0.75f);
    dialog->onMotion(280, -50, 0);
    EXPECT_FLOAT_EQ(dialog->alpha, 1.0f);
    dialog->onButton(280, -50, 0x110, false, 4);

    dialog->onButton(70, 170, 0x110, true, 5); // square: quarter across, quarter up
    EXPECT_EQ(dialog->dragMode, WaylandColorDialog::DragSquare);
    // The square starts at (20, 20) with sides of 200: saturation is (70 - 20) / 200 = 0.25, and
    // value, which grows upwards, is 1 - (170 - 20) / 200 = 0.25.
    EXPECT_FLOAT_EQ(dialog->hsv.saturation, 0.25f);
    EXPECT_FLOAT_EQ(dialog->hsv.value, 0.25f);
    dialog->onMotion(250, 280, 0); // over OK while dragging: clamped to the square's edge
    EXPECT_FLOAT_EQ(dialog->hsv.saturation, 1.0f);
    EXPECT_FLOAT_EQ(dialog->hsv.value, 0.0f);
    dialog->onButton(250, 280, 0x110, false, 6); // released on OK: ends the drag only
    EXPECT_TRUE(answers.codes.empty());
    // With no drag going on, the same point now counts as a click on OK.
    dialog->onButton(250, 280, 0x110, true, 7);
    dialog->onButton(250, 280, 0x110, false, 8);
    EXPECT_EQ(answers.codes, std::vector<ReturnCode>{0});
    dialog->release();
}

TEST_F(ColourFixture, CancelEscapeAndCloseReportCancelledWithTheColour)
{
    enum Way { CancelButton, Escape, Close, Return };
    for (Way way : {CancelButton, Escape, Close, Return}) {
        SCOPED_TRACE(way);
        // The fixture's answers object serves all four rounds, so it is emptied for each.
        answers.codes.clear();
        answers.colours.clear();
        WaylandColorDialog* dialog = make({0, 0, 1, 0.5f});
        // A release alone is enough for Cancel: the button acts on release and asks for no earlier
        // press. The keysyms below are Escape (0xFF1B) and keypad Enter (0xFF8D), which accepts
        // like OK.
        if (way == CancelButton)
            dialog->onButton(150, 280, 0x110, false, 1);
        else if (way == Escape)
            dialog->onKey(0xFF1B, 0);
        else if (way == Close)
            WaylandColorDialog::closed(nullptr, dialog);
        else
            dialog->onKey(0xFF8D, 0);
        ASSERT_EQ(answers.codes.size(), 1u);
        // Cancelling reports -3 but still passes the current colour; only the code tells the two
        // endings apart.
        EXPECT_EQ(answers.codes[0], way == Return ? 0 : -3);
        EXPECT_NEAR(answers.colours[0].b, 1.0f, 1e-5);
        EXPECT_FLOAT_EQ(answers.colours[0].a, 0.5f);
        dialog->release();
    }
}

TEST(ColourConversions, HsvAndGammaCurves)
{
    struct Case
    {
        WaylandColorDialog::Hsv hsv;
        float r, g, b;
    };
    // Hues outside one turn wrap: -120 is 240 (blue) and 720 is 0 (red). With saturation 0 the hue
    // has no effect, and all three components equal the value.
    const Case cases[] = {
        {{0, 1, 1}, 1, 0, 0},     {{60, 1, 1}, 1, 1, 0},      {{120, 1, 1}, 0, 1, 0},
        {{180, 1, 1}, 0, 1, 1},   {{240, 1, 1}, 0, 0, 1},     {{300, 1, 1}, 1, 0, 1},
        {{-120, 1, 1}, 0, 0, 1},  {{720, 0.5f, 1}, 1, 0.5f, 0.5f}, {{30, 0, 0.4f}, 0.4f, 0.4f, 0.4f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hsv.hue);
        // Starting at -1, outside the valid range, shows up a component that was never written.
        float r = -1, g = -1, b = -1;
        WaylandColorDialog::hsvToSrgb(c.hsv, r, g, b);
        EXPECT_NEAR(r, c.r, 1e-5);
        EXPECT_NEAR(g, c.g, 1e-5);
        EXPECT_NEAR(b, c.b, 1e-5);
    }
    EXPECT_EQ(WaylandColorDialog::srgbToLinear01(-0.5f), 0.0f);
    EXPECT_EQ(WaylandColorDialog::srgbToLinear01(1.5f), 1.0f);
    // 0.04 is on the straight part of the sRGB curve near black, a plain division; 0.5 below is on
    // the power part.
    EXPECT_FLOAT_EQ(WaylandColorDialog::srgbToLinear01(0.04f), 0.04f / 12.92f);
    EXPECT_NEAR(WaylandColorDialog::srgbToLinear01(0.5f), 0.214041f, 1e-5);
}

using ColourDialogWindow = WindowTest;

TEST_F(ColourDialogWindow, ShowsDrawsAndClosesOnce)
{
    vorn::api::IUnknown* made = nullptr;
    ASSERT_EQ(window->createColorDialog({0, 1, 0, 1}, &made), ReturnCodes::Ok);
    auto* dialog = static_cast<WaylandColorDialog*>(static_cast<vorn::api::IColorDialog*>(made));
    ColourAnswers answers;
    ASSERT_EQ(dialog->showAsync(&answers), ReturnCodes::Ok);
    // There is no buffer to look at until a frame has been presented.
    ASSERT_TRUE(dispatchUntil([&] { return dialog->framesPresented > 0; }));
    const ShmBuffer* shown = dialog->buffers.lastPresented();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->width, 316);
    EXPECT_EQ(shown->height, 316);
    // Near the square's top-right corner (clear of the marker on it) the hue is nearly pure.
    const uint8_t* pixel = shown->data + 35 * shown->stride + 205 * 4;
    EXPECT_LE(pixel[0], 40);
    EXPECT_GE(pixel[1], 235);
    EXPECT_LE(pixel[2], 40);

    WaylandColorDialog::closed(nullptr, dialog);
    // Closing twice must give one answer only.
    WaylandColorDialog::closed(nullptr, dialog);
    EXPECT_EQ(answers.codes, std::vector<ReturnCode>{-3});
    EXPECT_TRUE(window->input.pointerTargets.empty());
    // The test held the last reference: showing and closing left none behind.
    EXPECT_EQ(dialog->release(), 0);
    EXPECT_EQ(answers.references, 1);
}

TEST(ColourDialogHost, NoDecorationContextGivesNoDialog)
{
    Connection connection;
    InputDispatch input;
    cpugfx::Factory factory;
    auto* dialog = new WaylandColorDialog(connection, input, nullptr, factory, nullptr, {1, 1, 1, 1});
    ColourAnswers answers;
    // A dialog that cannot be shown fails at once, and must neither keep the callback nor stay
    // registered for pointer input.
    EXPECT_EQ(dialog->showAsync(&answers), ReturnCodes::Fail);
    EXPECT_EQ(answers.references, 1);
    EXPECT_TRUE(input.pointerTargets.empty());
    EXPECT_EQ(dialog->release(), 0);
}

} // namespace
} // namespace vorn::wayland
