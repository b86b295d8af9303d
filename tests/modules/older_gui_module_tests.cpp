// The built-in GUI modules that draw through the older drawing interface: the
// patch-point jacks, MIDI In's activity light and "CPU Meter". Each is drawn
// into a recording context and timed with the process-wide timer pump, as the
// front end pumps it every 16 ms.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "foundation/TimerManager.h"
#include "foundation/gamma.h"
#include "modules/CpuMeterGui.h"
#include "modules/MidiInGui.h"
#include "modules/PatchPoints.h"
#include "modules/PatchPointsGui.h"
#include "recording_older_context.h"
#include "registry/UgDatabase.h"
#include "sdk/fake_graphics_host.h"

namespace
{
using namespace older_drawing;

// Turns 8-bit sRGB codes into the linear components that the drawing calls carry, with full
// opacity. Comparing the codes directly would fail for all but 0 and 255: 128 is about 0.216 in
// linear light, not 0.5.
MP1_COLOR srgb(uint8_t r, uint8_t g, uint8_t b)
{
    return {vorn::drawing::SRGBPixelToLinear(r), vorn::drawing::SRGBPixelToLinear(g),
            vorn::drawing::SRGBPixelToLinear(b), 1.0f};
}

MP1_COLOR grey(uint8_t code)
{
    return srgb(code, code, code);
}

void expectColour(const std::optional<MP1_COLOR>& drawn, const MP1_COLOR& expected)
{
    // Stops before the optional is read empty. It leaves only this helper; the calling test goes
    // on.
    ASSERT_TRUE(drawn.has_value()) << "not drawn with a brush of the context";
    EXPECT_NEAR(drawn->r, expected.r, 1e-5);
    EXPECT_NEAR(drawn->g, expected.g, 1e-5);
    EXPECT_NEAR(drawn->b, expected.b, 1e-5);
    EXPECT_NEAR(drawn->a, expected.a, 1e-5);
}

// One radius is checked against both axes, so an ellipse that is not a circle fails.
void expectEllipse(const MP1_ELLIPSE& ellipse, float x, float y, float radius)
{
    EXPECT_FLOAT_EQ(ellipse.point.x, x);
    EXPECT_FLOAT_EQ(ellipse.point.y, y);
    EXPECT_FLOAT_EQ(ellipse.radiusX, radius);
    EXPECT_FLOAT_EQ(ellipse.radiusY, radius);
}

void expectRect(const MP1_RECT& rect, float left, float top, float right, float bottom)
{
    EXPECT_FLOAT_EQ(rect.left, left);
    EXPECT_FLOAT_EQ(rect.top, top);
    EXPECT_FLOAT_EQ(rect.right, right);
    EXPECT_FLOAT_EQ(rect.bottom, bottom);
}

/// A GUI part given its host as a module view gives it, released at the end.
template <class Part>
struct Hosted
{
    // The handle is put into the host before setHost, so a part that asks for it there already
    // gets the right one. No value stands for a host that cannot tell.
    explicit Hosted(std::optional<int32_t> handle = 0)
    {
        host.handle = handle;
        part->setHost(host.root());
    }
    // The part is reference counted, so it is released and not deleted. This body runs before the
    // members are destroyed, so the host is still alive while the part lets go of it.
    ~Hosted() { part->release(); }
    // A copy would release the same part a second time.
    Hosted(const Hosted&) = delete;
    Hosted& operator=(const Hosted&) = delete;

    fake_graphics::Host host;
    Part* part = new Part;
};

/// Sets a GUI pin as the module view does: the value, then the notification.
void deliver(MidiInGui& light, int32_t value)
{
    light.setPin(0, 0, sizeof value, &value);
    light.notifyPin(0, 0);
}

// Each pump stands for 16 ms, so pump(4) is 64 ms of front-end time.
void pump(int times)
{
    for (int i = 0; i < times; ++i)
        TimerManager::Instance().Pump(16);
}

// Looks for the client in the group of exactly this period. The client is compared by address only
// and never called, so a test can ask about a part that is already gone.
bool inTimerGroup(const mv_sdk::TimerClient* client, int32_t period)
{
    for (const auto& group : TimerManager::Instance().groups())
        if (group.period == period && std::count(group.clients.begin(), group.clients.end(), client) > 0)
            return true;
    return false;
}

class OlderGuiModules : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mv_static_library_init_PatchPoints();
        mv_static_library_init_PatchPointsGui();
        mv_static_library_init_MidiInGui();
        mv_static_library_init_CpuMeterGui();
    }
};

