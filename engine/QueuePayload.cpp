/*
 * Reads a count, then that many elements, through one template shared by wide text and byte
 * strings; failures leave the buffer empty, and no exception escapes.
 */
#include "engine/QueuePayload.h"

#include <algorithm>

#include "foundation/my_streams.h"

namespace
{
// Unknown lengths are read slice by slice, so a bogus count grows the buffer only
// as far as the record really reaches.
constexpr int64_t sliceBytes = 1024;

template <class Container>
bool readCounted(vorn::hosting::my_input_stream& stream, Container& value) noexcept
{
    using Element = typename Container::value_type;
    value.clear();
    int32_t count = -1;
    stream >> count;
    if (stream.failed() || count < 0)
        return false;

    // Widened first, since a large count times the element size can overflow 32 bits.
    const int64_t bytes = static_cast<int64_t>(count) * static_cast<int64_t>(sizeof(Element));
    const int32_t left = PayloadBytesLeft(stream);
    // A negative left means the stream cannot tell, so only the slices below limit the growth.
    if (left >= 0 && bytes > left)
        return false;

    try
    {
        int64_t done = 0;
        while (done < count)
        {
            // With 4-byte elements a slice holds 256, so a count of 600 is read as 256, 256 and
            // 88.
            const int64_t slice = std::min<int64_t>(count - done, sliceBytes / static_cast<int64_t>(sizeof(Element)));
            value.resize(static_cast<size_t>(done + slice));
            stream.Read(value.data() + done, static_cast<uint32_t>(slice * static_cast<int64_t>(sizeof(Element))));
            if (stream.failed())
            {
                value.clear();
                return false;
            }
            done += slice;
        }
    }
    catch (...)
    {
        // resize can throw, which must not leave this noexcept function.
        value.clear();
        return false;
    }
    return true;
}
} // namespace

int32_t PayloadBytesLeft(vorn::hosting::my_input_stream& stream) noexcept
{
    if (auto* queued = dynamic_cast<vorn::hosting::my_msg_que_input_stream*>(&stream))
        return queued->remaining();
    return -1;
}

bool ReadCountedText(vorn::hosting::my_input_stream& stream, std::wstring& text) noexcept
{
    return readCounted(stream, text);
}

bool ReadCountedBytes(vorn::hosting::my_input_stream& stream, std::string& bytes) noexcept
{
    return readCounted(stream, bytes);
}
