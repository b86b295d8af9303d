#pragma once

// The framed queues between the GUI and the engine. A record is
//   int32 handle | int32 id | int32 payload length | payload
// in host byte order. Handle -99 carries multi-part transfers: "MPAR" announces
// the byte size of the inner record (header included), "MPCK" carries its next bytes.

#include "foundation/conversion.h"
#include "foundation/lock_free_fifo.h"
#include "foundation/my_streams.h"
#include "foundation/queued_users.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vorn::hosting {

/// Bytes of a record header.
inline constexpr int32_t queRecordHeaderLength = 12;
/// Handle of the records of a multi-part transfer.
inline constexpr int32_t multiPartHandle = -99;
inline constexpr int32_t multiPartAnnounceId = id_to_long("MPAR");
inline constexpr int32_t multiPartChunkId = id_to_long("MPCK");
/// Largest inner record a multi-part transfer may announce (64 MiB, far above any preset
/// or blob the two sides exchange); larger ones are dropped.
inline constexpr int32_t maxMultiPartLength = 64 << 20;

/// Receiver of the records of a queue.
class interThreadQueUser {
public:
    /// True when it has read the payload; false makes the queue skip it. // [reader thread]
    virtual bool onQueMessageReady(int32_t handle, int32_t id, my_input_stream& payload) = 0;

protected:
    ~interThreadQueUser() = default;
};

/// A ring with the record framing and the reassembly of multi-part transfers.
class interThreadQue final : public InterThreadQueBase {
public:
    /// Allocates the ring; nothing pending. // [any thread, before sharing]
    explicit interThreadQue(int32_t size);

    interThreadQue(const interThreadQue&) = delete;
    interThreadQue& operator=(const interThreadQue&) = delete;

    /// The ring's size - 1. // [any thread]
    int32_t totalSpace() const noexcept override { return ring_.totalSpace(); }
    /// Room for the writer. // [writer thread]
    int32_t freeSpace() const noexcept override { return ring_.freeSpace(); }
    /// Copies bytes in; the caller checks freeSpace() first. // [writer thread]
    void pushString(int32_t length, const void* bytes) noexcept override { ring_.pushString(length, bytes); }
    /// Publishes what was pushed. // [writer thread]
    void Send() noexcept override { ring_.Send(); }
    /// Copies published bytes out. // [reader thread]
    void popString(int32_t length, void* destination) noexcept override { ring_.popString(length, destination); }
    /// Nothing published is left. // [reader thread]
    bool isEmpty() const noexcept override { return ring_.isEmpty(); }
    /// Published bytes not read yet. // [reader thread]
    int32_t readyBytes() const noexcept override { return ring_.readyBytes(); }
    /// Empties the ring and forgets a half-read record; a multi-part transfer in progress
    /// is dropped when its next chunk no longer fits. // [any thread, while neither side runs]
    void Reset() noexcept override;

    /// Hands every complete record to user (null skips them); a header whose payload
    /// is not all published waits for a later call. A header whose length is negative or
    /// could never fit the ring drops everything published so far. // [reader thread]
    void pollMessage(interThreadQueUser* user);

    /// Headers dropped as impossible since construction. // [reader thread]
    int32_t corruptHeaders() const noexcept { return corruptHeaders_; }
    /// Bytes held for reassembling multi-part transfers; only chunks that came make it grow. // [reader thread]
    std::size_t reassemblyCapacity() const noexcept { return reassembly_.capacity(); }

    /// Dispatches the record whose header was just taken out; stream reads from the ring. // [reader thread]
    void ProcessMessage(interThreadQueUser* user, my_msg_que_input_stream& stream);

private:
    void processMultiPart(interThreadQueUser* user, my_msg_que_input_stream& stream);
    void dropTransfer() noexcept;
    bool impossibleLength(int32_t length) const noexcept;
    void dropCorruption() noexcept;

    lock_free_fifo ring_;
    bool headerPending_ = false;
    int32_t currentHandle_ = 0;
    int32_t currentId_ = 0;
    int32_t currentLength_ = 0;
    // Grows only as chunks arrive and keeps its capacity across transfers, so an
    // announcement alone allocates nothing.
    std::vector<uint8_t> reassembly_;
    int64_t announced_ = 0;
    int32_t chunkCount_ = 0;
    int64_t received_ = 0;
    int32_t corruptHeaders_ = 0;
};

} // namespace vorn::hosting
