/*
 * Packs message bytes back to back in one buffer, with time, offset and length kept per message,
 * so add allocates nothing.
 */
#include "engine/PendingMidiStore.h"

#include <cstring>

void PendingMidiStore::reserve(size_t messages, size_t bytes)
{
    entries_.assign(messages, Entry{});
    bytes_.assign(bytes, 0);
    clear();
}

void PendingMidiStore::release()
{
    clear();
    std::vector<Entry>().swap(entries_);
    std::vector<unsigned char>().swap(bytes_);
}

bool PendingMidiStore::add(int timeMs, const unsigned char* bytes, int length) noexcept
{
    if (!bytes || length <= 0)
        return false;
    const auto size = static_cast<size_t>(length);
    // usedBytes_ never exceeds the buffer's size, so the subtraction cannot wrap: with 10 bytes
    // reserved and 8 used, a 3-byte message fails.
    if (count_ >= entries_.size() || size > bytes_.size() - usedBytes_)
    {
        dropped_.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    std::memcpy(bytes_.data() + usedBytes_, bytes, size);
    entries_[count_++] = Entry{timeMs, static_cast<uint32_t>(usedBytes_), length};
    usedBytes_ += size;
    return true;
}
