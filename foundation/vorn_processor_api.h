#pragma once
// The current module interface: the processor the engine drives block by block,
// its host, and the host's extensions. Modules in plug-in files are compiled
// apart from the program, so every slot order here is a binary contract: never
// insert, remove or reorder a slot. Each object starts with a pointer to a table
// of plain function pointers, one per slot in declaration order (bases first),
// each taking the object first; no interface has a virtual destructor.
//
// Module ids and file names are terminated UTF-8. Results are ReturnCodes: 0
// success, -1 failure, -2 not supported; anything but 0 from a module is a
// failure. There is no message path between a processor and its GUI part.
//
// Calling order: open(host) when the engine opens; setBuffer for every audio
// pin; process for each stretch of samples, the buffers advancing by `count`
// between calls unless setBuffer moves them; release when the engine frees the
// module. The engine never makes two calls of one module at once and nothing
// is locked: a module calls its host only from inside open or process, never
// from a thread of its own.
//
// Reference counts: what a plug-in file makes is counted and handed over with
// one reference. The host object of a module is not: addRef and release return
// 1 and do nothing, and it lives as long as the engine module.
//
// Threads: open runs on the render-host thread, or on the audio thread when a
// hot-swapped engine starts.

#include "foundation/EPlugDataType.h"
#include "foundation/mp_events.h"
#include "foundation/vorn_api.h"
#include "foundation/vorn_ids.h"
#include "foundation/vorn_string_api.h"

#include <cstdint>

static_assert(sizeof(bool) == 1, "flags of the module interface are one byte");

namespace vorn {

/// Direction of a pin.
enum class PinDirection : std::int32_t { In = 0, Out = 1 };

/// Datatype of a pin, as the module descriptions code it.
using PinDatatype = EPlugDataType;

}  // namespace vorn

namespace vorn::api {

/// A module of the current interface.
class IProcessor : public IUnknown {
public:
    /// Called once, before any other module call, with the host object; the
    /// module asks it for IProcessorHost::guid and the extensions it uses.
    /// Its result goes to the engine. [render-host or audio thread]
    virtual ReturnCode open(IUnknown* host) = 0;
    /// The sample buffer of audio pin `pinId` for the coming process calls;
    /// given for every audio pin after open, and again when the buffers move.
    /// [thread of open, then audio thread]
    virtual ReturnCode setBuffer(std::int32_t pinId, float* buffer) = 0;
    /// Processes `count` samples from the buffer positions last given, applying
    /// `events` at their offsets. The chain holds the events due within these
    /// samples in time order, or is null: timeDelta is the offset from the first
    /// sample of this call; types 0 pin value, 1 streaming start, 2 streaming
    /// stop, 3 MIDI, 4 graph start, any other is the engine's own and is
    /// ignored; pinIndex is the pin id, size the byte count, the data inline up
    /// to 8 bytes, else pointed to; a value for a bool pin is one byte, 0 or 1.
    /// The chain and all it points to belong to the host and are gone when
    /// process returns. [audio thread]
    virtual void process(std::int32_t count, const Event* events) = 0;

    /// {23835D7E-DCEB-4B08-A9E7-B43F8465939E}
    static constexpr Guid guid = iid::IProcessor;

protected:
    ~IProcessor() = default;
};

/// The host of one processor; the same slots as vorn::IVornHost. Every `time`
/// is a sample offset from the first sample of the current process call and
/// must not be negative.
class IProcessorHost : public IUnknown {
public:
    /// Sends `size` bytes (the raw value of the pin's datatype) out of output
    /// pin `pinId` at `time`. -1 for a pin id outside the module's pins, an
    /// input pin, a negative time or a negative size. [audio thread, or the thread of open]
    virtual ReturnCode setPin(std::int32_t time, std::int32_t pinId, std::int32_t size, const std::uint8_t* data) = 0;
    /// Output audio pin `pinId` starts or stops changing from sample to sample
    /// at `time`. -1 for a pin id outside the module's pins or an input pin.
    /// [audio thread, or the thread of open]
    virtual ReturnCode setPinStreaming(std::int32_t time, std::int32_t pinId, bool streaming) = 0;
    /// The module's processing delay in samples; 0. [audio thread, or the thread of open]
    virtual ReturnCode setLatency(std::int32_t latency) = 0;
    /// Nothing to do until new events arrive: the engine may stop calling process.
    /// [audio thread, or the thread of open]
    virtual ReturnCode sleep() = 0;
    /// The engine's block size in samples. [audio thread, or the thread of open]
    virtual std::int32_t getBlockSize() = 0;
    /// The sample rate in Hz. [audio thread, or the thread of open]
    virtual float getSampleRate() = 0;
    /// The module's handle, that of its document object. [audio thread, or the thread of open]
    virtual std::int32_t getHandle() = 0;

