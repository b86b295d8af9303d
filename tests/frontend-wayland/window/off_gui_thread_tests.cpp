// Work that arrives on another thread: a message box the engine raises is queued by the
// main window and opened by its next tick on the GUI thread, never after the window is
// gone; the window layer refuses to make or show surfaces anywhere but the GUI thread.

#include "app_window_fixture.h"
#include "frontend-wayland/window/WaylandColorDialog.h"
#include "frontend-wayland/window/WaylandPopupMenu.h"
#include "frontend-wayland/window/WaylandStockDialog.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace vorn::wayland {
namespace {

/// Runs `call` on a thread of its own and waits for it.
template <class Call>
void onOtherThread(Call&& call)
{
    // Joining before returning lets `call` use the caller's locals by reference, and makes what it
    // wrote readable afterwards without a lock.
    std::thread other(std::forward<Call>(call));
    other.join();
}

using DeferredBoxTest = AppWindowTest;

TEST_F(DeferredBoxTest, ABoxFromAnotherThreadOpensOnTheNextTickInOrder)
{
    // Both calls come from one thread, one after the other, so the order in which the boxes must
    // open is fixed.
    onOtherThread([this] {
        window->DeferredMessageBox(L"ALSA MIDI: could not open the sequencer", 0);
        window->DeferredMessageBox(L"Audio Driver not Available : x", 0);
    });
    // The round trip lets pending display events be handled first, so a surface made too early
    // would have shown up among the pointer targets.
    wl_display_roundtrip(connection.display);
    EXPECT_TRUE(toplevel->inputDispatch().pointerTargets.empty()) << "a surface was made before the tick";

    // Stands in for the tick, on the thread that owns the window. One call has to empty the whole
    // queue, oldest box first.
    window->pumpDeferred();
    const std::vector<WaylandStockDialog*> boxes = openBoxes(*toplevel);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0]->message, "ALSA MIDI: could not open the sequencer");
    EXPECT_EQ(boxes[1]->message, "Audio Driver not Available : x");
    for (WaylandStockDialog* box : boxes) {
        EXPECT_EQ(box->title, "Morvalent");
        EXPECT_EQ(box->buttons.size(), 1u) << "flags 0 give OK alone";
    }
    // Having the box objects is not enough; each must also get a frame onto the screen.
    EXPECT_TRUE(dispatchWindowUntil(
        *toplevel, [&] { return boxes[0]->framesPresented > 0 && boxes[1]->framesPresented > 0; }, waitSeconds));

    // The queue must have been emptied by the first call, so the count stays at two.
    window->pumpDeferred();
    EXPECT_EQ(openBoxes(*toplevel).size(), 2u) << "a box opened twice";
}

TEST_F(DeferredBoxTest, ABoxStillQueuedWhenTheWindowGoesNeverOpens)
{
    onOtherThread([this] { window->DeferredMessageBox(L"late", 0); });
    // The views close first, then the app lets go of its pointer, and only then is the window
    // destroyed, so the app is never left pointing at a dead window.
    window->CloseAllViews();
    app->setWindow(nullptr);
    window.reset();
    wl_display_roundtrip(connection.display);
    EXPECT_TRUE(toplevel->inputDispatch().pointerTargets.empty());
}

/// The window alone, for the calls that make or show surfaces.
class OffGuiThreadDeathTest : public WindowTest
{
};

// Goes through the calls one by one on a second thread. A debug build must die with the message,
// while a release build must print it, return a failure and make nothing.
TEST_F(OffGuiThreadDeathTest, EveryCallThatMakesOrShowsASurfaceIsRefused)
{
    // In this style the death test's child starts the program anew and runs this test from the
    // top, instead of carrying on from a fork of a process that may have other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    using vorn::api::IUnknown;
    const vorn::drawing::Rect area{10, 10, 100, 40};

    // Made here, shown from the other thread.
    IUnknown* box = nullptr;
    // These three are made on the GUI thread, so that in the table below it is the showing that
    // gets refused and not the making.
    ASSERT_EQ(window->createStockDialog(0, "Morvalent", "text", &box), ReturnCodes::Ok);
    IUnknown* colour = nullptr;
    ASSERT_EQ(window->createColorDialog({}, &colour), ReturnCodes::Ok);
    IUnknown* menu = nullptr;
    ASSERT_EQ(window->createPopupMenu(&area, &menu), ReturnCodes::Ok);
    // Only constructed here; its create() is the call under test.
    WaylandToplevel second(connection);

    // Each answers true when it was refused and made nothing.
    const auto made = [](ReturnCode code, IUnknown* object) {
        // An object made against the rule is given back, so a failing case does not leak it.
        // Afterwards the pointer is only compared with null.
        if (object != nullptr)
            object->release();
        return code != ReturnCodes::Ok && object == nullptr;
    };
    // `entry` is the exact name that opens the refusal message. The colour dialog's showAsync is
    // therefore listed as openWindow, the name it is reported under.
    const struct
    {
        std::string entry;
        std::function<bool()> call;
    } cases[] = {
        {"createStockDialog",
         [&] {
             IUnknown* object = nullptr;
             return made(window->createStockDialog(0, "Morvalent", "text", &object), object);
         }},
        {"createColorDialog",
         [&] {
             IUnknown* object = nullptr;
             return made(window->createColorDialog({}, &object), object);
         }},
        {"createPopupMenu",
         [&] {
             IUnknown* object = nullptr;
             return made(window->createPopupMenu(&area, &object), object);
         }},
        {"createTextEdit",
         [&] {
             IUnknown* object = nullptr;
             return made(window->createTextEdit(&area, &object), object);
         }},
        {"createKeyListener",
         [&] {
             IUnknown* object = nullptr;
             return made(window->createKeyListener(&area, &object), object);
         }},
        {"createFileDialog",
         [&] {
             IUnknown* object = nullptr;
             return made(window->createFileDialog(0, &object), object);
         }},
        {"showAsync of a message box",
         [&] { return dynamic_cast<WaylandStockDialog*>(box)->showAsync(nullptr) != ReturnCodes::Ok; }},
        {"openWindow", [&] { return dynamic_cast<WaylandColorDialog*>(colour)->showAsync(nullptr) != ReturnCodes::Ok; }},
        {"showAsync of a popup menu",
         [&] { return dynamic_cast<WaylandPopupMenu*>(menu)->showAsync() != ReturnCodes::Ok; }},
        {"create of the window", [&] { return !second.create("Morvalent", "org.morvalent.Morvalent", 200, 100); }},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.entry);
#ifndef NDEBUG
        // The call runs only in the death test's child, so the objects in this process stay usable
        // for the next case.
        EXPECT_DEATH(onOtherThread([&] { item.call(); }), item.entry + " called off the GUI thread; refused");
#else
        bool refused = false;
        testing::internal::CaptureStderr();
        onOtherThread([&] { refused = item.call(); });
        // Compares the whole output, so a second message or any other line on stderr fails the
        // case too.
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "Morvalent: " + item.entry + " called off the GUI thread; refused.\n");
        EXPECT_TRUE(refused);
#endif
    }
    // After all the cases no surface may be registered for pointer input, which also covers the
    // three objects that were made but never shown.
    EXPECT_TRUE(window->inputDispatch().pointerTargets.empty());
    for (IUnknown* object : {box, colour, menu})
        object->release();
}

} // namespace
} // namespace vorn::wayland
