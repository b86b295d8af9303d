#pragma once

// Careful readers of GUI-to-engine message payloads: every count is checked
// against what the record holds, negative counts are rejected, and the caller's
// buffer is reused so that steady traffic does not allocate on the audio thread.

#include <cstdint>
#include <string>

namespace vorn::hosting
{
class my_input_stream;
}

/// Bytes left in the record being read, or -1 when the stream does not know. // [audio thread]
int32_t PayloadBytesLeft(vorn::hosting::my_input_stream& stream) noexcept;

/// Reads an int32 character count and that many 32-bit characters into `text`, reusing its capacity.
/// False (text empty) for a negative count, a count larger than the record holds, or a short record. // [audio thread]
bool ReadCountedText(vorn::hosting::my_input_stream& stream, std::wstring& text) noexcept;

/// Reads an int32 byte count and that many bytes into `bytes`, reusing its capacity; false as above. // [audio thread]
bool ReadCountedBytes(vorn::hosting::my_input_stream& stream, std::string& bytes) noexcept;
