// The engine's messages reach the window from its render-host thread: on a machine
// without a sequencer every run reports it, and each report opens its box on the GUI
// thread while that thread keeps dispatching the display. Also run under ThreadSanitizer.

#include "engine/IO_None.h"
#include "frontend-wayland/MidiDriverAlsa.h"
#include "frontend-wayland/fake_sequencer.h"
#include "frontend-wayland/window/app_window_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// The decorations' text stack starts a font-loading thread of its own (pango's FcInit)
// and hands its data over with glib's futex locks, which ThreadSanitizer does not see.
extern "C" const char* __tsan_default_suppressions()
{
    return "race:libfontconfig.so.1\n";
}

namespace vorn::wayland {
namespace {

/// Notes the thread every message box is asked for on.
class ThreadNotingApp final : public MorvalentApp
{
public:
    void MvMessageBoxAsync(const wchar_t* text, const wchar_t* caption, int flags,
                           std::function<void(int)> callback) override
    {
        {
            const std::lock_guard<std::mutex> guard(lock);
            askedOn.push_back(std::this_thread::get_id());
        }
        MorvalentApp::MvMessageBoxAsync(text, caption, flags, std::move(callback));
    }
    std::vector<std::thread::id> threads()
    {
        const std::lock_guard<std::mutex> guard(lock);
        return askedOn;
    }

private:
    std::mutex lock;
    std::vector<std::thread::id> askedOn;
};

class EngineBoxTest : public AppWindowTest
{
protected:
    std::unique_ptr<MorvalentApp> makeApp() override
    {
        auto made = std::make_unique<ThreadNotingApp>();
        noting = made.get();
        made->addAudioDriver(std::make_unique<IO_None>());
        sequencer.openFails = true;
        made->setMidiDriver(std::make_unique<MidiDriverAlsa>(sequencer.opener()));
        return made;
    }

    fake_seq::Sequencer sequencer;
    ThreadNotingApp* noting = nullptr;
};

TEST_F(EngineBoxTest, EachRunsSequencerFailureOpensOneBoxOnTheGuiThread)
{
    app->OnFileNew2();
    ASSERT_NE(app->Document(), nullptr);
    app->OnRunPlay();
    ASSERT_TRUE(tickUntil([this] { return openBoxes(*toplevel).size() == 1; })) << "the first run's box";
    app->OnRunPlay();
    ASSERT_TRUE(tickUntil([this] { return openBoxes(*toplevel).size() == 2; })) << "the second run's box";

    for (WaylandStockDialog* box : openBoxes(*toplevel)) {
        EXPECT_EQ(box->message, "ALSA MIDI: could not open the sequencer");
        EXPECT_EQ(box->title, "Morvalent");
    }
    const std::vector<std::thread::id> threads = noting->threads();
    EXPECT_EQ(threads.size(), 2u);
    for (const std::thread::id thread : threads)
        EXPECT_EQ(thread, std::this_thread::get_id()) << "a box was asked for off the GUI thread";
}

} // namespace
} // namespace vorn::wayland
