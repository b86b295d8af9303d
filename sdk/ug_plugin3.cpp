// The older-interface module wrapper: event hand-over, buffers, GUI messages
// and the host services a module calls.

#include "sdk/ug_plugin3.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <new>
#include <string>

#include "engine/EngineMessages.h"
#include "engine/IMvAudioMaster.h"
#include "engine/IMvShellDsp.h"
#include "engine/QueuePayload.h"
#include "engine/UPlug.h"
#include "foundation/conversion.h"
#include "foundation/lock_free_fifo.h"
#include "foundation/root_operations.h"
#include "foundation/my_streams.h"
#include "registry/UgDatabase.h"
#include "resources/ProtectedFile.h"
#include "sdk/wrapper_host_calls.h"

namespace {

// Marks module messages in both directions: sendMessageToGui writes it into the record header, and
// OnUiNotify2 passes only payloads with this id on to the modules.
constexpr std::int32_t sdkMessageId = id_to_long("sdk");
// Handle, message id, payload length, then the module's id and size.
constexpr std::int32_t sdkRecordOverhead = 20;
// The payload length counts the module's message id and size, 4 bytes each, ahead of the data: 12
// data bytes give a payload length of 20.
constexpr std::int32_t sdkPayloadOverhead = 8;

// The module decides which root its string object has; both share the slot order.
__attribute__((no_sanitize("vptr"))) vorn::ReturnCode setStringData(vorn::IString* target, const std::string& text) {
    return target->setData(text.data(), static_cast<std::int32_t>(text.size()));
}

/// The pins of one wrapper, in pin order; counted from 1.
class MpPinIterator final : public vorn::RefCounted<MpPinIterator, vorn::IMpPinIterator> {
public:
    explicit MpPinIterator(ug_plugin3Base& wrapper) noexcept : wrapper_(wrapper) {}

    vorn::ReturnCode queryInterface(const vorn::MpGuid& iid, void** returnInterface) override {
        return vorn::answerQuery<vorn::IMpPinIterator>(this, iid, returnInterface);
    }

    vorn::ReturnCode getCount(std::int32_t& returnCount) override {
        returnCount = static_cast<std::int32_t>(wrapper_.plugs.size());
        return vorn::ReturnCodes::Ok;
    }
    vorn::ReturnCode first() override {
        cursor_ = 0;
        return wrapper_.plugs.empty() ? vorn::ReturnCodes::Fail : vorn::ReturnCodes::Ok;
    }
    // The cursor stops at the pin count, one past the last pin, so further calls keep failing.
    // With 2 pins, the first call moves to index 1 and returns Ok, the second moves to 2 and
    // returns Fail.
    vorn::ReturnCode next() override {
        if (cursor_ < wrapper_.plugs.size())
            ++cursor_;
        return cursor_ < wrapper_.plugs.size() ? vorn::ReturnCodes::Ok : vorn::ReturnCodes::Fail;
    }
    vorn::ReturnCode getPinId(std::int32_t& returnId) override {
        const UPlug* pin = current();
        if (!pin)
            return vorn::ReturnCodes::Fail;
        returnId = pin->getPlugIndex();
        return vorn::ReturnCodes::Ok;
    }
    vorn::ReturnCode getPinDirection(std::int32_t& returnDirection) override {
        const UPlug* pin = current();
        if (!pin)
            return vorn::ReturnCodes::Fail;
        returnDirection = pin->Direction == DR_OUT ? 1 : 0;
        return vorn::ReturnCodes::Ok;
    }
    vorn::ReturnCode getPinDatatype(std::int32_t& returnDatatype) override {
        const UPlug* pin = current();
        if (!pin)
            return vorn::ReturnCodes::Fail;
        returnDatatype = static_cast<std::int32_t>(pin->DataType);
        return vorn::ReturnCodes::Ok;
    }

private:
    friend RefCounted;
    ~MpPinIterator() = default;

    // Past the end (or with no pins) there is no current pin.
    const UPlug* current() const noexcept {
        return cursor_ < wrapper_.plugs.size() ? wrapper_.plugs[cursor_] : nullptr;
    }

    // Each call reads the wrapper's own pin list, and the iterator keeps no count on the wrapper,
    // so it must not be used after the wrapper is gone.
    ug_plugin3Base& wrapper_;
    std::size_t cursor_ = 0;
};

/// The module objects of a prototype and its clones, in chain order; counted from 1.
class Sdk3CloneIterator final : public vorn::RefCounted<Sdk3CloneIterator, vorn::IMpCloneIterator> {
public:
    explicit Sdk3CloneIterator(ug_base* first) noexcept : first_(first) {}

