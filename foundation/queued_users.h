#pragma once

// Senders waiting for room in a queue, serviced on the thread that writes it.
// Records too large for the ring leave as an "MPAR" announcement followed by
// "MPCK" chunks.

#include <cstdint>
#include <vector>

namespace vorn::hosting {

class IWriteableQue;
class my_output_stream;

/// An object that waits for room to write one record.
class QueClient {
public:
    /// Payload length of the record it wants to write; available is a hint. // [writer thread]
    virtual int32_t queryQueMessageLength(int32_t available) = 0;
    /// Writes the whole record (12-byte header, then length payload bytes). // [writer thread]
    virtual void getQueMessage(my_output_stream& stream, int32_t length) = 0;

    QueClient* next = nullptr; ///< link in a waiting list
    bool queued = false;       ///< in a waiting list
    bool pending = false;      ///< has a record to send

protected:
    ~QueClient() = default;
};

/// A waiting list with its service budget and its multi-part send in progress.
/// Time is in the caller's unit: samples on the engine side, 100000 per tick on the GUI side.
class QueuedUsers {
public:
    static constexpr int32_t headerLength = 12;
    /// Room each chunk leaves to other records.
    static constexpr int32_t safetyZoneLength = 50 * headerLength;

    /// An empty list; period and interval are clamped to at least 1. // [writer thread]
    QueuedUsers(int32_t period, int32_t interval) noexcept;

    /// Appends a client at the tail (head and cursor of an empty list) and marks it queued;
    /// setting its pending flag is the caller's business. // [writer thread]
    void addWaiter(QueClient* client) noexcept;
    /// Takes a client off the list (one that is going away); a client not listed is left alone. // [writer thread]
    void removeWaiter(QueClient* client) noexcept;
    /// Takes every client off the list, as when the queue's reader stops. // [writer thread]
    void clear() noexcept;

    /// Lets waiting clients write into queue within the budget elapsed buys, then publishes;
    /// true when anything was written. // [writer thread]
    bool ServiceWaitersIncremental(IWriteableQue* queue, int32_t elapsed);

    /// Takes the client's record of length payload bytes into the outgoing buffer and writes
    /// its "MPAR" announcement. // [writer thread]
    void startMultiPartSend(QueClient* client, my_output_stream& stream, int32_t length);

    /// Writes the next "MPCK" chunk when more than 2 x safetyZoneLength bytes are free;
    /// true when one was written. // [writer thread]
    bool MultiPart_send(my_output_stream& stream, int32_t free);

    /// Time granted to each serviced client. // [writer thread]
    int32_t interval() const noexcept { return interval_; }
    /// 0 when idle, else 1 plus the chunks written of the current multi-part send. // [writer thread]
    int32_t partState() const noexcept { return partState_; }
    /// First client of the list. // [writer thread]
    QueClient* head() const noexcept { return head_; }
    /// Next client to service. // [writer thread]
    QueClient* cursor() const noexcept { return cursor_; }

private:
    void rotate() noexcept;

    int32_t period_;
    QueClient* head_ = nullptr;
    QueClient* tail_ = nullptr;
    QueClient* cursor_ = nullptr;
    int64_t elapsed_ = 0;
    int32_t interval_;
    int32_t remainder_ = 0;
    int32_t serviced_ = 0;
    std::vector<uint8_t> outgoing_;
    int32_t partState_ = 0;
    int64_t sent_ = 0;
};

} // namespace vorn::hosting
