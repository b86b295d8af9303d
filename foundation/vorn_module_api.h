#pragma once
// The older module interface: the module objects the engine drives block by
// block and the host object through which a module talks back. Modules in
// plug-in files are compiled apart from the program, so every slot order here
// is a binary contract: never insert, remove or reorder a slot. Each object
// starts with a pointer to a table of plain function pointers, one per slot in
// declaration order (bases first), each taking the object first; no interface
// has a virtual destructor, which would take slots.
//
// Texts (module ids, file names, the host id) are terminated wide strings of
// 32-bit characters; UTF-8 where a slot says so. Results are ReturnCodes: 0
// success, -1 failure, -2 not supported; anything but 0 from a module is a
// failure.
//
// Calling order: (second version) setHost right after creation; open when the
// engine opens; setBuffer for every audio pin; process for each stretch of
// samples, the buffers advancing by `count` between calls unless setBuffer
// moves them; receiveMessageFromGui between blocks; release when the engine
// frees the module. The engine never makes two calls of one module at once and
// nothing is locked: a module calls its host only from inside open or process,
// never from a thread of its own.
//
// Reference counts: what a plug-in file makes (factory, modules, string and
// callback objects) is counted and handed over with one reference. The host
// object of a module is not: addRef and release return 1 and do nothing, and it
// lives as long as the engine module, so a module may keep its host pointer
// until it is released. Host iterators start at 1 and end themselves at 0.
//
// Threads: the engine-build thread is the GUI thread for the first build of a
// run and the rebuild thread for a hot swap; open runs on the render-host
// thread, or on the audio thread when a hot-swapped engine starts.

#include "foundation/mp_events.h"
#include "foundation/vorn_api.h"
#include "foundation/vorn_file_api.h"
#include "foundation/vorn_ids.h"
#include "foundation/vorn_string_api.h"

#include <cstdint>

static_assert(sizeof(wchar_t) == 4, "wide texts of the module interface are 32 bits a character");

namespace vorn {

class IMpPinIterator;

/// Older module, first version: it gets its host from IMpFactory::createInstance.
class IMpPlugin : public IMpUnknown {
public:
    /// Called once, before any other module call; sample rate and block size
    /// are valid from here on. Its result goes to the engine. [render-host or audio thread]
    virtual ReturnCode open() = 0;
    /// The sample buffer of audio pin `pinId` for the coming process calls;
    /// given for every audio pin after open, and again when the buffers move.
    /// [thread of open, then audio thread]
    virtual ReturnCode setBuffer(std::int32_t pinId, float* buffer) = 0;
    /// Processes `count` samples from the buffer positions last given, applying
    /// `events` at their offsets. The chain holds the events due within these
    /// samples in time order, or is null: timeDelta is the offset from the first
    /// sample of this call; types 100 pin value, 101 streaming start, 102
    /// streaming stop, 103 MIDI, 104 graph start, any other is the engine's own
    /// and is ignored; parm1 is the pin id, parm2 the byte count, data up to 8
    /// bytes inline, more out of line. The chain and all it points to belong to
    /// the host and are gone when process returns. [audio thread]
    virtual void process(std::int32_t count, MpEvent* events) = 0;
    /// A message of `size` bytes from the module's GUI part; the bytes are
    /// valid during the call. [audio thread, between blocks]
    virtual ReturnCode receiveMessageFromGui(std::int32_t messageId, std::int32_t size, void* data) = 0;

    /// MP_IID_PLUGIN
    static constexpr MpGuid guid = MP_IID_PLUGIN;

protected:
    ~IMpPlugin() = default;
};

/// Older module, second version: created without a host, given it by setHost.
class IMpPlugin2 : public IMpUnknown {
public:
    /// The host object, once, right after creation; the module asks it for
    /// MP_IID_HOST, MP_IID_PROCESSOR_HOST and MP_IID_HOST_EMBEDDED_FILE_SUPPORT.
    /// [engine-build thread]
    virtual ReturnCode setHost(IMpUnknown* host) = 0;
    /// As IMpPlugin::open. [render-host or audio thread]
    virtual ReturnCode open() = 0;
    /// As IMpPlugin::setBuffer. [thread of open, then audio thread]
    virtual ReturnCode setBuffer(std::int32_t pinId, float* buffer) = 0;
    /// As IMpPlugin::process. [audio thread]
    virtual void process(std::int32_t count, const MpEvent* events) = 0;
    /// As IMpPlugin::receiveMessageFromGui. [audio thread, between blocks]
    virtual ReturnCode receiveMessageFromGui(std::int32_t messageId, std::int32_t size, const void* data) = 0;

