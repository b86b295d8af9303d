// The current-interface module wrapper: event rewrite, buffers and the host
// services a processor calls.

#include "sdk/ug_vorn.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include "engine/IMvAudioMaster.h"
#include "engine/MorvalentEvent.h"
#include "engine/UPlug.h"
#include "foundation/mp_events.h"
#include "registry/InterfaceObject.h"
#include "registry/UgDatabase.h"
#include "resources/ProtectedFile.h"
#include "sdk/wrapper_host_calls.h"

namespace {

constexpr std::int32_t defaultBlockSize = 96;
constexpr float defaultSampleRate = 44100.0f;

// The byte count of a record already in the current layout.
std::int32_t currentSize(const vorn::MpEvent* record) noexcept {
    // Valid only after convertToCurrentInPlace has run on the record: the offset is that of the
    // current layout, while the pointer still has the older type. Copying the bytes avoids reading
    // the field through the wrong type.
    std::int32_t size = 0;
    std::memcpy(&size, reinterpret_cast<const unsigned char*>(record) + offsetof(vorn::api::Event, size), sizeof size);
    return size;
}

// A bool value reaches the module as one byte, 0 or 1, whatever width the engine sent.
void narrowToBoolByte(vorn::MpEvent* record, bool value) noexcept {
    // Must run after the conversion, which would otherwise overwrite these bytes. A 4-byte 256
    // counts as true and becomes size 1 with first data byte 1, where plain truncation would give
    // 0. All eight inline bytes are written, so nothing of the wider value remains.
    auto* bytes = reinterpret_cast<unsigned char*>(record);
    const std::int32_t one = 1;
    std::memcpy(bytes + offsetof(vorn::api::Event, size), &one, sizeof one);
    const unsigned char data[8] = {static_cast<unsigned char>(value ? 1 : 0)};
    std::memcpy(bytes + offsetof(vorn::api::Event, data), data, sizeof data);
}

// The module decides which root its string object has; both share the slot order.
__attribute__((no_sanitize("vptr"))) vorn::ReturnCode setStringData(vorn::api::IString* target, const std::string& text) {
    // The length is passed separately and leaves out the terminating zero.
    return target->setData(text.data(), static_cast<std::int32_t>(text.size()));
}

}  // namespace

// ---------------------------------------------------------------------------
// Life cycle

ug_vorn::ug_vorn(Module_Info* description, vorn::api::IProcessor* processor) noexcept : processor_(processor) {
    moduleType = description;
}

ug_vorn::~ug_vorn() = default;

void ug_vorn::Open() {
    ug_base::Open();
    if (!processor_)
        return;
    // The module may call back into the host from inside open. bufferOffset_ is still 0 from
    // construction unless a reassignment came first, and audio buffers follow only after open
    // returns. The result is just stored: a failing open does not stop the buffers from being
    // given.
    openResult_ = processor_->open(static_cast<vorn::api::IProcessorHost*>(this));
    giveBuffers(0);
}

ug_base* ug_vorn::Clone(CUGLookupList& /*list*/) {
    return wrapper_host::cloneFromDescription(*this);
}

void ug_vorn::BuildHelperModule() {
    wrapper_host::redirectMidiWhenCloned(*this);
}

bool ug_vorn::PPGetActiveFlag() {
    wrapper_host::markUnconnectedPatchPointOut(*this);
    return ug_base::PPGetActiveFlag();
}

void ug_vorn::OnBufferReassigned() noexcept {
    // No real block offset is negative, so -1 differs from whatever offset DoProcess gets next and
    // forces giveBuffers there.
    bufferOffset_ = -1;
}

bool ug_vorn::BypassPin(UPlug* source, UPlug* dest) {
    ug_base::BypassPin(source, dest);
    if (processor_) {
        // The destination pin reads straight from the source's samples, at the offset now in use:
        // with bufferOffset_ 32 the module gets buffer + 32. bufferOffset_ stays unchanged, so a
        // next block at the same offset would not pass the new pointer by itself.
        float* buffer = source->GetSamplePtr();
        // After a reassignment (offset -1) every buffer is given again before the next call anyway.
        processor_->setBuffer(dest->getPlugIndex(), buffer ? buffer + std::max(bufferOffset_, 0) : nullptr);
    }
    return true;
}

