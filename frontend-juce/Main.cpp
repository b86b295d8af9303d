#include "frontend-juce/Main.h"

#include "app/AudioOutputChoice.h"
#include "app/MorvalentApp.h"
#include "editor/EditorModules.h"
#include "engine/IO_None.h"
#include "export/InstallProgramServices.h"
#include "foundation/TimerManager.h"
#include "frontend-juce/MainWindow.h"
#include "frontend-juce/ProgramLookAndFeel.h"
#include "frontend-juce/StartUpRules.h"
#include "frontend-juce/TerminationSignal.h"
#include "frontend-juce/XConnection.h"
#include "frontend-juce/drivers/IO_Juce.h"
#include "frontend-juce/drivers/MidiDriverJuce.h"

void VornTimerPump::step()
{
    vorn::TimerManager::instance().pump(stepMs);
    TimerManager::Instance().Pump(stepMs);
}

void VornTimerPump::timerCallback()
{
    if (!watching)
    {
        step();
        return;
    }
    // Blanks stop while the window has no peer: the timer takes the steps over.
    if (std::chrono::steady_clock::now() - lastBlank > std::chrono::milliseconds(4 * stepMs))
    {
        watching = false;
        startTimer(stepMs);
        step();
    }
}

void VornTimerPump::followBlanks(juce::Component& window)
{
    blanks = juce::VBlankAttachment(&window, [this] { onBlank(std::chrono::steady_clock::now()); });
}

void VornTimerPump::stopFollowing()
{
    blanks = juce::VBlankAttachment();
    if (watching)
    {
        watching = false;
        startTimer(stepMs);
    }
}

void VornTimerPump::onBlank(std::chrono::steady_clock::time_point now)
{
    constexpr auto period = std::chrono::milliseconds(stepMs);
    lastBlank = now;
    if (!watching)
    {
        watching = true;
        startTimer(watchMs);
        nextStep = now + period;
        return;
    }
    if (now < nextStep)
        return;
    step();
    nextStep += period;
    // Far behind (a long paint, a stalled display): start counting afresh, as a timer would.
    if (now >= nextStep)
        nextStep = now + period;
}

MorvalentJuceApplication::MorvalentJuceApplication() = default;

MorvalentJuceApplication::~MorvalentJuceApplication()
{
    termination.reset();
    releaseWindow();
    application.reset();
    timerPump.reset();
    releaseLookAndFeel();
}

const juce::String MorvalentJuceApplication::getApplicationName()
{
    return "Morvalent";
}

const juce::String MorvalentJuceApplication::getApplicationVersion()
{
    return "1.6.0";
}

bool MorvalentJuceApplication::moreThanOneInstanceAllowed()
{
    return true;
}

void MorvalentJuceApplication::initialise(const juce::String& commandLine)
{
    // Before the first component: every one of them finds its fonts through it.
    if (!lookAndFeel)
    {
        lookAndFeel = std::make_unique<morvalent::juce_frontend::ProgramLookAndFeel>();
        juce::LookAndFeel::setDefaultLookAndFeel(lookAndFeel.get());
    }
    if (timerPump)
        timerPump->stopTimer();
    timerPump = std::make_unique<VornTimerPump>();
    timerPump->startTimer(VornTimerPump::stepMs);

    installProgramServices();
    linkEditorModules();
    application = std::make_unique<MorvalentApp>();
    application->addAudioDriver(std::make_unique<IO_None>());
    application->addAudioDriver(std::make_unique<IO_Juce>());
    application->setMidiDriver(std::make_unique<MidiDriverJuce>());

    // Before the window shows: a termination from then on gets the save question.
    termination = std::make_unique<morvalent::juce_frontend::TerminationSignal>([this] { systemRequestedQuit(); });
    mainWindow = std::make_unique<MainWindow>(*application);
    timerPump->followBlanks(*mainWindow);
    application->setWindow(mainWindow.get());
    application->InitInstance();
    mainWindow->initBrowsers();

    const juce::String path = morvalent::juce_frontend::documentToOpen(commandLine);
    if (path.isNotEmpty())
        application->OpenDocumentFile(path.toWideCharPointer());
    else
        application->OnFileNew2();

    // The window shows the document now rather than on the next vertical blank; the
    // audio device list and the engine's start change nothing it shows.
    if (auto* peer = mainWindow->getPeer())
    {
        peer->performAnyPendingRepaintsNow();
        morvalent::juce_frontend::flushXConnection();
    }
    keepOfferedAudioOutput(*application, L"JUCE:default");
    application->OnRunPlay();
}

void MorvalentJuceApplication::shutdown()
{
    termination.reset();
    // No timer of either manager may fire into a half-dismantled program.
    if (timerPump)
        timerPump->stopTimer();
    timerPump.reset();

    if (application)
    {
        application->OnRunStop();
        if (mainWindow)
            mainWindow->CloseAllViews();
        application->ExitInstance();
    }
    releaseWindow();
    application.reset();
    releaseLookAndFeel();
}

void MorvalentJuceApplication::releaseLookAndFeel()
{
    if (!lookAndFeel)
        return;
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    lookAndFeel.reset();
}

void MorvalentJuceApplication::releaseWindow()
{
    // The application's own teardown must not reach the deleted window.
    if (application)
        application->setWindow(nullptr);
    if (timerPump)
        timerPump->stopFollowing();
    mainWindow.reset();
}

void MorvalentJuceApplication::systemRequestedQuit()
{
    // A session end or a termination must not drop the user's edits unasked.
    if (mainWindow)
        mainWindow->closeButtonPressed();
    else
        quit();
}
