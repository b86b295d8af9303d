/*
 * Tests drive modules through RunBlocks, which sets the block clocks and calls DoProcess on each
 * slot not marked asleep. Modules enter through InsertBlockDev, which also wakes them;
 * SuspendModule only marks the slot, so run indexes stay valid. Pins have no buffers until they
 * have registered and AssignPinBuffers has run, so that call must come before blocks that touch
 * audio. What the engine writes to the shell's queue waits there until TakeRecords drains it.
 */
#pragma once

// A small stand-in for the engine's audio master and its host, enough to run
// modules block by block: a run list with sleep bits, the handle registry, pin
// buffers and the shared tables, and a host whose engine-to-GUI queue the tests
// read back.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/EventProcessor.h"
#include "engine/IMvAudioMaster.h"
#include "engine/audio_master_stub.h"
#include "engine/IMvShellDsp.h"
#include "engine/IPinBufferRegistry.h"
#include "engine/SharedTables.h"
#include "engine/UPlug.h"
#include "foundation/message_queues.h"

namespace enginetest
{

/// One record read back from the engine-to-GUI queue.
struct QueueRecord
{
    int32_t handle = 0;
    int32_t id = 0;
    std::vector<uint8_t> payload;
};

// The queue user base is private because only the shell's own polling, which passes itself as
// receiver, needs the callback.
class FakeShell : public IMvShellDsp, private vorn::hosting::interThreadQueUser
{
public:
    explicit FakeShell(int32_t queueSize = 1 << 16) : toGui_(queueSize) {}

    vorn::hosting::IWriteableQue* MessageQueToGui() override { return &toGui_; }
    void ServiceDspRingBuffers() override {}
    void ServiceDspWaiters2(int) override {}
    void RequestQue(vorn::hosting::QueClient*, bool) override {}
    void NeedTempo() override {}
    std::wstring ResolveFilename(const std::wstring& name, const std::wstring&) override { return name; }
    std::wstring getDefaultPath(const std::wstring&) override { return {}; }
    void DoAsyncRestart() override {}
    void OnSaveStateDspStalled() override {}
    void OnFadeOutComplete() override {}
    void MvMessageBox(const std::wstring&, const std::wstring&, int) override {}
    // Hands out the shell's own map, so entries the engine writes remain after the call.
    std::unordered_map<int, int>& GetModuleLatencies() override { return latencies_; }
    PinDefaultChanges* getExtraPinDefaultChanges() override { return &pinDefaults; }
    int RegisterIoModule(ISpecialIoModule*) override { return 0; }
    void onSetParameter(int, int, RawView, int) override {}
    void EnableIgnoreProgramChange() override {}
    bool isEditor() override { return true; }
    void SetCancellationMode() override {}
    void Clear() override {}
    void DoImmediateRestart() override {}
    bool isProcessingComplete() override { return false; }

    /// Every complete record the engine posted since the last call.
    std::vector<QueueRecord> TakeRecords()
    {
        // Clearing first drops the records of the previous call. pollMessage then calls
        // onQueMessageReady, which fills the list again; the caller gets a copy.
        records_.clear();
        toGui_.pollMessage(this);
        return records_;
    }

    PinDefaultChanges pinDefaults;

private:
    bool onQueMessageReady(int32_t handle, int32_t id, vorn::hosting::my_input_stream& payload) override
    {
        QueueRecord record{handle, id, {}};
        // The length comes from the concrete queue stream. With another stream type the cast gives
        // null, the length is 0 and the record is kept with an empty payload.
        auto* stream = dynamic_cast<vorn::hosting::my_msg_que_input_stream*>(&payload);
        const int32_t length = stream ? stream->remaining() : 0;
        record.payload.resize(static_cast<size_t>(length));
        // An empty vector may have no storage to read into, so nothing is read for length 0.
        if (length > 0)
            payload.Read(record.payload.data(), static_cast<uint32_t>(length));
        records_.push_back(std::move(record));
        return true;
    }

    vorn::hosting::interThreadQue toGui_;
    std::unordered_map<int, int> latencies_;
    std::vector<QueueRecord> records_;
};

// Holds plain pointers to modules, targets and pins and owns none of them. Run-list slots are not
// removed, so a module must stay alive as long as blocks are run.
class FakeAudioMaster : public EventProcessor, public engine_test::AudioMasterStub, public IPinBufferRegistry
{
public:
    explicit FakeAudioMaster(IMvShellDsp* shell, int blockSize = 96, float sampleRate = 44100.0f)
        : shell_(shell), blockSize_(blockSize), sampleRate_(sampleRate)
    {
        // The master is an event processor too and acts as its own audio master.
        audioMaster = this;
    }

    // IMvAudioMaster (the rest as the stub answers)
    float SampleRate() override { return sampleRate_; }
    int BlockSize() override { return blockSize_; }
    int64_t SampleClock() override { return clock_; }
    // Zero while modules run, since the clock moves only at the end of a block. Between blocks it
    // is a full block: after the first one, 96 - 0 = 96.
    int getBlockPosition() override { return static_cast<int>(clock_ - blockStart_); }
    int64_t NextGlobalStartClock() override { return nextGlobalStart_; }
    int64_t BlockStartClock() override { return blockStart_; }

