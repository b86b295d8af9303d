#pragma once
// The engine module that runs a module object of the current module interface
// (vorn::api::IProcessor), from a plug-in file or one of the program's own
// vorn::Processor modules. Like ug_plugin3 it is an ug_base with the module's
// pins and the module's host at once: it answers IProcessorHost::guid (and the
// root id), morvalent::IEmbeddedFileSupport, IPinCount and IElapsedTime. Host
// faces are not counted: addRef and release return 1, and they live exactly as
// long as the engine module.
//
// Pending events are rewritten in place from the older record layout into the
// current one before each process call (the two layouts overlap, fixed in
// foundation/mp_events.h); the engine still frees them through its own links.
// There is no message path between the module and its GUI part.
//
// Threads: construction, Clone and BuildHelperModule on the thread that builds
// the graph; Open on the render-host thread, or the audio thread for a
// swapped-in engine; DoProcess, BypassPin, OnBufferReassigned and every host
// call the module makes from process on the audio thread. Nothing here locks.

#include <cstdint>

#include "engine/ug_base.h"
#include "foundation/vorn_processor_api.h"
#include "sdk/counted_ptr.h"

class ug_vorn : public ug_base,
                public vorn::api::IProcessorHost,
                public morvalent::IEmbeddedFileSupport,
                public morvalent::IPinCount,
                public morvalent::IElapsedTime {
public:
    /// Keeps a reference of its own to `processor`; buffer offset 0. [thread that builds the graph]
    ug_vorn(Module_Info* description, vorn::api::IProcessor* processor) noexcept;
    /// Releases the processor, then the module base. [thread that builds the graph]
    ~ug_vorn() override;

    // --- Engine-facing (virtual operations of ug_base)

    /// Rewrites the due events into the current layout and calls the processor's process. [audio thread]
    void DoProcess(int bufferOffset, int sampleFrames) noexcept override;
    /// Null: modules of this kind come only from their description. [thread that builds the graph]
    ug_base* Create() override { return nullptr; }
    /// A new module from the description, made a clone of this one; null when none can be made. [thread that builds the graph]
    ug_base* Clone(CUGLookupList& list) override;
    /// A MIDI redirector in front of the module for kinds with the description's `cloned` flag. [thread that builds the graph]
    void BuildHelperModule() override;
    /// The module base's bypass, then the processor gets the shared buffer. [thread that builds the graph, audio thread]
    bool BypassPin(UPlug* source, UPlug* dest) override;
    /// The module base's Open, the processor's open with this host, then every audio buffer at offset 0.
    /// [render-host thread, or audio thread for a swapped-in engine]
    void Open() override;
    /// An unconnected "MV Patch Point out" ignores the voice monitor; then the module base's answer. [thread that builds the graph]
    bool PPGetActiveFlag() override;
    /// The buffers are given again before the next process call. [audio thread]
    void OnBufferReassigned() noexcept override;

    // --- Host faces

    /// Sends a value out of an output pin at block start + buffer offset + time; -1 as ug_plugin3's. [audio thread, or the thread of open]
    vorn::ReturnCode setPin(std::int32_t time, std::int32_t pinId, std::int32_t size, const std::uint8_t* data) override;
    /// An output pin streams or changes once, at the sample clock + time; -1 as ug_plugin3's. [audio thread, or the thread of open]
    vorn::ReturnCode setPinStreaming(std::int32_t time, std::int32_t pinId, bool streaming) override;
    /// The module's latency to the audio master; 0, or -1 without a master. [audio thread, or the thread of open]
    vorn::ReturnCode setLatency(std::int32_t latency) override;
    /// The module base's sleep; 0. [audio thread]
    vorn::ReturnCode sleep() override;
    /// The master's block size; 96 without a master. [any thread]
    std::int32_t getBlockSize() override;
    /// The master's sample rate; 44100 without a master. [any thread]
    float getSampleRate() override;
    using ug_base::getSampleRate;
    /// The module's handle. [any thread]
    std::int32_t getHandle() override { return handle; }
    /// onPin(direction, datatype) of the callback's IPinsCallback for every pin, in pin order. [audio thread, or the thread of open]
    void listPins(vorn::api::IUnknown* callback) override;
    /// The UTF-8 full path of a file the module names, stored with setData; setData's result, or -1. [thread of open]
    vorn::ReturnCode findResourceUri(const char* name, vorn::api::IString* path) override;
    /// Opens a UTF-8 path for reading: a vorn::IProtectedFile2 with one reference; -1 and null when it cannot. [thread of open]
    vorn::ReturnCode openUri(const char* path, vorn::api::IUnknown** returnObject) override;
    /// -2: the engine host keeps no resource list. [any thread]
    vorn::ReturnCode registerResourceUri(const char* path) override;
    /// -2: the engine host keeps no resource list. [any thread]
    vorn::ReturnCode clearResourceUris() override;
    /// The number of pins made from the description's last pin when that one duplicates itself; else 0. [any thread]
    std::int32_t getAutoduplicatePinCount_deprecated() override;
    /// The module's sample clock. [audio thread]
    std::int64_t getElapsedTime() override { return sampleClock; }
    /// The faces by their ids (IProcessorHost also for the root id); -2 and null otherwise. [any thread]
    vorn::ReturnCode queryInterface(const vorn::api::Guid* iid, void** returnInterface) override;
    /// 1; the faces are not counted. [any thread]
    std::int32_t addRef() override { return 1; }
    /// 1; the faces are not counted. [any thread]
    std::int32_t release() override { return 1; }

    /// The processor, no reference added. [any thread]
    vorn::api::IProcessor* processor() const noexcept { return processor_.get(); }
    /// The buffer offset the buffers were last given at; -1 when they must be given again. [audio thread]
    std::int32_t bufferOffset() const noexcept { return bufferOffset_; }
    /// What the processor's open returned (0 until then). [any thread]
    vorn::ReturnCode openResult() const noexcept { return openResult_; }

private:
    void giveBuffers(int offset) noexcept;

    vorn_sdk::CountedPtr<vorn::api::IProcessor> processor_;
    std::int32_t bufferOffset_ = 0;
    vorn::ReturnCode openResult_ = 0;
};
