/*
 * Provides modules whose behaviour a test can predict and read back. The source fills its audio
 * output from its level pin, the recorder stores what arrives at its inputs, and the busy module
 * advances a counter that can replace the engine's CPU clock. Registration puts factories for them
 * in the module database, from where a patch can name them. Each module's Open calls the base
 * class first and then chooses its process function.
 */
#include "engine/harness/TestModules.h"

#include <algorithm>
#include <atomic>

#include "engine/CpuClock.h"
#include "engine/MorvalentEvent.h"
#include "engine/UPlug.h"
#include "registry/UgDatabase.h"

namespace engine_test
{

void registerTestModules()
{
    // Registered from here rather than from static initialisers, which a static
    // library drops when nothing refers to their file.
    static const bool registered = [] {
        ModuleFactory_RegisterModule(sourceId, L"Source", L"Test", nullptr, [] () -> ug_base* { return new TestSource; }, 0);
        ModuleFactory_RegisterModule(recorderId, L"Recorder", L"Test", nullptr,
                                     [] () -> ug_base* { return new TestRecorder; }, 0);
        ModuleFactory_RegisterModule(busyId, L"Busy", L"Test", nullptr, [] () -> ug_base* { return new TestBusy; }, 0);
        return true;
    }();
    (void)registered;
}

// ---------------------------------------------------------------------------

void TestSource::ListInterface2(std::vector<InterfaceObject*>& pins)
{
    // The order of these calls gives the pins their indexes, which patches, Open and the tests use
    // as numbers.
    ListPin(pins, nullptr, L"Audio", DR_OUT, DT_AUDIO, L"", L"", 0, L"", &audioOut);
    ListPin(pins, &level, L"Level", DR_IN, DT_FLOAT, L"0");
    ListPin(pins, &floatOut, L"Float", DR_OUT, DT_FLOAT, L"");
    ListPin(pins, &intOut, L"Int", DR_OUT, DT_INT, L"");
}

void TestSource::Open()
{
    ug_base::Open();
    SetProcessFunction(&TestSource::process);
    // The cast keeps the argument an int, since a bare 0 would also convert to a pointer. The
    // output is marked as running from the current sample clock on, because process writes it
    // without a break.
    if (UPlug* out = GetPlug(static_cast<int>(0)))
        out->TransmitState(sampleClock, ST_RUN);
}

void TestSource::process(int bufferOffset, int sampleFrames) noexcept
{
    if (audioOut)
        std::fill(audioOut + bufferOffset, audioOut + bufferOffset + sampleFrames, level);
}

// ---------------------------------------------------------------------------

namespace
{
// One counter for the whole process, shared by every busy module and the clock function. Relaxed
// order is enough because no other data is published through it.
std::atomic<int64_t> controlledNanoseconds{0};

int64_t controlledNow() noexcept
{
    return controlledNanoseconds.load(std::memory_order_relaxed);
}
} // namespace

// The counter goes back to zero before the source is switched, so the first reading through it
// does not carry time over from an earlier test.
ControlledCpuClock::ControlledCpuClock()
{
    controlledNanoseconds = 0;
    cpu_clock::useSource(&controlledNow);
}

ControlledCpuClock::~ControlledCpuClock()
{
    cpu_clock::useSource(nullptr);
}

void TestBusy::Open()
{
    ug_base::Open();
    SetProcessFunction(&TestBusy::process);
}

void TestBusy::process(int /*bufferOffset*/, int sampleFrames) noexcept
{
    const double seconds = sampleFrames / static_cast<double>(getSampleRate());
    // Adding 0.5 rounds to the nearest nanosecond, as the cast cuts off the fraction. With 96
    // samples at 48 kHz and a fraction of 0.5, 2 ms of audio advances the clock by 1,000,000 ns.
    controlledNanoseconds.fetch_add(static_cast<int64_t>(fraction * seconds * 1e9 + 0.5), std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------

TestRecorder::TestRecorder()
{
    // Both buffers are sized here, and the recording code stops at their capacity, so storing
    // samples and updates never allocates during processing.
    samples.reserve(1 << 16);
    updates.reserve(256);
}

void TestRecorder::ListInterface2(std::vector<InterfaceObject*>& pins)
{
    ListPin(pins, nullptr, L"Audio", DR_IN, DT_AUDIO, L"0", L"", 0, L"", &audioIn);
    ListPin(pins, &floatIn, L"Float", DR_IN, DT_FLOAT, L"0");
    ListPin(pins, &intIn, L"Int", DR_IN, DT_INT, L"0");
    ListPin(pins, nullptr, L"MIDI", DR_IN, DT_MIDI, L"");
    ListPin(pins, &boolIn, L"Bool", DR_IN, DT_BOOL, L"0");
    ListPin(pins, &textIn, L"Text", DR_IN, DT_TEXT, L"");
    ListPin(pins, nullptr, L"Audio 2", DR_IN, DT_AUDIO, L"0", L"", 0, L"", &audioIn2);
}

void TestRecorder::Open()
{
    ug_base::Open();
    SetProcessFunction(&TestRecorder::process);
}

void TestRecorder::onSetPin(int64_t time, UPlug* pin, state_type state) noexcept
{
    if (updates.size() < updates.capacity())
        updates.push_back({time, pin->getPlugIndex(), state});
}

void TestRecorder::HandleEvent(MorvalentEvent* event) noexcept
{
    if (event->eventType == MvEventType::GraphStart)
        ++graphStarts;
    // MIDI events are stored and end here, without reaching the base class. A graph start is
    // counted and still passed on, like every other event.
    if (event->eventType == MvEventType::Midi)
    {
        const uint8_t* bytes = event->Data();
        // A negative size is taken as zero, which gives an empty message instead of a reversed
        // range.
        const int size = std::max(event->parm2, 0);
        midi.push_back({event->timeStamp, std::vector<uint8_t>(bytes, bytes + size)});
        return;
    }
    ug_base::HandleEvent(event);
}

void TestRecorder::process(int bufferOffset, int sampleFrames) noexcept
{
    // A block that does not fit in the remaining capacity is skipped whole, so no partial block is
    // stored.
    if (!audioIn || samples.size() + static_cast<size_t>(sampleFrames) > samples.capacity())
        return;
    samples.insert(samples.end(), audioIn + bufferOffset, audioIn + bufferOffset + sampleFrames);
}

} // namespace engine_test
