/*
 * Tests the stock message dialog both without a compositor and in a real window of its own. Keys,
 * clicks and a close request all lead to at most one onComplete, after which the dialog lets go of
 * its callback; reference counts kept by the tests show that nothing leaks or is dropped twice.
 * Drawing is checked by rendering to a CPU target and encoding the result into pixels. The window
 * tests pump events until frames are presented, and set the busy flags by hand where the order of
 * buffer releases matters.
 */
#include "cpugfx/Factory.h"
#include "cpugfx/RenderTarget.h"
#include "cpugfx/SurfaceEncoder.h"
#include "frontend-wayland/window/Connection.h"
#include "frontend-wayland/window/InputDispatch.h"
#include "frontend-wayland/window/WaylandColorDialog.h"
#include "frontend-wayland/window/WaylandFrameBase.h"
#include "frontend-wayland/window/WaylandStockDialog.h"
#include "child_process.h"
#include "window_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <vector>

namespace vorn::wayland {
namespace {

using vorn::api::StockDialogButton;

// Keysyms as xkbcommon numbers them; onKey takes one as its first argument and the character as
// its second.
constexpr uint32_t keyEscape = 0xFF1B;
constexpr uint32_t keyReturn = 0xFF0D;
constexpr uint32_t keyKeypadEnter = 0xFF8D;

/// Reports a fixed extent, or fails, as a text engine would.
class MeasuringFormat final : public vorn::drawing::api::ITextFormat
{
public:
    explicit MeasuringFormat(float height, ReturnCode answer = ReturnCodes::Ok) : height_(height), answer_(answer) {}
    ReturnCode queryInterface(const vorn::api::Guid*, void** out) override
    {
        *out = nullptr;
        return ReturnCodes::NoSupport;
    }
    // The object lives on a test's stack, so the counts are constant and a release never deletes
    // it.
    int32_t addRef() override { return 1; }
    int32_t release() override { return 1; }
    ReturnCode setTextAlignment(vorn::drawing::TextAlignment) override { return ReturnCodes::Ok; }
    ReturnCode setParagraphAlignment(vorn::drawing::ParagraphAlignment) override { return ReturnCodes::Ok; }
    ReturnCode setWordWrapping(vorn::drawing::WordWrapping) override { return ReturnCodes::Ok; }
    // Fills in the extent even when it answers with a failure. A layout that ignored the return
    // code would therefore use the wrong height and be caught. The wrap width is kept so that a
    // test can check what was asked for.
    ReturnCode getTextExtentU(const char*, int32_t, float maxWidth, vorn::drawing::Size* extent) override
    {
        lastMaxWidth = maxWidth;
        *extent = {100.0f, height_};
        return answer_;
    }
    ReturnCode getFontMetrics(vorn::drawing::FontMetrics*) override { return ReturnCodes::Fail; }
    ReturnCode setLineSpacing(float, float) override { return ReturnCodes::Ok; }
    float lastMaxWidth = 0.0f;

private:
    float height_;
    ReturnCode answer_;
};

/// Records every button it is told about and counts its references.
class RecordingCallback final : public vorn::api::IStockDialogCallback
{
public:
    ReturnCode queryInterface(const vorn::api::Guid* iid, void** out) override
    {
        if (*iid == vorn::api::IStockDialogCallback::guid || *iid == vorn::api::IUnknown::guid) {
            *out = static_cast<vorn::api::IStockDialogCallback*>(this);
            // An interface handed out carries a reference that the receiver has to release.
            addRef();
            return ReturnCodes::Ok;
        }
        *out = nullptr;
        return ReturnCodes::NoSupport;
    }
    int32_t addRef() override { return ++references; }
    int32_t release() override { return --references; }
    ReturnCode onComplete(StockDialogButton button) override
    {
        // Repeated answers are not merged, so a dialog that reported twice would show up as a
        // second entry.
        results.push_back(static_cast<int>(button));
        return ReturnCodes::Ok;
    }
    std::vector<int> results;
    // Starts at one for the test's own hold. Reaching zero deletes nothing, so the count can still
    // be read once the dialog is gone.
    int32_t references = 1;
};

// Runs dialogs on a connection that was never connected, so layout, input and drawing can be
// tested without a surface. The callback belongs to the fixture and outlives the dialogs a test
// makes and releases.
struct DialogFixture : ::testing::Test
{
    /// A dialog held by the test, reporting to `callback` as if shown.
    WaylandStockDialog* make(int32_t type, vorn::drawing::api::ITextFormat* format = nullptr)
    {
        // The dialog starts with one reference, which belongs to the caller: each test has to end
        // it with release().
        auto* dialog = new WaylandStockDialog(connection, input, nullptr, factory, format, type, "Title", "Message");
        // Takes the reference that showAsync would have taken, because the dialog gives one back
        // when it reports.
        callback.addRef();
        dialog->callback = &callback;
        return dialog;
    }

