// The parameter's side of the GUI/engine queues: "ppc" values by the waiting
// senders, settings written directly, and the records the engine sends back.

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/MessageIds.h"
#include "engine/QueuePayload.h"
#include "foundation/lock_free_fifo.h"
#include "foundation/my_streams.h"
#include "parameters/CPatchManager.h"
#include "parameters/ParameterServices.h"
#include "parameters/PatchParameter_base.h"

namespace
{
constexpr int32_t normalisedValueId = id_to_long("ppca");
// A record starts with three 32-bit values, the handle, message id and payload length, so 3 × 4 =
// 12 bytes come before the payload.
constexpr int32_t headerBytes = 12;
constexpr int32_t grabTicks = 4;

// Sized once and copied in: GCC 12's optimiser misreads growing inserts as overflows.
void appendWide(std::vector<uint8_t>& payload, const std::wstring& text)
{
    // The count is in characters, not bytes, and the width of wchar_t depends on the platform.
    // With 4-byte characters, a text of three appends 4 + 12 = 16 bytes.
    const auto count = static_cast<int32_t>(text.size());
    const std::size_t textBytes = text.size() * sizeof(wchar_t);
    const std::size_t at = payload.size();
    payload.resize(at + sizeof count + textBytes);
    std::memcpy(payload.data() + at, &count, sizeof count);
    if (textBytes != 0)
        std::memcpy(payload.data() + at + sizeof count, text.data(), textBytes);
}
// Collects the written bytes in memory, because the payload length must be known before the record
// header can be written.
class GrowingStream final : public vorn::hosting::my_output_stream
{
public:
    void Write(const void* data, uint32_t length) override
    {
        const auto* first = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), first, first + length);
    }
    std::vector<uint8_t> bytes;
};
} // namespace

// Returns null without a patch manager; sendDirect and sendMetaData take that as nowhere to send.
vorn::hosting::IWriteableQue* PatchParameter_base::MessageQueToDsp() const
{
    return patchManager_ ? parameterServices().MessageQueToDsp(*patchManager_) : nullptr;
}

// Writes one whole record, or writes nothing and returns false when there is no queue or too
// little room. The header order is handle, id, length.
bool PatchParameter_base::sendDirect(int32_t messageId, const std::vector<uint8_t>& payload)
{
    vorn::hosting::IWriteableQue* queue = MessageQueToDsp();
    if (!queue)
        return false;
    // A payload of 100 bytes needs 112 free. The sum below is made in 64 bits so that adding the
    // header cannot overflow.
    const auto length = static_cast<int32_t>(payload.size());
    // A record that does not fit whole is dropped: half a record would corrupt every record after it.
    if (static_cast<int64_t>(length) + headerBytes > queue->freeSpace())
        return false;
    vorn::hosting::my_msg_que_output_stream stream(*queue);
    stream << handle << messageId << length;
    if (length > 0)
        stream.Write(payload.data(), static_cast<uint32_t>(length));
    stream.Send();
    return true;
}

// Writes the value of voice 0. Types of variable size are preceded by their length in bytes; for
// the others the reader must know the size.
void PatchParameter_base::SerialiseValue(vorn::hosting::my_output_stream& stream)
{
    const RawView value = GetValueImpl(FT_VALUE, 0, -1);
    if (typeIsVariableSize())
        stream << static_cast<int32_t>(value.size());
    if (value.size() > 0)
        stream.Write(value.data(), static_cast<uint32_t>(value.size()));
}

void PatchParameter_base::sendMetaData()
{
    // Checked first so that no metadata is serialised when there is no queue to take it.
    if (!MessageQueToDsp())
        return;
    GrowingStream payload;
    SerialiseMetaData(payload);
    sendDirect(engine_messages::metadata, payload.bytes);
}

