#include "engine/runtime/RuntimeTestSupport.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>

#include <tinyxml.h>

#include "engine/AudioDriverClient.h"
#include "engine/IMvAudioMaster.h"
#include "engine/MessageIds.h"
#include "engine/MvAudioMaster.h"
#include "engine/QueuePayload.h"
#include "engine/SynthRuntime_editor.h"
#include "engine/TinyXmlText.h"
#include "engine/UIoManager.h"
#include "engine/UPlug.h"
#include "engine/harness/PatchXml.h"
#include "engine/harness/TestModules.h"
#include "engine/test_modules.h"
#include "support/audio_thread_detector.h"
#include "registry/UgDatabase.h"

namespace runtime_test
{
namespace
{
std::mutex& probeLock()
{
    static std::mutex lock;
    return lock;
}

// Callers hold probeLock() for as long as they use the map or a reference into it.
std::map<int32_t, ProbeRecord>& probes()
{
    static std::map<int32_t, ProbeRecord> records;
    return records;
}
} // namespace

void registerRuntimeTestModules()
{
    engine_test::registerTestModules();
    // The real default setter when its library is linked, else the tests' stand-in.
    enginetest::RegisterStandInDefaultSetter();
    // The initialiser of a function-local static runs once, so every later call skips the
    // registrations.
    static const bool registered = [] {
        ModuleFactory_RegisterModule(soundOutId, L"Sound Out", L"Test", nullptr,
                                     []() -> ug_base* { return new TestSoundOut; }, 0);
        ModuleFactory_RegisterModule(probeId, L"Probe", L"Test", nullptr, []() -> ug_base* { return new TestProbe; },
                                     0);
        ModuleFactory_RegisterModule(slowId, L"Slow", L"Test", nullptr, []() -> ug_base* { return new TestSlow; }, 0);
        ModuleFactory_RegisterModule(stepId, L"Step", L"Test", nullptr, []() -> ug_base* { return new TestStep; }, 0);
        return true;
    }();
    (void)registered;
}

std::unique_ptr<TiXmlDocument> parsePatch(const std::string& xml)
{
    auto document = std::make_unique<TiXmlDocument>();
    if (!parseTinyXml(*document, xml))
    {
        std::fprintf(stderr, "patch does not parse: %s (row %d)\n", document->ErrorDesc(), document->ErrorRow());
        return nullptr;
    }
    return document;
}

// Handles 2 and 3 are taken, so `probeHandle` and the modules in `more` need others. The probe
// keeps its default End After of 0 and therefore does not end the run.
std::string endlessPatch(int probeHandle, const std::string& more)
{
    namespace p = engine_test::patch;
    return p::document(p::modules(p::module("Test Source", 2) + p::module("Test Sound Out", 3) +
                                  p::module("Test Probe", probeHandle) + more) +
                       p::lines(p::line(2, 0, 3, 0)));
}

bool preparePatch(SynthRuntime_editor& runtime, IO_base& driver, const std::string& xml, int timing)
{
    // The patch is handed over first, so that it is already waiting when prepareToPlay is called.
    // A text that does not parse arrives as a null document.
    runtime.setPendingPatch(parsePatch(xml));
    runtime.Init(&driver, L"<none>", timing, LatencyNone);
    return runtime.prepareToPlay();
}

bool startPatch(SynthRuntime_editor& runtime, IO_base& driver, const std::string& xml)
{
    if (!preparePatch(runtime, driver, xml))
        return false;
    runtime.StartBackgroundProcessing();
    return true;
}

// ---------------------------------------------------------------------------
// The application

bool FakeApplication::onQueMessageReady(int32_t handle, int32_t id, vorn::hosting::my_input_stream& payload)
{
    GuiRecord record{handle, id, {}};
    const int32_t length = PayloadBytesLeft(payload);
    if (length > 0)
    {
        record.payload.resize(static_cast<size_t>(length));
        payload.Read(record.payload.data(), static_cast<uint32_t>(length));
    }
    records.push_back(std::move(record));
    // The reference points into `records` and goes stale when the vector grows, so a callback that
    // wants to keep the record copies it.
    if (onRecord)
        onRecord(records.back());
    return true;
}

std::wstring FakeApplication::ResolveFilename(const std::wstring& name, const std::wstring& /*extension*/)
{
    return name;
}

std::wstring FakeApplication::getDefaultPath(const std::wstring& /*extension*/)
{
    return L"/tmp";
}

void FakeApplication::MvMessageBox(const std::wstring& text, const std::wstring& /*title*/, int /*flags*/)
{
    shownBoxes.push_back(text);
}

void FakeApplication::DeferredMessageBox(const wchar_t* text, int /*flags*/)
{
    // Locked because engine threads add texts while the test thread copies the list. A null text
    // is stored as an empty string.
    std::lock_guard<std::mutex> guard(deferredLock_);
    deferred_.emplace_back(text ? text : L"");
}

std::vector<std::wstring> FakeApplication::deferredMessages() const
{
    std::lock_guard<std::mutex> guard(deferredLock_);
    return deferred_;
}

bool FakeApplication::OnTimer()
{
    // Counted before the queues are serviced and even without a runtime, so a thread that watches
    // timerTicks may go on while serviceQueues is still running.
    ++timerTicks;
    if (runtime_)
        runtime_->serviceQueues();
    return true;
}

int FakeApplication::count(int32_t id) const
{
    int n = 0;
    for (const GuiRecord& record : records)
        n += record.id == id ? 1 : 0;
    return n;
}

std::vector<std::wstring> FakeApplication::messageBoxTexts() const
{
    std::vector<std::wstring> texts;
    for (const GuiRecord& record : records)
    {
        // The payload starts with a four-byte character count, then four bytes for each character,
        // and must have at least four more bytes after the text. Two characters therefore need 2 *
        // 4 + 8 = 16 bytes; a shorter record is left out.
        if (record.id != engine_messages::messageBox || record.payload.size() < 8)
            continue;
        int32_t characters = 0;
        std::memcpy(&characters, record.payload.data(), sizeof characters);
        // Checked before the string is allocated, so a negative or too large count cannot size the
        // copy.
        if (characters < 0 || static_cast<size_t>(characters) * 4 + 8 > record.payload.size())
            continue;
        std::wstring text(static_cast<size_t>(characters), L'\0');
        std::memcpy(text.data(), record.payload.data() + 4, static_cast<size_t>(characters) * 4);
        texts.push_back(std::move(text));
    }
    return texts;
}

// The condition is asked before the deadline, so one that already holds gives true even with a
// timeout of 0. The calling thread is the one that services the queues, hence `done` may read the
// application's unlocked lists.
bool tickUntil(FakeApplication& application, const std::function<bool()>& done, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done())
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        application.OnTimer();
        // A short sleep leaves the processor to the engine's threads between ticks.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// ---------------------------------------------------------------------------
// Probes

void resetProbes()
{
    std::lock_guard<std::mutex> guard(probeLock());
    probes().clear();
}

ProbeRecord probe(int32_t handle)
{
    std::lock_guard<std::mutex> guard(probeLock());
    // Looks the handle up with find, since operator[] would add a record for a handle that never
    // opened.
    const auto it = probes().find(handle);
    return it == probes().end() ? ProbeRecord{} : it->second;
}

void TestProbe::ListInterface2(std::vector<InterfaceObject*>& pins)
{
    ListPin(pins, &value, L"Value", DR_IN, DT_FLOAT, L"0");
    ListPin(pins, &endAfter, L"End After", DR_IN, DT_INT, L"0");
}

void TestProbe::Open()
{
    ug_base::Open();
    SetProcessFunction(&TestProbe::process);
    const int random = std::rand();
    const audio_thread_detector::Unwatched recorder; // the probe's own records, not the engine's work
    std::lock_guard<std::mutex> guard(probeLock());
    ProbeRecord& record = probes()[handle];
    // `opens` adds up over all engines while samples and lastValue start over, so a test can tell
    // a rebuilt engine's progress from that of the one before.
    ++record.opens;
    record.randomAtOpen = random;
    record.samples = 0;
    record.lastValue = -1.0f; // until this engine delivers a value
}

void TestProbe::onSetPin(int64_t /*time*/, UPlug* pin, state_type /*state*/) noexcept
{
    // Only Value is recorded; process reads End After from its member in every block.
    if (pin->getPlugIndex() != 0)
        return;
    const audio_thread_detector::Unwatched recorder;
    std::lock_guard<std::mutex> guard(probeLock());
    probes()[handle].lastValue = value;
}

void TestProbe::process(int /*bufferOffset*/, int sampleFrames) noexcept
{
    // With a patch automator at the top, it alone reads the GUI ring.
    if (audioMaster && !(parent_container && parent_container->patchAutomator()))
        audioMaster->ServiceGuiQue();
    {
        // The inner scope gives up the lock before the run is ended below.
        const audio_thread_detector::Unwatched recorder;
        std::lock_guard<std::mutex> guard(probeLock());
        probes()[handle].samples += sampleFrames;
    }
    // Tests the end of the block, not its start: with End After 4800 and blocks of 96, the block
    // that starts at 4704 ends the run, as 4704 + 96 = 4800. `ended_` keeps later blocks from
    // asking again.
    if (!ended_ && endAfter > 0 && sampleClock + sampleFrames >= endAfter)
    {
        ended_ = true;
        if (MvAudioMaster* master = AudioMaster2())
            master->end_run();
    }
}

// ---------------------------------------------------------------------------
// Step

void TestStep::ListInterface2(std::vector<InterfaceObject*>& pins)
{
    ListPin(pins, nullptr, L"Out", DR_OUT, DT_AUDIO, L"", L"", 0, L"", &out);
    ListPin(pins, &before, L"Before", DR_IN, DT_FLOAT, L"0");
    ListPin(pins, &during, L"During", DR_IN, DT_FLOAT, L"0");
    ListPin(pins, &after, L"After", DR_IN, DT_FLOAT, L"0");
    ListPin(pins, &from, L"From", DR_IN, DT_INT, L"0");
    ListPin(pins, &samples, L"Samples", DR_IN, DT_INT, L"0");
}

void TestStep::Open()
{
    ug_base::Open();
    SetProcessFunction(&TestStep::process);
    // Announces the starting value once, as a one-off at the current clock.
    if (UPlug* pin = GetPlug(static_cast<int>(0)))
        pin->TransmitState(sampleClock, ST_ONE_OFF);
}

// With From 100 and Samples 50, samples 0 to 99 give Before, 100 to 149 During, and 150 onwards
// After. With Samples 0, Before is followed directly by After. The sum is taken in 64 bits so that
// it cannot overflow.
float TestStep::voltsAt(int64_t t) const noexcept
{
    if (t < from)
        return before;
    return t < int64_t{from} + samples ? during : after;
}

void TestStep::process(int bufferOffset, int sampleFrames) noexcept
{
    UPlug* pin = GetPlug(static_cast<int>(0));
    for (int i = 0; i < sampleFrames; ++i)
    {
        const int64_t t = sampleClock + i;
        // Volts become sample values by a factor of 0.1, so 5 volts are written as 0.5.
        out[bufferOffset + i] = 0.1f * voltsAt(t);
        // The state change carries the exact sample of the step, even in the middle of a block.
        // When Samples is 0 both tests match the same sample and one change is sent.
        if (pin && (t == from || t == int64_t{from} + samples))
            pin->TransmitState(t, ST_ONE_OFF);
    }
}

// ---------------------------------------------------------------------------
// Sound out

void TestSoundOut::ListInterface2(std::vector<InterfaceObject*>& pins)
{
    ListPin(pins, nullptr, L"Audio", DR_IN, DT_AUDIO, L"0", L"", 0, L"", &audioIn);
}

void TestSoundOut::Open()
{
    ug_base::Open();
    SetProcessFunction(&TestSoundOut::process);
    if (audioMaster)
        audioMaster->RegisterIoModule(static_cast<ISpecialIoModuleAudioOut*>(this));
}

void TestSoundOut::setIoBuffers(float* const* outputs, int count) noexcept
{
    // A null array or a count of 0 or less leaves no channels. The pointers are copied because
    // process moves them forward.
    outputs_.assign(outputs, outputs + (outputs && count > 0 ? count : 0));
}

void TestSoundOut::process(int /*bufferOffset*/, int sampleFrames) noexcept
{
    // Taken by reference, so the advance below is kept: after a block of 64 the next one writes
    // from offset 64 of the same driver buffer. The audio input is not read; the constants are
    // what WatchingDriver looks for.
    for (float*& channel : outputs_)
    {
        if (!channel)
            continue;
        std::fill_n(channel, sampleFrames, fading_ ? 0.0f : 1.0f);
        channel += sampleFrames;
    }
    // Reported after the zeros are written, so the block that completes the fade is already
    // silent.
    if (fading_ && audioMaster)
        audioMaster->onFadeOutComplete();
}

// ---------------------------------------------------------------------------

TestSlow::TestSlow()
{
    // Runs on whichever thread builds the engine, so a test sets the delay before it asks for the
    // swap.
    if (const int ms = slowBuildMs.load(); ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// ---------------------------------------------------------------------------
// Watching driver

WatchingDriver::WatchingDriver()
{
    setSampleRate(48000);
    // Render stops adding runs at maxRuns, so push_back never reallocates during a run.
    runs.reserve(maxRuns);
}

void WatchingDriver::Render()
{
    std::vector<float> left(blockSize), right(blockSize);
    AudioDriverClient* target = client();
    while (target && !target->isProcessingComplete() && !hasError())
    {
        std::vector<float*> channels = {left.data(), right.data()};
        // 7.0 is a value that the sound output never writes, so a buffer nobody filled can be told
        // from silence.
        std::fill(left.begin(), left.end(), 7.0f);
        std::fill(right.begin(), right.end(), 7.0f);
        // The driver's own buffers, as a sound card's callback hands them over.
        if (UIoManager* manager = ioManager())
            manager->RenderBlock(blockSize, nullptr, channels.data(), 0, 2);
        Block kind = Block::Other;
        // Both channels must hold the value throughout; ones on the left with zeros on the right
        // stay Other. Exact comparison works because the values are stored constants, not results
        // of arithmetic.
        auto all = [&](float v) {
            return std::all_of(left.begin(), left.end(), [v](float x) { return x == v; }) &&
                   std::all_of(right.begin(), right.end(), [v](float x) { return x == v; });
        };
        if (all(1.0f))
            kind = Block::Ones;
        else if (all(0.0f))
            kind = Block::Zeros;
        else if (all(7.0f))
            kind = Block::Untouched;
        // Runs, not blocks: a run rendered as fast as possible makes millions of blocks.
        if (!runs.empty() && runs.back().block == kind)
            ++runs.back().length;
        else if (runs.size() < maxRuns)
            runs.push_back({kind, 1});
    }
}

// ---------------------------------------------------------------------------
// Stepping driver

SteppingDriver::SteppingDriver()
{
    setSampleRate(48000);
    setRealTime(false);
}

void SteppingDriver::Render()
{
    AudioDriverClient* target = client();
    // Held while a block renders and given up only in the wait below or at the end. A test that
    // gets the lock therefore finds the render thread parked or finished.
    std::unique_lock<std::mutex> guard(lock_);
    rendering_ = true;
    changed_.notify_all();
    while (target && !target->isProcessingComplete() && !hasError())
    {
        changed_.wait(guard, [this] { return requested_ > 0 || released_; });
        RenderBlock(blockSize);
        // After release() blocks render without a request, and the count must not fall below 0.
        if (requested_ > 0)
            --requested_;
        changed_.notify_all();
    }
    rendering_ = false;
    finished_ = true;
    // Clears what is left of a request, so a step() that was waiting for more blocks wakes and
    // returns false.
    requested_ = 0;
    changed_.notify_all();
}

bool SteppingDriver::step(int blocks)
{
    std::unique_lock<std::mutex> guard(lock_);
    // Waits up to 30 seconds for the render thread to enter its loop. A driver whose loop has
    // ended stays finished, so every later step returns false.
    if (!changed_.wait_for(guard, std::chrono::seconds(30), [this] { return rendering_ || finished_; }) || finished_)
        return false;
    requested_ += blocks;
    changed_.notify_all();
    // The count reaches 0 under the lock, so this returns only once the render thread has parked
    // again or left its loop.
    changed_.wait(guard, [this] { return requested_ == 0 || finished_; });
    return !finished_;
}

void SteppingDriver::release()
{
    std::lock_guard<std::mutex> guard(lock_);
    // Never cleared, so the loop does not park again.
    released_ = true;
    changed_.notify_all();
}

} // namespace runtime_test
