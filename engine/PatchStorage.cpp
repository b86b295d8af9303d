/*
 * Keeps the values of a parameter's preset slots, either packed side by side at one size or in a
 * separate growing block per slot. Writes arrive as raw bytes or from a stream, and both check the
 * slot and the size before they touch stored data, then answer whether the caller should treat the
 * value as changed. Reads hand out views into the storage itself, so a write or a resize can
 * invalidate them. Changing the slot count uses slot 0 as the pattern for new slots and clears the
 * dirty flags.
 */
#include "engine/PatchStorage.h"

#include <algorithm>
#include <cstring>

#include "engine/QueuePayload.h"
#include "foundation/my_streams.h"

// The array is sized from the base's slotCount(), where a negative argument has already become 0,
// and not from the argument itself. The bytes start as zero.
PatchStorageFixedSize::PatchStorageFixedSize(int32_t slotCount, int32_t valueSize)
    : PatchStorageBase(slotCount), valueSize_(valueSize < 0 ? 0 : valueSize),
      bytes_(static_cast<size_t>(this->slotCount()) * static_cast<size_t>(valueSize_))
{
}

bool PatchStorageFixedSize::SetValue(RawView value, int32_t slot) noexcept
{
    // Any other size would read past the caller's bytes or drop some of them.
    if (!inRange(slot) || !value.data() || value.size() != static_cast<size_t>(valueSize_))
        return false;
    uint8_t* stored = bytes_.data() + static_cast<size_t>(slot) * static_cast<size_t>(valueSize_);
    // The comparison is by bytes, not by number: writing -0.0f over 0.0f counts as a change.
    if (std::memcmp(stored, value.data(), static_cast<size_t>(valueSize_)) == 0)
        return false;
    std::memcpy(stored, value.data(), static_cast<size_t>(valueSize_));
    return true;
}

bool PatchStorageFixedSize::SetValue(vorn::hosting::my_input_stream& stream, int32_t slot) noexcept
{
    if (!inRange(slot))
        return false;
    // Read aside first: a short record must not leave half a value in the slot.
    uint8_t* stored = bytes_.data() + static_cast<size_t>(slot) * static_cast<size_t>(valueSize_);
    uint8_t incoming[16];
    if (valueSize_ > static_cast<int32_t>(sizeof incoming))
    {
        stream.Read(stored, static_cast<uint32_t>(valueSize_));
        return !stream.failed();
    }
    uint8_t* buffer = incoming;
    stream.Read(buffer, static_cast<uint32_t>(valueSize_));
    if (stream.failed())
        return false;
    // Values of 9 to 16 bytes are reported as changed without being compared.
    const bool changed = valueSize_ > 8 || std::memcmp(stored, buffer, static_cast<size_t>(valueSize_)) != 0;
    std::memcpy(stored, buffer, static_cast<size_t>(valueSize_));
    return changed;
}

RawView PatchStorageFixedSize::GetValueRaw(int32_t slot) const noexcept
{
    if (!inRange(slot))
        return {};
    return RawView(bytes_.data() + static_cast<size_t>(slot) * static_cast<size_t>(valueSize_),
                   static_cast<size_t>(valueSize_));
}

// With 4-byte values, going from 2 slots to 4 grows the array from 8 to 16 bytes and fills slots 2
// and 3 from slot 0. An unchanged count returns early and keeps the dirty flags.
void PatchStorageFixedSize::setPatchCount(int32_t count)
{
    if (count < 0 || count == slotCount())
        return;
    const size_t size = static_cast<size_t>(valueSize_);
    // Limited to the bytes that exist: with no slots there is no pattern to copy, and new slots
    // stay zero.
    std::vector<uint8_t> first(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(std::min(size, bytes_.size())));
    const int32_t kept = std::min(count, slotCount());
    bytes_.resize(static_cast<size_t>(count) * size);
    if (!first.empty())
        for (int32_t slot = kept; slot < count; ++slot)
            std::memcpy(bytes_.data() + static_cast<size_t>(slot) * size, first.data(), size);
    resizeFlags(count);
}

PatchStorageVariableSize::PatchStorageVariableSize(int32_t slotCount)
    : PatchStorageBase(slotCount), slots_(static_cast<size_t>(this->slotCount()))
{
}