    /// MP_IID_PLUGIN2
    static constexpr MpGuid guid = MP_IID_PLUGIN2;

protected:
    ~IMpPlugin2() = default;
};

/// Through which the module GUI host hands an older module or GUI object its
/// host; the engine never asks for it.
class IMpLegacyInitialization : public IMpUnknown {
public:
    /// The host object. [GUI thread]
    virtual ReturnCode setHost(IMpUnknown* host) = 0;

    /// MP_IID_LEGACY_INITIALIZATION
    static constexpr MpGuid guid = MP_IID_LEGACY_INITIALIZATION;

protected:
    ~IMpLegacyInitialization() = default;
};

/// Older host, one per module; answers the root id and MP_IID_HOST. Every
/// `time` is a sample offset from the first sample of the current process
/// call and must not be negative.
class IMpHost : public IMpUnknown {
public:
    /// Sends `size` bytes (the raw value of the pin's datatype) out of output
    /// pin `pinId` at `time`. -1 for a pin id outside the module's pins, an
    /// input pin, a negative time or a negative size. [audio thread, or the thread of open]
    virtual ReturnCode setPin(std::int32_t time, std::int32_t pinId, std::int32_t size, const void* data) = 0;
    /// Output audio pin `pinId` starts (non-zero) or stops (0) changing from
    /// sample to sample at `time`. -1 for a pin id outside the module's pins
    /// or an input pin. [audio thread, or the thread of open]
    virtual ReturnCode setPinStreaming(std::int32_t time, std::int32_t pinId, std::int32_t streaming) = 0;
    /// Nothing to do until new events arrive: the engine may stop calling process.
    /// [audio thread, or the thread of open]
    virtual ReturnCode sleep() = 0;
    /// Sends `size` bytes to the module's GUI part, which receives messageId,
    /// size and the bytes. -1, and nothing sent, for a negative size or a
    /// message that does not fit the engine-to-GUI queue. [audio thread]
    virtual ReturnCode sendMessageToGui(std::int32_t messageId, std::int32_t size, const void* data) = 0;
    /// The engine's block size in samples. [audio thread, or the thread of open]
    virtual ReturnCode getBlockSize(std::int32_t& returnBlockSize) = 0;
    /// The sample rate in Hz. [audio thread, or the thread of open]
    virtual ReturnCode getSampleRate(float& returnSampleRate) = 0;
    /// The module's handle, that of its document object. [audio thread, or the thread of open]
    virtual ReturnCode getHandle(std::int32_t& returnHandle) = 0;
    /// The host's name, "Morvalent", in at most `bufferLength` characters: the
    /// text is always terminated, cut short when the buffer is too small, and
    /// nothing is written for a length below 1. [audio thread, or the thread of open]
    virtual ReturnCode getHostId(std::int32_t bufferLength, wchar_t* buffer) = 0;
    /// The host's version, 160000. [audio thread, or the thread of open]
    virtual ReturnCode getHostVersion(std::int32_t& returnVersion) = 0;
    /// Reserved: writes an empty text (a lone terminator) into `buffer`, as
    /// getHostId would, and returns 0. [audio thread, or the thread of open]
    virtual ReturnCode reserved(std::int32_t bufferLength, wchar_t* buffer) = 0;
    /// A new iterator over the module's pins, with one reference; meant for
    /// open and later, not a module's constructor. [audio thread, or the thread of open]
    virtual ReturnCode createPinIterator(IMpPinIterator** returnIterator) = 0;
    /// 1 when the engine clones the module per voice, else 0. [audio thread, or the thread of open]
    virtual ReturnCode isCloned(std::int32_t* returnValue) = 0;
    /// A new IMpCloneIterator over the module objects of every voice of this
    /// module, with one reference. [audio thread, or the thread of open]
    virtual ReturnCode createCloneIterator(void** returnIterator) = 0;
    /// A block of `size` bytes shared by every module of this engine host that
    /// asks for the same name and sample rate; the first caller gets
    /// mustInitialise 1 and fills it. -1 and a null block when there is none.
    /// [audio thread, or the thread of open]
    virtual ReturnCode allocateSharedMemory(const wchar_t* name, void** returnPointer, float sampleRate,
                                            std::int32_t size, std::int32_t& mustInitialise) = 0;
    /// The full path of a file the module names, in at most `bufferLength`
    /// characters including the terminator. [audio thread, or the thread of open]
    virtual ReturnCode resolveFilename(const wchar_t* name, std::int32_t bufferLength, wchar_t* buffer) = 0;
    /// Opens a file the module names for reading; -1 and null when it cannot.
    /// [audio thread, or the thread of open]
    virtual ReturnCode openProtectedFile(const wchar_t* name, IProtectedFile** returnFile) = 0;

