/*
 * Turns strings and byte vectors into counted payload bytes and back, over a queue or a fixed byte
 * array. The shared operators reduce each value to Write or Read calls, count first, so a concrete
 * stream supplies just the raw transfer. A reader that runs out fills the rest with zeros and sets
 * a failure flag that stays set across later reads, so a caller can read several fields and check
 * once.
 */
#include "foundation/my_streams.h"

#include "foundation/lock_free_fifo.h"

#include <algorithm>
#include <cstring>

namespace vorn::hosting {

namespace {

// Counted values are read in slices, so a corrupt count costs no more memory
// than the data actually there.
constexpr std::size_t countedSlice = 4096;

} // namespace

template <class Container>
void my_input_stream::readCounted(Container& value, std::size_t elementSize) {
    int32_t count = 0;
    *this >> count;
    value.clear();
    if (count < 0)
        setFailed();
    // The flag may come from an earlier read or from a count cut short, so even a positive count
    // is not trusted here.
    if (count <= 0 || failed_)
        return;
    const auto total = static_cast<std::size_t>(count);
    while (value.size() < total) {
        const std::size_t start = value.size();
        // Slices are in elements, not bytes: a count of 10000 is read as 4096, 4096 and 1808.
        const std::size_t slice = std::min(countedSlice, total - start);
        value.resize(start + slice);
        Read(value.data() + start, static_cast<uint32_t>(slice * elementSize));
        if (failed_) {
            // A value cut short comes back empty, not padded with zeros; the bytes already taken
            // stay consumed.
            value.clear();
            return;
        }
    }
}

my_output_stream::~my_output_stream() = default;

my_output_stream& my_output_stream::operator<<(std::string_view text) {
    *this << static_cast<int32_t>(text.size());
    Write(text.data(), static_cast<uint32_t>(text.size()));
    return *this;
}

my_output_stream& my_output_stream::operator<<(std::wstring_view text) {
    *this << static_cast<int32_t>(text.size());
    // The count is in characters but the length in bytes: 3 characters give a count of 3 and 12
    // bytes.
    Write(text.data(), static_cast<uint32_t>(text.size() * sizeof(wchar_t)));
    return *this;
}

my_output_stream& my_output_stream::operator<<(const std::vector<uint8_t>& bytes) {
    *this << static_cast<int32_t>(bytes.size());
    Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return *this;
}

my_input_stream::~my_input_stream() = default;

my_input_stream& my_input_stream::operator>>(std::string& text) {
    readCounted(text, 1);
    return *this;
}

my_input_stream& my_input_stream::operator>>(std::wstring& text) {
    readCounted(text, sizeof(wchar_t));
    return *this;
}

my_input_stream& my_input_stream::operator>>(std::vector<uint8_t>& bytes) {
    readCounted(bytes, 1);
    return *this;
}

void my_msg_que_output_stream::Write(const void* bytes, uint32_t length) {
    queue_.pushString(static_cast<int32_t>(length), bytes);
}

void my_msg_que_output_stream::Send() noexcept { queue_.Send(); }

void my_msg_que_input_stream::Read(void* destination, uint32_t length) {
    uint32_t taken = length;
    // A negative remaining_ means no limit. With 6 bytes left, a read of 8 pops 6 and zeroes 2,
    // leaving the next record's header in the queue.
    if (remaining_ >= 0) {
        taken = std::min(length, static_cast<uint32_t>(remaining_));
        remaining_ -= static_cast<int32_t>(taken);
    }
    queue_.popString(static_cast<int32_t>(taken), destination);
    if (taken < length) {
        std::memset(static_cast<uint8_t*>(destination) + taken, 0, length - taken);
        setFailed();
    }
}

void memory_output_stream::Write(const void* bytes, uint32_t length) {
    // The starting position may lie past the end, where the unsigned subtraction would wrap.
    const std::size_t room = position_ < bytes_.size() ? bytes_.size() - position_ : 0;
    const std::size_t taken = std::min<std::size_t>(length, room);
    if (taken > 0)
        std::memcpy(bytes_.data() + position_, bytes, taken);
    position_ += taken;
    if (taken < length)
        failed_ = true;
}

void memory_input_stream::Read(void* destination, uint32_t length) {
    const std::size_t left = position_ < bytes_.size() ? bytes_.size() - position_ : 0;
    const std::size_t taken = std::min<std::size_t>(length, left);
    auto* target = static_cast<uint8_t*>(destination);
    if (taken > 0)
        std::memcpy(target, bytes_.data() + position_, taken);
    // Advances by the bytes copied, not those asked for.
    position_ += taken;
    if (taken < length) {
        std::memset(target + taken, 0, length - taken);
        setFailed();
    }
}

} // namespace vorn::hosting
