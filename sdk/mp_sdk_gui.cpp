/*
 * Moves GUI pin values between a part and its host, for both interface versions. Host values enter
 * through setPin, which finds the pin by id and lets MpGuiRaw compare and store the bytes; the
 * change callback runs separately through notifyPin, or at once through setPin2. Values assigned
 * by the part go the other way, from transmit through the owner's pinTransmit to the host taken in
 * setHost. A pin must therefore be bound with initializePin, and the host set, before an
 * assignment can reach the host.
 */
#include "sdk/mp_sdk_gui.h"

#include "foundation/conversion.h"
#include "sdk/mp_string.h"

// ---------------------------------------------------------------------------
// Pins

void MpGuiPinBase::transmit() {
    // An unbound pin has no owner; assigning to it changes only the stored value, and binding it
    // later does not send that value.
    if (owner)
        owner->pinTransmit(id, rawSize(), rawData(), 0);
}

bool MpGuiRaw<std::wstring>::read(std::wstring& value, int size, const void* data) {
    // Only whole characters count: with a 4-byte wchar_t, 10 bytes give 2 characters and the last
    // 2 bytes are dropped. Null data or a size of 0 or less gives empty text.
    const std::size_t count = size > 0 && data ? static_cast<std::size_t>(size) / sizeof(wchar_t) : 0;
    std::wstring read(count, L'\0');
    if (count > 0)
        std::memcpy(read.data(), data, count * sizeof(wchar_t));
    if (read == value)
        return false;
    value = std::move(read);
    return true;
}

bool MpGuiRaw<MpBlob>::read(MpBlob& value, int size, const void* data) {
    const std::size_t count = size > 0 && data ? static_cast<std::size_t>(size) : 0;
    // Sizes are compared first, so memcmp stays within both buffers. Two empty blobs are equal
    // without calling memcmp, which needs valid pointers even for 0 bytes.
    if (static_cast<std::size_t>(value.getSize()) == count && (count == 0 || std::memcmp(value.getData(), data, count) == 0))
        return false;
    value.setValueRaw(count, data);
    return true;
}

StringGuiPin& StringGuiPin::operator=(const std::string& utf8) {
    MpGuiPin<std::wstring>::operator=(Utf8ToWstring(utf8));
    return *this;
}

StringGuiPin& StringGuiPin::operator=(const char* utf8) {
    return *this = std::string(utf8 ? utf8 : "");
}

StringGuiPin::operator std::string() const {
    return WStringToUtf8(value);
}

// ---------------------------------------------------------------------------
// GuiPinOwner and UiHost

MpGuiPinBase* GuiPinOwner::getPin(int pinId) const {
    const auto it = pins_.find(pinId);
    return it == pins_.end() ? nullptr : it->second;
}

vorn::ReturnCode GuiPinOwner::setPin(int pinId, int voice, int size, const void* data) {
    MpGuiPinBase* pin = getPin(pinId);
    if (!pin)
        return vorn::ReturnCodes::Fail;
    // The changed result is ignored here; the callback waits for a separate notifyPin call.
    pin->set(voice, size, data);
    return vorn::ReturnCodes::Ok;
}

vorn::ReturnCode GuiPinOwner::setPin2(int pinId, int voice, int size, const void* data) {
    MpGuiPinBase* pin = getPin(pinId);
    if (!pin)
        return vorn::ReturnCodes::Fail;
    if (pin->set(voice, size, data) != 0)
        pin->callCallback(voice);
    return vorn::ReturnCodes::Ok;
}

vorn::ReturnCode GuiPinOwner::notifyPin(int pinId, int voice) {
    MpGuiPinBase* pin = getPin(pinId);
    if (!pin)
        return vorn::ReturnCodes::Fail;
    pin->callCallback(voice);
    return vorn::ReturnCodes::Ok;
}

void UiHost::query(vorn::IMpUnknown* host) {
    host1 = vorn_sdk::queryCounted<vorn::IMpUserInterfaceHost>(host, vorn::MP_IID_UI_HOST);
    host2 = vorn_sdk::queryCounted<vorn::IMpUserInterfaceHost2>(host, vorn::MP_IID_UI_HOST2);
}

std::string UiHost::RegisterResourceUri(const char* name, const char* type) {
    if (!host2)
        return {};
    vorn_sdk::MpString uri;
    host2->RegisterResourceUri(name, type, &uri);
    return uri.str();
}

std::string UiHost::FindResourceU(const char* name, const char* type) {
    if (!host2)
        return {};
    vorn_sdk::MpString uri;
    host2->FindResourceU(name, type, &uri);
    return uri.str();
}

vorn_sdk::CountedPtr<vorn::IProtectedFile2> UiHost::OpenUri(const std::string& uri) {
    if (!host2)
        return {};
    // Starts as null so that an open which leaves the pointer untouched yields an empty result.
    vorn::IProtectedFile2* file = nullptr;
    host2->OpenUri(uri.c_str(), &file);
    return vorn_sdk::CountedPtr<vorn::IProtectedFile2>::adopt(file);
}

// ---------------------------------------------------------------------------
// MpGuiBase_base

MpGuiBase_base::MpGuiBase_base(vorn::IMpUnknown* /*unused*/) {}

MpGuiBase_base::~MpGuiBase_base() {
    // The derived part's members, its pins included, are already destroyed when this runs.
    // Clearing drops the stored pointers and must not touch the pins.
    clearPins();
}

