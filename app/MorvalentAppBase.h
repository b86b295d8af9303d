#pragma once

// The application object of both programs. It owns the settings record, the
// engine runtime, the audio drivers and the MIDI driver, runs and stops the
// engine, turns edits into a hot swap or a restart on its timer, receives the
// engine's messages, reports feedback loops, installs staged module files and
// lists the modules for the browser. It reaches the main window only through
// IMVAppManaged.
//
// GUI thread only, except where a tag says otherwise.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/ApplicationBase.h"
#include "app/ApplicationSettings.h"
#include "app/FeedbackPinUi.h"
#include "engine/IMidiDriver.h"
#include "engine/IRuntimeApplication.h"
#include "engine/SynthRuntime_editor.h"
#include "registry/ModuleMenuData.h"

class AppTimerHelper;
class UniqueSnowflakeOwner;
class ui_msg_target;
class IMVAppManaged;
class IO_base;
class IO_output_info;
struct FeedbackTrace;
class XmlOut;

class CMorvalentAppBase : public IRuntimeApplication, public ApplicationBase
{
public:
    /// Ticks the watchdog counts from after each engine message.
    static constexpr int32_t kWatchdogTicks = 41;
    /// Block times in one "cput" report.
    static constexpr int kCpuReportSamples = 16;
    /// "cput" reports held until their statistics are taken together.
    static constexpr int kCpuReportBatch = 64;

    /// Settings at their defaults, no drivers, no window, the engine graph stale. // [GUI thread]
    CMorvalentAppBase();
    /// [GUI thread]
    ~CMorvalentAppBase() override;

    // ---- object, views and window ----

    /// Whether module positions snap to the grid; false here. // [GUI thread]
    virtual bool snapToGrid() { return false; }
    /// Writes the settings file; nothing here. // [GUI thread]
    virtual void SaveSettings() {}
    /// Resource folders, the folder table and the 24 ms timer; true. // [GUI thread]
    virtual bool InitInstance();
    /// Stops the timer and frees the runtime's patches and the skins. // [GUI thread]
    void ExitInstance();
    /// True when the document was not closed; asks nothing, even for a modified document when headless. // [GUI thread]
    virtual bool CloseDoc();
    /// Closes the document and starts a new, empty one in its structure view. // [GUI thread]
    void OnFileNew2();
    /// The same as OnFileNew2. // [GUI thread]
    void OnFileClose() { OnFileNew2(); }
    /// Closes the document, then lets go of the window; the CloseDoc result. // [GUI thread]
    bool DoExit();
    /// [GUI thread]
    void UpdateUndoMenus(bool canUndo, bool canRedo, std::wstring undoText, std::wstring redoText);
    /// Forgets the module list and tells the observers (66). // [GUI thread]
    void ReloadMenu() override;
    /// Redraws every structure view after a display preference changed. // [GUI thread]
    void refreshAllStructureViews();
    /// 8 when snapping, else 1. // [GUI thread]
    int SnapPixels() override { return snapToGrid() ? 8 : 1; }
    /// True only for the line style "Curved". // [GUI thread]
    bool defaultLinesCurved() override { return settings.DefaultLineStyle == "Curved"; }
    /// Marks the view open in the container and shows it; a window must be set. // [GUI thread]
    void OpenView(CContainer* container, int viewType) override;
    /// [GUI thread]
    void CloseAllViews() override;
    /// The window's dialog host, or null. // [GUI thread]
    vorn::api::IDialogHost* getCurrentDialogHost() override;
    /// Headless: prints now; otherwise the window shows it later. // [GUI thread]
    void DeferredMessageBox(const wchar_t* text, int flags) override;
    /// [GUI thread]
    int MvMessageBox(const wchar_t* text, const wchar_t* caption, int flags) override
    {
        return ApplicationBase::MvMessageBox(text, caption, flags);
    }
    /// The runtime's boxes. // [GUI thread]
    void MvMessageBox(const std::wstring& text, const std::wstring& title, int flags) override;
    /// Marks the engine graph stale. // [GUI thread]
    void invalidateDsp() override { dspInvalid = true; }
    /// Stores the undo switch; a change clears the history (and records "Loaded Document" when on). // [GUI thread]
    void SetUndoEnabled(bool enabled);
    /// Nothing on this platform. // [GUI thread]
    void SetGpuDisabled(bool) {}
    /// Nothing on this platform. // [GUI thread]
    void SetDeepColorDisabled(bool) {}
    /// The main window, or null. // [GUI thread]
    IMVAppManaged* window() const { return appManaged; }
    /// Registers the main window (null lets go of it). // [GUI thread]
    void setWindow(IMVAppManaged* window) { appManaged = window; }
    /// Appends an audio driver; the first is the fallback. The application owns it. // [GUI thread]
    void addAudioDriver(std::unique_ptr<IO_base> driver);
    /// Sets the MIDI driver (owned). // [GUI thread]
    void setMidiDriver(std::unique_ptr<IMidiDriver> driver);
    /// The engine runtime. // [GUI thread]
    SynthRuntime_editor& engineRuntime() { return runtime; }

