#pragma once
// Base classes of GUI parts written to the older GUI-module interfaces, built
// into the program or living in plug-in files: MpGuiBase_base for version-1
// parts (vorn::IMpUserInterface), MpGuiBase2 for version-2 parts
// (vorn::IMpUserInterface2B). Both keep their GUI pins in a GuiPinOwner (a map
// from pin id to pin, not owning the pins, which are members of the part) and
// bind each pin to an optional change callback.
//
// A version-1 part given a host without MP_IID_UI_HOST raises the C-string
// exception "host Interfaces not supported" from setHost; whoever calls into a
// GUI part catches every exception and treats the part as unusable.
//
// Everything here runs on the GUI thread.

#include "foundation/EPlugDataType.h"
#include "foundation/MpBlob.h"
#include "foundation/vorn_gui_module_api.h"
#include "sdk/counted_ptr.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <type_traits>

class GuiPinOwner;

// ---------------------------------------------------------------------------
// Pin callbacks

/// What a pin calls when its value changed.
class IGuiPinCallbackImpl {
public:
    virtual ~IGuiPinCallbackImpl() = default;
    virtual void operator()(int voice) = 0;
};

/// Calls a member function of the part that takes no voice.
template <class I>
class IGuiPinCallback final : public IGuiPinCallbackImpl {
public:
    IGuiPinCallback(I* object, void (I::*handler)()) : object_(object), handler_(handler) {}
    void operator()(int /*voice*/) override { (object_->*handler_)(); }

private:
    I* object_;
    void (I::*handler_)();
};

/// Calls a member function of the part with the voice.
template <class I>
class IGuiPinCallbackIndexed final : public IGuiPinCallbackImpl {
public:
    IGuiPinCallbackIndexed(I* object, void (I::*handler)(int)) : object_(object), handler_(handler) {}
    void operator()(int voice) override { (object_->*handler_)(voice); }

private:
    I* object_;
    void (I::*handler_)(int);
};

// ---------------------------------------------------------------------------
// Pins

/// Root of the GUI pins.
class MpGuiPinBase {
public:
    MpGuiPinBase() = default;
    MpGuiPinBase(const MpGuiPinBase&) = delete;
    MpGuiPinBase& operator=(const MpGuiPinBase&) = delete;
    virtual ~MpGuiPinBase() = default;

    /// Stores a raw value; non-zero when it changed, 0 when it was equal. [GUI thread]
    virtual int set(int voice, int size, const void* data) = 0;
    /// EPlugDataType code of the value. [GUI thread]
    virtual int getDatatype() const = 0;
    /// Bytes of the raw value. [GUI thread]
    virtual int rawSize() const = 0;
    /// The raw value's bytes; valid while the value is unchanged. [GUI thread]
    virtual const void* rawData() const = 0;
    /// None in the SDK's pins. [GUI thread]
    virtual void* getDefaultEventHandler() { return nullptr; }

    /// Binds the pin to its id and owner. [GUI thread]
    void bind(int pinId, GuiPinOwner* pinOwner) {
        id = pinId;
        owner = pinOwner;
    }
    /// The change callback (owned from here on), or none. [GUI thread]
    void setCallback(std::unique_ptr<IGuiPinCallbackImpl> newCallback) { callback = std::move(newCallback); }
    /// Runs the change callback with the voice, when there is one; false without one. [GUI thread]
    bool callCallback(int voice) {
        if (!callback)
            return false;
        (*callback)(voice);
        return true;
    }
    int getId() const { return id; }

protected:
    /// Sends the raw value to the owner's host, voice 0.
    void transmit();

    int id = -1;
    GuiPinOwner* owner = nullptr;
    std::unique_ptr<IGuiPinCallbackImpl> callback;
};

/// The raw form of a GUI pin value: its own bytes for plain values; wide text as
/// its 32-bit characters without terminator; a blob as its bytes.
template <class T>
struct MpGuiRaw {
    static_assert(std::is_trivially_copyable_v<T>);
    static bool read(T& value, int size, const void* data) {
        T read = value;
        if (size > 0 && data)
            std::memcpy(&read, data, static_cast<std::size_t>(size) < sizeof(T) ? static_cast<std::size_t>(size) : sizeof(T));
        const bool changed = std::memcmp(&read, &value, sizeof(T)) != 0;
        value = read;
        return changed;
    }
    static int size(const T&) { return static_cast<int>(sizeof(T)); }
    static const void* data(const T& value) { return &value; }
};

template <>
struct MpGuiRaw<std::wstring> {
    static bool read(std::wstring& value, int size, const void* data);
    static int size(const std::wstring& value) { return static_cast<int>(value.size() * sizeof(wchar_t)); }
    static const void* data(const std::wstring& value) { return value.data(); }
};

