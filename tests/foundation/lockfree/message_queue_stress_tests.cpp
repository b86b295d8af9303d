// Two threads, one queue: a million records of random size, some larger than the
// ring, must arrive complete and in the order they were written.

#include "foundation/message_queues.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace vorn::hosting;

namespace {

constexpr int32_t ringSize = 8192;
constexpr int clientCount = 8;
constexpr int64_t recordCount = 1'000'000;
constexpr int32_t streamId = id_to_long("strs");
// Gives up only when no record has arrived for this long: a stall, not a slow machine.
constexpr auto stallLimit = std::chrono::seconds(120);

constexpr int32_t largestFiller = 3 * ringSize;

// Record n carries the bytes of this table from an offset that depends on n,
// so a payload landing in the wrong record or shifted by a byte shows.
const std::vector<uint8_t>& fillerTable() {
    static const std::vector<uint8_t> table = [] {
        std::vector<uint8_t> bytes(std::size_t{largestFiller} + 256);
        for (std::size_t k = 0; k < bytes.size(); ++k)
            bytes[k] = static_cast<uint8_t>(k * 7 + k / 253);
        return bytes;
    }();
    return table;
}

const uint8_t* fillerOf(uint64_t sequence) { return fillerTable().data() + (sequence * 131) % 256; }

#pragma pack(push, 4)
struct Fixed {
    int32_t handle;
    int32_t id;
    int32_t length;
    uint64_t sequence;
    int32_t index;
    uint32_t counter;
    int32_t fillerCount;
};
#pragma pack(pop)
static_assert(sizeof(Fixed) == 32);

/// Writes records numbered in the order they enter the queue.
class StressClient final : public QueClient {
public:
    StressClient(int32_t index, uint64_t& sequence) : index_(index), sequence_(sequence), random_(1234u + index) {}

    /// Picks the size of the next record: mostly small, some mid-sized, a few beyond the ring.
    void prepare() {
        const uint32_t kind = random_() % 4000;
        std::size_t size = 0;
        if (kind == 0)
            size = ringSize + random_() % (largestFiller - ringSize);
        else if (kind <= 4)
            size = 200 + random_() % 4000;
        else
            size = random_() % 24;
        fillerSize_ = size;
        ++prepared;
    }

    int32_t queryQueMessageLength(int32_t) override { return static_cast<int32_t>(sizeof(Fixed) - 12 + fillerSize_); }

    void getQueMessage(my_output_stream& stream, int32_t length) override {
        // Header and fixed fields in one write, as a sender on the audio path would.
        const Fixed fixed{index_, streamId, length, sequence_++, index_, static_cast<uint32_t>(prepared),
                          static_cast<int32_t>(fillerSize_)};
        stream.Write(&fixed, sizeof fixed);
        stream.Write(fillerOf(fixed.sequence), static_cast<uint32_t>(fillerSize_));
    }

    int64_t prepared = 0;

private:
    int32_t index_;
    uint64_t& sequence_;
    std::minstd_rand random_;
    std::size_t fillerSize_ = 0;
};

/// Checks every record against what the writer must have sent.
class Checker : public interThreadQueUser {
public:
    bool onQueMessageReady(int32_t handle, int32_t id, my_input_stream& payload) override {
        Fixed fixed{};
        constexpr uint32_t fixedPayload = sizeof(Fixed) - 12;
        payload.Read(reinterpret_cast<uint8_t*>(&fixed) + 12, fixedPayload);
        const uint64_t sequence = fixed.sequence;
        const int32_t index = fixed.index;
        const uint32_t counter = fixed.counter;
        const auto fillerSize = static_cast<std::size_t>(std::clamp<int32_t>(fixed.fillerCount, 0, largestFiller));
        payload.Read(filler_.data(), static_cast<uint32_t>(fillerSize));
        if (!error.empty())
            return true;
        if (payload.failed() || id != streamId || handle != index || index < 0 || index >= clientCount) {
            error = "malformed record after sequence " + std::to_string(expected_);
        } else if (sequence != expected_) {
            error = "expected record " + std::to_string(expected_) + ", got " + std::to_string(sequence);
        } else if (counter != ++counters_[static_cast<std::size_t>(index)]) {
            error = "client " + std::to_string(index) + " skipped a record at " + std::to_string(sequence);
        } else if (fillerSize > 0 && std::memcmp(filler_.data(), fillerOf(sequence), fillerSize) != 0) {
            error = "payload of record " + std::to_string(sequence) + " corrupted";
        }
        if (fillerSize + 20 > static_cast<std::size_t>(ringSize))
            ++largeRecords;
        ++expected_;
        received.store(static_cast<int64_t>(expected_), std::memory_order_relaxed);
        return true;
    }

    std::string error;
    std::atomic<int64_t> received{0};
    int64_t largeRecords = 0;

private:
    uint64_t expected_ = 0;
    std::vector<uint32_t> counters_ = std::vector<uint32_t>(clientCount, 0);
    std::vector<uint8_t> filler_ = std::vector<uint8_t>(largestFiller);
};

} // namespace

TEST(MessageQueueStress, MillionRandomRecordsArriveWholeAndInOrder) {
    interThreadQue queue(ringSize);
    fillerTable();
    Checker checker;
    std::atomic<bool> stop{false};
    using Clock = std::chrono::steady_clock;
    std::atomic<Clock::rep> lastArrival{Clock::now().time_since_epoch().count()};
    const auto late = [&] {
        return Clock::now().time_since_epoch() - Clock::duration(lastArrival.load()) > stallLimit;
    };

    std::thread writer([&] {
        QueuedUsers list(500, 100);
        uint64_t sequence = 0;
        std::vector<StressClient> clients;
        clients.reserve(clientCount);
        for (int32_t i = 0; i < clientCount; ++i)
            clients.emplace_back(i, sequence);
        std::minstd_rand random(99);

        const int64_t perClient = recordCount / clientCount;
        while (!stop.load(std::memory_order_relaxed)) {
            bool more = list.partState() > 0;
            for (auto& client : clients) {
                if (!client.pending && client.prepared < perClient) {
                    client.prepare();
                    client.pending = true;
                    if (!client.queued)
                        list.addWaiter(&client);
                }
                more = more || client.pending;
            }
            if (!more || late())
                return;
            // Alternate the GUI's tick budget with engine-sized blocks of samples.
            const int32_t elapsed = random() % 4 == 0 ? 100000 : static_cast<int32_t>(32 + random() % 480);
            if (!list.ServiceWaitersIncremental(&queue, elapsed))
                std::this_thread::yield();
        }
    });

    for (int64_t seen = 0; seen < recordCount && checker.error.empty() && !late();) {
        if (queue.isEmpty())
            std::this_thread::yield();
        queue.pollMessage(&checker);
        if (const int64_t now = checker.received.load(std::memory_order_relaxed); now != seen) {
            seen = now;
            lastArrival.store(Clock::now().time_since_epoch().count());
        }
    }
    stop.store(true);
    writer.join();

    EXPECT_EQ(checker.error, "");
    EXPECT_EQ(checker.received.load(), recordCount);
    EXPECT_GT(checker.largeRecords, 100) << "records larger than the ring must be part of the mix";
    EXPECT_TRUE(queue.isEmpty());
}
