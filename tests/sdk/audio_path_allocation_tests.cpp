// A module's process path runs on the audio thread: splitting blocks, routing
// events to pins, counting down and sleeping must not allocate. This file
// replaces the global allocation functions of the test program to count calls.

#include "sdk_test_support.h"
#include "wrapper_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<long> allocations{0};
}  // namespace

// Not inlined either: an inlined malloc paired with the sized delete below reads as a mismatch.
[[gnu::noinline]] void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}

// The engine allocates some objects with the non-throwing form; it must come from
// the same heap as operator delete below, which frees what this file allocated.
[[gnu::noinline]] void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}

// Not inlined: the optimiser would otherwise pair a new-expression with the free
// inside and warn of a mismatch that these replacements do not have.
[[gnu::noinline]] void operator delete(void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}

[[gnu::noinline]] void operator delete(void* memory) noexcept {
    std::free(memory);
}

[[gnu::noinline]] void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}

namespace {

using sdk_test::Driven;
using sdk_test::Events;

class BusyModule : public MpBase2 {
public:
    AudioInPin in;
    AudioOutPin out;
    IntInPin number;
    BoolInPin flag;
    FloatOutPin level;
    MidiInPin midi;
    MidiOutPin midiOut;
    std::vector<std::string>* log = nullptr;
    int samples = 0;

    BusyModule() {
        initializePin(0, in);
        initializePin(1, out);
        initializePin<&BusyModule::onNumber>(2, number);
        initializePin(3, flag);
        initializePin(4, level);
        initializePin(5, midi);
        initializePin(6, midiOut);
    }
    vorn::ReturnCode open() override {
        setSubProcess<&BusyModule::subProcess>();
        return 0;
    }
    void onMidiMessage(int, const unsigned char* data, int size) noexcept override { midiOut.send(data, size); }

private:
    void subProcess(int sampleFrames) {
        samples += sampleFrames;
        if (number.getValue() == 3 && out.isStreaming())
            out.setStreaming(false);
    }
    void onNumber(const vorn::MpEvent*) { level = static_cast<float>(number.getValue()); }
};

TEST(AudioPathAllocationTest, ProcessingEventsAndSleepingAllocateNothing) {
    Driven<BusyModule> d;
    d.open({0, 1});
    d.host.record = false;

    // Built before counting: the test's own event records.
    Events start;
    start.graphStart(0).streaming(0, 0, true);
    Events busy;
    busy.valueOf(5, 2, std::int32_t{1}).valueOf(5, 3, std::int32_t{1}).midi(9, 5, {0x90, 1, 2});
    busy.midi(9, 5, std::vector<std::uint8_t>(12, 0xF0)).streaming(20, 0, false).valueOf(40, 2, std::int32_t{3});
    const vorn::MpEvent* startChain = start.chain();
    const vorn::MpEvent* busyChain = busy.chain();

    const long before = allocations.load();
    d.plugin->process(96, startChain);
    for (int i = 0; i < 4; ++i) {
        d.plugin->process(96, busyChain);
        d.plugin->process(96, nullptr);
    }
    EXPECT_EQ(allocations.load(), before);
    EXPECT_GT(d.host.sleeps, 0);
    EXPECT_GT(d.module->samples, 0);
}

// The same through the engine's wrapper, with a module from a plug-in file: handing
// events over, giving buffers at a new offset, and GUI messages of a steady size.
TEST(AudioPathAllocationTest, TheOlderWrapperAllocatesNothingPerBlockOrPerGuiMessage) {
    namespace p = engine_test::patch;
    using sdk_wrapper_test::fixtureFile;
    sdk_wrapper_test::registered(fixtureFile("Older.mvm"), R"(<Plugin id="Fixture Gain" name="Gain"><Audio>
        <Pin name="In" datatype="float" rate="audio"/>
        <Pin name="Out" datatype="float" rate="audio" direction="out"/>
        <Pin name="Gain" datatype="float"/>
        <Pin name="Echo" datatype="float" direction="out"/>
    </Audio></Plugin>)");
    engine_test::EngineHarness engine(44100.0f, 96);
    ASSERT_TRUE(engine.build(p::document(p::modules(p::module("Test Source", 2) + p::module("Fixture Gain", 3)) +
                                         p::lines(p::line(2, 0, 3, 0)))));
    auto* wrapper = engine.module<ug_plugin3Base>(3);
    ASSERT_NE(wrapper, nullptr);
    const std::vector<std::uint8_t> message = sdk_wrapper_test::sdkPayload(1, std::vector<std::uint8_t>(40, 7));
    const float gain = 0.5f;
    engine.open();

    const auto run = [&] {
        for (int i = 0; i < 4; ++i) {
            wrapper->SetPinValue(wrapper->sampleClock + 10, 2, DT_FLOAT, &gain, 4);
            engine.process(32);
            engine.process(64);
            engine.sendToEngine(3, sdk_wrapper_test::sdkId, message);
        }
    };
    run(); // warms the event pool and the message buffer
    const long before = allocations.load();
    run();
    EXPECT_EQ(allocations.load(), before);
}

}  // namespace