// True when the id builds a GUI object whose class is Part and which also answers to the drawing
// interface. An unknown id or a module that builds nothing gives false. Each reference taken here
// is given back before the return.
template <class Part>
bool buildsGuiPart(const wchar_t* id)
{
    Module_Info* info = CModuleFactory::Instance()->GetById(id);
    if (!info)
        return false;
    // Type 2 asks for the GUI part; the CPU Meter test asks for type 0, the audio part, and
    // expects none.
    vorn::IMpUnknown* object = info->Build(2, true);
    if (!object)
        return false;
    // Two steps: the static_cast goes from the base interface to the GUI interface, which relies
    // on the object having been built as one, and the dynamic_cast then tests the real class.
    auto* part = dynamic_cast<Part*>(static_cast<vorn::IMpUserInterface2B*>(object));
    void* graphics = nullptr;
    const bool drawn = object->queryInterface(vorn_gui_api::IMpGraphics4::guid, &graphics) == vorn::ReturnCodes::Ok;
    // A successful queryInterface added a reference; without this release the object would outlive
    // the one below.
    if (drawn)
        static_cast<vorn_gui_api::IMpGraphics4*>(graphics)->release();
    object->release();
    // After the release the part may be gone, so it is only tested for null here.
    return part && drawn;
}

TEST_F(OlderGuiModules, EachIdBuildsItsDrawingGuiPart)
{
    EXPECT_TRUE(buildsGuiPart<PatchPointsGuiIn>(L"MV Patch Point in"));
    EXPECT_TRUE(buildsGuiPart<PatchPointsGui>(L"MV Patch Point out"));
    // Shows that the class test can tell the two jacks apart: the output jack is not built from
    // the input's class.
    EXPECT_FALSE(buildsGuiPart<PatchPointsGuiIn>(L"MV Patch Point out"));
    EXPECT_TRUE(buildsGuiPart<MidiInGui>(L"MIDI In"));
    EXPECT_TRUE(buildsGuiPart<CpuMeterGui>(L"MV CPU Meter"));
}

TEST_F(OlderGuiModules, CpuMeterIsADebugGuiModuleWithoutPinsOrAudioPart)
{
    Module_Info* info = CModuleFactory::Instance()->GetById(L"MV CPU Meter");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->name, L"CPU Meter");
    EXPECT_EQ(info->group, L"Debug");
    EXPECT_EQ(info->getWindowType(), 6);
    EXPECT_TRUE(info->guiPins.empty());
    EXPECT_TRUE(info->dspPins.empty());
    EXPECT_EQ(info->Build(0, true), nullptr);
}

// ---------------------------------------------------------------------------
// Patch-point jack

TEST_F(OlderGuiModules, JackIsTwentyByTwentyWhateverIsAvailable)
{
    Hosted<PatchPointsGui> jack;
    // Nothing, too narrow but tall, and ample room: the answer must not depend on any of them.
    for (const MP1_SIZE available : {MP1_SIZE{0, 0}, MP1_SIZE{5, 300}, MP1_SIZE{100, 100}})
    {
        MP1_SIZE desired{};
        EXPECT_EQ(jack.part->measure(available, &desired), 0);
        EXPECT_FLOAT_EQ(desired.width, 20);
        EXPECT_FLOAT_EQ(desired.height, 20);
    }
}

TEST_F(OlderGuiModules, JackIsHitOnlyInsideItsDisc)
{
    Hosted<PatchPointsGuiIn> jack;
    struct Case
    {
        MP1_POINT point;
        vorn::ReturnCode expected;
    };
    // The disc has radius 9 around (10, 10), rim included. (10, 19) is at distance 9 and hits,
    // (0.9, 10) is at 9.1 and misses. On the diagonal (3.6, 3.6) is at 9.05 and misses, (3.7, 3.7)
    // at 8.91 hits, which a test against a square would not tell apart.
    for (const Case& c : {Case{{10, 19}, 0}, Case{{10, 19.5f}, -1}, Case{{10, 10}, 0}, Case{{1, 10}, 0},
                          Case{{0.9f, 10}, -1}, Case{{3.6f, 3.6f}, -1}, Case{{3.7f, 3.7f}, 0}})
    {
        EXPECT_EQ(jack.part->hitTest(c.point), c.expected) << c.point.x << "," << c.point.y;
        // A press is judged by the same disc, so a press in the corner of the square is refused.
        EXPECT_EQ(jack.part->onPointerDown(1, c.point), c.expected);
    }
}

