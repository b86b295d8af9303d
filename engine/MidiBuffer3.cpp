#include "engine/MidiBuffer3.h"

#include <cstring>

namespace
{
constexpr int64_t ring = MidiBuffer3::ringWords;

// Words free for the writer; one word always stays unused so that equal indexes mean empty.
int64_t freeWords(int64_t read, int64_t write) noexcept
{
    const int64_t free = read - write - 1;
    return write >= read ? free + ring : free;
}
} // namespace

int64_t MidiBuffer3::loadTime(int64_t index) const noexcept
{
    int64_t time = 0;
    std::memcpy(&time, &buffer_[static_cast<size_t>(index)], sizeof time);
    return time;
}

int32_t MidiBuffer3::loadCount(int64_t index) const noexcept
{
    return buffer_[static_cast<size_t>(index + 2)];
}

bool MidiBuffer3::Add(int64_t timeStamp, const unsigned char* bytes, int32_t count) noexcept
{
    if (count < 0 || (count > 0 && !bytes))
        return false;
    const int64_t need = recordWords(count);
    const int64_t read = read_.load(std::memory_order_acquire);
    int64_t write = write_.load(std::memory_order_relaxed);

    for (;;)
    {
        const int64_t free = freeWords(read, write);
        if (free * 4 < int64_t{count} + 12)
            return false;

        const int64_t toEnd = ring - write;
        if (toEnd >= need)
            break;

        // The record would cross the end: cover the rest of the ring first. That needs every word up to the
        // end, so it cannot be done while the reader sits at word 0 or inside that stretch.
        if (free < toEnd)
            return false;
        if (toEnd >= headerWords)
        {
            const int64_t filler = fillerTime;
            std::memcpy(&buffer_[static_cast<size_t>(write)], &filler, sizeof filler);
            buffer_[static_cast<size_t>(write + 2)] = static_cast<int32_t>(toEnd * 4 - 12);
        }
        // With 1 or 2 words left nothing is written: the reader wraps there by itself.
        write = 0;
        write_.store(write, std::memory_order_release);
    }

    std::memcpy(&buffer_[static_cast<size_t>(write)], &timeStamp, sizeof timeStamp);
    buffer_[static_cast<size_t>(write + 2)] = count;
    if (count > 0)
        std::memcpy(&buffer_[static_cast<size_t>(write + 3)], bytes, static_cast<size_t>(count));
    write_.store((write + need) % ring, std::memory_order_release);
    return true;
}

bool MidiBuffer3::Peek(Record& record) noexcept
{
    int64_t read = read_.load(std::memory_order_relaxed);
    const int64_t write = write_.load(std::memory_order_acquire);

    while (read != write)
    {
        const int64_t toEnd = ring - read;
        if (toEnd < headerWords)
        {
            read = 0;
            read_.store(read, std::memory_order_release);
            continue;
        }
        const int64_t time = loadTime(read);
        const int32_t count = loadCount(read);
        const int64_t words = recordWords(count);
        if (count < 0 || words > toEnd)
        {
            // Not a record this writer made: drop everything published so far rather than read past the ring.
            read_.store(write, std::memory_order_release);
            return false;
        }
        if (time == fillerTime)
        {
            read = (read + words) % ring;
            read_.store(read, std::memory_order_release);
            continue;
        }
        record.time = time;
        record.size = count;
        record.bytes = reinterpret_cast<const unsigned char*>(&buffer_[static_cast<size_t>(read + 3)]);
        peekedWords_ = words;
        return true;
    }
    return false;
}

void MidiBuffer3::Pop() noexcept
{
    if (peekedWords_ <= 0)
        return;
    const int64_t read = read_.load(std::memory_order_relaxed);
    read_.store((read + peekedWords_) % ring, std::memory_order_release);
    peekedWords_ = 0;
}