    // ---- file names, settings, vendor, help ----

    /// The full path of a name stored in a document; absolute names and URLs come back as they are.
    /// Also called by the modules' file workers while documents open and save. // [any thread]
    std::wstring ResolveFilename(const std::wstring& name, const std::wstring& defaultExtension) override;
    /// ResolveFilename into a buffer of `bufferLength` characters: 0, or -1 and an empty text when it does not fit. // [GUI thread]
    int resolveFilename(const wchar_t* name, int bufferLength, wchar_t* out) override;
    /// The short form a document stores for a full path (UTF-8). // [GUI thread]
    std::string ShortenFilename(std::string fullPath, std::string defaultExtension) override;
    /// "AudioPath", "MidiPath" and "ModulePath" from the settings; the base's answer for any other key. // [GUI thread]
    std::wstring getSettingString(const wchar_t* key) override;
    /// The folder table's folder of the extension. // [any thread]
    std::wstring getDefaultPath(const std::wstring& extension) override { return ApplicationBase::getDefaultPath(extension); }
    /// The valid code made from the stored one; the setting stays as it is. // [GUI thread]
    std::string getVendor4charCode() override;
    /// Stores the valid form of `code` and returns it. // [GUI thread]
    std::string setVendor4charCodeSanitized(std::string code) override;
    /// The vendor name exported plug-ins carry. // [any thread]
    std::wstring getVendor() const { return L"Morvalent"; }
    /// Opens a help topic; no help viewer exists on this platform. // [GUI thread]
    void DoHelp(std::wstring topic, int) override;

    // ---- engine run and drivers ----

