#pragma once

// A stand-in sequencer: a list of ports, a record of what the driver asked of
// it, and an input queue whose pipe makes the driver's poll wake. Every handle
// it opens shares the one record, as handles of one sequencer would.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <chrono>
#include <mutex>
#include <thread>
#include <string>
#include <tuple>
#include <vector>

#include "frontend-wayland/SequencerHandle.h"

namespace fake_seq
{
struct CreatedPort
{
    std::string name;
    unsigned capability = 0;
    unsigned type = 0;
};

struct Sequencer
{
    Sequencer()
    {
        if (::pipe(wake) == 0)
        {
            ::fcntl(wake[0], F_SETFL, O_NONBLOCK);
            ::fcntl(wake[1], F_SETFL, O_NONBLOCK);
        }
        sent.reserve(8192);
    }
    ~Sequencer()
    {
        ::close(wake[0]);
        ::close(wake[1]);
    }
    Sequencer(const Sequencer&) = delete;
    Sequencer& operator=(const Sequencer&) = delete;

    // The machine
    std::vector<SequencerPort> ports;
    int ownClient = 128;
    bool openFails = false;
    bool inputPortFails = false;
    bool connectToFails = false;

    // What the driver did
    int opens = 0;
    int closes = 0;
    std::string clientName;
    bool nonBlocking = false;
    std::vector<CreatedPort> created;
    std::vector<std::pair<int, int>> subscribedTo;          ///< sources the input port reads
    std::vector<std::tuple<int, int, int>> connectedTo;     ///< own port, client, port
    std::vector<std::string> queues;
    int freedQueues = 0;
    int queueStarts = 0;
    std::vector<snd_seq_event_t> sent;
    int drains = 0;
    size_t sentAtDrain = 0; ///< events sent before the last drain

    /// Waits (30 s at most) until a drain followed the first `count` events the driver's sender sent;
    /// false when none did. Copies nothing. [test thread]
    bool waitUntilDrained(size_t count)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;)
        {
            {
                std::lock_guard<std::mutex> guard(lock);
                if (sentAtDrain >= count)
                    return true;
            }
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    /// What the sender has sent and how often it drained, once waitUntilDrained(count). [test thread]
    std::pair<std::vector<snd_seq_event_t>, int> sentOnceDrained(size_t count)
    {
        waitUntilDrained(count);
        std::lock_guard<std::mutex> guard(lock);
        return {sent, drains};
    }

    /// An event for the driver's reader.
    void push(const snd_seq_event_t& event)
    {
        std::lock_guard<std::mutex> guard(lock);
        incoming.push_back(event);
        const char byte = 1;
        (void)!::write(wake[1], &byte, 1);
    }
    /// A note-on from 20:0.
    void pushNoteOn(int channel, int note, int velocity)
    {
        snd_seq_event_t event;
        snd_seq_ev_clear(&event);
        snd_seq_ev_set_noteon(&event, channel, note, velocity);
        event.source.client = 20;
        push(event);
    }

    SequencerOpener opener();

    std::mutex lock;
    std::deque<snd_seq_event_t> incoming;
    snd_seq_event_t current{};
    int wake[2] = {-1, -1};
};

class Handle final : public SequencerHandle
{
public:
    explicit Handle(Sequencer& world) : world_(world) {}
    ~Handle() override { ++world_.closes; }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    int clientId() override { return world_.ownClient; }
    std::vector<SequencerPort> ports() override { return world_.ports; }
    int setClientName(const char* name) override
    {
        world_.clientName = name;
        return 0;
    }
    int setNonBlocking() override
    {
        world_.nonBlocking = true;
        return 0;
    }
    int createSimplePort(const char* name, unsigned capability, unsigned type) override
    {
        if (world_.inputPortFails && std::string(name) == "input")
            return -ENOMEM;
        world_.created.push_back({name, capability, type});
        return static_cast<int>(world_.created.size()) - 1;
    }
    int connectFrom(int /*myPort*/, int client, int port) override
    {
        world_.subscribedTo.emplace_back(client, port);
        return 0;
    }
    int connectTo(int myPort, int client, int port) override
    {
        if (world_.connectToFails)
            return -ENOENT;
        world_.connectedTo.emplace_back(myPort, client, port);
        return 0;
    }
    int allocNamedQueue(const char* name) override
    {
        world_.queues.emplace_back(name);
        return static_cast<int>(world_.queues.size()) - 1;
    }
    int freeQueue(int /*queue*/) override
    {
        ++world_.freedQueues;
        return 0;
    }
    int startQueue(int /*queue*/) override
    {
        ++world_.queueStarts;
        return 0;
    }
    int pollDescriptors(pollfd* descriptors, unsigned space) override
    {
        if (space < 1)
            return 0;
        descriptors[0] = pollfd{world_.wake[0], POLLIN, 0};
        return 1;
    }
    int eventInput(snd_seq_event_t** event) override
    {
        std::lock_guard<std::mutex> guard(world_.lock);
        char byte = 0;
        (void)!::read(world_.wake[0], &byte, 1); // one wake-up byte per event; strays are drained too
        if (world_.incoming.empty())
            return -EAGAIN;
        world_.current = world_.incoming.front();
        world_.incoming.pop_front();
        *event = &world_.current;
        return static_cast<int>(world_.incoming.size());
    }
    int eventOutput(snd_seq_event_t* event) override
    {
        std::lock_guard<std::mutex> guard(world_.lock);
        world_.sent.push_back(*event);
        return 0;
    }
    int drainOutput() override
    {
        std::lock_guard<std::mutex> guard(world_.lock);
        ++world_.drains;
        world_.sentAtDrain = world_.sent.size();
        return 0;
    }

private:
    Sequencer& world_;
};

inline SequencerOpener Sequencer::opener()
{
    return [this]() -> std::unique_ptr<SequencerHandle> {
        if (openFails)
            return nullptr;
        ++opens;
        return std::make_unique<Handle>(*this);
    };
}

inline constexpr unsigned readCaps = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
inline constexpr unsigned writeCaps = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
} // namespace fake_seq