// Sends nothing itself: it marks the voice dirty and joins the waiting list. The value is read
// later, in getQueMessage, so several changes before then go out as one, with the latest value.
void PatchParameter_base::UpdateDspValue(int32_t, int32_t voice)
{
    if (!patchManager_)
        return;
    vorn::hosting::QueuedUsers* list = parameterServices().PendingDspClients(*patchManager_);
    PatchStorageBase* storage = voiceStorage(voice);
    if (!list || !storage)
        return;
    storage->setDirty(EffectivePatch(), true);
    pending = true;
    // A parameter already on the list must not join twice; the dirty flag set above is enough to
    // include this voice.
    if (!queued)
    {
        list->addWaiter(this);
        waitingList_ = list;
    }
}

// Counts the payload only, without the 12-byte header. Two dirty voices of a polyphonic 4-byte
// value give 4 + 2 × (4 + 4) = 20.
int32_t PatchParameter_base::queryQueMessageLength(int32_t)
{
    const int32_t patch = EffectivePatch();
    const int32_t entry = (typeIsVariableSize() ? 4 : 0) + (polyphonic_ ? 4 : 0);
    int32_t length = polyphonic_ ? 4 : 0;
    for (const auto& storage : voices_)
        if (storage->isDirty(patch))
            length += entry + static_cast<int32_t>(storage->GetValueRaw(patch).size());
    return length;
}

// Works in two passes over the dirty flags: the first adds up sizes and finds `end`, the second
// writes those voices. Both must apply the same tests, or the announced length would be wrong.
void PatchParameter_base::getQueMessage(vorn::hosting::my_output_stream& stream, int32_t length)
{
    const int32_t patch = EffectivePatch();
    const int32_t entry = (typeIsVariableSize() ? 4 : 0) + (polyphonic_ ? 4 : 0);

    // Choose what fits first, so that the header announces exactly the payload that follows. What fits is
    // the pending voices below `end`.
    const auto voiceCount = static_cast<int32_t>(voices_.size());
    int32_t used = polyphonic_ ? 4 : 0;
    int32_t end = voiceCount;
    bool leftOver = false;
    for (int32_t voice = 0; voice < voiceCount; ++voice)
    {
        const PatchStorageBase& storage = *voices_[static_cast<std::size_t>(voice)];
        if (!storage.isDirty(patch))
            continue;
        const int32_t need = entry + static_cast<int32_t>(storage.GetValueRaw(patch).size());
        // With length 16 and polyphonic 4-byte values, voice 0 brings used from 4 to 12. Voice 1
        // would make it 20, so end becomes 1 and the header announces 12.
        if (used + need > length)
        {
            leftOver = true;
            end = voice;
            break;
        }
        used += need;
        // A record that is not polyphonic has no voice number and no end mark, so it can carry
        // just one value.
        if (!polyphonic_)
        {
            end = voice + 1;
            break;
        }
    }

    const int32_t header[3] = {handle, engine_messages::parameterChange, used};
    stream.Write(header, sizeof header);
    for (int32_t voice = 0; voice < end; ++voice)
    {
        PatchStorageBase& storage = *voices_[static_cast<std::size_t>(voice)];
        if (!storage.isDirty(patch))
            continue;
        const RawView value = storage.GetValueRaw(patch);
        if (polyphonic_)
            stream << voice;
        if (typeIsVariableSize())
            stream << static_cast<int32_t>(value.size());
        if (value.size() > 0)
            stream.Write(value.data(), static_cast<uint32_t>(value.size()));
        // Cleared only once the voice is written, so voices that did not fit stay dirty for the
        // next record.
        storage.setDirty(patch, false);
    }
    // Ends the list of voices. Voice numbers start at 0, so -1 cannot be one; its 4 bytes were
    // counted in used from the start.
    if (polyphonic_)
        stream << int32_t{-1};

    if (leftOver)
    {
        // The rest goes in a later record.
        pending = true;
        if (!queued && waitingList_)
            waitingList_->addWaiter(this);
    }
}