    Connection connection;
    InputDispatch input;
    cpugfx::Factory factory;
    RecordingCallback callback;
};

TEST_F(DialogFixture, EachTypeHasItsButtonsAndKeysReportTheirResults)
{
    struct Case
    {
        int32_t type;
        std::vector<std::pair<const char*, int>> buttons;
        int cancel;
    };
    // Type, then the buttons in order with their results, then what Escape reports. Type 2 has no
    // Cancel, so Escape there answers No, which is 3. Types outside the known range, such as 7 and
    // -1, get a single OK.
    const Case cases[] = {
        {0, {{"OK", 0}}, 0},
        {1, {{"OK", 0}, {"Cancel", 1}}, 1},
        {2, {{"Yes", 2}, {"No", 3}}, 3},
        {3, {{"Yes", 2}, {"No", 3}, {"Cancel", 1}}, 1},
        {7, {{"OK", 0}}, 0},
        {-1, {{"OK", 0}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        for (uint32_t key : {keyEscape, keyReturn, keyKeypadEnter}) {
            callback.results.clear();
            WaylandStockDialog* dialog = make(c.type);
            ASSERT_EQ(dialog->buttons.size(), c.buttons.size());
            for (size_t i = 0; i < c.buttons.size(); ++i) {
                EXPECT_EQ(dialog->buttons[i].label, c.buttons[i].first);
                EXPECT_EQ(static_cast<int>(dialog->buttons[i].result), c.buttons[i].second);
            }
            dialog->onKey('a', 'a'); // other keys do nothing
            dialog->onKey(key, 0);
            // Return and keypad Enter choose the first button, so for type 3 they report 2 while
            // Escape reports 1.
            const int expected = key == keyEscape ? c.cancel : c.buttons.front().second;
            EXPECT_EQ(callback.results, std::vector<int>{expected});
            dialog->release();
        }
    }
    // Six types with three keys each make 18 dialogs, and every one has returned the reference it
    // was given.
    EXPECT_EQ(callback.references, 1);
}

TEST_F(DialogFixture, LayoutFollowsTheMeasuredMessage)
{
    struct Case
    {
        float measured;
        ReturnCode answer;
        bool withFormat;
        int32_t height;
    };
    // The heights fit the message height plus 94, cut to a whole number, with a short message
    // counted as 20. So 61.5 gives 155, the fallback of 40 gives 134, and 17 gives 114 rather than
    // 111.
    const Case cases[] = {
        {17.0f, ReturnCodes::Ok, true, 114},
        {61.5f, ReturnCodes::Ok, true, 155},
        {30.0f, ReturnCodes::Fail, true, 134}, // a failed measurement counts as 40
        {0.0f, ReturnCodes::Ok, false, 134},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.measured);
        MeasuringFormat format(c.measured, c.answer);
        WaylandStockDialog* dialog = make(3, c.withFormat ? &format : nullptr);
        EXPECT_EQ(dialog->width, 420);
        EXPECT_EQ(dialog->height, c.height);
        // Buttons are 30 tall and end 20 above the bottom edge, so their top lies 50 above it: 64
        // for a height of 114.
        const float top = static_cast<float>(c.height - 50);
        // Buttons run from right to left in list order. The first spans 308 to 400, which leaves
        // 20 to the edge of the 420 wide dialog, and each further one starts 102 to the left: 92
        // of width and a gap of 10.
        const float lefts[] = {308.0f, 206.0f, 104.0f};
        for (size_t i = 0; i < 3; ++i) {
            const vorn::drawing::Rect& r = dialog->buttons[i].rect;
            EXPECT_FLOAT_EQ(r.left, lefts[i]);
            EXPECT_FLOAT_EQ(r.right, lefts[i] + 92.0f);
            EXPECT_FLOAT_EQ(r.top, top);
            EXPECT_FLOAT_EQ(r.bottom, top + 30.0f);
        }
        if (c.withFormat) {
            // The message has to wrap within 380, which is 40 less than the dialog's width.
            EXPECT_FLOAT_EQ(format.lastMaxWidth, 380.0f);
        }
        dialog->release();
    }
}

TEST_F(DialogFixture, ReleaseOverAButtonReportsItOnce)
{
    WaylandStockDialog* dialog = make(1); // OK 308-400, Cancel 206-298, y 84-114 without a format
    dialog->onButton(250, 90, 0x110, true, 1);   // press on Cancel
    dialog->onButton(350, 90, 0x110, false, 2);  // release on OK
    // The place of the release decides, not that of the press: pressed on Cancel and let go on OK,
    // the dialog answers 0.
    EXPECT_EQ(callback.results, std::vector<int>{0});
    // The first answer dropped the callback, so a later key, close request or click has nobody to
    // report to.
    dialog->onKey(keyEscape, 0);
    WaylandStockDialog::closed(nullptr, dialog);
    dialog->onButton(250, 90, 0x110, false, 3);
    EXPECT_EQ(callback.results, std::vector<int>{0});
    EXPECT_EQ(dialog->callback, nullptr);
    dialog->release();

    callback.results.clear();
    dialog = make(1);
    dialog->onButton(302, 90, 0x110, true, 1); // between the buttons
    dialog->onButton(302, 90, 0x110, false, 2);
    dialog->onButton(400, 90, 0x110, false, 3); // right edge is outside
    dialog->onButton(350, 114, 0x110, false, 4); // bottom edge is outside
    // A release that misses the buttons leaves the dialog waiting with its callback in place, so
    // the close request below can still answer.
    EXPECT_TRUE(callback.results.empty());
    WaylandStockDialog::closed(nullptr, dialog);
    // A close request gives the same answer as Escape, which is Cancel for type 1.
    EXPECT_EQ(callback.results, std::vector<int>{1});
    dialog->release();
    EXPECT_EQ(callback.references, 1);
}

TEST_F(DialogFixture, HoverFollowsThePointer)
{
    // The hover value is an index into the button list, or -1 for none. With three buttons, x 350
    // falls in 308 to 400 (index 0), 220 in 206 to 298 (index 1) and 120 in 104 to 196 (index 2).
    WaylandStockDialog* dialog = make(3);
    dialog->onEnter(350, 90, 1);
    EXPECT_EQ(dialog->hovered, 0);
    dialog->onMotion(220, 90, 0);
    EXPECT_EQ(dialog->hovered, 1);
    dialog->onMotion(10, 10, 0);
    EXPECT_EQ(dialog->hovered, -1);
    dialog->onMotion(120, 100, 0);
    EXPECT_EQ(dialog->hovered, 2);
    // Leaving has to clear the hover, since no motion event follows to do it.
    dialog->onLeave();
    EXPECT_EQ(dialog->hovered, -1);
    dialog->release();
}

TEST_F(DialogFixture, ShowingWithoutADecorationContextKeepsNothing)
{
    WaylandStockDialog* dialog = make(0);
    // make() hands over a callback as if the dialog were shown. This test calls showAsync itself,
    // so that reference goes back first.
    dialog->callback->release();
    dialog->callback = nullptr;
    RecordingCallback other;
    // A failed show has to undo everything: no reference kept on the callback or the dialog, no
    // surface, and no pointer target that would later point at a dead dialog.
    EXPECT_EQ(dialog->showAsync(&other), ReturnCodes::Fail);
    EXPECT_EQ(other.references, 1);
    EXPECT_EQ(dialog->surface, nullptr);
    EXPECT_TRUE(input.pointerTargets.empty());
    EXPECT_EQ(dialog->refCount, 1);

    void* face = nullptr;
    EXPECT_EQ(dialog->queryInterface(&vorn::api::IStockDialog::guid, &face), ReturnCodes::Ok);
    EXPECT_EQ(face, static_cast<vorn::api::IStockDialog*>(dialog));
    // The granted interface added a reference, so this release leaves one. The refused request
    // below adds none, and the final release therefore reaches zero.
    EXPECT_EQ(dialog->release(), 1);
    EXPECT_EQ(dialog->queryInterface(&vorn::api::IColorDialog::guid, &face), ReturnCodes::NoSupport);
    EXPECT_EQ(face, nullptr);
    EXPECT_EQ(dialog->release(), 0);
}

/// A frame host without a decoration context.
class BareFrame final : public WaylandFrameBase
{
public:
    InputDispatch& inputDispatch() override { return input; }
    InputDispatch input;
};

TEST(StockDialogHost, NoDecorationContextGivesNoDialog)
{
    BareFrame frame;
    // Starts as a non-null pointer that is never followed, so the null check below proves that the
    // failing call wrote to it.
    vorn::api::IUnknown* made = reinterpret_cast<vorn::api::IUnknown*>(&frame);
    EXPECT_EQ(frame.createStockDialog(1, "Title", "Text", &made), ReturnCodes::NoSupport);
    EXPECT_EQ(made, nullptr);
}

/// The pixel at (x, y) of `dialog` drawn and encoded as the window would show it.
uint32_t drawnPixel(WaylandStockDialog& dialog, cpugfx::Factory& factory, int x, int y)
{
    // Draws the dialog afresh on each call, so the pixel reflects the current hover state. The
    // caller must keep x below 420 and y below the dialog's height, as the index isn't checked.
    vorn::drawing::api::IBitmapRenderTarget* made = nullptr;
    factory.createCpuRenderTarget({420, static_cast<uint32_t>(dialog.height)}, 0, &made, 0.0f);
    // The concrete type is needed to reach the bitmap, which the interface isn't used for here.
    auto* target = dynamic_cast<cpugfx::RenderTarget*>(made);
    EXPECT_NE(target, nullptr);
    if (target == nullptr)
        return 0;
    target->beginDraw();
    dialog.draw(*target);
    target->endDraw();
    const cpugfx::Bitmap& bitmap = target->bitmap();
    std::vector<uint32_t> pixels(static_cast<size_t>(420 * dialog.height));
    // Encodes the whole dialog into tightly packed rows of 420 times 4 bytes. This must happen
    // before the target is released, because the bitmap is only a reference into it.
    cpugfx::encodeDirtyRect({bitmap.data(), bitmap.stride(), bitmap.width(), bitmap.height()},
                            {reinterpret_cast<uint8_t*>(pixels.data()), 420 * 4, 420, dialog.height, 0},
                            {0, 0, 420, dialog.height});
    target->release();
    // Rows follow one another, so (350, 90) is entry 90 * 420 + 350 = 38150. The mask drops the
    // top byte and leaves three colour channels to compare.
    return pixels[static_cast<size_t>(y * 420 + x)] & 0xFFFFFFu;
}

/// One colour encoded the same way.
uint32_t encodedColour(cpugfx::Factory& factory, vorn::drawing::Color colour)
{
    vorn::drawing::api::IBitmapRenderTarget* made = nullptr;
    // A single cleared pixel takes the same path as the dialog's pixels, so expected values follow
    // the encoder and no byte values have to be written into the tests.
    factory.createCpuRenderTarget({1, 1}, 0, &made, 0.0f);
    auto* target = dynamic_cast<cpugfx::RenderTarget*>(made);
    EXPECT_NE(target, nullptr);
    if (target == nullptr)
        return 0;
    target->beginDraw();
    target->clear(&colour);
    target->endDraw();
    const cpugfx::Bitmap& bitmap = target->bitmap();
    uint32_t pixel = 0;
    cpugfx::encodeDirtyRect({bitmap.data(), bitmap.stride(), bitmap.width(), bitmap.height()},
                            {reinterpret_cast<uint8_t*>(&pixel), 4, 1, 1, 0}, {0, 0, 1, 1});
    target->release();
    return pixel & 0xFFFFFFu;
}

/// Equal within one step per channel: the encoder dithers.
bool near(uint32_t a, uint32_t b)
{
    // Channels are compared one at a time, since a step in a higher one would look huge in the
    // packed number. 0x40 and 0x41 match, 0x40 and 0x42 don't.
    for (int shift : {0, 8, 16}) {
        const int x = static_cast<int>((a >> shift) & 0xFFu);
        const int y = static_cast<int>((b >> shift) & 0xFFu);
        if (x - y > 1 || y - x > 1)
            return false;
    }
    return true;
}

TEST_F(DialogFixture, DrawsBackgroundFacesAndBorders)
{
    WaylandStockDialog* dialog = make(1); // buttons from y 84 to 114
    const uint32_t clear = encodedColour(factory, {0.16f, 0.17f, 0.19f, 1.0f});
    const uint32_t face = encodedColour(factory, {0.24f, 0.25f, 0.28f, 1.0f});
    const uint32_t hoveredFace = encodedColour(factory, {0.30f, 0.44f, 0.68f, 1.0f});

    // The four points are a corner, the OK face, the Cancel face and the gap between them, which
    // runs from 298 to 308 and shows the background.
    EXPECT_TRUE(near(drawnPixel(*dialog, factory, 5, 5), clear));
    EXPECT_TRUE(near(drawnPixel(*dialog, factory, 350, 90), face));
    EXPECT_TRUE(near(drawnPixel(*dialog, factory, 250, 90), face));
    EXPECT_TRUE(near(drawnPixel(*dialog, factory, 302, 90), clear));
    dialog->onEnter(250, 90, 1);
    // Only the face under the pointer changes colour; the other button keeps its plain face.
    EXPECT_TRUE(near(drawnPixel(*dialog, factory, 250, 90), hoveredFace));
    EXPECT_TRUE(near(drawnPixel(*dialog, factory, 350, 90), face));
    // The one-pixel outline straddles the button's edge and blends with what it covers.
    const uint32_t edge = drawnPixel(*dialog, factory, 350, 84);
    EXPECT_FALSE(near(edge, face));
    EXPECT_FALSE(near(edge, clear));
    // In the lowest channel the outline is brighter than the face, so the blend lies above it.
    EXPECT_GT(edge & 0xFFu, face & 0xFFu);
    dialog->release();
}


using StockDialogWindow = WindowTest;

TEST_F(StockDialogWindow, ShowsItsOwnWindowRedrawsOnHoverChangesAndClosesOnce)
{
    vorn::api::IUnknown* made = nullptr;
    // Type 2 offers Yes and No. The missing message text is accepted and must not stop the dialog
    // from being made.
    ASSERT_EQ(window->createStockDialog(2, "Question", nullptr, &made), ReturnCodes::Ok);
    // The casts are unchecked and go down through the interface; they hold only as long as
    // createStockDialog makes a WaylandStockDialog.
    auto* dialog = static_cast<WaylandStockDialog*>(static_cast<vorn::api::IStockDialog*>(made));
    RecordingCallback answers;
    ASSERT_EQ(dialog->showAsync(&answers), ReturnCodes::Ok);
    // Showing takes a reference on the callback and one on the dialog itself, so an open dialog
    // survives its caller's release.
    EXPECT_EQ(answers.references, 2);
    EXPECT_EQ(dialog->refCount, 2);
    // The dialog registers its own surface with the window's input dispatch, which is how pointer
    // events on it find their way.
    ASSERT_EQ(window->input.pointerTargets.size(), 1u);
    EXPECT_EQ(window->input.pointerTargets[0].first, dialog->surface);
    ASSERT_TRUE(dispatchUntil([&] { return dialog->framesPresented > 0; }));
    EXPECT_TRUE(dialog->configured);
    ASSERT_NE(dialog->buffers.lastPresented(), nullptr);
    EXPECT_EQ(dialog->buffers.lastPresented()->width, 420);
    EXPECT_EQ(dialog->buffers.lastPresented()->height, dialog->height);
    EXPECT_GE(dialog->committedWidth, 1);

    const uint32_t before = dialog->framesPresented;
    const float y = dialog->buttons[0].rect.top + 5.0f;
    // A redraw waits while the compositor still holds both buffers: each lands once one is back.
    dialog->onMotion(320, y, 0);
    ASSERT_TRUE(dispatchUntil([&] { return dialog->framesPresented == before + 1; }));
    // Both 320 and 330 lie on Yes, so the hovered index stays the same and no new frame is drawn
    // or left waiting.
    dialog->onMotion(330, y, 0); // same button
    EXPECT_EQ(dialog->framesPresented, before + 1);
    EXPECT_FALSE(dialog->presentPending);
    dialog->onMotion(220, y, 0); // No
    ASSERT_TRUE(dispatchUntil([&] { return dialog->framesPresented == before + 2; }));

    WaylandStockDialog::closed(nullptr, dialog);
    dialog->onKey(0xFF1B, 0);
    // The close request answers No for this type, and the Escape after it adds nothing.
    EXPECT_EQ(answers.results, std::vector<int>{3});
    // Closing gives back both references taken by showing and removes the pointer target, leaving
    // the dialog to the test alone.
    EXPECT_EQ(answers.references, 1);
    EXPECT_TRUE(window->input.pointerTargets.empty());
    EXPECT_EQ(dialog->surface, nullptr);
    EXPECT_EQ(dialog->refCount, 1);
    dialog->release();
    // Sends the requests that closing queued and waits until the compositor has handled them.
    wl_display_roundtrip(connection.display);
}

// The compositor may read a buffer until it releases it: a dialog never draws into one
// it holds, and a frame skipped meanwhile is drawn once a buffer comes back.
TEST_F(StockDialogWindow, AFrameNeverGoesIntoABufferTheCompositorHolds)
{
    vorn::api::IUnknown* made = nullptr;
    ASSERT_EQ(window->createStockDialog(2, "Question", "Sure?", &made), ReturnCodes::Ok);
    auto* dialog = static_cast<WaylandStockDialog*>(static_cast<vorn::api::IStockDialog*>(made));
    ASSERT_EQ(dialog->showAsync(nullptr), ReturnCodes::Ok);
    ASSERT_TRUE(dispatchUntil([&] { return dialog->framesPresented > 0; }));
    const float y = dialog->buttons[0].rect.top + 5.0f;

    // The compositor still reads the frame on screen: the next one goes into the other buffer.
    ShmBuffer& a = dialog->buffers.buffers[0];
    ShmBuffer& b = dialog->buffers.buffers[1];
    // Either buffer may hold the latest frame by now, so it is looked up rather than assumed.
    ShmBuffer& shown = dialog->buffers.lastPresented() == &a ? a : b;
    // Set by hand because the compositor may already have released it; the test needs it held for
    // certain.
    shown.busy = true;
    dialog->onMotion(320, y, 0);
    ASSERT_NE(dialog->buffers.lastPresented(), nullptr);
    EXPECT_NE(dialog->buffers.lastPresented(), &shown);

    // Both held: the hover change waits, and nothing is written.
    a.busy = b.busy = true;
    // A copy of the pixels, to show that the skipped frame didn't touch the held memory.
    const std::vector<uint8_t> before(a.data, a.data + a.size);
    const uint32_t presented = dialog->framesPresented;
    dialog->onMotion(220, y, 0);
    EXPECT_EQ(dialog->framesPresented, presented);
    EXPECT_TRUE(dialog->presentPending);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), a.data));