TEST_F(OlderGuiModules, JackDrawsWhiteDiscBlackHoleGreyRimAndHexagon)
{
    Hosted<PatchPointsGui> jack;
    Context context;
    EXPECT_EQ(jack.part->OnRender(&context), 0);

    // The order matters, since later calls paint over earlier ones: the black hole would vanish
    // under the white disc if the two were swapped.
    ASSERT_EQ(context.calls.size(), 4u);
    const Drawn& disc = context.calls[0];
    EXPECT_EQ(disc.op, "FillEllipse");
    expectEllipse(disc.ellipse, 10, 10, 9);
    expectColour(disc.colour, grey(255));

    const Drawn& hole = context.calls[1];
    EXPECT_EQ(hole.op, "FillEllipse");
    expectEllipse(hole.ellipse, 10, 10, 5);
    expectColour(hole.colour, grey(0));

    const Drawn& rim = context.calls[2];
    EXPECT_EQ(rim.op, "DrawEllipse");
    // A stroke of 1 centred on radius 9.5 covers 9 to 10: it starts where the disc ends and
    // reaches the edge of the 20 by 20 square.
    expectEllipse(rim.ellipse, 10, 10, 9.5f);
    expectColour(rim.colour, grey(128));
    EXPECT_FLOAT_EQ(rim.strokeWidth, 1);
    EXPECT_FALSE(rim.strokeStyle);

    const Drawn& hexagon = context.calls[3];
    EXPECT_EQ(hexagon.op, "DrawGeometry");
    expectColour(hexagon.colour, grey(100));
    EXPECT_FLOAT_EQ(hexagon.strokeWidth, 1);
    ASSERT_EQ(hexagon.figure.points.size(), 6u);
    EXPECT_EQ(hexagon.figure.begin, 0);
    EXPECT_EQ(hexagon.figure.end, 1);
    EXPECT_TRUE(hexagon.figure.closed);
    // The first vertex is at angle 0, where sin is 0 and cos is 1: x = 10 and y = 10 + 9 = 19.
    EXPECT_NEAR(hexagon.figure.points[0].x, 10, 1e-5);
    EXPECT_NEAR(hexagon.figure.points[0].y, 19, 1e-5);

    EXPECT_EQ(context.factory.live, 0) << "brush, geometry or sink not released";
    // Rendering must give back any reference it took on the context.
    EXPECT_EQ(context.references, 0);
}

TEST_F(OlderGuiModules, JackHexagonTurnsWithTheModuleHandle)
{
    struct Case
    {
        std::optional<int32_t> handle;  // none: the host cannot tell
        double turn;
    };
    // The turn is the handle divided by 10000, in radians: 1000 gives 0.1 and -2500 gives -0.25. A
    // host that cannot tell gives the same picture as handle 0.
    for (const Case& c : {Case{0, 0.0}, Case{1000, 0.1}, Case{-2500, -0.25}, Case{std::nullopt, 0.0}})
    {
        Hosted<PatchPointsGui> jack(c.handle);
        Context context;
        jack.part->OnRender(&context);
        const auto drawn = context.of("DrawGeometry");
        ASSERT_EQ(drawn.size(), 1u);
        const auto& points = drawn[0].figure.points;
        ASSERT_EQ(points.size(), 6u);
        for (int k = 0; k < 6; ++k)
        {
            // Vertices are 60 degrees apart, measured from the y axis, which is why x takes the
            // sine and y the cosine. Without a turn, vertex 1 is at (17.79, 14.5).
            const double angle = k * std::numbers::pi / 3.0 + c.turn;
            EXPECT_NEAR(points[k].x, 10 + 9 * std::sin(angle), 1e-4) << "vertex " << k;
            EXPECT_NEAR(points[k].y, 10 + 9 * std::cos(angle), 1e-4) << "vertex " << k;
        }
    }
}

