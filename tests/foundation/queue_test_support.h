#pragma once

// Receivers, senders and sinks shared by the queue tests.

#include "foundation/message_queues.h"

#include <cstdint>
#include <vector>

namespace queue_test {

using namespace vorn::hosting;

/// Test payloads are self-describing: an int32 count and that many bytes.
inline int32_t payloadLength(const std::vector<uint8_t>& body) { return static_cast<int32_t>(body.size()) + 4; }

inline std::vector<uint8_t> pattern(std::size_t size, uint8_t seed = 1) {
    std::vector<uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(seed + i * 7);
    return bytes;
}

/// Writes the record header and the counted body straight into a queue.
inline void pushRecord(IWriteableQue& queue, int32_t handle, int32_t id, const std::vector<uint8_t>& body) {
    my_msg_que_output_stream stream(queue);
    stream << handle << id << payloadLength(body) << body;
}

struct Received {
    int32_t handle;
    int32_t id;
    std::vector<uint8_t> body;
    bool failed;
};

/// Reads the counted body of every record it accepts.
class RecordingUser : public interThreadQueUser {
public:
    bool onQueMessageReady(int32_t handle, int32_t id, my_input_stream& payload) override {
        Received r{handle, id, {}, false};
        payload >> r.body;
        r.failed = payload.failed();
        records.push_back(std::move(r));
        return true;
    }

    std::vector<Received> records;
};

/// A sender with one record of a counted body.
class TestClient final : public QueClient {
public:
    TestClient(int32_t handle_, std::vector<uint8_t> body_) : handle(handle_), body(std::move(body_)) {}

    int32_t queryQueMessageLength(int32_t available) override {
        lastAvailable = available;
        return payloadLength(body);
    }
    void getQueMessage(my_output_stream& stream, int32_t length) override {
        stream << handle << id << length << body;
        ++writes;
    }

    int32_t handle;
    int32_t id = id_to_long("test");
    std::vector<uint8_t> body;
    int32_t lastAvailable = 0;
    int writes = 0;
};

/// What the owner of a waiting list does when a client asks for service.
inline void request(QueuedUsers& list, QueClient& client) {
    client.pending = true;
    if (!client.queued)
        list.addWaiter(&client);
}

/// Collects everything written to it.
class ByteSink : public my_output_stream {
public:
    void Write(const void* data, uint32_t length) override {
        const auto* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + length);
    }
    std::vector<uint8_t> bytes;
};

} // namespace queue_test
