#include "foundation/message_queues.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace vorn::hosting {

interThreadQue::interThreadQue(int32_t size) : ring_(size) {}

void interThreadQue::Reset() noexcept {
    ring_.Reset();
    headerPending_ = false;
    currentHandle_ = 0;
    currentId_ = 0;
    currentLength_ = 0;
}

void interThreadQue::pollMessage(interThreadQueUser* user) {
    my_msg_que_input_stream stream(ring_);
    // Published bytes known to be there; the shared position is loaded again only
    // when these run short.
    int32_t ready = ring_.readyBytes();
    const auto enough = [&](int32_t needed) {
        if (ready < needed)
            ready = ring_.readyBytes();
        return ready >= needed;
    };

    if (headerPending_) {
        if (!enough(currentLength_))
            return;
        headerPending_ = false;
        ProcessMessage(user, stream);
        ready -= std::max(currentLength_, 0);
    }
    for (;;) {
        if (!enough(queRecordHeaderLength))
            return;
        int32_t header[3];
        ring_.popString(queRecordHeaderLength, header);
        ready -= queRecordHeaderLength;
        currentHandle_ = header[0];
        currentId_ = header[1];
        currentLength_ = header[2];
        if (impossibleLength(currentLength_)) {
            dropCorruption();
            ready = 0;
            continue; // whatever the writer publishes next is read as a fresh record
        }
        if (!enough(currentLength_)) {
            headerPending_ = true;
            return;
        }
        ProcessMessage(user, stream); // takes exactly the payload out
        ready -= std::max(currentLength_, 0);
    }
}

void interThreadQue::ProcessMessage(interThreadQueUser* user, my_msg_que_input_stream& stream) {
    // The receiver sees this record's payload and nothing beyond it.
    stream.setLimit(currentLength_);
    if (currentHandle_ == multiPartHandle)
        processMultiPart(user, stream);
    else if (user != nullptr)
        user->onQueMessageReady(currentHandle_, currentId_, stream);
    // Whatever was not read (all of it when the receiver declined) is skipped,
    // so the next read starts at the next record's header.
    ring_.skip(stream.remaining());
}

void interThreadQue::processMultiPart(interThreadQueUser* user, my_msg_que_input_stream& stream) {
    if (currentId_ == multiPartAnnounceId) {
        int32_t size = 0;
        stream >> size;
        // An inner record shorter than its own header, or larger than any sender
        // makes, can only come from a damaged stream.
        if (stream.failed() || size < queRecordHeaderLength || size > maxMultiPartLength) {
            dropTransfer();
            return;
        }
        reassembly_.clear();
        announced_ = size;
        received_ = 0;
        chunkCount_ = 1;
        return;
    }
    if (currentId_ != multiPartChunkId)
        return;

    if (chunkCount_ == 0)
        return; // no announcement: nothing to add it to
    const int64_t length = currentLength_ < 0 ? 0 : currentLength_;
    if (received_ + length > announced_) {
        dropTransfer(); // as after a Reset in the middle of a transfer
        return;
    }
    const auto needed = static_cast<std::size_t>(received_ + length);
    if (needed > reassembly_.capacity()) {
        // Doubling keeps a large transfer from copying its bytes once per chunk; the
        // announced size bounds it, and only bytes that came make it grow.
        const std::size_t grown = std::max(needed, 2 * reassembly_.capacity());
        try {
            reassembly_.reserve(std::min(grown, static_cast<std::size_t>(announced_)));
        } catch (const std::bad_alloc&) {
            dropTransfer();
            return;
        }
    }
    reassembly_.resize(needed);
    stream.Read(reassembly_.data() + received_, static_cast<uint32_t>(length));
    ++chunkCount_;
    received_ += length;
    if (received_ < announced_)
        return;

    int32_t innerHeader[2];
    std::memcpy(innerHeader, reassembly_.data(), sizeof innerHeader);
    if (user != nullptr) {
        memory_input_stream inner(reassembly_, queRecordHeaderLength);
        user->onQueMessageReady(innerHeader[0], innerHeader[1], inner);
    }
    dropTransfer();
}

void interThreadQue::dropTransfer() noexcept {
    reassembly_.clear(); // keeps its capacity: no allocation for the next transfer of this size
    announced_ = 0;
    chunkCount_ = 0;
    received_ = 0;
}

bool interThreadQue::impossibleLength(int32_t length) const noexcept {
    // A record must fit the ring whole: larger ones travel as multi-part chunks.
    return length < 0 || length > ring_.totalSpace() - queRecordHeaderLength;
}

void interThreadQue::dropCorruption() noexcept {
    // Waiting for such a payload would stop the ring for good; what was published
    // with the header cannot be framed any more.
    ring_.skip(ring_.readyBytes());
    ++corruptHeaders_;
    dropTransfer();
}

} // namespace vorn::hosting
