/*
 * Drives a toplevel window against the rig's compositor and checks its layout, damage, scaling,
 * host interfaces and shutdown. The fixture has already created the window, attached its recording
 * client and waited for one presented frame, so the tests start with a shown buffer and a measured
 * layout. From there they call the window's handlers directly or dispatch the display until
 * framesPresented grows. Results are read from the window's own fields, the pixels of the buffer
 * presented last and the client's list of calls.
 */
#include "frontend-wayland/window/Connection.h"
#include "frontend-wayland/window/WaylandToplevel.h"
#include "window_fixture.h"

#include <gtest/gtest.h>

#include <viewporter-client-protocol.h>
#include <wayland-client.h>

#include <string>

namespace vorn::wayland {
namespace {

// Compares edge by edge with EXPECT, so one run reports all the edges that differ. The failure
// lines point into this helper, not to the calling test.
void expectRect(const vorn::drawing::RectL& got, const vorn::drawing::RectL& want)
{
    EXPECT_EQ(got.left, want.left);
    EXPECT_EQ(got.top, want.top);
    EXPECT_EQ(got.right, want.right);
    EXPECT_EQ(got.bottom, want.bottom);
}

// Dereferences the result unchecked, so a frame must have been presented; the fixture's wait for
// the first one ensures that. Call it again after a later present, since the window switches
// between two buffers.
const ShmBuffer& shownBuffer(const WaylandToplevel& window)
{
    return *window.buffers.lastPresented();
}

using WaylandToplevelWindow = WindowTest;

TEST_F(WaylandToplevelWindow, TheFirstConfigureLaysOutPresentsTheWholeWindowAndStartsTheFrameCycle)
{
    // The compositor offers no size at first: the window keeps its own.
    EXPECT_EQ(window->width, 1280);
    EXPECT_EQ(window->height, 800);
    EXPECT_TRUE(window->configured);
    EXPECT_TRUE(window->frameCycleStarted);
    EXPECT_NE(window->frameCallback, nullptr);
    EXPECT_EQ(client.count("measure"), 1u);
    EXPECT_EQ(client.count("arrange"), 1u);
    // The host must be handed over before any measure, arrange or render, so it has to be the very
    // first recorded call.
    EXPECT_EQ(client.calls.front().name, "setHost");
    EXPECT_FALSE(window->layoutInvalid);
    EXPECT_FALSE(window->damage.pending());

    const ShmBuffer& buffer = shownBuffer(*window);
    EXPECT_EQ(buffer.width, 1280);
    EXPECT_EQ(buffer.height, 800);
    expectRect(window->lastDamage, {0, 0, 1280, 800});
    EXPECT_EQ(window->viewportDestination.width, 1280);
    EXPECT_EQ(window->viewportDestination.height, 800);
    // Red reaches the buffer as B, G, R, X.
    const uint8_t* pixel = pixelAt(buffer, 640, 400);
    EXPECT_EQ(pixel[0], 0);
    EXPECT_EQ(pixel[1], 0);
    EXPECT_EQ(pixel[2], 255);

    // No seat on this compositor: no input, and the window still draws.
    EXPECT_EQ(window->input.seat, nullptr);
    EXPECT_EQ(wl_display_get_error(connection.display), 0);

    // An empty std::function would throw when called, so the test stops here if the window has not
    // installed its callback.
    ASSERT_TRUE(window->input.hoverCallback);
    window->input.hoverCallback(); // the pointer entered or left: all of it is repainted
    EXPECT_TRUE(window->damage.fullRedraw);
}

TEST_F(WaylandToplevelWindow, InvalidationsBetweenTwoFramesGiveOnePresentOfTheirJoinedArea)
{
    const vorn::drawing::Rect first{10, 10, 20, 20}, second{30, 5, 40, 15};
    // The second buffer learns what changed while the first was shown: after the same
    // change twice both hold it, and only the change is written.
    for (int frame = 0; frame < 4; ++frame) {
        const uint32_t before = window->framesPresented;
        for (int i = 0; i < 10; ++i) {
            window->invalidateRect(&first);
            window->invalidateRect(&second);
        }
        // Twenty invalidations precede this wait. The counter rising by exactly one shows that
        // they were gathered into a single frame.
        ASSERT_TRUE(nextPresent());
        EXPECT_EQ(window->framesPresented, before + 1);
    }
    // The two rectangles join to 10, 5, 40, 20. The expected right and bottom edges lie one pixel
    // further out, at 41 and 21.
    expectRect(window->lastDamage, {10, 5, 41, 21});
    EXPECT_EQ(client.count("measure"), 1u) << "repaints don't lay out again";

    // A null rectangle stands for the whole window.
    window->invalidateRect(nullptr);
    ASSERT_TRUE(nextPresent());
    expectRect(window->lastDamage, {0, 0, 1280, 800});
}

TEST_F(WaylandToplevelWindow, APreferredScaleEnlargesTheBufferButNotTheLayout)
{
    // The listener is called directly with the window as its user data, so the test does not
    // depend on the compositor sending a scale.
    WaylandToplevel::preferredScale(window.get(), nullptr, 0);
    EXPECT_FLOAT_EQ(window->scale, 1.0f) << "0 is ignored";
    EXPECT_FALSE(window->damage.pending());

    // The scale arrives in 120ths: 180 / 120 = 1.5. The buffer then grows to 1280 * 1.5 = 1920 by
    // 800 * 1.5 = 1200, while the viewport destination keeps the logical 1280 by 800.
    WaylandToplevel::preferredScale(window.get(), nullptr, 180);
    EXPECT_FLOAT_EQ(window->scale, 1.5f);
    EXPECT_TRUE(window->damage.fullRedraw);
    EXPECT_FALSE(window->layoutInvalid);
    EXPECT_FLOAT_EQ(window->getRasterizationScale(), 1.5f) << "clients snap to the fractional pixels";
    ASSERT_TRUE(nextPresent());

    const ShmBuffer& buffer = shownBuffer(*window);
    EXPECT_EQ(buffer.width, 1920);
    EXPECT_EQ(buffer.height, 1200);
    EXPECT_EQ(window->viewportDestination.width, 1280);
    EXPECT_EQ(window->viewportDestination.height, 800);
    EXPECT_FLOAT_EQ(client.renderTransform._11, 1.5f);
    EXPECT_FLOAT_EQ(client.renderTransform._22, 1.5f);
    EXPECT_EQ(client.count("measure"), 1u);
    EXPECT_EQ(wl_display_get_error(connection.display), 0);

    // 150 / 120 = 1.25, and 1280 * 1.25 = 1600. Going down from a larger scale must reallocate the
    // buffer as well.
    WaylandToplevel::preferredScale(window.get(), nullptr, 150);
    EXPECT_FLOAT_EQ(window->getRasterizationScale(), 1.25f);
    ASSERT_TRUE(nextPresent());
    EXPECT_EQ(shownBuffer(*window).width, 1600);
    EXPECT_FLOAT_EQ(client.renderTransform._11, 1.25f);
}

TEST_F(WaylandToplevelWindow, ALaterConfigureOfTheSameSizeOnlyPresentsAndCommits)
{
    wl_callback* pending = window->frameCallback;
    const uint32_t before = window->framesPresented;
    // The current size, no size at all and a size with one negative side all leave the window as
    // it is. For -5 by 600 the usable height is not taken on its own either.
    for (const auto& [w, h] : {std::pair{1280, 800}, std::pair{0, 0}, std::pair{-5, 600}}) {
        window->acceptContentSize(w, h);
        EXPECT_FALSE(window->damage.fullRedraw);
        EXPECT_FALSE(window->layoutInvalid);
        EXPECT_EQ(window->width, 1280);
        EXPECT_EQ(window->height, 800);
    }
    window->finishConfigure();
    // The callback requested before the configure is still outstanding. A second one would start
    // another frame cycle beside the first, so the pointer must be unchanged although a frame was
    // presented.
    EXPECT_EQ(window->frameCallback, pending) << "no second frame callback";
    EXPECT_EQ(window->framesPresented, before + 1);

    // Accepting a new size only marks layout and damage; measuring and drawing wait for the
    // present that follows.
    window->acceptContentSize(1000, 700);
    EXPECT_TRUE(window->damage.fullRedraw);
    EXPECT_TRUE(window->layoutInvalid);
    window->finishConfigure(); // both buffers may still be on screen: then the next frame shows it
    ASSERT_TRUE(dispatchUntil([&] { return shownBuffer(*window).width == 1000; }));
    // A frame with a new layout records measure, arrange and render in that order, so measure is
    // third from the end.
    EXPECT_EQ(client.calls[client.calls.size() - 3].name, "measure");
    EXPECT_FLOAT_EQ(client.calls[client.calls.size() - 3].x, 1000);
    // The roundtrip makes the compositor process everything sent so far, so a protocol error
    // caused by the resize is known before the next line asks for it.
    EXPECT_GE(wl_display_roundtrip(connection.display), 0);
    EXPECT_EQ(wl_display_get_error(connection.display), 0);
}

TEST_F(WaylandToplevelWindow, WithBothBuffersOnScreenTheFrameWaitsAndKeepsItsDamage)
{
    // Marks both buffers as held by the compositor, which leaves present() nothing to draw into.
    // It must return without counting a frame and without dropping the dirty area, or that change
    // would never reach the screen.
    window->buffers.buffers[0].busy = true;
    window->buffers.buffers[1].busy = true;
    const vorn::drawing::Rect dirty{1, 2, 3, 4};
    window->invalidateRect(&dirty);
    const uint32_t before = window->framesPresented;
    window->present();
    EXPECT_EQ(window->framesPresented, before);
    EXPECT_TRUE(window->damage.pending());
    EXPECT_FLOAT_EQ(window->damage.dirty.left, 1);
}

TEST_F(WaylandToplevelWindow, TheHostAnswersItsFacesAndMakesFileDialogs)
{
    void* face = nullptr;
    EXPECT_EQ(window->queryInterface(&vorn::api::IDrawingHost::guid, &face), 0);
    // The cast matters: the window has several interface bases at different addresses, and the
    // untyped pointer must be the one of the requested interface.
    EXPECT_EQ(face, static_cast<vorn::api::IDrawingHost*>(window.get()));
    EXPECT_EQ(window->queryInterface(&vorn::api::IInputHost::guid, &face), 0);
    EXPECT_EQ(face, static_cast<vorn::api::IInputHost*>(window.get()));
    EXPECT_EQ(window->queryInterface(&vorn::api::IDialogHost::guid, &face), 0);
    EXPECT_EQ(face, static_cast<vorn::api::IDialogHost*>(window.get()));
    // IUnknown is reachable through more than one base, so the window settles on its IDialogHost
    // face.
    EXPECT_EQ(window->queryInterface(&vorn::api::IUnknown::guid, &face), 0);
    EXPECT_EQ(face, static_cast<vorn::api::IDialogHost*>(window.get()));
    EXPECT_EQ(window->queryInterface(&vorn::api::IDrawingClient::guid, &face), -2);
    // The pointer still held the previous face before the refused query, so null here shows that a
    // failure clears the output.
    EXPECT_EQ(face, nullptr);
    // The count stays at 1 whatever is called, because the fixture's unique_ptr owns the window.
    EXPECT_EQ(window->addRef(), 1);
    EXPECT_EQ(window->release(), 1);

    vorn::api::IUnknown* factory = nullptr;
    EXPECT_EQ(window->getDrawingFactory(&factory), 0);
    EXPECT_EQ(factory, &window->factory);

    // Starts as true so that the false below has to come from the call.
    bool captured = true;
    window->getCapture(captured);
    EXPECT_FALSE(captured);
    window->setCapture();
    window->getCapture(captured);
    EXPECT_TRUE(captured);
    window->releaseCapture();
    window->getCapture(captured);
    EXPECT_FALSE(captured);

    vorn::api::IUnknown* dialog = nullptr;
    EXPECT_EQ(window->createFileDialog(0, &dialog), 0);
    ASSERT_NE(dialog, nullptr);
    void* fileDialog = nullptr;
    EXPECT_EQ(dialog->queryInterface(&vorn::api::IFileDialog::guid, &fileDialog), 0);
    // Unlike the window, the dialog counts references: the query raised the count from 1 to 2,
    // this release brings it back to 1 and the next one to 0.
    EXPECT_EQ(static_cast<vorn::api::IFileDialog*>(fileDialog)->release(), 1);
    EXPECT_EQ(dialog->release(), 0);
}

TEST_F(WaylandToplevelWindow, AttachingAnotherClientDetachesTheFirstAndFollowsItsInputFace)
{
    EXPECT_EQ(window->input.inputClient, static_cast<vorn::api::IInputClient*>(&client));
    TestClient drawingOnly;
    drawingOnly.hasInput = false;
    window->invalidateMeasure();
    // Cleared by hand, so that finding it set again below proves that attachClient() asks for a
    // new layout.
    window->layoutInvalid = false;
    window->attachClient(&drawingOnly);
    EXPECT_EQ(client.calls.back().name, "setHost(null)");
    EXPECT_EQ(drawingOnly.host, static_cast<vorn::api::IDrawingHost*>(window.get()));
    EXPECT_EQ(window->input.inputClient, nullptr);
    EXPECT_TRUE(window->layoutInvalid);
    EXPECT_TRUE(window->damage.fullRedraw);
    ASSERT_TRUE(nextPresent());
    EXPECT_EQ(drawingOnly.count("measure"), 1u);

    // Must happen before the test body ends: drawingOnly is a local, and the window calls its
    // client while being destroyed. Left to TearDown(), that call would reach a dead object.
    window.reset();
    EXPECT_EQ(drawingOnly.calls.back().name, "setHost(null)") << "the window lets go of its client";
}

TEST_F(WaylandToplevelWindow, TheExportHandleArrivesAsAPortalParentAndCloseEndsTheLoop)
{
    EXPECT_EQ(window->exported, nullptr) << "this compositor has no exporter";
    EXPECT_EQ(window->exportedHandle, "");
    WaylandFrameBase::onExported(window.get(), nullptr, "abc123");
    EXPECT_EQ(window->exportedHandle, "wayland:abc123");
    // A null handle is treated as empty text, leaving just the prefix.
    WaylandFrameBase::onExported(window.get(), nullptr, nullptr);
    EXPECT_EQ(window->exportedHandle, "wayland:");

    EXPECT_TRUE(window->running);
    WaylandToplevel::closed(window->frame, window.get());
    EXPECT_FALSE(window->running);
    // Once running is false the loop returns before its first tick, so the callback must not be
    // entered.
    EXPECT_EQ(window->runEventLoop(16, [](int) { FAIL() << "a closed window never ticks"; }), LoopEnd::Stopped);

    testing::internal::CaptureStderr();
    WaylandToplevel::decorError(nullptr, LIBDECOR_ERROR_COMPOSITOR_INCOMPATIBLE, "no shell");
    // A null message is printed as a question mark.
    WaylandToplevel::decorError(nullptr, LIBDECOR_ERROR_INVALID_FRAME_CONFIGURATION, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "libdecor: no shell\nlibdecor: ?\n");
    EXPECT_NE(window->popupParent(), nullptr);
    // Corners are truncated, then moved by the decorations' offset.
    const vorn::drawing::Rect framed = window->toFrameCoordinates({10.7f, 20.2f, 30.9f, 40.5f});
    EXPECT_FLOAT_EQ(framed.right - framed.left, 20.0f);
    EXPECT_FLOAT_EQ(framed.bottom - framed.top, 20.0f);
    EXPECT_GE(framed.top, 20.0f);
}

// Takes the viewporter away before the window is constructed, which is when the fixture calls the
// hook. The pointer is nulled so that nothing uses the destroyed proxy afterwards.
class WaylandToplevelWithoutViewporter : public WindowTest
{
    void adjustConnection() override
    {
        wp_viewporter_destroy(connection.viewporter);
        connection.viewporter = nullptr;
    }
};

TEST_F(WaylandToplevelWithoutViewporter, TheBufferHasTheLogicalSizeAtScaleOne)
{
    EXPECT_EQ(window->viewport, nullptr);
    const ShmBuffer& buffer = shownBuffer(*window);
    EXPECT_EQ(buffer.width, 1280);
    EXPECT_EQ(buffer.height, 800);
    // With no viewport, no destination size is ever set, and buffer pixels equal logical units.
    EXPECT_EQ(window->viewportDestination.width, 0);
    EXPECT_EQ(wl_display_get_error(connection.display), 0);
}

} // namespace
} // namespace vorn::wayland