// The caller must have checked processor_, which is used here without a test. Pins of other types
// get no buffer, and an audio pin without samples gets null rather than null plus an offset.
void ug_vorn::giveBuffers(int offset) noexcept {
    for (UPlug* pin : plugs) {
        if (pin->DataType != DT_AUDIO)
            continue;
        float* buffer = pin->GetSamplePtr();
        processor_->setBuffer(pin->getPlugIndex(), buffer ? buffer + offset : nullptr);
    }
    bufferOffset_ = offset;
}

// ---------------------------------------------------------------------------
// Processing

void ug_vorn::DoProcess(int bufferOffset, int sampleFrames) noexcept {
    MorvalentEvent* first = wrapper_host::takeDueEvents(*this, sampleFrames);

    // Buffers are passed again only when the offset moves or was reset to -1. Two calls at offsets
    // 0 and 32 each give them, while repeated calls at 0 give them once. This also sets
    // bufferOffset_ before process runs, and setPin uses it to time what the module sends.
    if (processor_ && bufferOffset != bufferOffset_)
        giveBuffers(bufferOffset);

    // In place, in chain order. The older record's own next field lies past the
    // rewritten bytes and keeps the chain for the host; listNext does too.
    for (MorvalentEvent* event = first; event; event = event->listNext) {
        // The test and the value are read before the conversion, because the rewrite reuses the
        // bytes these fields lie in. GetPlug may return null for an unknown pin id, so it is
        // checked before DataType is read.
        const bool boolValue = event->eventType == MvEventType::PinValue && event->parm2 == 4 &&
                               event->extraData == nullptr && GetPlug(event->parm1) &&
                               GetPlug(event->parm1)->DataType == DT_BOOL;
        const bool value = event->parm3 != 0;
        MorvalentEvent* following = event->listNext;
        // Only an address: the next record's bytes are rewritten before the module reads them.
        auto* next = following ? reinterpret_cast<vorn::api::Event*>(following->AsMpEvent()) : nullptr;
        vorn::convertToCurrentInPlace(event->AsMpEvent(), next);
        if (boolValue)
            narrowToBoolByte(event->AsMpEvent(), value);
    }

    if (processor_)
        processor_->process(sampleFrames, first ? reinterpret_cast<const vorn::api::Event*>(first->AsMpEvent()) : nullptr);
    // The clock moves only after process returns, so getElapsedTime called from within process
    // gives the start of this block. A negative frame count leaves it unchanged.
    sampleClock += sampleFrames > 0 ? sampleFrames : 0;

    // Out-of-line data (more than 8 bytes) kept its pointer where the engine
    // frees it from; anything shorter now lies inline over that pointer.
    for (MorvalentEvent* event = first; event; event = event->listNext) {
        // The limit follows the inline space: 8 bytes still lie in the record, 9 need a separate
        // block. Without the reset, payload bytes would be taken for a pointer when the events are
        // freed. It has to wait until process is done, since it overwrites data the module reads.
        if (currentSize(event->AsMpEvent()) <= 8)
            event->extraData = nullptr;
    }
    wrapper_host::freeTakenEvents(first);
}

// ---------------------------------------------------------------------------
// Host services

vorn::ReturnCode ug_vorn::queryInterface(const vorn::api::Guid* iid, void** returnInterface) {
    // Without a place for the result nothing can be written. From here on the result is null on
    // each failing path, a null id included.
    if (!returnInterface)
        return vorn::ReturnCodes::NoSupport;
    *returnInterface = nullptr;
    if (!iid)
        return vorn::ReturnCodes::NoSupport;
    // Each face is a separate base with its own address, so the cast to the exact interface
    // matters: a plain this would hand out the wrong function table. The root id always gets the
    // IProcessorHost face, which keeps the object's identity the same across queries.
    if (*iid == vorn::api::IProcessorHost::guid || *iid == vorn::api::IUnknown::guid)
        *returnInterface = static_cast<vorn::api::IProcessorHost*>(this);
    else if (*iid == morvalent::IEmbeddedFileSupport::guid)
        *returnInterface = static_cast<morvalent::IEmbeddedFileSupport*>(this);
    else if (*iid == morvalent::IPinCount::guid)
        *returnInterface = static_cast<morvalent::IPinCount*>(this);
    else if (*iid == morvalent::IElapsedTime::guid)
        *returnInterface = static_cast<morvalent::IElapsedTime*>(this);
    else
        return vorn::ReturnCodes::NoSupport;
    return vorn::ReturnCodes::Ok;
}