    // One comes back: the waiting frame is drawn into it at once.
    ShmBuffer::onRelease(&a, a.buffer);
    // No events are pumped in between, so the release handler itself must have drawn the waiting
    // frame. The other buffer is still held, which leaves only this one to take it.
    EXPECT_EQ(dialog->framesPresented, presented + 1);
    EXPECT_FALSE(dialog->presentPending);
    EXPECT_EQ(dialog->buffers.lastPresented(), &a);

    dialog->onKey(keyEscape, 0);
    dialog->release();
    wl_display_roundtrip(connection.display);
}

TEST_F(StockDialogWindow, DialogsStillOpenWhenTheWindowGoesCloseUnanswered)
{
    vorn::api::IUnknown* madeBox = nullptr;
    ASSERT_EQ(window->createStockDialog(0, "Morvalent", "still open", &madeBox), ReturnCodes::Ok);
    auto* box = static_cast<WaylandStockDialog*>(static_cast<vorn::api::IStockDialog*>(madeBox));
    RecordingCallback answers;
    ASSERT_EQ(box->showAsync(&answers), ReturnCodes::Ok);
    vorn::api::IUnknown* madeColour = nullptr;
    ASSERT_EQ(window->createColorDialog({0.5f, 0.5f, 0.5f, 1.0f}, &madeColour), ReturnCodes::Ok);
    auto* colour = static_cast<WaylandColorDialog*>(static_cast<vorn::api::IColorDialog*>(madeColour));
    ASSERT_EQ(colour->showAsync(nullptr), ReturnCodes::Ok);
    // Both dialogs must be real, configured windows before their parent goes, or the teardown
    // below would have little to undo.
    ASSERT_TRUE(dispatchUntil([&] { return box->configured && colour->configured; }));

    // Destroying the window closes its open dialogs: they lose their surfaces, drop their callback
    // and their own reference, and give no answer.
    window.reset();
    EXPECT_TRUE(answers.results.empty()) << "an answer after the window had gone";
    EXPECT_EQ(answers.references, 1);
    EXPECT_EQ(box->surface, nullptr);
    EXPECT_EQ(box->refCount, 1) << "only the test's own reference is left";
    EXPECT_EQ(colour->surface, nullptr);
    EXPECT_EQ(colour->refCount, 1);
    // The test's reference keeps the object alive, so a late key can still reach it and must stay
    // without effect.
    box->onKey(0xFF1B, 0);
    EXPECT_TRUE(answers.results.empty());
    box->release();
    colour->release();
    wl_display_roundtrip(connection.display);
}