    /// Runs the document (when there is one) and tells the window "EngineRunning". // [GUI thread]
    void OnRunPlay();
    /// Stops a running engine, else runs it. // [GUI thread]
    void OnToggleRun();
    /// Stops the engine and waits for it. // [GUI thread]
    void OnRunStop() override;
    /// Clears the feedback highlights, stops, builds and starts the render-host thread. // [GUI thread]
    void Run();
    /// Exports the document as a patch, chooses the driver and prepares the engine; false when it did not. // [GUI thread]
    bool BuildSynth();
    /// The engine reported "done". // [GUI thread]
    void OnSynthStopped();
    /// Ticks until the render-host thread has ended. // [GUI thread]
    void WaitForRenderComplete();
    /// Runs the engine again once it reports "done". // [any thread]
    void DoImmediateRestartAsync() override { restartRequested.store(true); }
    /// [any thread]
    bool SynthRunning() const { return runtime.SynthRunning(); }
    /// [GUI thread]
    float GetSampleRate() const { return settings.SampleRate; }
    /// Takes effect at the next build. // [GUI thread]
    void SetSampleRate(float rate) { settings.SampleRate = rate; }
    /// Takes effect at the next build. // [GUI thread]
    void setLatencyCompensation(ElatencyContraintType mode) { settings.LatencyCompensation = mode; }
    /// Stores the buffer length and passes it to every driver. // [GUI thread]
    void SetLatency(int ms);
    /// The device the next build uses. // [GUI thread]
    void SetAudioOutput(const std::wstring& id) { settings.AudioOutDevice = id; }
    /// Every driver's devices, in driver order; valid until the next call. // [GUI thread]
    std::vector<IO_output_info*> getAudioDriversInfo();
    /// The MIDI driver's devices; none without a driver. // [GUI thread]
    std::vector<driverInfo> getMidiDriversInfo();
    /// The driver offering the stored output device, or null. // [GUI thread]
    IO_base* GetAudioDriver();
    /// The document side's cancellation analysis. // [GUI thread]
    void AnalyseCancellation(const std::wstring&, const std::wstring&) {}
    /// {peak, median}; the next CPU report restarts the peak. // [GUI thread]
    std::pair<float, float> GetCpuLoad();
    /// The load fraction per microsecond of a driver callback, set by each build. // [GUI thread]
    float cpuLoadScale() const { return cpuScale; }
    /// The average load of the CPU reports. // [GUI thread]
    float cpuLoadAverage();
    /// The median load of the CPU reports. // [GUI thread]
    float cpuLoadMedian();
    /// Start-up sample rate and buffer length: the stored ones when usable, else 44100 Hz and 100 ms. // [any thread]
    static float usableSampleRate(float stored);
    static int usableBufferMs(int stored);

    // ---- timer and engine messages ----

    /// One tick: staged modules, the queues, the rebuild or hot swap, the watchdog; true. // [GUI thread]
    bool OnTimer() override;
    /// The queue step of the tick alone; nothing while a tick runs. // [GUI thread]
    void serviceQueues() override;
    /// Re-arms the watchdog for the current document, which starts offline. // [GUI thread]
    void onDocumentChanged() override;
    /// An engine message: the application's own on handle -4, else the document object's. // [GUI thread]
    bool onQueMessageReady(int handle, int msgId, vorn::hosting::my_input_stream& payload) override;
    /// "cput", "done", "mbox" and "refr". // [GUI thread]
    void OnDspMsg(int msgId, vorn::hosting::my_input_stream& payload);
    /// Holds one "cput" report's block times for takeCpuReports; takes the held ones first when the
    /// batch is full. // [GUI thread]
    void addCpuReport(vorn::hosting::my_input_stream& payload);
    /// Takes the held reports, in order, into the peak, the average and the median. // [GUI thread]
    void takeCpuReports();
    /// [GUI thread]
    vorn::hosting::interThreadQue* MessageQueToDspOrNull() override;
    /// [GUI thread]
    vorn::hosting::QueuedUsers* PendingDspClients() override;
    /// -1 when no engine runs or the queue lacks room. // [GUI thread]
    int sendSdkMessageToAudio(int handle, int msgId, int length, const void* data) override;
    /// Whether the watchdog counts the engine as offline. // [GUI thread]
    bool engineOffline() const { return watchdogCountdown <= 0; }

    // ---- feedback report ----

    /// Highlights the loop the engine found, shows it and tells the user. // [GUI thread]
    void reportFeedbackError(const FeedbackTrace& trace);
    /// The same for a loop among GUI pins. // [GUI thread]
    void reportFeedbackErrorUi(std::list<std::pair<MV2::feedbackPinUi&, MV2::feedbackPinUi&>>& loop) override;
    /// Highlights the wires between consecutive modules of the path (or clears with a negative mask over the
    /// kept ones); true when any wire was highlighted. // [GUI thread]
    bool ApplyHighlights(int flags, std::vector<CUG*>* path) override;
    /// The highlighted modules that still exist in the document. // [GUI thread]
    std::vector<CUG*> highlightedModuleList();

    // ---- live module update ----

