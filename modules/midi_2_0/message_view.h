#pragma once

// A borrowed run of MIDI bytes (one MIDI 1.0 message or one or more MIDI 2.0
// packets) and the function that converters hand their output to.

#include <cstddef>
#include <cstdint>
#include <functional>

namespace vorn::midi
{
/// Pointer to the first byte and a byte count; never owns the bytes.
struct message_view
{
    const uint8_t* data = nullptr;
    uint64_t size = 0;

    message_view() = default;
    message_view(const uint8_t* bytes, uint64_t count) noexcept : data(bytes), size(count) {}
    template <size_t N>
    message_view(const uint8_t (&bytes)[N]) noexcept : data(bytes), size(N) {}

    const uint8_t* begin() const noexcept { return data; }
    const uint8_t* end() const noexcept { return data + size; }
    uint8_t operator[](uint64_t i) const noexcept { return data[i]; }
    bool empty() const noexcept { return size == 0 || data == nullptr; }
};

/// True for a Universal MIDI Packet: 4 or more bytes whose message type (first nibble) is 0 to 5.
inline bool isUniversalPacket(const message_view& message) noexcept
{
    return message.size >= 4 && message.data && (message.data[0] >> 4) <= 5;
}
} // namespace vorn::midi

namespace vorn::midi_2_0
{
/// Receives each message a converter produces, with the input's time stamp; the bytes live only
/// during the call.
using Sink = std::function<void(const midi::message_view&, int32_t)>;
} // namespace vorn::midi_2_0
