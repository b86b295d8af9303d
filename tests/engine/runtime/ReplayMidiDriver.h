#pragma once

// A MIDI driver for tests: it replays a recorded stream of timed messages into
// the I/O manager on a thread of its own and records what the engine sends
// out. The replay keeps step with the engine: each message is handed over a
// little before the engine's clock reaches it, and the audio thread waits at
// each buffer switch until the messages due by then have been handed over, so
// a run as fast as possible plays the stream at the stamped times.
//
// A stream is text, one message a line: the time in milliseconds, then the
// bytes in hex, separated by white space; '#' starts a comment. For example
//
//     # middle C for 400 ms
//     100 90 3C 64
//     500 80 3C 00

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/IMidiDriver.h"

namespace runtime_test
{
class ReplayMidiDriver : public IMidiDriver
{
public:
    /// One timed message.
    struct Event
    {
        int32_t ms = 0;
        std::vector<uint8_t> bytes;
        bool operator==(const Event&) const = default;
    };
    /// How far ahead of the engine's clock the replay hands a message over.
    static constexpr int32_t leadMs = 20;

    /// The messages of a stream text in time order; none, with `error` naming the line, when a line
    /// does not read. // [any thread]
    static std::optional<std::vector<Event>> parseStream(const std::string& text, std::string& error);
    /// The same from a file; none, with `error`, when it cannot be read. // [any thread]
    static std::optional<std::vector<Event>> loadStream(const std::string& path, std::string& error);

    /// Replays `stream` (in time order) once the streams start. // [test thread]
    explicit ReplayMidiDriver(std::vector<Event> stream = {});
    /// Ends the replay. // [test thread]
    ~ReplayMidiDriver() override;

    std::vector<driverInfo> GetDriverList() override;
    int Setup(const std::string& inputIds, const std::string& outputId, IO_base* audioDriver,
              MidiInputCallback onInput) override;
    int Stop() override;
    void Output(int timeMs, int size, const unsigned char* bytes) override;
    void StartStreams(std::chrono::steady_clock::time_point audioStart, int& startOffsetMs) override;
    void PlayBuffer(unsigned int nowMs) override;
    void TimeSync(int driverOffsetMs, int latencyMs, int& outputOffsetMs, int& timeCorrectionMs, int& inputOffsetMs,
                  int& startOffsetMs) override;
    bool IsMidiOutInUse() const override { return true; }
    bool IsMidiInOpen() const override { return !stream_.empty(); }
    int GetBufferSwitchPeriod() const override { return 1; }
    int GetMidiTimeCorrection() const override { return 0; }
    void SetErrorCallback(std::function<void(const wchar_t*)> onError) override { onError_ = std::move(onError); }

    /// The messages the engine sent, with the milliseconds it gave, since the last call. // [any thread]
    std::vector<Event> takeSent();
    /// How many messages of the stream have been handed to the I/O manager. // [any thread]
    size_t delivered() const;

private:
    void replay();
    size_t dueCount(int64_t untilMs) const;

    const std::vector<Event> stream_;
    MidiInputCallback onInput_;
    std::function<void(const wchar_t*)> onError_;
    std::thread thread_;

    mutable std::mutex lock_;
    std::condition_variable changed_;
    int64_t engineMs_ = -1; // the clock of the last buffer switch; -1 before the first
    size_t next_ = 0;       // the next message to hand over
    bool replaying_ = false;
    bool stopping_ = false;
    bool replayWaits_ = false; // the replay thread waits for the engine's clock
    // Read without the lock by the audio thread, written under it.
    std::atomic<bool> replayEnded_{false}; // the replay thread has handed over all it will
    std::atomic<bool> holding_{false};     // held_ is not empty
    std::vector<Event> held_; // sent since the last buffer switch
    std::vector<Event> sent_;
};
} // namespace runtime_test
