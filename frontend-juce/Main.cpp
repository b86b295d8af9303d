#include "frontend-juce/Main.h"

#include "app/AudioOutputChoice.h"
#include "app/MorvalentApp.h"
#include "editor/EditorModules.h"
#include "engine/IO_None.h"
#include "export/InstallProgramServices.h"
#include "foundation/TimerManager.h"
#include "frontend-juce/MainWindow.h"
#include "frontend-juce/StartUpRules.h"
#include "frontend-juce/TerminationSignal.h"
#include "frontend-juce/drivers/IO_Juce.h"
#include "frontend-juce/drivers/MidiDriverJuce.h"

void VornTimerPump::timerCallback()
{
    vorn::TimerManager::instance().pump(stepMs);
    TimerManager::Instance().Pump(stepMs);
}

MorvalentJuceApplication::MorvalentJuceApplication() = default;

MorvalentJuceApplication::~MorvalentJuceApplication()
{
    termination.reset();
    releaseWindow();
    application.reset();
    timerPump.reset();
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
    application->setWindow(mainWindow.get());
    application->InitInstance();
    keepOfferedAudioOutput(*application, L"JUCE:default");
    mainWindow->initBrowsers();

    const juce::String path = morvalent::juce_frontend::documentToOpen(commandLine);
    if (path.isNotEmpty())
        application->OpenDocumentFile(path.toWideCharPointer());
    else
        application->OnFileNew2();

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
}

void MorvalentJuceApplication::releaseWindow()
{
    // The application's own teardown must not reach the deleted window.
    if (application)
        application->setWindow(nullptr);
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