TEST_F(OlderGuiModules, AContextWithoutTheOlderFaceGetsNothingDrawn)
{
    Hosted<PatchPointsGui> jack;
    Hosted<MidiInGui> light;
    Hosted<CpuMeterGui> meter;
    Context context;
    // The context now refuses the id of the older interface, and each part must report failure
    // before it makes a single drawing call.
    context.answersOlderId = false;
    EXPECT_EQ(jack.part->OnRender(&context), -1);
    EXPECT_EQ(light.part->OnRender(&context), -1);
    EXPECT_EQ(meter.part->OnRender(&context), -1);
    EXPECT_TRUE(context.calls.empty());
}

// ---------------------------------------------------------------------------
// MIDI In activity light

TEST_F(OlderGuiModules, LightIsEightByFourteenAndDrawnAtTheCentreOfItsRectangle)
{
    Hosted<MidiInGui> light;
    MP1_SIZE desired{};
    light.part->measure({50, 50}, &desired);
    EXPECT_FLOAT_EQ(desired.width, 8);
    EXPECT_FLOAT_EQ(desired.height, 14);

    // A rectangle away from the origin shows that its position is used: the centre of 20 to 28 is
    // 24, and of 30 to 44 it is 37.
    light.part->arrange({20, 30, 28, 44});
    Context context;
    EXPECT_EQ(light.part->OnRender(&context), 0);
    ASSERT_EQ(context.calls.size(), 2u);
    EXPECT_EQ(context.calls[0].op, "DrawEllipse");
    expectEllipse(context.calls[0].ellipse, 24, 37, 4.5f);
    expectColour(context.calls[0].colour, grey(128));
    EXPECT_FLOAT_EQ(context.calls[0].strokeWidth, 1);
    EXPECT_EQ(context.calls[1].op, "FillEllipse");
    expectEllipse(context.calls[1].ellipse, 24, 37, 4.5f);
    expectColour(context.calls[1].colour, grey(105));
    EXPECT_EQ(context.factory.live, 0);
}

TEST_F(OlderGuiModules, PositiveActivityLightsTheLightGreen)
{
    Hosted<MidiInGui> light;
    // Zero and negative values are no activity: they neither start the timer nor ask for a redraw.
    for (int32_t ignored : {0, -3})
    {
        deliver(*light.part, ignored);
        EXPECT_FALSE(light.part->isLit());
        EXPECT_FALSE(inTimerGroup(light.part, 10));
    }
    EXPECT_EQ(light.host.wholeRedraws(), 0);

    deliver(*light.part, 1);
    EXPECT_TRUE(light.part->isLit());
    // The light is in the 10 ms group only while it is lit, so a dark light costs no timer calls.
    EXPECT_TRUE(inTimerGroup(light.part, 10));
    EXPECT_EQ(light.host.wholeRedraws(), 1);

    Context context;
    light.part->OnRender(&context);
    const auto fills = context.of("FillEllipse");
    ASSERT_EQ(fills.size(), 1u);
    expectColour(fills[0].colour, srgb(0, 255, 0));

    deliver(*light.part, 2);  // already lit: no second redraw
    EXPECT_EQ(light.host.wholeRedraws(), 1);
}

TEST_F(OlderGuiModules, LightGoesOutOnTheEleventhFiringAfterTheLastActivity)
{
    Hosted<MidiInGui> light;
    deliver(*light.part, 1);
    pump(4);
    // Four firings have passed by now. Without the restart the light would go out at the seventh
    // of the next ten pumps, and the checks after them would fail.
    deliver(*light.part, 2);  // restarts the countdown

    // A pump of 16 ms exceeds the 10 ms period and fires once. The 6 ms left over do not add up to
    // extra firings, so ten pumps are ten firings.
    pump(10);
    EXPECT_EQ(light.host.wholeRedraws(), 1);
    EXPECT_TRUE(inTimerGroup(light.part, 10));

    pump(1);  // 176 ms after the last activity
    EXPECT_FALSE(light.part->isLit());
    // The second redraw shows the light dark again; the first one showed it lit.
    EXPECT_EQ(light.host.wholeRedraws(), 2);
    EXPECT_FALSE(inTimerGroup(light.part, 10));

    deliver(*light.part, 3);  // and lights again
    EXPECT_TRUE(light.part->isLit());
    EXPECT_EQ(light.host.wholeRedraws(), 3);
    EXPECT_TRUE(inTimerGroup(light.part, 10));
}