    vorn::ReturnCode queryInterface(const vorn::MpGuid& iid, void** returnInterface) override {
        return vorn::answerQuery<vorn::IMpCloneIterator>(this, iid, returnInterface);
    }

    vorn::ReturnCode first() override {
        cursor_ = first_;
        return vorn::ReturnCodes::Ok;
    }
    vorn::ReturnCode next(vorn::IMpUnknown** returnInterface) override {
        *returnInterface = nullptr;
        // Every clone of a wrapper is a wrapper; anything else ends the walk.
        auto* wrapper = dynamic_cast<ug_plugin3Base*>(cursor_);
        if (!wrapper)
            return vorn::ReturnCodes::Fail;
        *returnInterface = wrapper->GetVornPlugin();
        // Steps on before returning, so the cursor already stands on the following clone; after
        // the last one it is null and the next call fails.
        cursor_ = wrapper->m_next_clone;
        return vorn::ReturnCodes::Ok;
    }

private:
    friend RefCounted;
    ~Sdk3CloneIterator() = default;

    ug_base* first_;
    // Null until first() is called, and until then next() fails. The pin iterator differs: it
    // starts on its first pin.
    ug_base* cursor_ = nullptr;
};

}  // namespace

// ---------------------------------------------------------------------------
// Life cycle

ug_plugin3Base::ug_plugin3Base() noexcept = default;

// Releases the reference kept for each file from openProtectedFile, so the module may use such a
// file only while this wrapper lives, unless it counts a reference itself. Files from openUri are
// not in the list.
ug_plugin3Base::~ug_plugin3Base() {
    for (ProtectedFile2* file : openedFiles_)
        file->release();
}

void ug_plugin3Base::Open() {
    ug_base::Open();
    if (!GetVornPlugin())
        return;
    // The result is stored, not acted on: buffers are handed over even when open fails. Offset 0
    // is recorded with them, so a first DoProcess at offset 0 need not give them again.
    openResult_ = moduleOpen();
    giveBuffers(0);
}

ug_base* ug_plugin3Base::Clone(CUGLookupList& /*list*/) {
    return wrapper_host::cloneFromDescription(*this);
}

void ug_plugin3Base::BuildHelperModule() {
    wrapper_host::redirectMidiWhenCloned(*this);
}

bool ug_plugin3Base::PPGetActiveFlag() {
    wrapper_host::markUnconnectedPatchPointOut(*this);
    return ug_base::PPGetActiveFlag();
}

void ug_plugin3Base::OnBufferReassigned() noexcept {
    // A real offset is not negative, so the mismatch makes the next DoProcess give every audio pin
    // its buffer again.
    bufferOffset_ = -1;
}

bool ug_plugin3Base::BypassPin(UPlug* source, UPlug* dest) {
    ug_base::BypassPin(source, dest);
    if (GetVornPlugin()) {
        // The module's pin keeps its own buffer pointer, so the new one must be passed on, shifted
        // to the segment in use: at offset 32 it gets buffer + 32.
        float* buffer = source->GetSamplePtr();
        // After a reassignment (offset -1) every buffer is given again before the next call anyway.
        moduleSetBuffer(dest->getPlugIndex(), buffer ? buffer + std::max(bufferOffset_, 0) : nullptr);
    }
    return true;
}

// Points each audio pin at sample `offset` of its block buffer, so the module's sample 0 is the
// segment's first frame. A pin without a buffer gets null, with no offset added.
void ug_plugin3Base::giveBuffers(int offset) noexcept {
    for (UPlug* pin : plugs) {
        if (pin->DataType != DT_AUDIO)
            continue;
        float* buffer = pin->GetSamplePtr();
        moduleSetBuffer(pin->getPlugIndex(), buffer ? buffer + offset : nullptr);
    }
    bufferOffset_ = offset;
}

// ---------------------------------------------------------------------------
// Processing

void ug_plugin3Base::DoProcess(int bufferOffset, int sampleFrames) noexcept {
    // Events are taken even without a module object, so that they are freed below and do not pile
    // up.
    MorvalentEvent* first = wrapper_host::takeDueEvents(*this, sampleFrames);
    if (GetVornPlugin()) {
        // A block can be processed in segments: moving from offset 0 to 64 needs new buffer
        // pointers, while a repeated offset keeps those the module already has.
        if (bufferOffset != bufferOffset_)
            giveBuffers(bufferOffset);
        moduleProcess(sampleFrames, first ? first->AsMpEvent() : nullptr);
    }
    // Advances only after the module's call, so the segment's frames are not yet counted while the
    // module runs. A negative count adds nothing.
    sampleClock += sampleFrames > 0 ? sampleFrames : 0;
    // The module reads the chain during moduleProcess, so it can be freed only now; a module must
    // not keep event pointers past that call.
    wrapper_host::freeTakenEvents(first);
}