// Each branch checks the stream after reading, so a payload that is too short changes nothing.
// Other ids are ignored.
void PatchParameter_base::OnDspMsg(int32_t id, vorn::hosting::my_input_stream& payload)
{
    if (id == engine_messages::parameterChange)
    {
        // The flags byte is not used, but it must be read to reach the values behind it.
        uint8_t flags = 0;
        payload >> flags;
        if (!payload.failed())
            dsp_SerialiseValue(payload);
        return;
    }
    if (id == normalisedValueId)
    {
        float normalised = 0.0f;
        payload >> normalised;
        if (!payload.failed())
            setValueNormalised(normalised, false);
        return;
    }
    if (id == engine_messages::midiLearn)
    {
        int32_t controller = -1;
        payload >> controller;
        if (payload.failed())
            return;
        automation_ = controller;
        UpdateGui(FT_AUTOMATION, 0);
    }
}

// Reads voice number, optional length and bytes until a voice of -1. Unlike getQueMessage, this
// direction has a voice number even when the parameter is not polyphonic.
void PatchParameter_base::dsp_SerialiseValue(vorn::hosting::my_input_stream& stream)
{
    // The whole record is read and checked before anything is stored: a malformed one changes nothing.
    const int32_t fixedSize = typeIsVariableSize() ? 0 : static_cast<int32_t>(GetValueImpl(FT_VALUE, 0, -1).size());
    std::vector<std::pair<int32_t, std::string>> values;
    for (;;)
    {
        int32_t voice = -1;
        stream >> voice;
        if (stream.failed())
            return;
        if (voice == -1)
            break;
        if (voice < 0 || voice >= getVoiceCount())
            return;
        std::string bytes;
        if (typeIsVariableSize())
        {
            if (!ReadCountedBytes(stream, bytes))
                return;
        }
        else
        {
            // Fixed-size types send no length, so the size of the present value of voice 0 is
            // used.
            bytes.resize(static_cast<std::size_t>(fixedSize));
            if (fixedSize > 0)
                stream.Read(bytes.data(), static_cast<uint32_t>(fixedSize));
            if (stream.failed())
                return;
        }
        values.emplace_back(voice, std::move(bytes));
    }

    for (const auto& [voice, bytes] : values)
    {
        // Raised only around the store, so that code reached from SetValueRaw can tell an engine
        // value from an edit.
        updatingFromDsp_ = true;
        SetValueRaw(FT_VALUE, bytes.data(), static_cast<int32_t>(bytes.size()), voice, -1);
        updatingFromDsp_ = false;
    }
    prolongGrab();
}

void PatchParameter_base::prolongGrab()
{
    if (grabbed_)
    {
        // Only a countdown still above 0 is restarted; a grab without one is left as it is.
        if (grabCountdown_ > 0)
            grabCountdown_ = grabTicks;
        return;
    }
    grabbed_ = true;
    grabCountdown_ = grabTicks;
    StartTimer(grabTimerMs);
    UpdateGui(FT_GRAB, 0);
}

// After a start at 4, four ticks see 4, 3, 2 and 1 and return true. The fifth sees 0, releases the
// grab and returns false.
bool PatchParameter_base::OnTimer()
{
    const int32_t count = grabCountdown_;
    grabCountdown_ = count - 1;
    if (count > 0)
        return true;
    if (grabbed_)
    {
        grabbed_ = false;
        UpdateGui(FT_GRAB, 0);
    }
    return false;
}

void PatchParameter_base::UpdateDspControllerId()
{
    std::vector<uint8_t> payload(sizeof automation_);
    std::memcpy(payload.data(), &automation_, sizeof automation_);
    sendDirect(engine_messages::controllerId, payload);
}

void PatchParameter_base::UpdateDspSysex()
{
    std::vector<uint8_t> payload;
    appendWide(payload, automationSysex_);
    sendDirect(engine_messages::controllerSysex, payload);
}