    /// {87CCD426-71D7-414E-A9A6-5ADCA81C7420}, shared with vorn::IVornHost
    static constexpr Guid guid = iid::IProcessorHost;

protected:
    ~IProcessorHost() = default;
};

}  // namespace vorn::api

namespace morvalent {

/// Current host's file face, UTF-8. Only a current host answers its id with
/// these slots: an older host answers the same id with vorn::IEmbeddedFileSupport.
class IEmbeddedFileSupport : public vorn::api::IUnknown {
public:
    /// The full path of a file the module names, stored in `path` with setData;
    /// setData's result. [audio thread, or the thread of open]
    virtual vorn::ReturnCode findResourceUri(const char* name, vorn::api::IString* path) = 0;
    /// Not supported by the engine host: -2. [audio thread, or the thread of open]
    virtual vorn::ReturnCode registerResourceUri(const char* path) = 0;
    /// Opens a file by its full path: a vorn::IProtectedFile2, one reference;
    /// -1 and null when it cannot. [audio thread, or the thread of open]
    virtual vorn::ReturnCode openUri(const char* path, vorn::api::IUnknown** returnObject) = 0;
    /// Not supported by the engine host: -2. [audio thread, or the thread of open]
    virtual vorn::ReturnCode clearResourceUris() = 0;

    /// {B486F4DE-9010-4AA0-9D0C-DCD9F8879257}, shared with vorn::IEmbeddedFileSupport
    static constexpr vorn::api::Guid guid = iid::IEmbeddedFileSupport;

protected:
    ~IEmbeddedFileSupport() = default;
};

/// Told the module's pins, one call per pin in pin order; made by the module
/// and passed to IPinCount::listPins.
class IPinsCallback : public vorn::api::IUnknown {
public:
    /// One pin. [thread of the listPins call]
    virtual vorn::ReturnCode onPin(vorn::PinDirection direction, vorn::PinDatatype datatype) = 0;

    /// {D3A5F4C1-6C2E-4D2E-8F1C-3C8D1B6F4E2A}
    static constexpr vorn::api::Guid guid = iid::IPinsCallback;

protected:
    ~IPinsCallback() = default;
};

/// Current host's view of the module's pins.
class IPinCount : public vorn::api::IUnknown {
public:
    /// How many pins the module has of its last, automatically duplicated pin
    /// kind. [audio thread, or the thread of open]
    virtual std::int32_t getAutoduplicatePinCount_deprecated() = 0;
    /// Calls IPinsCallback::onPin of `callback` once per pin; nothing for a
    /// null callback or one without that interface. [audio thread, or the thread of open]
    virtual void listPins(vorn::api::IUnknown* callback) = 0;

    /// {B766D3F6-4CC2-49BC-9C89-87065CD19470}
    static constexpr vorn::api::Guid guid = iid::IPinCount;

protected:
    ~IPinCount() = default;
};

/// Current host's sample clock.
class IElapsedTime : public vorn::api::IUnknown {
public:
    /// Samples the module has processed since the engine started.
    /// [audio thread, or the thread of open]
    virtual std::int64_t getElapsedTime() = 0;

    /// {09B9DABB-2AF3-473E-B044-A98DE3B16B58}
    static constexpr vorn::api::Guid guid = iid::IElapsedTime;

protected:
    ~IElapsedTime() = default;
};

}  // namespace morvalent
