/*
 * Lets parameter code run on the test's own thread without an application around it. TestServices
 * installs itself as the ParameterServices for its lifetime and hands out a queue and a list of
 * waiting senders. After a parameter has changed, a test calls service() so that the senders write
 * into the queue, then records() to turn the messages into Record values that are read by byte
 * offset. RecordingManager and Watcher capture the other direction, the notifications that a
 * change sends to observers and views.
 */
#pragma once

// A parameter's surroundings for tests: services that hand out a real
// GUI-to-engine queue and waiting-senders list while "the engine runs", a patch
// manager that records what its observers would hear, a watcher, and readers of
// the records written into the queue.

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/message_queues.h"
#include "parameters/CPatchManager.h"
#include "parameters/IPluginGui.h"
#include "parameters/ParameterServices.h"
#include "parameters/PatchParameter.h"
#include "registry/InterfaceObject.h"

namespace parameters_test
{

// One message from the queue, with its payload copied out so that it stays readable after the
// stream is gone.
struct Record
{
    int32_t handle = 0;
    int32_t id = 0;
    std::vector<uint8_t> payload;

    template <class T>
    T at(std::size_t offset) const
    {
        // A read that would pass the end yields a zero value: four bytes at offset 2 of a
        // five-byte payload would need six.
        T value{};
        // The bytes are copied because the offset need not be aligned for T; T must therefore be
        // trivially copyable.
        if (offset + sizeof(T) <= payload.size())
            std::memcpy(&value, payload.data() + offset, sizeof(T));
        return value;
    }
};

class Collector final : public vorn::hosting::interThreadQueUser
{
public:
    bool onQueMessageReady(int32_t handle, int32_t id, vorn::hosting::my_input_stream& payload) override
    {
        Record record{handle, id, {}};
        // The size is asked of the concrete stream type. The cast is unchecked, so this collector
        // fits only messages delivered by the queue's own poll.
        auto& stream = static_cast<vorn::hosting::my_msg_que_input_stream&>(payload);
        record.payload.resize(static_cast<std::size_t>(stream.remaining()));
        // An empty vector may have a null data pointer, so an empty payload skips the read.
        if (!record.payload.empty())
            payload.Read(record.payload.data(), static_cast<uint32_t>(record.payload.size()));
        records.push_back(std::move(record));
        return true;
    }
    std::vector<Record> records;
};

/// The engine's side of the application as a parameter sees it.
class TestServices final : public ParameterServices
{
public:
    // The members are built before the constructor body runs, so queue and list exist by the time
    // the services are installed. The default queue size is 65536 bytes.
    explicit TestServices(int32_t queueBytes = 1 << 16) : queue(queueBytes) { installParameterServices(this); }
    ~TestServices() override
    {
        users.clear();
        // This installs null, not whatever was installed before, so two instances should not
        // overlap.
        installParameterServices(nullptr);
    }

    // Clearing `running` makes this and the senders list null together, which is how a test plays
    // a stopped engine.
    vorn::hosting::IWriteableQue* MessageQueToDsp(CPatchManager&) override { return running ? &queue : nullptr; }
    vorn::hosting::QueuedUsers* PendingDspClients(CPatchManager&) override { return running ? &users : nullptr; }
    void setDocModified(CPatchManager&) override { ++docModified; }
    void invalidateDsp(CPatchManager&) override { ++rebuilds; }
    void editParameter(CPatchManager&, PatchParameter_base&) override { ++editRequests; }
    bool containerIgnoresProgramChange(const void*) override { return containerIgnores; }
    // Every non-null module gets the same handle, so tests cannot tell modules apart by it.
    int32_t moduleHandle(const void* module) override { return module ? moduleHandleValue : -1; }

    /// Lets every waiting sender write, as the application's tick does. // [test thread]
    void service() { users.ServiceWaitersIncremental(&queue, 200000); }
    /// Every record written so far. // [test thread]
    std::vector<Record> records()
    {
        Collector collector;
        queue.pollMessage(&collector);
        return collector.records;
    }

