// Ring throughput between two threads: records of 16 and 64 bytes written by the
// benchmark thread and read by a second thread, through our ring, through the
// framed queue, and through JUCE's AbstractFifo over a byte buffer of the same size
// (in builds with JUCE).

#include "foundation/message_queues.h"

#if MORVALENT_BENCH_WITH_JUCE
#include <juce_core/juce_core.h>
#endif

#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using namespace vorn::hosting;

// The benchmark thread writes records as fast as space allows while a second thread drains them,
// and both spin instead of sleeping. OurRing and JuceRing share the tryWrite and tryRead shape, so
// one template drives both; the framed queue delivers through a callback and has its own loop.
// When timing ends, the writer publishes its total and then a done flag, and the reader leaves
// once its own count matches, so no record is left behind.
constexpr int32_t ringBytes = 1 << 16;
// Sizes the record buffers on both threads, so a benchmark argument must not exceed it.
constexpr int32_t largestRecord = 64;

/// Our ring: push the record, publish it; pop it on the other side.
struct OurRing {
    lock_free_fifo ring{ringBytes};

    bool tryWrite(const uint8_t* record, int32_t size) noexcept {
        // All or nothing: without room for the whole record nothing is written, and the caller
        // tries again.
        if (ring.freeSpace() < size)
            return false;
        ring.pushString(size, record);
        ring.Send();
        return true;
    }
    bool tryRead(uint8_t* record, int32_t size) noexcept {
        if (ring.readyBytes() < size)
            return false;
        ring.popString(size, record);
        return true;
    }
};

#if MORVALENT_BENCH_WITH_JUCE
/// JUCE's index keeper over a byte buffer, used the way its documentation shows.
struct JuceRing {
    juce::AbstractFifo fifo{ringBytes};
    // Must be as long as the fifo's size, since the fifo hands out indexes into it. The explicit
    // constructor call is needed because braces would mean a list of elements.
    std::vector<uint8_t> buffer = std::vector<uint8_t>(ringBytes);

    bool tryWrite(const uint8_t* record, int32_t size) noexcept {
        if (fifo.getFreeSpace() < size)
            return false;
        // A record that crosses the end comes back as two blocks: 24 bytes starting at 65,520
        // would split into 16 and 8. Records of 16 or 64 bytes divide the ring evenly and stay
        // whole. The scope's destructor advances the write index, so the reader sees the record
        // after both copies are done.
        const auto scope = fifo.write(size);
        std::memcpy(buffer.data() + scope.startIndex1, record, static_cast<std::size_t>(scope.blockSize1));
        if (scope.blockSize2 > 0)
            std::memcpy(buffer.data() + scope.startIndex2, record + scope.blockSize1,
                        static_cast<std::size_t>(scope.blockSize2));
        return true;
    }
    bool tryRead(uint8_t* record, int32_t size) noexcept {
        if (fifo.getNumReady() < size)
            return false;
        // The space is given back when this scope ends, after the copy, so the writer cannot
        // overwrite bytes still being read.
        const auto scope = fifo.read(size);
        std::memcpy(record, buffer.data() + scope.startIndex1, static_cast<std::size_t>(scope.blockSize1));
        if (scope.blockSize2 > 0)
            std::memcpy(record + scope.blockSize1, buffer.data() + scope.startIndex2,
                        static_cast<std::size_t>(scope.blockSize2));
        return true;
    }
};
#endif

template <class Ring>
void ringThroughput(benchmark::State& state) {
    const auto size = static_cast<int32_t>(state.range(0));
    Ring ring;
    std::atomic<bool> done{false};
    std::atomic<int64_t> written{0};
    // Touched by the reader thread alone, so it needs no atomic.
    int64_t read = 0;

    std::thread reader([&] {
        std::array<uint8_t, largestRecord> record{};
        for (;;) {
            if (ring.tryRead(record.data(), size)) {
                ++read;
                benchmark::DoNotOptimize(record);
            } else if (done.load(std::memory_order_acquire) && read == written.load(std::memory_order_relaxed)) {
                return;
            }
        }
    });

    std::array<uint8_t, largestRecord> record{};
    int64_t count = 0;
    for (auto _ : state) {
        record[0] = static_cast<uint8_t>(count);
        // Spins while the ring is full; the reader keeps draining, so space appears.
        while (!ring.tryWrite(record.data(), size)) {
        }
        ++count;
    }
    // The total is stored before the release of done, and the reader's acquire load of done makes
    // it visible. In the other order the reader could see done while written still holds 0.
    written.store(count, std::memory_order_relaxed);
    done.store(true, std::memory_order_release);
    reader.join();

    state.SetItemsProcessed(count);
    state.SetBytesProcessed(count * size);
}

/// Reads each record's payload as a receiver would.
class Counter : public interThreadQueUser {
public:
    bool onQueMessageReady(int32_t, int32_t, my_input_stream& payload) override {
        // Takes payloadSize bytes and ignores the length passed in, so the writer's header must
        // carry the same size.
        payload.Read(bytes.data(), static_cast<uint32_t>(payloadSize));
        benchmark::DoNotOptimize(bytes);
        ++received;
        return true;
    }
    std::array<uint8_t, largestRecord> bytes{};
    int32_t payloadSize = 0;
    int64_t received = 0;
};

/// Whole records (12-byte header included) through the framed queue and its poll loop.
void framedQueueThroughput(benchmark::State& state) {
    const auto size = static_cast<int32_t>(state.range(0));
    // The size argument includes the header: 16 leaves 4 bytes of payload and 64 leaves 52.
    const int32_t payloadSize = size - queRecordHeaderLength;
    interThreadQue queue(ringBytes);
    std::atomic<bool> done{false};
    std::atomic<int64_t> written{0};
    Counter counter;
    counter.payloadSize = payloadSize;

    std::thread reader([&] {
        for (;;) {
            queue.pollMessage(&counter);
            // received changes inside pollMessage on this same thread, so a plain integer is
            // enough.
            if (done.load(std::memory_order_acquire) && counter.received == written.load(std::memory_order_relaxed))
                return;
        }
    });

    std::array<uint8_t, largestRecord> record{};
    // Three 32-bit values fill the 12 header bytes; the payload after them stays zero.
    const int32_t header[3] = {1, id_to_long("bnch"), payloadSize};
    std::memcpy(record.data(), header, sizeof header);
    int64_t count = 0;
    for (auto _ : state) {
        while (queue.freeSpace() < size) {
        }
        queue.pushString(size, record.data());
        queue.Send();
        ++count;
    }
    written.store(count, std::memory_order_relaxed);
    done.store(true, std::memory_order_release);
    reader.join();

    state.SetItemsProcessed(count);
    state.SetBytesProcessed(count * size);
}

} // namespace

// Wall-clock time is used because the work is shared by two threads, and the CPU time of one would
// not describe the throughput.
BENCHMARK(ringThroughput<OurRing>)->Name("lock_free_fifo")->Arg(16)->Arg(64)->UseRealTime();
#if MORVALENT_BENCH_WITH_JUCE
BENCHMARK(ringThroughput<JuceRing>)->Name("juce_AbstractFifo")->Arg(16)->Arg(64)->UseRealTime();
#endif
BENCHMARK(framedQueueThroughput)->Name("interThreadQue_records")->Arg(16)->Arg(64)->UseRealTime();