template <>
struct MpGuiRaw<MpBlob> {
    static bool read(MpBlob& value, int size, const void* data);
    static int size(const MpBlob& value) { return value.getSize(); }
    static const void* data(const MpBlob& value) { return value.getData(); }
};

/// EPlugDataType codes of the GUI pin value types.
template <class T> inline constexpr int guiDatatype = -1;
template <> inline constexpr int guiDatatype<std::int32_t> = DT_INT;
template <> inline constexpr int guiDatatype<float> = DT_FLOAT;
template <> inline constexpr int guiDatatype<bool> = DT_BOOL;
template <> inline constexpr int guiDatatype<std::wstring> = DT_TEXT;
template <> inline constexpr int guiDatatype<MpBlob> = DT_BLOB;

/// A GUI pin holding a T.
template <class T>
class MpGuiPin : public MpGuiPinBase {
public:
    int set(int /*voice*/, int size, const void* data) override { return MpGuiRaw<T>::read(value, size, data) ? 1 : 0; }
    int getDatatype() const override { return guiDatatype<T>; }
    int rawSize() const override { return MpGuiRaw<T>::size(value); }
    const void* rawData() const override { return MpGuiRaw<T>::data(value); }

    /// Stores the value and sends it to the host, unless it is the one held. [GUI thread]
    MpGuiPin& operator=(const T& newValue) {
        if (!(newValue == value)) {
            value = newValue;
            transmit();
        }
        return *this;
    }
    const T& getValue() const { return value; }
    operator const T&() const { return value; }

protected:
    T value{};
};

/// Wide text with UTF-8 assignment and conversion (through foundation's conversions).
class StringGuiPin : public MpGuiPin<std::wstring> {
public:
    using MpGuiPin<std::wstring>::operator=;
    /// Assigns UTF-8 text as wide text. [GUI thread]
    StringGuiPin& operator=(const std::string& utf8);
    StringGuiPin& operator=(const char* utf8);
    /// The value as UTF-8; surrogate pairs are joined. [GUI thread]
    operator std::string() const;
};

// ---------------------------------------------------------------------------
// The pin map and the hosts

/// A GUI part's pins by id; not owned.
class GuiPinOwner {
public:
    virtual ~GuiPinOwner() = default;
    /// Sends a pin value to the host. [GUI thread]
    virtual vorn::ReturnCode pinTransmit(int pinId, int size, const void* data, int voice) = 0;

    /// Registers `pin` under `pinId`; when the id is taken the first pin stays. [GUI thread]
    void addPin(int pinId, MpGuiPinBase& pin) { pins_.try_emplace(pinId, &pin); }
    /// The pin of an id, or null. [GUI thread]
    MpGuiPinBase* getPin(int pinId) const;
    /// Stores a value without the callback; -1 for an unknown id. [GUI thread]
    vorn::ReturnCode setPin(int pinId, int voice, int size, const void* data);
    /// Stores a value and, when it changed, calls the callback with the voice; -1 for an unknown id. [GUI thread]
    vorn::ReturnCode setPin2(int pinId, int voice, int size, const void* data);
    /// Calls the callback with the voice; -1 for an unknown id. [GUI thread]
    vorn::ReturnCode notifyPin(int pinId, int voice);

protected:
    void clearPins() { pins_.clear(); }
    /// Binds `pin` to this owner under `pinId`, with a Callback of `object` when a handler is given.
    template <class Callback, class I, class Handler>
    void bindPin(int pinId, MpGuiPinBase& pin, I* object, Handler handler) {
        pin.bind(pinId, this);
        if (handler)
            pin.setCallback(std::make_unique<Callback>(object, handler));
        addPin(pinId, pin);
    }

private:
    std::map<int, MpGuiPinBase*> pins_;
};

/// The version-1 and version-2 hosts of a GUI part; both released with it.
class UiHost {
public:
    vorn_sdk::CountedPtr<vorn::IMpUserInterfaceHost> host1;
    vorn_sdk::CountedPtr<vorn::IMpUserInterfaceHost2> host2;

    /// The version-2 host's RegisterResourceUri; empty without it. [GUI thread]
    std::string RegisterResourceUri(const char* name, const char* type);
    /// The version-2 host's FindResourceU; empty without it. [GUI thread]
    std::string FindResourceU(const char* name, const char* type);
    /// The version-2 host's OpenUri, a reference of the caller's own; none when nothing was opened. [GUI thread]
    vorn_sdk::CountedPtr<vorn::IProtectedFile2> OpenUri(const std::string& uri);

    /// Asks `host` for both versions. [GUI thread]
    void query(vorn::IMpUnknown* host);
};

// ---------------------------------------------------------------------------
// The two bases