vorn::ReturnCode MpGuiBase_base::queryInterface(const vorn::MpGuid& iid, void** returnInterface) {
    *returnInterface = nullptr;
    // With several base classes, each interface can sit at its own address in the object, so the
    // cast must match the requested id.
    if (iid == vorn::MP_IID_GUI_PLUGIN || iid == vorn::api::IUnknown::guid)
        *returnInterface = static_cast<vorn::IMpUserInterface*>(this);
    else if (iid == vorn::MP_IID_LEGACY_INITIALIZATION)
        *returnInterface = static_cast<vorn::IMpLegacyInitialization*>(this);
    else
        return vorn::ReturnCodes::NoSupport;
    addRef();
    return vorn::ReturnCodes::Ok;
}

std::int32_t MpGuiBase_base::release() {
    // The count is copied to a local because refCount_ no longer exists after the delete.
    const std::int32_t count = --refCount_;
    if (count == 0)
        delete this;
    return count;
}

vorn::ReturnCode MpGuiBase_base::setHost(vorn::IMpUnknown* host) {
    void* face = nullptr;
    const vorn::ReturnCode result = host ? host->queryInterface(vorn::MP_IID_UI_HOST, &face) : vorn::ReturnCodes::NoSupport;
    // The pointer decides, not the result code: success with a null face is refused too. When the
    // exception is raised, host_ has already been replaced, while uiHost still holds its earlier
    // hosts.
    host_ = vorn_sdk::CountedPtr<vorn::IMpUserInterfaceHost>::adopt(static_cast<vorn::IMpUserInterfaceHost*>(face));
    if (!host_)
        throw "host Interfaces not supported";
    uiHost.query(host);
    return result;
}

vorn::ReturnCode MpGuiBase_base::pinTransmit(int pinId, int size, const void* data, int voice) {
    // The version-1 host takes the bytes as writable; it only reads them.
    return host_ ? host_->pinTransmit(pinId, size, const_cast<void*>(data), voice) : vorn::ReturnCodes::Fail;
}

// The callback keeps a plain pointer to the part and adds no reference. If pinId is already taken,
// the later pin still gets the id, owner and callback and can transmit, but host values keep
// reaching the first pin.
void MpGuiBase_base::initializePin(int pinId, MpGuiPinBase& pin, void (vorn::IMpUserInterface::*handler)()) {
    bindPin<IGuiPinCallback<vorn::IMpUserInterface>>(pinId, pin, static_cast<vorn::IMpUserInterface*>(this), handler);
}

void MpGuiBase_base::initializePin(int pinId, MpGuiPinBase& pin, void (vorn::IMpUserInterface::*handler)(int)) {
    bindPin<IGuiPinCallbackIndexed<vorn::IMpUserInterface>>(pinId, pin, static_cast<vorn::IMpUserInterface*>(this), handler);
}

// bindPin skips setCallback for a null handler, so a callback set earlier on the pin stays.
void MpGuiBase_base::initializePin(int pinId, MpGuiPinBase& pin) {
    bindPin<IGuiPinCallback<vorn::IMpUserInterface>>(pinId, pin, static_cast<vorn::IMpUserInterface*>(this),
                                                      static_cast<void (vorn::IMpUserInterface::*)()>(nullptr));
}

// ---------------------------------------------------------------------------
// MpGuiBase2

MpGuiBase2::~MpGuiBase2() {
    clearPins();
}

vorn::ReturnCode MpGuiBase2::queryInterface(const vorn::MpGuid& iid, void** returnInterface) {
    *returnInterface = nullptr;
    if (iid != vorn::MP_IID_GUI_PLUGIN2B && iid != vorn::MP_IID_GUI_PLUGIN2 && iid != vorn::api::IUnknown::guid)
        return vorn::ReturnCodes::NoSupport;
    *returnInterface = static_cast<vorn::IMpUserInterface2B*>(this);
    addRef();
    return vorn::ReturnCodes::Ok;
}

vorn::ReturnCode MpGuiBase2::setHost(vorn::IMpUnknown* host) {
    // A missing version-2 face is reported by the return code, not by an exception. uiHost is
    // queried either way, so its host1 may be set even after NoSupport.
    host_ = vorn_sdk::queryCounted<vorn::IMpUserInterfaceHost2>(host, vorn::MP_IID_UI_HOST2);
    uiHost.query(host);
    return host_ ? vorn::ReturnCodes::Ok : vorn::ReturnCodes::NoSupport;
}

vorn::ReturnCode MpGuiBase2::pinTransmit(int pinId, int size, const void* data, int voice) {
    return host_ ? host_->pinTransmit(pinId, size, data, voice) : vorn::ReturnCodes::Fail;
}

void MpGuiBase2::initializePin(int pinId, MpGuiPinBase& pin, void (vorn::IMpUserInterface2::*handler)()) {
    bindPin<IGuiPinCallback<vorn::IMpUserInterface2>>(pinId, pin, static_cast<vorn::IMpUserInterface2*>(this), handler);
}

void MpGuiBase2::initializePin(int pinId, MpGuiPinBase& pin, void (vorn::IMpUserInterface2::*handler)(int)) {
    bindPin<IGuiPinCallbackIndexed<vorn::IMpUserInterface2>>(pinId, pin, static_cast<vorn::IMpUserInterface2*>(this), handler);
}
