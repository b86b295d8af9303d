#pragma once
// The engine module that runs a module object of the older module interface
// (vorn::IMpPlugin or vorn::IMpPlugin2), whether it comes from a plug-in file
// or is one of the program's own older-SDK modules. The wrapper is an ug_base
// with the module's pins and, at the same time, the module's host: it answers
// MP_IID_HOST (and the root id) with vorn::IMpHost, MP_IID_PROCESSOR_HOST with
// vorn::IVornHost and MP_IID_HOST_EMBEDDED_FILE_SUPPORT with
// vorn::IEmbeddedFileSupport. Host faces are not counted: addRef and release
// return 1, and they live exactly as long as the engine module.
//
// Pending events are handed to the module in place: the vorn::MpEvent part of
// each MorvalentEvent is what the chain links, so nothing is copied per block.
//
// Threads: construction, Clone and BuildHelperModule on the thread that builds
// the graph; Open on the render-host thread, or the audio thread for a
// swapped-in engine; DoProcess, OnUiNotify2, BypassPin, OnBufferReassigned and
// every host call the module makes from process on the audio thread. The engine
// makes one call of a module at a time; nothing here locks.
//
// A module that asks its host for something before the wrapper belongs to an
// audio master (from its constructor or setHost) gets safe defaults (block
// size 96, 44100 Hz) and -1, never a crash.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ILatencyAdjuster.h"
#include "engine/ug_base.h"
#include "foundation/mp_events.h"
#include "foundation/vorn_module_api.h"
#include "sdk/counted_ptr.h"

class ProtectedFile2;