/// Base of version-1 GUI parts. Counted from 1; release at 0 deletes it.
class MpGuiBase_base : public vorn::IMpUserInterface,
                       public IoldSchoolInitialisation,
                       public vorn::IMpLegacyInitialization,
                       public GuiPinOwner {
public:
    explicit MpGuiBase_base(vorn::IMpUnknown* unused = nullptr);

    /// MP_IID_GUI_PLUGIN and the root id: this part; MP_IID_LEGACY_INITIALIZATION: that face; -2 otherwise. [GUI thread]
    vorn::ReturnCode queryInterface(const vorn::MpGuid& iid, void** returnInterface) override;
    std::int32_t addRef() override { return ++refCount_; }
    std::int32_t release() override;
    vorn::ReturnCode initialize() override { return vorn::ReturnCodes::Ok; }
    vorn::ReturnCode setPin(std::int32_t pinId, std::int32_t voice, std::int32_t size, void* data) override {
        return GuiPinOwner::setPin(pinId, voice, size, data);
    }
    vorn::ReturnCode notifyPin(std::int32_t pinId, std::int32_t voice) override { return GuiPinOwner::notifyPin(pinId, voice); }
    vorn::ReturnCode receiveMessageFromAudio(std::int32_t, std::int32_t, void*) override { return vorn::ReturnCodes::Ok; }
    vorn::ReturnCode onCreateContextMenu() override { return vorn::ReturnCodes::Ok; }
    vorn::ReturnCode onContextMenu(std::int32_t) override { return vorn::ReturnCodes::Ok; }
    virtual ~MpGuiBase_base();
    /// Takes the host's MP_IID_UI_HOST face for pin values, then both versions for `uiHost`.
    /// Raises "host Interfaces not supported" (a C string) when the host has no MP_IID_UI_HOST. [GUI thread]
    vorn::ReturnCode setHost(vorn::IMpUnknown* host) override;
    /// The version-1 host's pinTransmit; -1 without a host. [GUI thread]
    vorn::ReturnCode pinTransmit(int pinId, int size, const void* data, int voice) override;

    /// Binds `pin` to `pinId` with a callback of the part taking no voice, one taking the voice, or none. [GUI thread]
    void initializePin(int pinId, MpGuiPinBase& pin, void (vorn::IMpUserInterface::*handler)());
    void initializePin(int pinId, MpGuiPinBase& pin, void (vorn::IMpUserInterface::*handler)(int));
    void initializePin(int pinId, MpGuiPinBase& pin);

protected:
    UiHost uiHost;

private:
    std::int32_t refCount_ = 1;
    vorn_sdk::CountedPtr<vorn::IMpUserInterfaceHost> host_;
};

/// Base of version-2 GUI parts. Counting is the derived class's.
class MpGuiBase2 : public vorn::IMpUserInterface2B, public GuiPinOwner {
public:
    MpGuiBase2() = default;

    /// MP_IID_GUI_PLUGIN2B, MP_IID_GUI_PLUGIN2 and the root id: this part with a reference added; -2 otherwise. [GUI thread]
    vorn::ReturnCode queryInterface(const vorn::MpGuid& iid, void** returnInterface) override;
    /// Takes the host's MP_IID_UI_HOST2 face for pin values, then both versions for `uiHost`;
    /// 0 when the host has version 2, else -2. [GUI thread]
    vorn::ReturnCode setHost(vorn::IMpUnknown* host) override;
    vorn::ReturnCode initialize() override { return vorn::ReturnCodes::Ok; }
    vorn::ReturnCode setPin(std::int32_t pinId, std::int32_t voice, std::int32_t size, const void* data) override {
        return GuiPinOwner::setPin(pinId, voice, size, data);
    }
    vorn::ReturnCode receiveMessageFromAudio(std::int32_t, std::int32_t, const void*) override { return vorn::ReturnCodes::Fail; }
    vorn::ReturnCode populateContextMenu(float, float, vorn::IMpUnknown*) override { return vorn::ReturnCodes::Fail; }
    vorn::ReturnCode onContextMenu(std::int32_t) override { return vorn::ReturnCodes::Fail; }
    vorn::ReturnCode getToolTip(float, float, vorn::IMpUnknown*) override { return vorn::ReturnCodes::Fail; }
    vorn::ReturnCode notifyPin(std::int32_t pinId, std::int32_t voice) override { return GuiPinOwner::notifyPin(pinId, voice); }
    virtual ~MpGuiBase2();
    /// The version-2 host's pinTransmit; -1 without a host. [GUI thread]
    vorn::ReturnCode pinTransmit(int pinId, int size, const void* data, int voice) override;

    /// Binds `pin` to `pinId` with a callback of the part (none for a null handler). [GUI thread]
    void initializePin(int pinId, MpGuiPinBase& pin, void (vorn::IMpUserInterface2::*handler)() = nullptr);
    void initializePin(int pinId, MpGuiPinBase& pin, void (vorn::IMpUserInterface2::*handler)(int));

protected:
    UiHost uiHost;

private:
    vorn_sdk::CountedPtr<vorn::IMpUserInterfaceHost2> host_;
};