/// A headless compositor of the test's own whose shell gives every window the whole
/// 800 by 600 output, so a dialog is proposed a size other than its own.
class KioskCompositor : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!have("weston"))
            GTEST_SKIP() << "needs weston";
        char pattern[] = "/tmp/morvalent-kiosk-XXXXXX";
        // mkdtemp replaces the X characters in place, which is why the pattern is a writable array
        // and not a literal.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        // A runtime folder of its own puts the socket beside nothing else, so this compositor
        // can't clash with one that is already running.
        weston_ = std::make_unique<Child>(
            std::vector<std::string>{"weston", "--backend=headless-backend.so", "--use-pixman",
                                     "--shell=kiosk-shell.so", "--width=800", "--height=600", "--socket=kiosk",
                                     "--idle-time=0", "--no-config"},
            std::map<std::string, std::string>{{"XDG_RUNTIME_DIR", folder_}});
        const std::string socket = folder_ + "/kiosk";
        // Tries up to 100 times with pauses of 50 ms, about five seconds in all. The socket path
        // is absolute, so libwayland doesn't search this process's own runtime folder for it.
        for (int i = 0; i < 100 && connection.display == nullptr; ++i) {
            if (std::filesystem::exists(socket))
                connection.display = wl_display_connect(socket.c_str());
            if (connection.display == nullptr)
                usleep(50000);
        }
        if (connection.display == nullptr)
            GTEST_SKIP() << "weston's kiosk shell did not start: " << (weston_->wait(), weston_->errorText());
        // The display was connected here by hand, so the connection is told that it owns it before
        // TearDown disconnects.
        connection.ownsDisplay = true;
        connection.seatVersion = 5;
        connection.bindGlobals();
        ASSERT_TRUE(connection.hasRequiredGlobals());
        window = std::make_unique<WaylandToplevel>(connection);
        ASSERT_TRUE(window->create("Morvalent", "org.morvalent.Morvalent", 1280, 800));
        window->attachClient(&client);
    }
    void TearDown() override
    {
        // The order matters: the window still needs the connection, the connection needs the
        // compositor, and the folder holds the compositor's socket. GoogleTest calls this after a
        // skipped or failed SetUp too, so each part may be absent.
        window.reset();
        connection.disconnect();
        if (weston_ != nullptr && !weston_->finished()) {
            kill(weston_->pid(), SIGTERM);
            weston_->wait();
        }
        if (!folder_.empty())
            std::filesystem::remove_all(folder_);
    }

    Connection connection;
    TestClient client;
    std::unique_ptr<WaylandToplevel> window;

