// fuzz-links: engine_test_harness modules
// The GUI-to-engine ring as a real audio master reads it: raw bytes, framed records
// to the patch's modules and parameters, and multi-part transfers, with polls and
// processed blocks in between. The first byte sizes the ring; the rest are steps.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/harness/EngineHarness.h"
#include "engine/harness/PatchXml.h"
#include "engine/harness/StandInShell.h"
#include "engine/MvAudioMaster.h"
#include "foundation/conversion.h"
#include "foundation/message_queues.h"
#include "fuzz/FuzzStartup.h"

namespace
{
namespace p = engine_test::patch;
using vorn::hosting::interThreadQue;

// Built once and reused for each input. The numbers 2 to 4 and 30 to 32 used here are repeated in
// handles below, so change both together.
const std::string& patchText()
{
    static const std::string text = p::document(
        p::modules(p::module("Test Source", 2) + p::module("Test Recorder", 3) + p::module("Oscillator", 4)) +
        p::lines(p::line(2, 0, 3, 0)) +
        p::patchManager("<Parameter DataType=\"22\" Handle=\"30\"><patch-list><s>0.5</s></patch-list></Parameter>"
                        "<Parameter DataType=\"24\" Handle=\"31\"/>"
                        "<Parameter DataType=\"22\" Handle=\"32\" HostControl=\"7\" VoiceCount=\"128\"/>"));
    return text;
}

// Besides the handles in patchText, zero and the negative values give records an address that the
// patch text does not assign.
constexpr int32_t handles[] = {1, 2, 3, 4, 30, 31, 32, 0, -1, -2, -3, -4, -99};
constexpr int32_t ids[] = {
    id_to_long("setd"), id_to_long("ppc"),  id_to_long("hvsc"), id_to_long("lern"), id_to_long("EIPC"),
    id_to_long("sdk"),  id_to_long("GRAB"), id_to_long("CCID"), id_to_long("CCSX"), id_to_long("setc"),
    id_to_long("refr"), id_to_long("meta"), id_to_long("MPAR"), id_to_long("MPCK"), 0};

/// Reads the steps; every read past the end gives zero.
class Steps
{
public:
    Steps(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool more() const { return at_ < size_; }
    uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    // Unlike byte(), this returns fewer bytes instead of zeros when the input runs short: asking
    // for 200 with 5 left gives 5. at_ never passes size_, so the subtraction cannot wrap.
    std::vector<uint8_t> bytes(size_t count)
    {
        count = std::min(count, size_ - at_);
        std::vector<uint8_t> out(data_ + at_, data_ + at_ + count);
        at_ += count;
        return out;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// A write that does not fit is dropped whole and without notice, and an empty one does nothing.
void push(interThreadQue& ring, const void* bytes, int32_t length)
{
    // The writer's side of the contract: never more than there is room for.
    if (length > 0 && length <= ring.freeSpace())
        ring.pushString(length, bytes);
}

void pushRecord(interThreadQue& ring, int32_t handle, int32_t id, const std::vector<uint8_t>& payload)
{
    const auto length = static_cast<int32_t>(payload.size());
    // Room for header and payload is checked together, before either is written. Otherwise the
    // header could go in and its payload be dropped, and the reader would take the following bytes
    // as that payload.
    if (ring.freeSpace() < vorn::hosting::queRecordHeaderLength + length)
        return;
    const int32_t header[3] = {handle, id, length};
    push(ring, header, sizeof header);
    push(ring, payload.data(), length);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::startAsThePrograms();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Steps steps(data, size);
    // The first byte gives a ring of 64 to 4144 bytes, so small rings that fill up quickly are
    // common.
    interThreadQue ring(64 + 16 * steps.byte());

    engine_test::EngineHarness engine(44100.0f, 32);
    // The patch is fixed and does not depend on the input, so a failed build means the harness or
    // the patch text is broken.
    if (!engine.build(patchText()))
        __builtin_trap();
    engine.open();
    MvAudioMaster& master = engine.master();

    // Each step uses up at least one byte, so the loop would end anyway; the cap bounds the time
    // spent on a long input.
    for (int step = 0; steps.more() && step < 512; ++step)
    {
        switch (steps.byte() % 6)
        {
        case 0: // raw bytes
        {
            // No Send follows here, unlike the framed record below; that is left to a later step
            // or to the end of the run.
            const auto raw = steps.bytes(steps.byte());
            push(ring, raw.data(), static_cast<int32_t>(raw.size()));
            break;
        }
        case 1:
            ring.Send();
            break;
        case 2:
            ring.pollMessage(&master);
            break;
        case 3: // one framed record
        {
            const int32_t handle = handles[steps.byte() % std::size(handles)];
            const int32_t id = ids[steps.byte() % std::size(ids)];
            pushRecord(ring, handle, id, steps.bytes(steps.byte()));
            ring.Send();
            break;
        }
        case 4: // a record in a multi-part transfer, chunked as the ring allows
        {
            const int32_t handle = handles[steps.byte() % std::size(handles)];
            const int32_t id = ids[steps.byte() % std::size(ids)];
            const size_t length = steps.byte() * 64u + steps.byte();
            std::vector<uint8_t> inner(12);
            const int32_t header[3] = {handle, id, static_cast<int32_t>(length)};
            std::copy_n(reinterpret_cast<const uint8_t*>(header), 12, inner.begin());
            // The header above keeps the full length even when the input runs out. With a length
            // of 640 and 10 bytes left, inner is 22 bytes while its header still says 640.
            const auto payload = steps.bytes(length);
            inner.insert(inner.end(), payload.begin(), payload.end());
            // When the next byte is a multiple of four, the announcement is one byte larger than
            // what the chunks will deliver, giving a transfer that stays incomplete. Past the end
            // of the input byte() is 0, which also takes this branch.
            const int32_t announced = static_cast<int32_t>(inner.size()) + (steps.byte() % 4 == 0 ? 1 : 0);
            pushRecord(ring, vorn::hosting::multiPartHandle, vorn::hosting::multiPartAnnounceId,
                       std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(&announced),
                                            reinterpret_cast<const uint8_t*>(&announced) + 4));
            ring.Send();
            for (size_t sent = 0; sent < inner.size();)
            {
                // Each chunk carries its own record header, so only the space beyond that header
                // can hold transfer bytes.
                const int32_t room = ring.freeSpace() - vorn::hosting::queRecordHeaderLength;
                if (room <= 0)
                {
                    ring.pollMessage(&master);
                    // Without this second look, a poll that frees nothing would repeat forever.
                    // The break leaves only the chunk loop, and the steps go on with the transfer
                    // cut off.
                    if (ring.freeSpace() - vorn::hosting::queRecordHeaderLength <= 0)
                        break; // nothing was read: the transfer stops here
                    continue;
                }
                // Never larger than room, so pushRecord cannot drop the chunk and sent counts only
                // bytes that went in.
                const size_t chunk = std::min(inner.size() - sent, static_cast<size_t>(room));
                pushRecord(ring, vorn::hosting::multiPartHandle, vorn::hosting::multiPartChunkId,
                           std::vector<uint8_t>(inner.begin() + static_cast<std::ptrdiff_t>(sent),
                                                inner.begin() + static_cast<std::ptrdiff_t>(sent + chunk)));
                ring.Send();
                sent += chunk;
            }
            break;
        }
        case 5:
            // The same 32 frames the harness was built with. The records for the GUI are taken and
            // thrown away after each such block.
            engine.process(32);
            (void)engine.shell().takeGuiRecords();
            break;
        }
    }
    // Steps may end with bytes written but not sent or polled, so one last round hands them to the
    // master and then runs a block on the result.
    ring.Send();
    ring.pollMessage(&master);
    engine.process(32);
    return 0;
}
