#pragma once

// What the engine runtime's tests and the patch runner share: a GUI-side
// stand-in for the application (it records every engine-to-GUI record and
// message box), a few modules that act like the live I/O modules, and drivers
// whose render loop a test can watch.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/IO_base.h"
#include "engine/IRuntimeApplication.h"
#include "engine/ISpecialIoModule.h"
#include "engine/ug_base.h"

class SynthRuntime_editor;
class TiXmlDocument;

namespace runtime_test
{

/// Module ids.
inline constexpr const wchar_t* soundOutId = L"Test Sound Out";
inline constexpr const wchar_t* probeId = L"Test Probe";
inline constexpr const wchar_t* slowId = L"Test Slow";
inline constexpr const wchar_t* stepId = L"Test Step";

/// Registers the modules below, the engine harness's test modules and (when the real one is missing) a
/// default setter, once per process. // [test thread]
void registerRuntimeTestModules();

/// Parses a patch text; null (with a message on standard error) when it does not parse. // [test thread]
std::unique_ptr<TiXmlDocument> parsePatch(const std::string& xml);

/// A source into a sound output (handles 2, 3), a probe (`probeHandle`) that never ends the run, and the
/// modules of `more`. // [test thread]
std::string endlessPatch(int probeHandle = 4, const std::string& more = {});

/// Gives the runtime the patch `xml`, opens it on `driver` (no latency compensation) and prepares it;
/// false when it does not prepare. // [test thread]
bool preparePatch(SynthRuntime_editor& runtime, IO_base& driver, const std::string& xml, int timing = 0);
/// preparePatch, then starts the render-host thread; false (nothing started) when it does not prepare. // [test thread]
bool startPatch(SynthRuntime_editor& runtime, IO_base& driver, const std::string& xml);

/// One engine-to-GUI record as the application received it.
struct GuiRecord
{
    int32_t handle = 0;
    int32_t id = 0;
    std::vector<uint8_t> payload;
};

/// The application as the runtime sees it. GUI-thread calls are recorded plainly; the ones that
/// come from the engine's threads are counted atomically or under a lock.
class FakeApplication : public IRuntimeApplication
{
public:
    /// The runtime whose queues OnTimer services. // [test thread]
    void setRuntime(SynthRuntime_editor* runtime) { runtime_ = runtime; }
    /// Called for each record as it arrives (after it is stored). // [test thread]
    std::function<void(const GuiRecord&)> onRecord;

    bool onQueMessageReady(int32_t handle, int32_t id, vorn::hosting::my_input_stream& payload) override;
    std::wstring ResolveFilename(const std::wstring& name, const std::wstring& extension) override;
    std::wstring getDefaultPath(const std::wstring& extension) override;
    void MvMessageBox(const std::wstring& text, const std::wstring& title, int flags) override;
    void DeferredMessageBox(const wchar_t* text, int flags) override;
    void DoImmediateRestartAsync() override { ++immediateRestarts; }
    bool OnTimer() override;
    IMidiDriver* midiDriver() override { return midi; }
    std::string midiOutputDeviceId() override { return "test:out"; }
    std::string midiInputDeviceIds() override { return "test:in"; }

    /// Records with this id so far. // [test thread]
    int count(int32_t id) const;
    /// The text of every "mbox" so far. // [test thread]
    std::vector<std::wstring> messageBoxTexts() const;
    /// The deferred message boxes so far. // [any thread]
    std::vector<std::wstring> deferredMessages() const;

    std::vector<GuiRecord> records;      ///< engine-to-GUI, in order
    std::vector<std::wstring> shownBoxes; ///< MvMessageBox texts
    std::atomic<int> immediateRestarts{0};
    std::atomic<int> timerTicks{0}; ///< also read while a stand-in GUI thread ticks
    IMidiDriver* midi = nullptr;

private:
    SynthRuntime_editor* runtime_ = nullptr;
    mutable std::mutex deferredLock_;
    std::vector<std::wstring> deferred_;
};

/// Services the queues (as the application's timer does) until `done` is true or the time is up;
/// returns `done()`. // [test thread]
bool tickUntil(FakeApplication& application, const std::function<bool()>& done, int timeoutMs = 10000);

/// What a probe saw, by module handle. Written on the engine's threads.
struct ProbeRecord
{
    int opens = 0;
    int randomAtOpen = 0;      ///< std::rand() in its last Open
    float lastValue = 0.0f;    ///< the "Value" input's last value in its last engine (-1 none yet)
    int64_t samples = 0;       ///< samples processed in its last engine
};
/// Forgets every probe record. // [test thread]
void resetProbes();
/// The record of a handle (empty when none). // [test thread]
ProbeRecord probe(int32_t handle);

/// "Test Probe": pins 0 "Value" float in (default 0), 1 "End After" int in (samples; 0 never).
/// Opens are logged with std::rand(); every block it services the GUI-to-engine queue (the patch
/// automator's job) unless the top container has an automator, and once its clock passes "End After" it ends the run (as a Wave Recorder does).
class TestProbe : public ug_base
{
public:
    ug_base* Create() override { return new TestProbe; }
    void ListInterface2(std::vector<InterfaceObject*>& pins) override;
    void Open() override;
    void onSetPin(int64_t time, UPlug* pin, state_type state) noexcept override;
    void process(int bufferOffset, int sampleFrames) noexcept;

