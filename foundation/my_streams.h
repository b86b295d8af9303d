#pragma once

// Byte writers and readers of message payloads: plain values as their bytes in
// host order, strings and byte vectors as an int32 count then the data.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace vorn::hosting {

class IWriteableQue;

/// A value written as its own bytes.
template <class T>
concept plain_stream_value = std::is_arithmetic_v<T> || std::is_enum_v<T>;

static_assert(sizeof(wchar_t) == 4, "wide texts travel as 4 bytes per character");

/// Abstract byte writer.
class my_output_stream {
public:
    virtual ~my_output_stream();
    /// Appends length raw bytes. // [writer thread]
    virtual void Write(const void* bytes, uint32_t length) = 0;

    /// Writes the value's bytes. // [writer thread]
    template <plain_stream_value T>
    my_output_stream& operator<<(T value) {
        Write(&value, sizeof value);
        return *this;
    }
    /// int32 byte count, then the UTF-8 bytes. // [writer thread]
    my_output_stream& operator<<(std::string_view text);
    /// int32 character count, then 4 bytes per character. // [writer thread]
    my_output_stream& operator<<(std::wstring_view text);
    /// int32 byte count, then the bytes. // [writer thread]
    my_output_stream& operator<<(const std::vector<uint8_t>& bytes);
    // Without these, a literal would pick the bool conversion over string_view.
    my_output_stream& operator<<(const char* text) { return *this << std::string_view(text); }
    my_output_stream& operator<<(const wchar_t* text) { return *this << std::wstring_view(text); }
};

/// Abstract byte reader. Streams that know their end read zeros past it and
/// report failed(); counted values longer than what is left read as empty.
class my_input_stream {
public:
    virtual ~my_input_stream();
    /// Copies the next length bytes. // [reader thread]
    virtual void Read(void* destination, uint32_t length) = 0;

    /// True once a read went past the end of the stream's data. // [reader thread]
    bool failed() const noexcept { return failed_; }

    /// Reads the value's bytes. // [reader thread]
    template <plain_stream_value T>
    my_input_stream& operator>>(T& value) {
        Read(&value, sizeof value);
        return *this;
    }
    /// Reads an int32 byte count and that many bytes. // [reader thread]
    my_input_stream& operator>>(std::string& text);
    /// Reads an int32 character count and 4 bytes per character. // [reader thread]
    my_input_stream& operator>>(std::wstring& text);
    /// Reads an int32 count, resizes (new bytes zero) and reads that many bytes. // [reader thread]
    my_input_stream& operator>>(std::vector<uint8_t>& bytes);

protected:
    void setFailed() noexcept { failed_ = true; }
    void clearFailed() noexcept { failed_ = false; }

private:
    template <class Container>
    void readCounted(Container& value, std::size_t elementSize);

    bool failed_ = false;
};

/// Writes into a queue; Write is the queue's pushString, so the caller checks the room.
class my_msg_que_output_stream final : public my_output_stream {
public:
    /// [writer thread]
    explicit my_msg_que_output_stream(IWriteableQue& queue) noexcept : queue_(queue) {}
    /// Pushes the bytes into the queue. // [writer thread]
    void Write(const void* bytes, uint32_t length) override;
    /// Publishes what was written (the queue's Send). // [writer thread]
    void Send() noexcept;

private:
    IWriteableQue& queue_;
};

/// Reads from a queue (Read is the queue's popString). With a limit set it reads
/// no further than the current record: past it, zeros and failed().
class my_msg_que_input_stream final : public my_input_stream {
public:
    /// [reader thread]
    explicit my_msg_que_input_stream(IWriteableQue& queue) noexcept : queue_(queue) {}
    /// Pops the bytes from the queue, up to the limit. // [reader thread]
    void Read(void* destination, uint32_t length) override;
    /// Bounds the following reads to bytes (the payload of one record) and clears failed(). // [reader thread]
    void setLimit(int32_t bytes) noexcept {
        remaining_ = bytes < 0 ? 0 : bytes;
        clearFailed();
    }
    /// Bytes left before the limit, or -1 without one. // [reader thread]
    int32_t remaining() const noexcept { return remaining_; }

private:
    IWriteableQue& queue_;
    int32_t remaining_ = -1;
};

/// Writes into a byte array at a position, never growing it: bytes past the end
/// are dropped and failed() is set.
class memory_output_stream final : public my_output_stream {
public:
    /// [any thread]
    explicit memory_output_stream(std::span<uint8_t> bytes, std::size_t position = 0) noexcept
        : bytes_(bytes), position_(position) {}
    /// Copies the bytes at the position and advances it. // [any thread]
    void Write(const void* bytes, uint32_t length) override;
    /// Current position. // [any thread]
    std::size_t position() const noexcept { return position_; }
    /// True once a write went past the end of the array. // [any thread]
    bool failed() const noexcept { return failed_; }

private:
    std::span<uint8_t> bytes_;
    std::size_t position_;
    bool failed_ = false;
};

/// Reads from a byte array at a position: past the end, zeros and failed().
class memory_input_stream final : public my_input_stream {
public:
    /// [any thread]
    explicit memory_input_stream(std::span<const uint8_t> bytes, std::size_t position = 0) noexcept
        : bytes_(bytes), position_(position) {}
    /// Copies the bytes at the position and advances it. // [any thread]
    void Read(void* destination, uint32_t length) override;
    /// Current position. // [any thread]
    std::size_t position() const noexcept { return position_; }

private:
    std::span<const uint8_t> bytes_;
    std::size_t position_;
};

} // namespace vorn::hosting