private:
    std::string folder_;
    std::unique_ptr<Child> weston_;
};

TEST_F(KioskCompositor, AProposedSizeIsCommittedWhileTheDialogDrawsAtItsOwn)
{
    vorn::api::IUnknown* made = nullptr;
    ASSERT_EQ(window->createStockDialog(1, "Question", "Sure?", &made), ReturnCodes::Ok);
    auto* dialog = static_cast<WaylandStockDialog*>(static_cast<vorn::api::IStockDialog*>(made));
    ASSERT_EQ(dialog->showAsync(nullptr), ReturnCodes::Ok);
    ASSERT_TRUE(dispatchWindowUntil(*window, [&] { return dialog->framesPresented > 0; }, 5));
    // The committed size follows the proposal of 800 by 600, while the buffer keeps the dialog's
    // 420 and its own height. The two must stay separate, because the button positions are worked
    // out for the dialog's own size.
    EXPECT_EQ(dialog->committedWidth, 800);
    EXPECT_EQ(dialog->committedHeight, 600);
    ASSERT_NE(dialog->buffers.lastPresented(), nullptr);
    EXPECT_EQ(dialog->buffers.lastPresented()->width, 420);
    EXPECT_EQ(dialog->buffers.lastPresented()->height, dialog->height);
    dialog->onKey(keyEscape, 0);
    dialog->release();
    wl_display_roundtrip(connection.display);
}

} // namespace
} // namespace vorn::wayland
