/*
 * Stands between a test and the master with one queue for each direction. Records for the engine
 * are written by the test and delivered to the master when it asks for its ring buffers to be
 * serviced; records for the GUI stay queued until the test takes them. Other requests from the
 * engine are counted, stored or answered with fixed values.
 */
#include "engine/harness/StandInShell.h"

#include <cstring>

#include "engine/GuiQueRequest.h"
#include "engine/MessageIds.h"
#include "engine/MvAudioMaster.h"

namespace engine_test
{
namespace
{
// Queue user that copies each record into the caller's vector, which must outlive it because only
// a reference is held.
class Capture : public vorn::hosting::interThreadQueUser
{
public:
    explicit Capture(std::vector<CapturedRecord>& records) : records_(records) {}

    bool onQueMessageReady(int32_t handle, int32_t id, vorn::hosting::my_input_stream& payload) override
    {
        CapturedRecord record{handle, id, {}};
        // The remaining length is asked of the message queue's own stream type; with another
        // stream the record is kept with an empty payload.
        auto* stream = dynamic_cast<vorn::hosting::my_msg_que_input_stream*>(&payload);
        const int32_t length = stream ? stream->remaining() : 0;
        if (length > 0)
        {
            record.payload.resize(static_cast<size_t>(length));
            payload.Read(record.payload.data(), static_cast<uint32_t>(length));
        }
        records_.push_back(std::move(record));
        return true;
    }

private:
    std::vector<CapturedRecord>& records_;
};
} // namespace

StandInShell::StandInShell(int32_t queueBytes, size_t serviceRecords)
    : toGui_(queueBytes), toEngine_(queueBytes), waiters_(1, 1)
{
    serviceTimes.reserve(serviceRecords); // recording a service must not show up in the engine's allocation counts
}

bool StandInShell::sendToEngine(int32_t handle, int32_t id, const std::vector<uint8_t>& payload)
{
    const auto length = static_cast<int32_t>(payload.size());
    // Room for header and payload is checked together before anything is pushed, so a refused
    // record leaves no part of itself in the queue.
    if (toEngine_.freeSpace() < length + engine_messages::headerLength)
        return false;
    // Three 32-bit values, 12 bytes in all, precede the payload; the last one is its length.
    const int32_t header[3] = {handle, id, length};
    toEngine_.pushString(sizeof header, header);
    if (length > 0)
        toEngine_.pushString(length, payload.data());
    toEngine_.Send();
    return true;
}

std::vector<CapturedRecord> StandInShell::takeGuiRecords()
{
    std::vector<CapturedRecord> records;
    Capture capture(records);
    toGui_.pollMessage(&capture);
    return records;
}

void StandInShell::ServiceDspRingBuffers()
{
    // Stopping at the reserved capacity keeps the vector from reallocating while the engine runs;
    // later services are still carried out but not timed. A time of -1 means no master was set.
    if (serviceTimes.size() < serviceTimes.capacity())
        serviceTimes.push_back(master_ ? master_->SampleClock() : -1);
    toEngine_.pollMessage(master_);
}

void StandInShell::ServiceDspWaiters2(int budget)
{
    waiters_.ServiceWaitersIncremental(&toGui_, budget);
}

void StandInShell::RequestQue(vorn::hosting::QueClient* client, bool immediate)
{
    (void)ServeGuiQueRequest(client, immediate, toGui_, waiters_);
}

std::wstring StandInShell::ResolveFilename(const std::wstring& name, const std::wstring& /*extension*/)
{
    return name;
}

std::wstring StandInShell::getDefaultPath(const std::wstring& extension)
{
    return L"/defaults/" + extension;
}

void StandInShell::MvMessageBox(const std::wstring& text, const std::wstring& /*title*/, int /*flags*/)
{
    messageBoxes.push_back(text);
}

int StandInShell::RegisterIoModule(ISpecialIoModule* module)
{
    ioModules.push_back(module);
    return 0;
}

void StandInShell::onSetParameter(int /*handle*/, int /*field*/, RawView /*value*/, int /*voice*/) {}

} // namespace engine_test