void ug_plugin3Base::OnUiNotify2(std::int32_t msgId, vorn::hosting::my_input_stream& payload) {
    ug_base::OnUiNotify2(msgId, payload);
    if (msgId != sdkMessageId)
        return;

    // The module's own buffer, not a thread_local one: in the plug-in runtime's shared library the
    // first touch of one has the loader allocate the library's TLS block on the host's thread.
    std::string& bytes = guiMessageBytes_;
    // The payload holds the message id, then the counted bytes. If either cannot be read, the
    // message is dropped before any module hears of it.
    std::int32_t messageId = 0;
    payload >> messageId;
    if (payload.failed() || !ReadCountedBytes(payload, bytes))
        return;

    const auto size = static_cast<std::int32_t>(bytes.size());
    // Walks the clone chain from this wrapper on. A wrapper without a module object is skipped,
    // and those after it still get the message.
    for (ug_base* module = this; module; module = module->m_next_clone) {
        auto* wrapper = dynamic_cast<ug_plugin3Base*>(module);
        if (!wrapper || !wrapper->GetVornPlugin())
            continue;
        // A sleeping module is woken before the message arrives, so that it can process what the
        // message changes. A suspended one is not woken here, yet still receives the message.
        if (wrapper->sleeping && (wrapper->flags & UgFlags::SUSPENDED) == 0)
            wrapper->Wake();
        wrapper->moduleReceiveMessageFromGui(messageId, size, bytes.data());
    }
}

// ---------------------------------------------------------------------------
// Host services

vorn::ReturnCode ug_plugin3Base::queryInterface(const vorn::MpGuid& iid, void** returnInterface) {
    if (!returnInterface)
        return vorn::ReturnCodes::NoSupport;
    *returnInterface = nullptr;
    // Each face is cast before it becomes a void pointer, because the interface bases can lie at
    // different addresses in the object. The root id is answered with the IMpHost face, so both
    // ids give the same pointer.
    if (iid == vorn::MP_IID_HOST || iid == vorn::api::IUnknown::guid)
        *returnInterface = static_cast<vorn::IMpHost*>(this);
    else if (iid == vorn::MP_IID_PROCESSOR_HOST)
        *returnInterface = static_cast<vorn::IVornHost*>(this);
    else if (iid == vorn::MP_IID_HOST_EMBEDDED_FILE_SUPPORT)
        *returnInterface = static_cast<vorn::IEmbeddedFileSupport*>(this);
    else
        return vorn::ReturnCodes::NoSupport;
    return vorn::ReturnCodes::Ok;
}

vorn::ReturnCode ug_plugin3Base::setPin(std::int32_t time, std::int32_t pinId, std::int32_t size, const void* data) {
    return wrapper_host::setPin(*this, bufferOffset_, time, pinId, size, data);
}

vorn::ReturnCode ug_plugin3Base::setPinStreaming(std::int32_t time, std::int32_t pinId, std::int32_t streaming) {
    return wrapper_host::setPinStreaming(*this, time, pinId, streaming != 0);
}

vorn::ReturnCode ug_plugin3Base::setPinStreaming(std::int32_t time, std::int32_t pinId, bool streaming) {
    // The explicit int32 picks the overload above; passing the bool itself on would call this
    // function again without end.
    return setPinStreaming(time, pinId, std::int32_t{streaming ? 1 : 0});
}

vorn::ReturnCode ug_plugin3Base::sleep() {
    SleepMode();
    return vorn::ReturnCodes::Ok;
}

vorn::ReturnCode ug_plugin3Base::setLatency(std::int32_t latency) {
    if (!audioMaster)
        return vorn::ReturnCodes::Fail;
    audioMaster->SetModuleLatency(handle, latency);
    return vorn::ReturnCodes::Ok;
}

vorn::ReturnCode ug_plugin3Base::getBlockSize(std::int32_t& returnBlockSize) {
    // The value is written even when the call fails: without audioMaster the module gets the
    // default block size along with Fail. getSampleRate works the same way.
    returnBlockSize = getBlockSize();
    return audioMaster ? vorn::ReturnCodes::Ok : vorn::ReturnCodes::Fail;
}

