#include "foundation/queued_users.h"

#include "foundation/message_queues.h"

#include <algorithm>
#include <limits>

namespace vorn::hosting {

namespace {

// Room a whole record needs beyond its own bytes before it is written in one piece.
constexpr int64_t wholeRecordMargin = 107;
// Room below which not even an announcement is started.
constexpr int64_t announcementMinimumFree = 97;

int32_t clampToInt32(int64_t value) noexcept {
    return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

} // namespace

QueuedUsers::QueuedUsers(int32_t period, int32_t interval) noexcept
    : period_(std::max(period, 1)), interval_(std::max(interval, 1)) {}

void QueuedUsers::addWaiter(QueClient* client) noexcept {
    client->next = nullptr;
    client->queued = true;
    if (head_ == nullptr) {
        head_ = tail_ = cursor_ = client;
        return;
    }
    tail_->next = client;
    tail_ = client;
}

void QueuedUsers::removeWaiter(QueClient* client) noexcept {
    if (client == nullptr || !client->queued)
        return;
    QueClient* previous = nullptr;
    bool beforeCursor = true;
    for (QueClient* at = head_; at != nullptr; previous = at, at = at->next) {
        if (at == cursor_)
            beforeCursor = false;
        if (at != client)
            continue;
        // Clients before the cursor were serviced this period and are counted for the rotation.
        if (beforeCursor && serviced_ > 0)
            --serviced_;
        if (previous != nullptr)
            previous->next = client->next;
        else
            head_ = client->next;
        if (tail_ == client)
            tail_ = previous;
        if (cursor_ == client)
            cursor_ = client->next;
        break;
    }
    client->next = nullptr;
    client->queued = false;
}

void QueuedUsers::clear() noexcept {
    for (QueClient* at = head_; at != nullptr;) {
        QueClient* next = at->next;
        at->next = nullptr;
        at->queued = false;
        at = next;
    }
    head_ = tail_ = cursor_ = nullptr;
    serviced_ = 0;
}

bool QueuedUsers::ServiceWaitersIncremental(IWriteableQue* queue, int32_t elapsed) {
    // A multi-part send holds the list until its last chunk is out.
    if (partState_ > 0) {
        my_msg_que_output_stream stream(*queue);
        const bool wrote = MultiPart_send(stream, queue->freeSpace());
        if (wrote)
            queue->Send();
        return wrote;
    }

    elapsed_ += elapsed;
    const int64_t time = int64_t{elapsed} + remainder_;
    // A block is about one interval: its budget is 0 or 1 without a division, one a block.
    int64_t budget = 0;
    if (time >= 0 && time < 2 * int64_t{interval_})
    {
        budget = time >= interval_ ? 1 : 0;
        remainder_ = static_cast<int32_t>(time - budget * interval_);
    }
    else
    {
        budget = time / interval_;
        remainder_ = static_cast<int32_t>(time % interval_);
    }

    // Most blocks nobody waits: the ring is looked at only for a client to service.
    if (cursor_ == nullptr || budget <= 0) {
        if (elapsed_ > period_)
            rotate();
        return false;
    }

    my_msg_que_output_stream stream(*queue);
    int64_t free = queue->freeSpace();
    const int64_t total = queue->totalSpace();
    bool wrote = false;
    while (cursor_ != nullptr && budget > 0) {
        QueClient* client = cursor_;
        const int64_t length = client->queryQueMessageLength(clampToInt32(free - headerLength));
        if (length + wholeRecordMargin >= total) {
            // It can never fit the ring whole.
            if (free < announcementMinimumFree)
                break;
            startMultiPartSend(client, stream, static_cast<int32_t>(length));
        } else if (length + wholeRecordMargin >= free) {
            break; // stays at the cursor until there is room
        } else {
            client->getQueMessage(stream, static_cast<int32_t>(length));
        }
        wrote = true;
        free -= length + headerLength;
        client->pending = false;
        ++serviced_;
        cursor_ = client->next;
        --budget;
    }

    if (elapsed_ > period_)
        rotate();

    if (wrote)
        queue->Send();
    return wrote;
}

void QueuedUsers::rotate() noexcept {
    elapsed_ %= period_;

    int32_t takenOff = 0;
    for (; takenOff < serviced_ && head_ != nullptr; ++takenOff) {
        QueClient* client = head_;
        head_ = client->next;
        if (head_ == nullptr)
            tail_ = nullptr;
        if (cursor_ == client)
            cursor_ = head_;
        client->next = nullptr;
        client->queued = false;
        // It asked again after it was serviced: back in line, once.
        if (client->pending)
            addWaiter(client);
    }
    serviced_ = 0;

    int32_t listed = 0;
    for (const QueClient* client = head_; client != nullptr; client = client->next)
        ++listed;
    const int32_t counted = takenOff + listed;

    if (cursor_ == nullptr)
        cursor_ = head_;

    // The time per client moves halfway towards the period shared among them.
    interval_ = (std::max(1, period_ / std::max(10, counted)) + interval_) / 2;
}

void QueuedUsers::startMultiPartSend(QueClient* client, my_output_stream& stream, int32_t length) {
    const int64_t recordLength = int64_t{std::max(length, 0)} + headerLength;
    outgoing_.resize(static_cast<std::size_t>(recordLength));
    memory_output_stream record(outgoing_);
    client->getQueMessage(record, length);

    const int32_t announcement[4] = {multiPartHandle, multiPartAnnounceId, 4, clampToInt32(recordLength)};
    stream.Write(announcement, sizeof announcement);
    partState_ = 1;
    sent_ = 0;
}

bool QueuedUsers::MultiPart_send(my_output_stream& stream, int32_t free) {
    if (partState_ == 0 || free <= 2 * safetyZoneLength)
        return false;
    const int64_t unsent = static_cast<int64_t>(outgoing_.size()) - sent_;
    const auto chunk = static_cast<int32_t>(std::min<int64_t>(free - safetyZoneLength, unsent));

    const int32_t header[3] = {multiPartHandle, multiPartChunkId, chunk};
    stream.Write(header, sizeof header);
    stream.Write(outgoing_.data() + sent_, static_cast<uint32_t>(chunk));

    sent_ += chunk;
    if (sent_ < static_cast<int64_t>(outgoing_.size())) {
        ++partState_;
    } else {
        partState_ = 0;
        sent_ = 0;
        outgoing_.clear(); // keeps its capacity for the next oversized record
    }
    return true;
}

} // namespace vorn::hosting