    void InsertBlockDev(EventProcessor* module) override
    {
        // A negative index means the module has no slot yet. Otherwise its old slot is reused, so
        // it keeps its place in the order.
        if (module->runIndex < 0)
        {
            module->runIndex = static_cast<int32_t>(runList_.size());
            runList_.push_back({module, false});
        }
        else
        {
            runList_[static_cast<size_t>(module->runIndex)].asleep = false;
        }
        // A slot before the running one has had its turn, so its module resumes at the next block.
        // If slot 2 wakes slot 0 in the block starting at 96, slot 0 gets clock 192; slot 3 would
        // get 96 and still run in this block.
        const bool passed = current_ >= 0 && module->runIndex < current_;
        module->SetClockRescheduleEvents(passed ? nextGlobalStart_ : clock_);
    }
    void SuspendModule(EventProcessor* module) override
    {
        // A module that was never inserted has no slot to mark and is ignored.
        if (module->runIndex >= 0)
            runList_[static_cast<size_t>(module->runIndex)].asleep = true;
    }
    using EventProcessor::Wake;
    void Wake(EventProcessor* module) override
    {
        // An awake module is left alone; inserting it again would reset its clock and reschedule
        // its events.
        if (module->sleeping)
            InsertBlockDev(module);
    }
    void RegisterDspMsgHandle(dsp_msg_target* target, int newHandle) override
    {
        // emplace keeps the first target under a handle. A second one is still told the number,
        // but lookups go on finding the first.
        handles_.emplace(newHandle, target);
        target->SetHandle(newHandle);
    }
    void UnRegisterDspMsgHandle(int oldHandle) override { handles_.erase(oldHandle); }
    // Counts down from -20, so the first target gets -20 and the next -21.
    void AssignTemporaryHandle(dsp_msg_target* target) override { RegisterDspMsgHandle(target, nextTemporary_--); }
    dsp_msg_target* HandleToObject(int wanted) override
    {
        const auto it = handles_.find(wanted);
        return it == handles_.end() ? nullptr : it->second;
    }
    IMvShellDsp* getShell() override { return shell_; }
    void ugCreateSharedLookup(const std::wstring& name, LookupTable** table, int sampleRate, int size, bool integer,
                              bool create, SharedLookupScope scope) override
    {
        RequestSharedLookup(shell_, name, table, sampleRate, size, integer, create, scope);
    }

    // IPinBufferRegistry
    void RegisterPin(UPlug* pin) override { registeredPins_.push_back(pin); }
    void UnRegisterPin(UPlug* pin) override { std::erase(registeredPins_, pin); }
    void RegisterConstantPin(UPlug* pin, float value) override { constantPins_[pin] = value; }
    float getConstantPinVal(UPlug* pin) override
    {
        const auto it = constantPins_.find(pin);
        return it == constantPins_.end() ? 0.0f : it->second;
    }

    /// Gives every registered and constant pin a block of its own.
    void AssignPinBuffers()
    {
        // Constant pins get a block filled with their value, the others a silent one. Earlier
        // blocks are kept, so pointers handed out by a previous call stay valid.
        for (const auto& [pin, value] : constantPins_)
        {
            buffers_.push_back(std::make_unique<std::vector<float>>(static_cast<size_t>(blockSize_), value));
            pin->AssignBuffer(buffers_.back()->data());
        }
        for (UPlug* pin : registeredPins_)
        {
            buffers_.push_back(std::make_unique<std::vector<float>>(static_cast<size_t>(blockSize_), 0.0f));
            pin->AssignBuffer(buffers_.back()->data());
        }
    }

    /// Processes whole blocks: every awake module of the run list, in order.
    void RunBlocks(int count = 1)
    {
        for (int b = 0; b < count; ++b)
        {
            blockStart_ = clock_;
            nextGlobalStart_ = clock_ + blockSize_;
            // The end is fixed before the loop, so modules added during the block get their first
            // turn in the next one. Slots are reached by index because the vector may grow and
            // move meanwhile.
            const size_t end = runList_.size();
            for (size_t i = 0; i < end; ++i)
            {
                // Read at the slot's own turn, so a module woken by an earlier slot still runs in
                // this block.
                if (runList_[i].asleep)
                    continue;
                current_ = static_cast<int>(i);
                runList_[i].module->DoProcess(0, blockSize_);
            }
            // With no slot running, InsertBlockDev uses the plain clock for modules woken between
            // blocks.
            current_ = -1;
            clock_ += blockSize_;
        }
    }

    /// Whether the module's run-list slot carries the sleep bit.
    bool IsAsleepInRunList(const EventProcessor* module) const
    {
        return module->runIndex >= 0 && runList_[static_cast<size_t>(module->runIndex)].asleep;
    }

private:
    struct Slot
    {
        EventProcessor* module;
        bool asleep;
    };

    IMvShellDsp* shell_;
    int blockSize_;
    float sampleRate_;
    int64_t clock_ = 0;
    int64_t blockStart_ = 0;
    int64_t nextGlobalStart_ = 0;
    // Index of the slot being processed, or -1 outside the module loop.
    int current_ = -1;
    std::vector<Slot> runList_;
    std::map<int, dsp_msg_target*> handles_;
    int nextTemporary_ = -20;
    std::unordered_map<UPlug*, float> constantPins_;
    std::vector<UPlug*> registeredPins_;
    // Owns the sample blocks the pins point into, so those pointers are valid only while this
    // master lives.
    std::vector<std::unique_ptr<std::vector<float>>> buffers_;
};

} // namespace enginetest