    /// MP_IID_HOST
    static constexpr MpGuid guid = MP_IID_HOST;

protected:
    ~IMpHost() = default;
};

/// Older host's processor face; the slots of api::IProcessorHost, with the
/// value bytes of setPin untyped. The rules of IMpHost apply.
class IVornHost : public IMpUnknown {
public:
    /// As IMpHost::setPin. [audio thread, or the thread of open]
    virtual ReturnCode setPin(std::int32_t time, std::int32_t pinId, std::int32_t size, const void* data) = 0;
    /// As IMpHost::setPinStreaming. [audio thread, or the thread of open]
    virtual ReturnCode setPinStreaming(std::int32_t time, std::int32_t pinId, bool streaming) = 0;
    /// The module's processing delay in samples; 0. [audio thread, or the thread of open]
    virtual ReturnCode setLatency(std::int32_t latency) = 0;
    /// As IMpHost::sleep. [audio thread, or the thread of open]
    virtual ReturnCode sleep() = 0;
    /// The engine's block size in samples. [audio thread, or the thread of open]
    virtual std::int32_t getBlockSize() = 0;
    /// The sample rate in Hz. [audio thread, or the thread of open]
    virtual float getSampleRate() = 0;
    /// The module's handle. [audio thread, or the thread of open]
    virtual std::int32_t getHandle() = 0;

    /// MP_IID_PROCESSOR_HOST, the id of api::IProcessorHost
    static constexpr MpGuid guid = MP_IID_PROCESSOR_HOST;

protected:
    ~IVornHost() = default;
};

/// Older host's file face, UTF-8. Only an older host answers its id with these
/// slots: the current host answers the same id with morvalent::IEmbeddedFileSupport.
class IEmbeddedFileSupport : public IMpUnknown {
public:
    /// The full path of a file the module names, stored in `path` with setData;
    /// setData's result. [audio thread, or the thread of open]
    virtual ReturnCode resolveFilename(const char* name, IString* path) = 0;
    /// Opens a file by its full path: an object answering MP_IID_PROTECTED_FILE2,
    /// one reference; -1 and null when it cannot. [audio thread, or the thread of open]
    virtual ReturnCode openUri(const char* path, IMpUnknown** returnObject) = 0;

    /// MP_IID_HOST_EMBEDDED_FILE_SUPPORT
    static constexpr MpGuid guid = MP_IID_HOST_EMBEDDED_FILE_SUPPORT;

protected:
    ~IEmbeddedFileSupport() = default;
};

/// The pins of a module, from IMpHost::createPinIterator; counted.
class IMpPinIterator : public IMpUnknown {
public:
    /// Number of pins.
    virtual ReturnCode getCount(std::int32_t& returnCount) = 0;
    /// To the first pin; -1 when there is none.
    virtual ReturnCode first() = 0;
    /// To the next pin; -1 when that moves past the last.
    virtual ReturnCode next() = 0;
    /// Id of the current pin.
    virtual ReturnCode getPinId(std::int32_t& returnId) = 0;
    /// 0 input, 1 output.
    virtual ReturnCode getPinDirection(std::int32_t& returnDirection) = 0;
    /// EPlugDataType code; 5 (audio) pins are those given buffers.
    virtual ReturnCode getPinDatatype(std::int32_t& returnDatatype) = 0;

    /// {647969F3-7C78-49B9-B73F-21431FAD751A}
    static constexpr MpGuid guid = iid::IMpPinIterator;

protected:
    ~IMpPinIterator() = default;
};

/// The module objects of every voice of one module, from
/// IMpHost::createCloneIterator; counted.
class IMpCloneIterator : public IMpUnknown {
public:
    /// To the first module (the prototype).
    virtual ReturnCode first() = 0;
    /// Stores the next voice's module interface, with no reference added (the
    /// caller must not release it), or null and -1 at the end or before first.
    virtual ReturnCode next(IMpUnknown** returnInterface) = 0;

    /// MP_IID_CLONE_ITERATOR
    static constexpr MpGuid guid = MP_IID_CLONE_ITERATOR;

protected:
    ~IMpCloneIterator() = default;
};

}  // namespace vorn

/// A face without root slots through which built-in older objects get their
/// host. Reached only by a run-time type cast of the program's own objects,
/// never through queryInterface, so a plug-in file need not offer it.
class IoldSchoolInitialisation {
public:
    /// The host object. [GUI thread]
    virtual vorn::ReturnCode setHost(vorn::IMpUnknown* host) = 0;

protected:
    ~IoldSchoolInitialisation() = default;
};