std::int32_t ug_plugin3Base::getBlockSize() {
    return audioMaster ? audioMaster->BlockSize() : defaultBlockSize;
}

vorn::ReturnCode ug_plugin3Base::getSampleRate(float& returnSampleRate) {
    returnSampleRate = getSampleRate();
    return audioMaster ? vorn::ReturnCodes::Ok : vorn::ReturnCodes::Fail;
}

float ug_plugin3Base::getSampleRate() {
    return audioMaster ? audioMaster->SampleRate() : defaultSampleRate;
}

vorn::ReturnCode ug_plugin3Base::getHandle(std::int32_t& returnHandle) {
    returnHandle = handle;
    return vorn::ReturnCodes::Ok;
}

vorn::ReturnCode ug_plugin3Base::getHostId(std::int32_t bufferLength, wchar_t* buffer) {
    if (!buffer || bufferLength < 1)
        return vorn::ReturnCodes::Fail;
    // One place is kept for the terminator: with bufferLength 5, at most 4 characters are copied
    // and the zero lands at index 4 or before. A longer id is cut, and the call still returns Ok.
    const std::size_t count = std::min<std::size_t>(std::wcslen(hostId), static_cast<std::size_t>(bufferLength) - 1);
    std::wmemcpy(buffer, hostId, count);
    buffer[count] = L'\0';
    return vorn::ReturnCodes::Ok;
}

vorn::ReturnCode ug_plugin3Base::getHostVersion(std::int32_t& returnVersion) {
    returnVersion = hostVersion;
    return vorn::ReturnCodes::Ok;
}

vorn::ReturnCode ug_plugin3Base::reserved(std::int32_t bufferLength, wchar_t* buffer) {
    if (buffer && bufferLength > 0)
        buffer[0] = L'\0';
    return vorn::ReturnCodes::Ok;
}

vorn::ReturnCode ug_plugin3Base::createPinIterator(vorn::IMpPinIterator** returnIterator) {
    if (!returnIterator)
        return vorn::ReturnCodes::Fail;
    *returnIterator = nullptr;
    // A call before OPEN is set is reported but not refused: the module still gets an iterator
    // over the wrapper's pin list.
    if ((flags & UgFlags::OPEN) == 0)
        wrapper_host::report(*this, L"", L": Can't iterate pins in constructor. use open() method instead.");
    *returnIterator = new (std::nothrow) MpPinIterator(*this);
    return *returnIterator ? vorn::ReturnCodes::Ok : vorn::ReturnCodes::Fail;
}

vorn::ReturnCode ug_plugin3Base::isCloned(std::int32_t* returnValue) {
    if (!returnValue)
        return vorn::ReturnCodes::Fail;
    *returnValue = (flags & UgFlags::POLYPHONIC) ? 1 : 0;
    return vorn::ReturnCodes::Ok;
}

vorn::ReturnCode ug_plugin3Base::createCloneIterator(void** returnIterator) {
    if (!returnIterator)
        return vorn::ReturnCodes::Fail;
    // Starts from CloneOf() rather than from this wrapper, so that a clone later in the chain can
    // also reach the ones before it.
    auto* iterator = new (std::nothrow) Sdk3CloneIterator(CloneOf());
    *returnIterator = static_cast<vorn::IMpCloneIterator*>(iterator);
    return iterator ? vorn::ReturnCodes::Ok : vorn::ReturnCodes::Fail;
}

vorn::ReturnCode ug_plugin3Base::allocateSharedMemory(const wchar_t* name, void** returnPointer, float sampleRate,
                                                      std::int32_t size, std::int32_t& mustInitialise) {
    return ug_base::allocateSharedMemory(name, returnPointer, sampleRate, size, mustInitialise, 0);
}

vorn::ReturnCode ug_plugin3Base::resolveFilename(const wchar_t* name, std::int32_t bufferLength, wchar_t* buffer) {
    // Once these checks pass, the buffer is emptied before anything else can fail, so without a
    // shell the caller reads an empty text and not old contents.
    if (!buffer || bufferLength < 1)
        return vorn::ReturnCodes::Fail;
    buffer[0] = L'\0';
    IMvShellDsp* shell = audioMaster ? audioMaster->getShell() : nullptr;
    if (!shell)
        return vorn::ReturnCodes::Fail;
    const std::wstring file = name ? name : L"";
    WStringToWchars(shell->ResolveFilename(file, GetExtension(file)), buffer, bufferLength);
    return vorn::ReturnCodes::Ok;
}