class ug_plugin3Base : public ug_base,
                       public vorn::IMpHost,
                       public vorn::IVornHost,
                       public vorn::IEmbeddedFileSupport,
                       public IWrappedPluginObject {
public:
    /// The host's name, as getHostId writes it.
    static constexpr const wchar_t* hostId = L"Morvalent";
    /// The host's version, as getHostVersion gives it.
    static constexpr std::int32_t hostVersion = 160000;
    /// What a module is told before the wrapper has an audio master.
    static constexpr std::int32_t defaultBlockSize = 96;
    static constexpr float defaultSampleRate = 44100.0f;

    /// No module object yet, buffer offset 0. [thread that builds the graph]
    ug_plugin3Base() noexcept;
    /// Releases the files handed out through openProtectedFile. [thread that builds the graph]
    ~ug_plugin3Base() override;

    // --- Engine-facing (virtual operations of ug_base)

    /// Hands the due events to the module in place and calls its process. [audio thread]
    void DoProcess(int bufferOffset, int sampleFrames) noexcept override;
    /// A new module object from the description, made a clone of this one; null when none can be made. [thread that builds the graph]
    ug_base* Clone(CUGLookupList& list) override;
    /// A MIDI redirector in front of the module for kinds with the description's `cloned` flag. [thread that builds the graph]
    void BuildHelperModule() override;
    /// The module base's bypass, then the module gets the shared buffer. [thread that builds the graph, audio thread]
    bool BypassPin(UPlug* source, UPlug* dest) override;
    /// The module base's Open, the module's open, then every audio buffer at offset 0. [render-host thread, or audio thread for a swapped-in engine]
    void Open() override;
    /// The module base's messages, then "sdk" for the module and each of its clones. [audio thread]
    void OnUiNotify2(std::int32_t msgId, vorn::hosting::my_input_stream& payload) override;
    /// An unconnected "MV Patch Point out" ignores the voice monitor; then the module base's answer. [thread that builds the graph]
    bool PPGetActiveFlag() override;
    /// The buffers are given again before the next process call. [audio thread]
    void OnBufferReassigned() noexcept override;

    /// The module object's interface, no reference added; null for a wrapper made by Create(). [any thread]
    virtual vorn::IMpUnknown* GetVornPlugin() noexcept = 0;
    /// The same, for the engine's passes (the latency adjuster's face). [any thread]
    vorn::IMpUnknown* wrappedPluginObject() override { return GetVornPlugin(); }

    // --- Host faces, shared by IMpHost, IVornHost and IEmbeddedFileSupport

    /// The IMpHost face for MP_IID_HOST and the root id, the IVornHost face for MP_IID_PROCESSOR_HOST,
    /// the IEmbeddedFileSupport face for MP_IID_HOST_EMBEDDED_FILE_SUPPORT; -2 and null otherwise. [any thread]
    vorn::ReturnCode queryInterface(const vorn::MpGuid& iid, void** returnInterface) override;
    /// 1; the faces are not counted. [any thread]
    std::int32_t addRef() override { return 1; }
    /// 1; the faces are not counted. [any thread]
    std::int32_t release() override { return 1; }

    /// Sends a value out of an output pin at block start + buffer offset + time. -1 for a pin id
    /// outside the pins, an input pin or a negative time (both reported), a negative size or no master. [audio thread]
    vorn::ReturnCode setPin(std::int32_t time, std::int32_t pinId, std::int32_t size, const void* data) override;
    /// An output pin streams (non-zero) or changes once, at the sample clock + time. -1 for a pin id
    /// outside the pins or an input pin (reported). [audio thread]
    vorn::ReturnCode setPinStreaming(std::int32_t time, std::int32_t pinId, std::int32_t streaming) override;
    /// As the other form. [audio thread]
    vorn::ReturnCode setPinStreaming(std::int32_t time, std::int32_t pinId, bool streaming) override;
    /// The module base's sleep; 0. [audio thread]
    vorn::ReturnCode sleep() override;
    /// The module's latency to the audio master; 0, or -1 without a master. [audio thread, or the thread of open]
    vorn::ReturnCode setLatency(std::int32_t latency) override;

    /// The master's block size; 0, or -1 and 96 without a master. [any thread]
    vorn::ReturnCode getBlockSize(std::int32_t& returnBlockSize) override;
    /// The master's block size, 96 without a master. [any thread]
    std::int32_t getBlockSize() override;
    /// The master's sample rate (raised inside an oversampler); 0, or -1 and 44100 without a master. [any thread]
    vorn::ReturnCode getSampleRate(float& returnSampleRate) override;
    /// The master's sample rate, 44100 without a master. [any thread]
    float getSampleRate() override;
    using ug_base::getSampleRate;
    /// The module's handle; 0. [any thread]
    vorn::ReturnCode getHandle(std::int32_t& returnHandle) override;
    /// The module's handle. [any thread]
    std::int32_t getHandle() override { return handle; }
    /// "Morvalent", cut to bufferLength - 1 characters and always terminated; -1 (nothing written) for no room. [any thread]
    vorn::ReturnCode getHostId(std::int32_t bufferLength, wchar_t* buffer) override;
    /// 160000; 0. [any thread]
    vorn::ReturnCode getHostVersion(std::int32_t& returnVersion) override;
    /// Writes an empty text; 0. [any thread]
    vorn::ReturnCode reserved(std::int32_t bufferLength, wchar_t* buffer) override;
    /// A new pin iterator (reported when the module is not open yet). [audio thread, or the thread of open]
    vorn::ReturnCode createPinIterator(vorn::IMpPinIterator** returnIterator) override;
    /// 1 for a polyphonic module (cloned per voice), else 0; the result 0. [any thread]
    vorn::ReturnCode isCloned(std::int32_t* returnValue) override;
    /// A new iterator over the module objects of the prototype and its clones. [audio thread, or the thread of open]
    vorn::ReturnCode createCloneIterator(void** returnIterator) override;
    /// The module base's shared memory, scope one engine host. [thread of open]
    vorn::ReturnCode allocateSharedMemory(const wchar_t* name, void** returnPointer, float sampleRate,
                                          std::int32_t size, std::int32_t& mustInitialise) override;
    /// The host's full path of the named file, cut to the buffer and terminated; -1 without a host. [thread of open]
    vorn::ReturnCode resolveFilename(const wchar_t* name, std::int32_t bufferLength, wchar_t* buffer) override;
    /// Opens the named file for reading. The wrapper keeps the file object (the face has no release):
    /// close() closes the file, the object goes with the wrapper. -1 and null when it cannot. [thread of open]
    vorn::ReturnCode openProtectedFile(const wchar_t* name, vorn::IProtectedFile** returnFile) override;
    /// The UTF-8 form of resolveFilename, stored with setData; setData's result, or -1. [thread of open]
    vorn::ReturnCode resolveFilename(const char* name, vorn::IString* path) override;
    /// Opens a file by its full UTF-8 path: a new file object with one reference; -1 and null when it cannot. [thread of open]
    vorn::ReturnCode openUri(const char* path, vorn::IMpUnknown** returnObject) override;
    /// An "sdk" record to the module's GUI part: handle, 0x73646B00, size + 8, messageId, size, bytes.
    /// -1 (nothing sent) for a negative size, no queue, or size + 20 not below the queue's free space. [audio thread]
    vorn::ReturnCode sendMessageToGui(std::int32_t messageId, std::int32_t size, const void* data) override;

    /// The buffer offset the module's buffers were last given at; -1 when they must be given again. [audio thread]
    std::int32_t bufferOffset() const noexcept { return bufferOffset_; }
    /// What the module's open returned (0 until then). [any thread]
    vorn::ReturnCode openResult() const noexcept { return openResult_; }

protected:
    /// The module object's calls, by interface version.
    virtual vorn::ReturnCode moduleOpen() = 0;
    virtual void moduleSetBuffer(std::int32_t pinId, float* buffer) noexcept = 0;
    virtual void moduleProcess(std::int32_t count, vorn::MpEvent* chain) noexcept = 0;
    virtual void moduleReceiveMessageFromGui(std::int32_t messageId, std::int32_t size, const void* data) noexcept = 0;

private:
    void giveBuffers(int offset) noexcept;

    std::int32_t bufferOffset_ = 0;
    vorn::ReturnCode openResult_ = 0;
    std::vector<ProtectedFile2*> openedFiles_; // one reference each, released by the destructor
    std::string guiMessageBytes_; // kept between GUI messages: steady traffic does not allocate
};

