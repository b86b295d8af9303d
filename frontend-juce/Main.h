#pragma once

// The program's application object: it creates the timer pump, the
// application core and the main window, connects them, and takes them down in
// a fixed order.
//
// Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <memory>

class MainWindow;
class MorvalentApp;

namespace morvalent::juce_frontend
{
class ProgramLookAndFeel;
class TerminationSignal;
}

/// Drives both timer managers with a fixed 16 ms step per firing.
///
/// The window's vertical blanks wake the program anyway (JUCE repaints on them), so
/// once it follows them the pump steps on the first blank after every 16 ms instead of
/// waking the program on a timer of its own; its timer then only watches that blanks
/// keep coming, and takes the 16 ms steps over again when they stop.
class VornTimerPump : public juce::Timer
{
public:
    /// The step every firing passes on, whatever time really passed.
    static constexpr int stepMs = 16;
    /// How often the pump looks whether the blanks it follows still come.
    static constexpr int watchMs = 1000;

    /// Pumps the current interface's manager, then the older one's; while blanks are
    /// followed, only looks whether they still come. // [GUI thread]
    void timerCallback() override;
    /// Steps on the vertical blanks of `window` from its first blank on; the window must
    /// outlive the following (stopFollowing). // [GUI thread]
    void followBlanks(juce::Component& window);
    /// Back to the 16 ms timer. // [GUI thread]
    void stopFollowing();
    /// A vertical blank: one step when 16 ms have passed since the last one was due. // [GUI thread]
    void onBlank(std::chrono::steady_clock::time_point now);
    /// Whether the steps come from the blanks. // [GUI thread]
    bool onBlanks() const { return watching; }

private:
    void step();

    juce::VBlankAttachment blanks;
    std::chrono::steady_clock::time_point nextStep{};
    std::chrono::steady_clock::time_point lastBlank{};
    bool watching = false;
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
    /// Look and feel, SIGTERM watch, pump, application, drivers, window, settings, browsers, document,
    /// the first paint, the audio output, engine. // [GUI thread]
    void initialise(const juce::String& commandLine) override;
    /// Pump, engine, views, settings, window, application, look and feel. // [GUI thread]
    void shutdown() override;
    /// Quits like the close button: at once, or after asking about unsaved changes. // [GUI thread]
    void systemRequestedQuit() override;

private:
    void releaseWindow();
    void releaseLookAndFeel();

    // Declared in creation order; the destructor deletes in reverse.
    std::unique_ptr<morvalent::juce_frontend::ProgramLookAndFeel> lookAndFeel;
    std::unique_ptr<VornTimerPump> timerPump;
    std::unique_ptr<MorvalentApp> application;
    std::unique_ptr<MainWindow> mainWindow;
    std::unique_ptr<morvalent::juce_frontend::TerminationSignal> termination;
};
