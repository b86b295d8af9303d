#include "engine/runtime/ReplayMidiDriver.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "support/audio_thread_detector.h"

namespace runtime_test
{
namespace
{
bool readHexByte(const std::string& word, uint8_t& value)
{
    if (word.empty() || word.size() > 2)
        return false;
    unsigned result = 0;
    for (char c : word)
    {
        result <<= 4;
        if (c >= '0' && c <= '9')
            result |= static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            result |= static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            result |= static_cast<unsigned>(c - 'A' + 10);
        else
            return false;
    }
    value = static_cast<uint8_t>(result);
    return true;
}

bool readMs(const std::string& word, int32_t& ms)
{
    if (word.empty() || word.size() > 9 || !std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    ms = std::stoi(word);
    return true;
}
} // namespace

std::optional<std::vector<ReplayMidiDriver::Event>> ReplayMidiDriver::parseStream(const std::string& text,
                                                                                  std::string& error)
{
    std::vector<Event> events;
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number)
    {
        if (const size_t comment = line.find('#'); comment != std::string::npos)
            line.erase(comment);
        std::istringstream words(line);
        std::string word;
        if (!(words >> word))
            continue;
        Event event;
        if (!readMs(word, event.ms))
        {
            error = "line " + std::to_string(number) + ": not a time in milliseconds: " + word;
            return std::nullopt;
        }
        while (words >> word)
        {
            uint8_t byte = 0;
            if (!readHexByte(word, byte))
            {
                error = "line " + std::to_string(number) + ": not a hex byte: " + word;
                return std::nullopt;
            }
            event.bytes.push_back(byte);
        }
        if (event.bytes.empty())
        {
            error = "line " + std::to_string(number) + ": a time without bytes";
            return std::nullopt;
        }
        events.push_back(std::move(event));
    }
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.ms < b.ms; });
    return events;
}

std::optional<std::vector<ReplayMidiDriver::Event>> ReplayMidiDriver::loadStream(const std::string& path,
                                                                                 std::string& error)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
    {
        error = path + ": cannot open: " + std::strerror(errno);
        return std::nullopt;
    }
    std::ostringstream text;
    text << file.rdbuf();
    auto events = parseStream(text.str(), error);
    if (!events)
        error = path + ": " + error;
    return events;
}

ReplayMidiDriver::ReplayMidiDriver(std::vector<Event> stream) : stream_(std::move(stream)) {}

ReplayMidiDriver::~ReplayMidiDriver()
{
    Stop();
}

std::vector<driverInfo> ReplayMidiDriver::GetDriverList()
{
    return {{0, "test:in", "Replay", false}, {0, "test:out", "Recorder", true}};
}

int ReplayMidiDriver::Setup(const std::string& /*inputIds*/, const std::string& /*outputId*/, IO_base* /*audioDriver*/,
                            MidiInputCallback onInput)
{
    onInput_ = std::move(onInput);
    return 0;
}

void ReplayMidiDriver::StartStreams(std::chrono::steady_clock::time_point /*audioStart*/, int& startOffsetMs)
{
    startOffsetMs = 0;
    if (!onInput_ || stream_.empty() || thread_.joinable())
        return;
    {
        std::lock_guard<std::mutex> guard(lock_);
        replaying_ = true;
        replayEnded_.store(false, std::memory_order_relaxed);
        stopping_ = false;
    }
    thread_ = std::thread([this] { replay(); });
}

int ReplayMidiDriver::Stop()
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        stopping_ = true;
        // What the last buffers sent is kept too: the recording is the point of this driver.
        sent_.insert(sent_.end(), std::make_move_iterator(held_.begin()), std::make_move_iterator(held_.end()));
        held_.clear();
        holding_.store(false, std::memory_order_relaxed);
    }
    changed_.notify_all();
    if (thread_.joinable())
        thread_.join();
    return 0;
}

size_t ReplayMidiDriver::dueCount(int64_t untilMs) const
{
    size_t count = next_;
    while (count < stream_.size() && stream_[count].ms <= untilMs)
        ++count;
    return count;
}

void ReplayMidiDriver::replay()
{
    std::unique_lock<std::mutex> guard(lock_);
    while (next_ < stream_.size())
    {
        while (!stopping_ && !(engineMs_ >= 0 && stream_[next_].ms <= engineMs_ + leadMs))
        {
            replayWaits_ = true;
            changed_.wait(guard);
            replayWaits_ = false;
        }
        if (stopping_)
            break;
        const Event& event = stream_[next_];
        // The I/O manager takes the bytes without writing them; the callback's type says otherwise.
        std::vector<uint8_t> bytes = event.bytes;
        guard.unlock();
        onInput_(event.ms, static_cast<int>(bytes.size()), bytes.data());
        guard.lock();
        ++next_;
        changed_.notify_all();
    }
    replaying_ = false;
    replayEnded_.store(true, std::memory_order_release);
    changed_.notify_all();
}

void ReplayMidiDriver::Output(int timeMs, int size, const unsigned char* bytes)
{
    if (size <= 0 || !bytes)
        return;
    // A recorder, not a real driver: its own locks and copies are not what the engine does.
    const audio_thread_detector::Unwatched recorder;
    std::lock_guard<std::mutex> guard(lock_);
    held_.push_back({timeMs, std::vector<uint8_t>(bytes, bytes + size)});
    holding_.store(true, std::memory_order_release);
}

void ReplayMidiDriver::PlayBuffer(unsigned int nowMs)
{
    // Once the replay has ended, nobody reads the clock and nothing is handed over: with nothing
    // held to record either, there is nothing to do, and the lock is left alone.
    if (replayEnded_.load(std::memory_order_acquire) && !holding_.load(std::memory_order_acquire))
        return;
    // Keeping step with the engine means waiting on the audio thread, which a real driver never does.
    const audio_thread_detector::Unwatched replayer;
    std::unique_lock<std::mutex> guard(lock_);
    sent_.insert(sent_.end(), std::make_move_iterator(held_.begin()), std::make_move_iterator(held_.end()));
    held_.clear();
    holding_.store(false, std::memory_order_relaxed);
    engineMs_ = nowMs;
    // Only the replay waits for the engine's clock; once it has ended, a wake-up reaches nobody.
    if (replayWaits_)
        changed_.notify_all();
    // Hold the engine until what is due by now has been handed over.
    const size_t due = dueCount(engineMs_ + leadMs);
    changed_.wait(guard, [&] { return !replaying_ || stopping_ || next_ >= due; });
}

void ReplayMidiDriver::TimeSync(int /*driverOffsetMs*/, int /*latencyMs*/, int& /*outputOffsetMs*/,
                                int& /*timeCorrectionMs*/, int& /*inputOffsetMs*/, int& /*startOffsetMs*/)
{
    // Stream times are the engine's own: no offsets to follow.
}

std::vector<ReplayMidiDriver::Event> ReplayMidiDriver::takeSent()
{
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<Event> taken;
    taken.swap(sent_);
    return taken;
}

size_t ReplayMidiDriver::delivered() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return next_;
}
} // namespace runtime_test