/// The wrapper of one module interface: vorn::IMpPlugin (first version, host given at creation)
/// or vorn::IMpPlugin2 (second version, host given by setHost).
template <class Interface, class Event>
class ug_plugin3 final : public ug_plugin3Base {
public:
    /// Keeps a reference of its own to `module` (may be null: set later with setModule). [thread that builds the graph]
    explicit ug_plugin3(Interface* module = nullptr) noexcept : module_(module) {}
    /// Releases the module object, then the module base. [thread that builds the graph]
    ~ug_plugin3() override = default;

    /// A wrapper of the same kind without a module object (cloning does not use it). [thread that builds the graph]
    ug_base* Create() override { return new ug_plugin3; }
    /// The module interface, no reference added. [any thread]
    vorn::IMpUnknown* GetVornPlugin() noexcept override { return module_.get(); }
    /// The module interface, no reference added. [any thread]
    Interface* module() const noexcept { return module_.get(); }
    /// Keeps a reference of its own to the module object made after the wrapper. [thread that builds the graph]
    void setModule(Interface* module) noexcept { module_ = vorn_sdk::CountedPtr<Interface>(module); }

protected:
    vorn::ReturnCode moduleOpen() override;
    void moduleSetBuffer(std::int32_t pinId, float* buffer) noexcept override;
    void moduleProcess(std::int32_t count, vorn::MpEvent* chain) noexcept override;
    void moduleReceiveMessageFromGui(std::int32_t messageId, std::int32_t size, const void* data) noexcept override;

private:
    vorn_sdk::CountedPtr<Interface> module_;
};

extern template class ug_plugin3<vorn::IMpPlugin, vorn::MpEvent>;
extern template class ug_plugin3<vorn::IMpPlugin2, vorn::MpEvent>;

/// The wrapper of first-version modules.
using ug_plugin3_v1 = ug_plugin3<vorn::IMpPlugin, vorn::MpEvent>;
/// The wrapper of second-version modules.
using ug_plugin3_v2 = ug_plugin3<vorn::IMpPlugin2, vorn::MpEvent>;
