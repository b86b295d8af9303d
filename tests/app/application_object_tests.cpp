/*
 * Runs the application on the AppTest fixture and checks what it asks of its window and dialog
 * host, both of which record the requests. Some tests only read a value derived from the settings;
 * those about documents, shutdown, messages and the timer call start() first, since they need
 * InitInstance to have run. The order of calls matters in several: records are cleared after the
 * set-up steps so that only the step under test can fill them.
 */
#include <gtest/gtest.h>

#include <tinyxml.h>

#include <thread>

#include "document/checkpoint.h"
#include "app_fixture.h"
#include "foundation/SafeMessagebox.h"
#include "foundation/TimerManager.h"

namespace
{
using ApplicationObject = AppTest;
} // namespace

// TinyXML keeps this flag once for the whole process. Turning it on after the fixture has built
// its own application means that only the constructor of `other` can have turned it off.
TEST_F(ApplicationObject, ConstructionLeavesTheSerialisedPatchItsWhiteSpace)
{
    TiXmlBase::SetCondenseWhiteSpace(true);
    TestApp other;
    EXPECT_FALSE(TiXmlBase::IsWhiteSpaceCondensed());
}

// The comparison is case-sensitive and takes the whole string: a trailing space or a lower-case c
// already gives straight wires.
TEST_F(ApplicationObject, OnlyTheExactCurvedStyleCurvesWires)
{
    const std::pair<const char*, bool> cases[] = {
        {"Curved", true}, {"curved", false}, {"Straight", false}, {"", false}, {"Curved ", false}};
    for (const auto& [style, curved] : cases)
    {
        app->settings.DefaultLineStyle = style;
        EXPECT_EQ(app->defaultLinesCurved(), curved) << style;
    }
}

TEST_F(ApplicationObject, SnapStepFollowsTheSetting)
{
    app->settings.SnapEnabled = true;
    EXPECT_EQ(app->SnapPixels(), 8);
    app->settings.SnapEnabled = false;
    EXPECT_EQ(app->SnapPixels(), 1);
}

TEST_F(ApplicationObject, NewDocumentOpensItsStructureViewAndOpenViewKeepsEveryBit)
{
    start();
    app->OnFileNew2();
    ASSERT_NE(app->Document(), nullptr);
    CContainer* main = app->Document()->root();
    ASSERT_EQ(window.views.size(), 1u);
    EXPECT_EQ(window.views[0], std::make_pair(main, 256));

    // Starts from no flags, so the sum comes from the two calls below: 0 | 128 | 256 = 384. An
    // assignment in OpenView would leave 256 alone.
    main->ViewOpenFlags = 0;
    app->OpenView(main, 128);
    app->OpenView(main, 256);
    EXPECT_EQ(main->ViewOpenFlags, 128 | 256);
}

TEST_F(ApplicationObject, AfterExitNoWindowCallHappens)
{
    start();
    app->OnFileNew2();
    EXPECT_FALSE(app->DoExit());
    // Forgets the calls made up to and including the exit. The window is still attached, so an
    // empty list at the end shows that the application itself holds back.
    window.calls.clear();
    app->CloseAllViews();
    EXPECT_FALSE(app->CloseDoc());
    EXPECT_EQ(app->getCurrentDialogHost(), nullptr);
    app->OnRunPlay();
    EXPECT_TRUE(window.calls.empty());
}

// With no user to ask, the modified document is closed without a question, and a message meant for
// the deferred box goes straight to standard output with a line end.
TEST_F(ApplicationObject, HeadlessClosesAModifiedDocumentAndPrintsMessagesAtOnce)
{
    start();
    app->headless = true;
    app->OnFileNew2();
    app->Document()->SetModified(true);
    EXPECT_FALSE(app->CloseDoc());
    EXPECT_EQ(app->Document(), nullptr);

    testing::internal::CaptureStdout();
    app->DeferredMessageBox(L"Now", 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Now\n");
    EXPECT_TRUE(window.deferred.empty());
}

TEST_F(ApplicationObject, ALowerLayersMessageOffTheGuiThreadGoesThroughTheDeferredBox)
{
    start();
    // Drops requests recorded during start-up, so that the emptiness check below speaks for the
    // worker thread alone.
    window.host.stockRequests.clear();
    std::thread rebuild([] { SafeMessagebox(nullptr, L"Fail to instansiate module class (X).", L"", 16); });
    // The recording vectors have no lock; joining first makes the thread's entry visible and ends
    // its access before they are read.
    rebuild.join();
    EXPECT_EQ(window.deferred, std::vector<std::wstring>{L"Fail to instansiate module class (X)."});
    EXPECT_TRUE(window.host.stockRequests.empty()) << "a dialog was asked for off the GUI thread";

    SafeMessagebox(nullptr, L"on the GUI thread", L"Caption", 16);
    ASSERT_EQ(window.host.stockRequests.size(), 1u) << "on the GUI thread the box opens at once";
    EXPECT_EQ(window.deferred.size(), 1u);
}

// Two entries stand for the loaded state and "Edit". Setting the switch to the value it already
// has must keep both; off empties the history, and on again starts it with one new "Loaded
// Document" entry.
TEST_F(ApplicationObject, UndoSwitchClearsTheHistoryOnlyWhenItChanges)
{
    start();
    app->OnFileNew2();
    app->commandMgr.DoCheckpoint(L"Edit");
    ASSERT_EQ(app->commandMgr.history().size(), 2u);
    app->SetUndoEnabled(true); // the preferences' OK with nothing changed
    EXPECT_EQ(app->commandMgr.history().size(), 2u);
    app->SetUndoEnabled(false);
    EXPECT_FALSE(app->commandMgr.undoEnabled());
    EXPECT_TRUE(app->commandMgr.history().empty());
    app->SetUndoEnabled(true);
    ASSERT_EQ(app->commandMgr.history().size(), 1u);
    EXPECT_EQ(app->commandMgr.history().front()->description, L"Loaded Document");
}

// The module map is static, so it outlives any one application. The planted entry makes sure there
// is something to clear.
TEST_F(ApplicationObject, ReloadMenuForgetsTheModuleListAndTellsTheObservers)
{
    CodeLog log;
    app->RegisterObserver(&log);
    CMorvalentAppBase::m_menu_to_module_map.emplace(L"x", menuinfo{L"X", L"", L"X", 0});
    app->ReloadMenu();
    EXPECT_TRUE(CMorvalentAppBase::m_menu_to_module_map.empty());
    EXPECT_EQ(log.codes, std::vector<int>{66});
    // The log is a local that dies before the fixture's application, so it must leave the observer
    // list here.
    app->UnRegisterObserver(&log);
}

// The first 16 ms stay below the period and give no tick; the second make 32 and give one. The 32
// ms pumped after the exit would be enough for another, so an unchanged count shows that the timer
// has stopped.
TEST_F(ApplicationObject, TheTimerTicksEvery24MsOfPumpUntilExit)
{
    start();
    const int before = app->ticks;
    TimerManager::Instance().Pump(16);
    EXPECT_EQ(app->ticks, before);
    TimerManager::Instance().Pump(16); // 32 ms reached the 24 ms period
    EXPECT_EQ(app->ticks, before + 1);
    app->ExitInstance();
    // Keeps TearDown from calling ExitInstance a second time.
    started = false;
    TimerManager::Instance().Pump(32);
    EXPECT_EQ(app->ticks, before + 1);
}