// ---------------------------------------------------------------------------
// CPU Meter

TEST_F(OlderGuiModules, CpuMeterRedrawsAtEverySecondPumpForItsWholeLife)
{
    const mv_sdk::TimerClient* client = nullptr;
    {
        Hosted<CpuMeterGui> meter;
        // Taken while the meter lives, because after the inner scope only the address is needed to
        // look for it in the group.
        client = meter.part;
        EXPECT_TRUE(inTimerGroup(client, 20));
        // 16 ms is short of the 20 ms period; the second pump reaches 32 ms and fires.
        pump(1);
        EXPECT_EQ(meter.host.wholeRedraws(), 0);
        pump(1);
        EXPECT_EQ(meter.host.wholeRedraws(), 1);
        pump(40);
        // 40 pumps bring 20 more firings. If the 12 ms beyond each period were carried over, 640
        // ms would bring 32.
        EXPECT_EQ(meter.host.wholeRedraws(), 21);
    }
    // The end of the scope released the meter, which must take itself out of the timer group, or
    // the next pump would call a dead object.
    EXPECT_FALSE(inTimerGroup(client, 20));
    pump(2);  // nothing left to call
}

TEST_F(OlderGuiModules, CpuMeterShowsZeroAndNoBar)
{
    Hosted<CpuMeterGui> meter;
    Context context;
    // The meter gets its text format from the host's factory, so this must be set before
    // rendering; the next test leaves it out and gets no text.
    meter.host.factory = &context.factory;
    meter.part->arrange({5, 7, 65, 107});
    EXPECT_EQ(meter.part->OnRender(&context), 0);

    ASSERT_FALSE(context.calls.empty());
    // The clip must be the first call and its removal the last, so that everything between stays
    // inside the arranged rectangle.
    EXPECT_EQ(context.calls.front().op, "PushAxisAlignedClip");
    expectRect(context.calls.front().rect, 5, 7, 65, 107);
    EXPECT_EQ(context.calls.back().op, "PopAxisAlignedClip");

    // A fill is allowed as long as it has no height, which is what a level of 0 comes to.
    for (const Drawn& fill : context.of("FillRectangle"))
        EXPECT_FLOAT_EQ(fill.rect.bottom - fill.rect.top, 0) << "a bar was drawn";
    EXPECT_FLOAT_EQ(meter.part->getLevel(), 0);

    const auto texts = context.of("DrawTextU");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "0.0");
    // Only the corner (10, 80) places the text. The box runs on for 10000 both ways, so its size
    // does not limit the reading, and the clip bounds what is seen.
    expectRect(texts[0].rect, 10, 80, 10010, 10080);
    expectColour(texts[0].colour, srgb(0, 0, 0));
    EXPECT_EQ(texts[0].options, 0);
    ASSERT_TRUE(texts[0].format.has_value());
    EXPECT_EQ(texts[0].format->family, "Arial");
    EXPECT_EQ(texts[0].format->weight, 400);
    EXPECT_EQ(texts[0].format->style, 0);
    EXPECT_EQ(texts[0].format->stretch, 5);
    EXPECT_FLOAT_EQ(texts[0].format->size, 12);

    EXPECT_EQ(context.factory.live, 0) << "brush or text format not released";
    // The context, and the factory in it, is destroyed before the meter, so the meter may keep no
    // reference to the factory after rendering.
    EXPECT_EQ(context.factory.references, 0);
}

// A host starts without a factory. Rendering still succeeds, and the clip that was pushed is taken
// off again, since one left behind would cut off whatever is drawn next.
TEST_F(OlderGuiModules, CpuMeterWithoutADrawingFactoryStillBalancesItsClip)
{
    Hosted<CpuMeterGui> meter;
    Context context;
    meter.part->arrange({0, 0, 20, 40});
    EXPECT_EQ(meter.part->OnRender(&context), 0);
    EXPECT_TRUE(context.of("DrawTextU").empty());
    EXPECT_EQ(context.of("PushAxisAlignedClip").size(), 1u);
    EXPECT_EQ(context.of("PopAxisAlignedClip").size(), 1u);
}

} // namespace