vorn::ReturnCode ug_vorn::setPin(std::int32_t time, std::int32_t pinId, std::int32_t size, const std::uint8_t* data) {
    return wrapper_host::setPin(*this, bufferOffset_, time, pinId, size, data);
}

vorn::ReturnCode ug_vorn::setPinStreaming(std::int32_t time, std::int32_t pinId, bool streaming) {
    return wrapper_host::setPinStreaming(*this, time, pinId, streaming);
}

vorn::ReturnCode ug_vorn::setLatency(std::int32_t latency) {
    if (!audioMaster)
        return vorn::ReturnCodes::Fail;
    audioMaster->SetModuleLatency(handle, latency);
    return vorn::ReturnCodes::Ok;
}

vorn::ReturnCode ug_vorn::sleep() {
    SleepMode();
    return vorn::ReturnCodes::Ok;
}

std::int32_t ug_vorn::getBlockSize() {
    return audioMaster ? audioMaster->BlockSize() : defaultBlockSize;
}

float ug_vorn::getSampleRate() {
    return audioMaster ? audioMaster->SampleRate() : defaultSampleRate;
}

void ug_vorn::listPins(vorn::api::IUnknown* callback) {
    if (!callback)
        return;
    // Holds the callback for the length of the call. The face from queryInterface carries a
    // reference of its own, released separately after the loop.
    callback->addRef();
    void* face = nullptr;
    if (callback->queryInterface(&morvalent::IPinsCallback::guid, &face) == vorn::ReturnCodes::Ok && face) {
        auto* pins = static_cast<morvalent::IPinsCallback*>(face);
        for (const UPlug* pin : plugs)
            pins->onPin(pin->Direction == DR_OUT ? vorn::PinDirection::Out : vorn::PinDirection::In, pin->DataType);
        pins->release();
    }
    callback->release();
}

vorn::ReturnCode ug_vorn::findResourceUri(const char* name, vorn::api::IString* path) {
    std::string resolved;
    if (!path || !wrapper_host::resolveFilenameUtf8(*this, name, resolved))
        return vorn::ReturnCodes::Fail;
    return setStringData(path, resolved);
}

vorn::ReturnCode ug_vorn::openUri(const char* path, vorn::api::IUnknown** returnObject) {
    if (!returnObject)
        return vorn::ReturnCodes::Fail;
    *returnObject = nullptr;
    // A null path ends like a file that cannot be opened: Fail, with the result already null.
    ProtectedFile2* file = path ? ProtectedFile2::open(path) : nullptr;
    if (!file)
        return vorn::ReturnCodes::Fail;
    // The file face has the older root; both roots share slots 0 to 2.
    *returnObject = reinterpret_cast<vorn::api::IUnknown*>(static_cast<vorn::IProtectedFile2*>(file));
    return vorn::ReturnCodes::Ok;
}

vorn::ReturnCode ug_vorn::registerResourceUri(const char* /*path*/) {
    return vorn::ReturnCodes::NoSupport;
}

vorn::ReturnCode ug_vorn::clearResourceUris() {
    return vorn::ReturnCodes::NoSupport;
}

std::int32_t ug_vorn::getAutoduplicatePinCount_deprecated() {
    if (!moduleType || moduleType->dspPins.empty())
        return 0;
    // The entry with the last key of the description's DSP pins is the one looked at; an
    // auto-duplicating pin elsewhere gives 0.
    const auto& [lastId, lastPin] = *moduleType->dspPins.rbegin();
    if (!lastPin || (lastPin->GetFlags() & IO_FLAGS::AUTO_DUPLICATE) == 0)
        return 0;
    std::int32_t count = 0;
    for (const UPlug* pin : plugs) {
        // Copies made from one description pin share its index. With last id 3 and pins of indexes
        // 0, 1, 2, 3, 3 the count is 2.
        if (pin->descriptionIndex == lastId)
            ++count;
    }
    return count;
}
