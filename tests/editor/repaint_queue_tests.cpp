// A repaint of a canvas inside the whole application: what the engine sent
// reaches the container's parameters and, through the patch automator, the GUI
// pins bound to them, without an application tick; inside a tick it waits.
#include "app/app_fixture.h"
#include "editor/canvas_fixture.h"
#include "editor/recording_ui_host.h"
#include "engine/MessageIds.h"
#include "modules/BuiltInModules.h"
#include "parameters/CPatchManager.h"
#include "parameters/PatchParameter_base.h"
#include "registry/HostControls.h"
#include "registry/UgDatabase.h"
#include "sdk/IGuiPatchAutomator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Queues a tempo record by hand in place of the engine and checks how far one canvas redraw
// carries it. The fixture builds the receiving side in order: a new document, its patch manager,
// the tempo parameter, a view whose presenter answers that manager, and an automator registered
// for the same parameter. Tests then queue a record, call preGraphicsRedraw and compare the
// parameter, the value recorded for the pin and the application's tick count.
class ManagerPresenter final : public stub::Presenter {
public:
    IGuiHost2* GetPatchManager() override { return manager; }
    IGuiHost2* manager = nullptr;
};

class RepaintQueue : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        linkBuiltInModules();
        app->headless = true;
        start();
        app->OnFileNew2();
        ASSERT_NE(app->Document(), nullptr);
        CContainer* main = app->Document()->root();
        manager = main->get_patch_manager();
        ASSERT_NE(manager, nullptr);
        tempo = manager->GetHostGeneratedParameter(HC_TIME_BPM, true, main, L"");
        ASSERT_NE(tempo, nullptr);
        // engineSendsTempo copies a raw float into its record, so the parameter must hold exactly
        // that many bytes.
        ASSERT_EQ(tempo->GetValueImpl(FT_VALUE, 0, -1).size(), sizeof(float));

        view = new canvas::View(128);
        presenter = new ManagerPresenter;
        presenter->manager = manager;
        view->Init(presenter);

        Module_Info* info = CModuleFactory::Instance()->GetById(L"PatchAutomator");
        ASSERT_NE(info, nullptr);
        gui = info->Build(2, true);
        automator = IGuiPatchAutomator::of(gui);
        ASSERT_NE(automator, nullptr);
        dynamic_cast<vorn::IMpUserInterface2*>(gui)->setHost(&uiHost);
        automator->Sethost(manager);
        // The host control goes in as -1 minus its id, so an id of 5 would be passed as -6; the
        // result is kept to pick this pin out of the recorded sends.
        tempoPin = automator->Register(-1, -1 - HC_TIME_BPM, FT_VALUE);
        ASSERT_GE(tempoPin, 0);
    }
    void TearDown() override {
        // A failed ASSERT in SetUp returns early and TearDown still runs, hence the null checks.
        // Both objects go before the application whose manager they were given.
        if (gui != nullptr)
            gui->release();
        if (view != nullptr)
            view->release();
        AppTest::TearDown();
    }

    /// What the engine sends when its tempo parameter changed: a "ppc" record for voice 0.
    void engineSendsTempo(float bpm) {
        std::vector<uint8_t> payload{0};  // flags
        const int32_t voice = 0;
        const int32_t end = -1;
        const auto append = [&](const void* bytes, std::size_t size) {
            const auto* b = static_cast<const uint8_t*>(bytes);
            payload.insert(payload.end(), b, b + size);
        };
        append(&voice, sizeof voice);
        append(&bpm, sizeof bpm);
        append(&end, sizeof end);
        // With one voice the payload is 1 + 4 + 4 + 4 = 13 bytes, and the third header field
        // carries that 13. The header is pushed ahead of the bytes it describes.
        const int32_t header[3] = {tempo->handle, engine_messages::parameterChange,
                                   static_cast<int32_t>(payload.size())};
        vorn::hosting::IWriteableQue* queue = app->engineRuntime().MessageQueToGui();
        queue->pushString(sizeof header, header);
        queue->pushString(static_cast<int32_t>(payload.size()), payload.data());
        queue->Send();
    }
    float tempoValue() { return static_cast<float>(tempo->GetValueReal(FT_VALUE, 0, -1)); }
    /// The last tempo the automator sent to its wired pins; 0 when none.
    float tempoSentToViews() {
        // Searched from the newest entry back, so a value sent earlier, for instance during
        // set-up, cannot hide the latest one.
        for (auto it = uiHost.sent.rbegin(); it != uiHost.sent.rend(); ++it)
            if (it->pin == tempoPin)
                return stub::floatOf(it->bytes);
        return 0;
    }

    CPatchManager* manager = nullptr;
    PatchParameter_base* tempo = nullptr;
    canvas::View* view = nullptr;
    ManagerPresenter* presenter = nullptr;
    vorn::IMpUnknown* gui = nullptr;
    IGuiPatchAutomator* automator = nullptr;
    int32_t tempoPin = -1;
    stub::RecordingUiHost uiHost;
};

}  // namespace

TEST_F(RepaintQueue, ARepaintDeliversEngineRecordsAndRunsNoTick) {
    app->dspInvalid = true;  // a tick would rebuild the engine
    app->watchdogCountdown = 5;
    const int ticks = app->ticks;

    engineSendsTempo(133.0f);
    view->preGraphicsRedraw();

    EXPECT_FLOAT_EQ(tempoValue(), 133.0f);
    EXPECT_FLOAT_EQ(tempoSentToViews(), 133.0f);
    EXPECT_EQ(app->ticks, ticks);
    EXPECT_TRUE(app->dspInvalid);
    // A message reloads the watchdog; a tick would also have counted it down.
    EXPECT_EQ(app->watchdogCountdown, CMorvalentAppBase::kWatchdogTicks);
}

TEST_F(RepaintQueue, ARepaintInsideATickLeavesTheQueueToTheTick) {
    const float before = tempoValue();
    const int ticks = app->ticks;
    engineSendsTempo(99.0f);
    app->inTimer = true;
    view->preGraphicsRedraw();
    EXPECT_FLOAT_EQ(tempoValue(), before);
    EXPECT_EQ(app->ticks, ticks);
    app->inTimer = false;

    // The same record arrives now without being sent again, which shows that the first redraw left
    // it queued and did not drop it.
    view->preGraphicsRedraw();
    EXPECT_FLOAT_EQ(tempoValue(), 99.0f);
    EXPECT_FLOAT_EQ(tempoSentToViews(), 99.0f);
    EXPECT_EQ(app->ticks, ticks);
}