    bool running = true;
    bool containerIgnores = false;
    int32_t moduleHandleValue = 5;
    int docModified = 0;
    int rebuilds = 0;
    int editRequests = 0;
    vorn::hosting::interThreadQue queue;
    vorn::hosting::QueuedUsers users{100000, 1};
};

struct Update
{
    int32_t field;
    int32_t voice;
    std::vector<uint8_t> bytes;
};

// The override replaces the forwarding to registered observers, so those hear nothing from this
// manager; updates are only stored. It has no container behind it.
class RecordingManager final : public CPatchManager
{
public:
    RecordingManager() : CPatchManager(nullptr) {}
    void OnParameterUpdate(PatchParameter_base*, int32_t field, int32_t voice, const void* data, int32_t size) override
    {
        const auto* bytes = static_cast<const uint8_t*>(data);
        // Null data makes both iterators null and gives an empty vector, whatever the size says.
        // Otherwise the bytes are copied, so the record does not depend on the caller's buffer.
        updates.push_back({field, voice, std::vector<uint8_t>(bytes, bytes ? bytes + size : bytes)});
    }
    int count(int32_t field) const
    {
        int n = 0;
        for (const Update& u : updates)
            n += u.field == field ? 1 : 0;
        return n;
    }
    std::vector<Update> updates;
};

// The first argument of the call is not recorded, so a test that must tell parameters apart needs
// one watcher for each.
class Watcher final : public IPluginGui
{
public:
    void OnParamUpdateFromHost(int32_t, int32_t field, int32_t voice, const void* data, int32_t size) override
    {
        const auto* bytes = static_cast<const uint8_t*>(data);
        updates.push_back({field, voice, std::vector<uint8_t>(bytes, bytes ? bytes + size : bytes)});
    }
    std::vector<Update> updates;
};

inline parameter_description describe(uint8_t datatype, const wchar_t* defaultValue = L"", const wchar_t* metaData = L"",
                                       int32_t flags = 0)
{
    parameter_description description;
    description.id = 3;
    description.datatype = datatype;
    description.defaultValue = defaultValue;
    description.metaData = metaData;
    // PERSISTANT is added to whatever flags the caller passes.
    description.flags = flags | parameter_description::PERSISTANT;
    return description;
}

/// A module parameter of kind `Kind` held by `manager`, with its patch memory, following program changes.
template <class Kind>
std::unique_ptr<Kind> makeParameter(CPatchManager& manager, const parameter_description& description, int32_t handle = 30)
{
    // The static only supplies a non-null owner address; parameters of the same kind share it.
    static const int module = 0;
    auto parameter = std::make_unique<Kind>(&module, description);
    // This must come before the patch memory is made, because it decides whether there is room for
    // one program or for 128. The parameter is pointed at the manager but not added to it, so the
    // caller owns it.
    parameter->setIgnoreProgramChange((description.flags & parameter_description::IGNORE_PATCH_CHANGE) != 0);
    parameter->setHandle(handle);
    parameter->setPatchManager(&manager);
    parameter->InitializePatchMemory(true);
    return parameter;
}

// T must have exactly the size of the kind's value, since a write of another size is ignored.
// Patch -1 writes to the current program.
template <class T>
void setValue(PatchParameter_base& parameter, T value, int32_t voice = 0, int32_t patch = -1)
{
    parameter.SetValueRaw(FT_VALUE, &value, sizeof value, voice, patch);
}

inline void setText(PatchParameter_base& parameter, const std::wstring& text, int32_t voice = 0, int32_t patch = -1)
{
    // The length is in bytes and leaves out the terminator.
    parameter.SetValueRaw(FT_VALUE, text.data(), static_cast<int32_t>(text.size() * sizeof(wchar_t)), voice, patch);
}

using IntParameter = PatchParameter<int32_t, MetaData_int>;
using FloatParameter = PatchParameter<float, MetaData_ranged<float>>;
using BoolParameter = PatchParameter<bool, MetaData_none>;
using EnumParameter = PatchParameter<int32_t, MetaData_enum>;
using TextParameter = PatchParameter<std::wstring, MetaData_filename>;
using BlobParameter = PatchParameter<MpBlob, MetaData_none>;

} // namespace parameters_test
