#pragma once

// The program's application object: it creates the timer pump, the
// application core and the main window, connects them, and takes them down in
// a fixed order.
//
// Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class MainWindow;
class MorvalentApp;

namespace morvalent::juce_frontend
{
class TerminationSignal;
}

/// Drives both timer managers with a fixed 16 ms step per firing.
class VornTimerPump : public juce::Timer
{
public:
    /// The step every firing passes on, whatever time really passed.
    static constexpr int stepMs = 16;

    /// Pumps the current interface's manager, then the older one's. // [GUI thread]
    void timerCallback() override;
};

class MorvalentJuceApplication : public juce::JUCEApplication
{
public:
    /// All three members empty until initialise. // [GUI thread]
    MorvalentJuceApplication();
    /// Deletes what is still held: window, application, pump. // [GUI thread]
    ~MorvalentJuceApplication() override;

    /// "Morvalent". // [GUI thread]
    const juce::String getApplicationName() override;
    /// "1.6.0". // [GUI thread]
    const juce::String getApplicationVersion() override;
    /// Every start runs as its own instance. // [GUI thread]
    bool moreThanOneInstanceAllowed() override;
    /// SIGTERM watch, pump, application, drivers, window, settings, browsers, document, engine. // [GUI thread]
    void initialise(const juce::String& commandLine) override;
    /// Pump, engine, views, settings, window, application. // [GUI thread]
    void shutdown() override;
    /// Quits like the close button: at once, or after asking about unsaved changes. // [GUI thread]
    void systemRequestedQuit() override;

private:
    void releaseWindow();

    // Declared in creation order; the destructor deletes in reverse.
    std::unique_ptr<VornTimerPump> timerPump;
    std::unique_ptr<MorvalentApp> application;
    std::unique_ptr<MainWindow> mainWindow;
    std::unique_ptr<morvalent::juce_frontend::TerminationSignal> termination;
};