vorn::ReturnCode ug_plugin3Base::openProtectedFile(const wchar_t* name, vorn::IProtectedFile** returnFile) {
    if (!returnFile)
        return vorn::ReturnCodes::Fail;
    *returnFile = nullptr;
    IMvShellDsp* shell = audioMaster ? audioMaster->getShell() : nullptr;
    if (!shell)
        return vorn::ReturnCodes::Fail;
    const std::string path = WStringToUtf8(shell->ResolveFilename(name ? name : L"", L""));
    ProtectedFile2* file = ProtectedFile2::open(path.c_str());
    if (!file)
        return vorn::ReturnCodes::Fail;
    // Growing the list can throw, and the exception must not cross into the module. The file is
    // released here because no list entry would release it later.
    try {
        openedFiles_.push_back(file);
    } catch (...) {
        file->release();
        return vorn::ReturnCodes::Fail;
    }
    *returnFile = static_cast<vorn::IProtectedFile*>(file);
    return vorn::ReturnCodes::Ok;
}

vorn::ReturnCode ug_plugin3Base::resolveFilename(const char* name, vorn::IString* path) {
    std::string resolved;
    if (!path || !wrapper_host::resolveFilenameUtf8(*this, name, resolved))
        return vorn::ReturnCodes::Fail;
    return setStringData(path, resolved);
}

vorn::ReturnCode ug_plugin3Base::openUri(const char* path, vorn::IMpUnknown** returnObject) {
    if (!returnObject)
        return vorn::ReturnCodes::Fail;
    *returnObject = nullptr;
    // This file is not entered in openedFiles_: its reference passes to the caller, who has to
    // release it, as ProcessorHost::openUri does.
    ProtectedFile2* file = path ? ProtectedFile2::open(path) : nullptr;
    if (!file)
        return vorn::ReturnCodes::Fail;
    *returnObject = static_cast<vorn::IProtectedFile2*>(file);
    return vorn::ReturnCodes::Ok;
}

vorn::ReturnCode ug_plugin3Base::sendMessageToGui(std::int32_t messageId, std::int32_t size, const void* data) {
    if (size < 0 || (size > 0 && !data))
        return vorn::ReturnCodes::Fail;
    IMvShellDsp* shell = audioMaster ? audioMaster->getShell() : nullptr;
    vorn::hosting::IWriteableQue* queue = shell ? shell->MessageQueToGui() : nullptr;
    // Space for the whole record is checked before the first push, so a message that does not fit
    // is not half written. 12 data bytes make a 32-byte record, which needs at least 33 bytes
    // free. The sum is taken in 64 bits because a size near the int32 limit would overflow.
    if (!queue || static_cast<std::int64_t>(size) + sdkRecordOverhead >= queue->freeSpace())
        return vorn::ReturnCodes::Fail;

    // Five int32 values make the 20 bytes of sdkRecordOverhead. For 12 data bytes the last three
    // are 20, the module's message id and 12.
    const std::int32_t header[5] = {handle, sdkMessageId, size + sdkPayloadOverhead, messageId, size};
    queue->pushString(sizeof header, header);
    if (size > 0)
        queue->pushString(size, data);
    queue->Send();
    return vorn::ReturnCodes::Ok;
}

// ---------------------------------------------------------------------------
// The two module interfaces

template <class Interface, class Event>
vorn::ReturnCode ug_plugin3<Interface, Event>::moduleOpen() {
    // The base class reaches the module through these hooks, so its code need not know which
    // interface version module_ has.
    return module_->open();
}

template <class Interface, class Event>
void ug_plugin3<Interface, Event>::moduleSetBuffer(std::int32_t pinId, float* buffer) noexcept {
    module_->setBuffer(pinId, buffer);
}

template <class Interface, class Event>
void ug_plugin3<Interface, Event>::moduleProcess(std::int32_t count, vorn::MpEvent* chain) noexcept {
    module_->process(count, chain);
}

template <class Interface, class Event>
void ug_plugin3<Interface, Event>::moduleReceiveMessageFromGui(std::int32_t messageId, std::int32_t size,
                                                               const void* data) noexcept {
    // The first version takes the bytes as writable; they are the wrapper's own copy.
    module_->receiveMessageFromGui(messageId, size, const_cast<void*>(data));
}

// The member bodies above are defined in this source file, so each interface version used
// elsewhere needs its instantiation here; without it, code using that version would fail to link.
template class ug_plugin3<vorn::IMpPlugin, vorn::MpEvent>;
template class ug_plugin3<vorn::IMpPlugin2, vorn::MpEvent>;