bool PatchStorageVariableSize::SetValue(RawView value, int32_t slot) noexcept
{
    if (!inRange(slot))
        return false;
    Slot& stored = slots_[static_cast<size_t>(slot)];
    const auto size = static_cast<int32_t>(value.size());
    // An equal size means the block already has room, because data never holds fewer than size
    // bytes; this path therefore allocates nothing. Writing an empty value to an empty slot
    // reports no change.
    if (size == stored.size)
    {
        const bool changed = size > 0 && (!stored.hasData || std::memcmp(stored.data.data(), value.data(), value.size()) != 0);
        if (size > 0)
        {
            std::memcpy(stored.data.data(), value.data(), value.size());
            stored.hasData = true;
        }
        return changed;
    }
    try
    {
        // Resizing comes before any other change to the slot, so when memory runs out the old
        // value and its size are still intact.
        stored.data.resize(value.size());
    }
    catch (...)
    {
        return false;
    }
    if (size > 0)
        std::memcpy(stored.data.data(), value.data(), value.size());
    stored.size = size;
    stored.hasData = true;
    return true;
}

// The stream holds a 32-bit length followed by that many bytes. A negative length, or one beyond
// what the stream says is left, is refused before the slot is touched.
bool PatchStorageVariableSize::SetValue(vorn::hosting::my_input_stream& stream, int32_t slot) noexcept
{
    int32_t length = -1;
    stream >> length;
    const int32_t left = PayloadBytesLeft(stream);
    if (stream.failed() || length < 0 || (left >= 0 && length > left))
        return false;
    if (!inRange(slot))
    {
        // Skip the value so that entries after it still line up.
        uint8_t skip[64];
        // A length of 150 is skipped in reads of 64, 64 and 22 bytes.
        for (int32_t rest = length; rest > 0 && !stream.failed(); rest -= static_cast<int32_t>(sizeof skip))
            stream.Read(skip, static_cast<uint32_t>(std::min<int32_t>(rest, sizeof skip)));
        return false;
    }

    Slot& stored = slots_[static_cast<size_t>(slot)];
    uint8_t previous[8];
    // The old bytes must be saved here because the read below may overwrite them in place. Only
    // values of up to 8 bytes with an unchanged length are compared; the rest count as changed, so
    // an identical 12-byte value still returns true.
    const bool compare = length <= 8 && length == stored.size;
    if (compare && length > 0)
        std::memcpy(previous, stored.data.data(), static_cast<size_t>(length));

    try
    {
        if (left < 0)
        {
            // A stream that does not know its end: read aside, slice by slice, so a
            // bogus length neither allocates it all nor spoils the stored value.
            std::vector<uint8_t> incoming;
            constexpr int32_t sliceBytes = 1024;
            // A length of 2500 is read as 1024, 1024 and 452 bytes, and a stream that ends early
            // stops the growth at the slice that failed.
            for (int32_t done = 0; done < length && !stream.failed(); done += sliceBytes)
            {
                const int32_t slice = std::min(sliceBytes, length - done);
                incoming.resize(static_cast<size_t>(done + slice));
                stream.Read(incoming.data() + done, static_cast<uint32_t>(slice));
            }
            if (stream.failed())
                return false;
            if (incoming.size() > stored.data.size())
                stored.data.resize(incoming.size());
            std::copy(incoming.begin(), incoming.end(), stored.data.begin());
        }
        else
        {
            // A bigger block only when the value outgrows the one we have; shorter ones reuse it.
            if (static_cast<size_t>(length) > stored.data.size())
                stored.data.resize(static_cast<size_t>(length));
            if (length > 0)
                stream.Read(stored.data.data(), static_cast<uint32_t>(length));
        }
    }
    catch (...)
    {
        return false;
    }
    // The block may be longer than the value after a shorter write, so size, not data.size(), says
    // where the value ends.
    stored.size = length;
    stored.hasData = true;
    if (!compare)
        return true;
    return length > 0 && std::memcmp(previous, stored.data.data(), static_cast<size_t>(length)) != 0;
}

// An empty value and a slot outside the storage both give an empty view, so a caller cannot tell
// them apart by the result.
RawView PatchStorageVariableSize::GetValueRaw(int32_t slot) const noexcept
{
    if (!inRange(slot))
        return {};
    const Slot& stored = slots_[static_cast<size_t>(slot)];
    return stored.size > 0 ? RawView(stored.data.data(), static_cast<size_t>(stored.size)) : RawView{};
}

void PatchStorageVariableSize::setPatchCount(int32_t count)
{
    if (count < 0)
        return;
    Slot first = slots_.empty() ? Slot{} : slots_.front();
    // Drops bytes left over from an earlier, longer value, so the copies carry only the current
    // one.
    first.data.resize(static_cast<size_t>(first.size));
    slots_.assign(static_cast<size_t>(count), first);
    resizeFlags(count);
}