    float value = 0.0f;
    int32_t endAfter = 0;

private:
    bool ended_ = false;
};

/// "Test Sound Out": pin 0 "Audio" in. A live audio output: registers when it opens, writes 1.0 into
/// every driver channel while running, and one block after startFade writes zeros and reports the
/// fade-out complete (every block from then on, as the real one does).
class TestSoundOut : public ug_base, public ISpecialIoModuleAudioOut
{
public:
    ug_base* Create() override { return new TestSoundOut; }
    void ListInterface2(std::vector<InterfaceObject*>& pins) override;
    void Open() override;
    void process(int bufferOffset, int sampleFrames) noexcept;

    void setIoBuffers(float* const* outputs, int count) noexcept override;
    int getAudioOutputCount() override { return 1; }
    bool sendsMidi() override { return false; }
    void* getMidiOutputBuffer() override { return nullptr; }
    void startFade(bool fadeOut) noexcept override { fading_ = fadeOut; }
    uint64_t getSilenceFlags(int, int) noexcept override { return ~uint64_t{0}; }
    int getOverallPluginLatencySamples() override { return 0; }

    float* audioIn = nullptr;

private:
    std::vector<float*> outputs_;
    bool fading_ = false;
};

/// "Test Step": pins 0 "Out" audio out, 1 "Before", 2 "During", 3 "After" float in (volts), 4 "From",
/// 5 "Samples" int in. Out holds Before, then During for Samples samples from sample From on, then
/// After: a static value that changes twice, each change a one-off, as a typed value arrives.
class TestStep : public ug_base
{
public:
    ug_base* Create() override { return new TestStep; }
    void ListInterface2(std::vector<InterfaceObject*>& pins) override;
    void Open() override;
    void process(int bufferOffset, int sampleFrames) noexcept;

    float* out = nullptr;
    float before = 0.0f;
    float during = 0.0f;
    float after = 0.0f;
    int32_t from = 0;
    int32_t samples = 0;

private:
    float voltsAt(int64_t t) const noexcept;
};

/// "Test Slow": no pins; its construction takes `slowBuildMs` (so a rebuild takes that long).
class TestSlow : public ug_base
{
public:
    TestSlow();
    ug_base* Create() override { return new TestSlow; }
    static inline std::atomic<int> slowBuildMs{0};
};

/// A real-time driver with two output channels that renders as fast as it can and classifies
/// every block: all 1.0, all 0.0, or untouched (it fills the buffers with 7.0 before each block).
class WatchingDriver : public IO_base
{
public:
    enum class Block : uint8_t
    {
        Ones,
        Zeros,
        Untouched,
        Other,
    };
    static constexpr int blockSize = 64;

    WatchingDriver();
    void MakeDriverList() override {}
    int getSampleRate() override { return 48000; }
    int getBufferSize() override { return blockSize; }
    int getLatency_ms() override { return 0; }
    void Render() override;

    /// One kind of block and how many came in a row.
    struct Run
    {
        Block block;
        size_t length;
    };
    /// The blocks of the run as runs of one kind (at most `maxRuns`); read after the run. // [test thread]
    std::vector<Run> runs;
    static constexpr size_t maxRuns = 1 << 12;
};

/// A driver whose render loop renders only the blocks a test asks for. Between steps the
/// render-host thread waits, so the test may look at the engine. Not real-time by default.
class SteppingDriver : public IO_base
{
public:
    static constexpr int blockSize = 96;

    SteppingDriver();
    void MakeDriverList() override {}
    int getSampleRate() override { return 48000; }
    int getBufferSize() override { return blockSize; }
    int getLatency_ms() override { return 0; }
    void Render() override;

    /// Renders `blocks` blocks and waits until they are done (false when the loop ended first). // [test thread]
    bool step(int blocks = 1);
    /// Lets the loop run freely until the run ends. // [test thread]
    void release();

private:
    std::mutex lock_;
    std::condition_variable changed_;
    int requested_ = 0;
    bool released_ = false;
    bool rendering_ = false;
    bool finished_ = false;
};

} // namespace runtime_test