    /// The staging folder of module updates; not created. // [any thread]
    static std::filesystem::path getLiveModuleUpdateStagingFolder();
    /// Installs the staged modules on the next tick. // [GUI thread]
    void OnLiveModuleUpdate() { liveModuleUpdatePending = true; }
    /// Watches the staging folder; there is no watcher on this platform. // [any thread]
    static void MonitorFileSystem(std::filesystem::path folder) { (void)folder; }
    /// Installs the staged ".mvm" and ".vorn" files and re-binds the document to them. // [GUI thread]
    void UpdateLiveModules();

    // ---- module list ----

    /// The browser's lines: "+:" group, "-", and name "\r" id "\r" kind. // [GUI thread]
    void ExportModules(std::vector<std::wstring>& out, bool includePrefabs);
    /// The levels of a group text, split at "\" and "/". // [any thread]
    static void SplitSubMenuString(const std::wstring& text, std::vector<std::wstring>& out);

    ApplicationSettings settings;

    /// The module menu entries by sort key; filled on demand, emptied by ReloadMenu.
    static inline std::multimap<std::wstring, menuinfo> m_menu_to_module_map;

protected:
    // IRuntimeApplication
    IMidiDriver* midiDriver() override { return midiDriver_.get(); }
    std::string midiOutputDeviceId() override { return settings.CurrentMidiOutDev; }
    std::string midiInputDeviceIds() override { return settings.CurrentMidiInDevs; }

    /// Locates the last highlighted module. // [GUI thread]
    void locateLastHighlighted();
    /// Highlights the loop through the modules of the handles; the message's suffix when it did. // [GUI thread]
    std::wstring highlightLoop(const std::vector<int32_t>& destinationHandles, int bits);
    /// The feedback message for the reason, with the suffix. // [GUI thread]
    void showFeedbackMessage(int32_t reason, const std::wstring& suffix);
    /// The modules at the destination ends of the pairs, closed into a loop. // [GUI thread]
    std::vector<CUG*> feedbackPath(const std::vector<int32_t>& destinationHandles);
    /// A new serialised patch of the root container. // [GUI thread]
    std::unique_ptr<TiXmlDocument> exportEnginePatch();
    /// Writes the engine patch of the root container, below the declaration: `Document`, `DSP`, the root's
    /// element. // [GUI thread]
    void writeEnginePatch(XmlOut& out);
    /// A mbox payload: count, characters, flags; false when it does not hold together. // [GUI thread]
    static bool readMessageBox(vorn::hosting::my_input_stream& payload, std::wstring& text, int32_t& flags);

    IMVAppManaged* appManaged = nullptr;
    bool dspInvalid = true;
    // The drivers outlive the runtime: a render-host thread still ending uses its driver.
    std::vector<std::unique_ptr<IO_base>> audioDrivers;
    std::unique_ptr<IMidiDriver> midiDriver_;
    SynthRuntime_editor runtime;
    float cpuMedian = 0.0f;
    float cpuPeak = 0.0f;
    float cpuAverage = 0.0f;
    float cpuScale = 0.0f;
    bool cpuPeakReset = false;
    int heldCpuReports = 0;
    uint16_t cpuReports[kCpuReportBatch][kCpuReportSamples] = {};
    bool liveModuleUpdatePending = false;
    std::atomic<bool> restartRequested{false};
    bool renderRunning = false;
    int32_t watchdogReload = kWatchdogTicks;
    int32_t watchdogCountdown = kWatchdogTicks;
    std::function<void(bool)> onWatchdog;
    bool inTimer = false;
    int timingOfRun = 0;
    // Handles, looked up in the current document: a module deleted since stays out of reach.
    std::vector<int32_t> highlightedModules;
    // The object the last engine message for a document handle reached (null: none takes them),
    // as the registry answered at that revision; the engine sends runs of them to one object.
    struct MessageTargetLookup
    {
        const UniqueSnowflakeOwner* registry = nullptr;
        uint64_t revision = 0;
        int32_t handle = 0;
        ui_msg_target* target = nullptr;
    } lastMessageTarget;
    std::unique_ptr<AppTimerHelper> timerHelper;
};
