#pragma once
// Base classes of a GUI object of the current interface: the editor face that
// receives hosts and pin values, and do-nothing drawing and input faces that a
// deriving class replaces where it draws or takes input.

#include "foundation/vorn_client_api.h"
#include "foundation/vorn_dialog_api.h"
#include "foundation/vorn_editor_host_api.h"
#include "foundation/vorn_host_api.h"

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace vorn::editor {

class PluginEditorBase;

/// One pin of an editor. A pin made while an editor is under construction on
/// the same thread enrols in it and takes the next pin id.
class PinBase {
public:
    PinBase();
    PinBase(const PinBase&) = delete;
    PinBase& operator=(const PinBase&) = delete;
    virtual ~PinBase() = default;

    /// Takes a value from the host; `bytes` is the raw value. // [GUI thread]
    virtual void setFromHost(std::int32_t voice, std::span<const std::uint8_t> bytes) = 0;

    /// The editor host values are sent to, or null. // [GUI thread]
    void setHost(api::IEditorHost* host) noexcept { host_ = host; }
    /// The editor host, or null. // [GUI thread]
    api::IEditorHost* getHost() const noexcept { return host_; }
    /// Index in the owning editor's pin list; -1 when the pin enrolled nowhere. // [GUI thread]
    std::int32_t getId() const noexcept { return id_; }

private:
    api::IEditorHost* host_ = nullptr;
    std::int32_t id_ = -1;
};

/// A pin of value type T. Fixed-size values accept only exactly sizeof(T)
/// bytes, since a value of another size comes from a mismatched peer; text and
/// blob pins take exactly the bytes they are given.
template <class T>
class Pin final : public PinBase {
    static_assert(std::is_trivially_copyable_v<T> || std::is_same_v<T, std::string> ||
                      std::is_same_v<T, std::vector<std::uint8_t>>,
                  "pin values are plain values, text or blobs");

public:
    /// The current value. // [GUI thread]
    const T& value() const noexcept { return value_; }

    void setFromHost(std::int32_t /*voice*/, std::span<const std::uint8_t> bytes) override {
        if constexpr (std::is_trivially_copyable_v<T>) {
            if (bytes.size() == sizeof(T))
                std::memcpy(&value_, bytes.data(), sizeof(T));
        } else {
            value_.assign(bytes.begin(), bytes.end());
        }
    }

private:
    T value_{};
};

/// The editor face: hosts and pins.
class PluginEditorBase : public api::IEditor {
public:
    PluginEditorBase();
    PluginEditorBase(const PluginEditorBase&) = delete;
    PluginEditorBase& operator=(const PluginEditorBase&) = delete;

    ReturnCode setHost(api::IUnknown* host) override;
    ReturnCode initialize() override { return ReturnCodes::Ok; }
    ReturnCode setPin(std::int32_t pinId, std::int32_t voice, std::int32_t size, const std::uint8_t* data) override;
    ReturnCode notifyPin(std::int32_t /*pinId*/, std::int32_t /*voice*/) override { return ReturnCodes::Ok; }
    virtual ~PluginEditorBase();

    /// Ends the enrolment of pins into the editor made last on this thread;
    /// factories call it before handing the object out. // [GUI thread]
    static void endConstruction() noexcept;
    /// Makes an editor of type E and ends its pin enrolment. // [GUI thread]
    template <class E, class... Args>
    static E* make(Args&&... args) {
        struct Guard {
            ~Guard() { endConstruction(); }
        } guard;
        return new E(std::forward<Args>(args)...);
    }

    /// The pins, indexed by pin id. // [GUI thread]
    const std::vector<PinBase*>& pins() const noexcept { return pins_; }
    /// The editor host, or null. // [GUI thread]
    api::IEditorHost* getEditorHost() const noexcept { return editorHost_; }
    /// The dialog host, or null. // [GUI thread]
    api::IDialogHost* getDialogHost() const noexcept { return dialogHost_; }

protected:
    api::IEditorHost* editorHost_ = nullptr;
    api::IDialogHost* dialogHost_ = nullptr;

private:
    friend class PinBase;
    std::vector<PinBase*> pins_;
};

/// Editor, drawing client and input client with neutral defaults.
class PluginEditor : public PluginEditorBase, public api::IDrawingClient, public api::IInputClient {
public:
    PluginEditor() = default;
    ~PluginEditor() override;

    ReturnCode queryInterface(const api::Guid* iid, void** out) override;
    std::int32_t addRef() override { return ++refCount_; }
    std::int32_t release() override;
    ReturnCode setHost(api::IUnknown* host) override;

    ReturnCode measure(const vorn::drawing::Size* available, vorn::drawing::Size* desired) override;
    ReturnCode arrange(const vorn::drawing::Rect* finalRect) override;
    ReturnCode render(vorn::drawing::api::IDeviceContext*) override { return ReturnCodes::Ok; }
    ReturnCode getClipArea(vorn::drawing::Rect* clipArea) override;
    ReturnCode hitTest(vorn::drawing::Point, std::int32_t) override { return ReturnCodes::Ok; }
    ReturnCode onPointerDown(vorn::drawing::Point, std::int32_t) override { return ReturnCodes::Fail; }
    ReturnCode onPointerMove(vorn::drawing::Point, std::int32_t) override { return ReturnCodes::Fail; }
    ReturnCode onPointerUp(vorn::drawing::Point, std::int32_t) override { return ReturnCodes::Fail; }
    ReturnCode onKeyPress(wchar_t) override { return ReturnCodes::Fail; }
    ReturnCode onMouseWheel(vorn::drawing::Point, std::int32_t, std::int32_t) override { return ReturnCodes::Ok; }
    ReturnCode setHover(bool) override { return ReturnCodes::Ok; }
    ReturnCode populateContextMenu(vorn::drawing::Point, api::IUnknown*) override { return ReturnCodes::Fail; }
    ReturnCode getToolTip(vorn::drawing::Point, api::IString*) override { return ReturnCodes::Fail; }

    /// The input host, or null. // [GUI thread]
    api::IInputHost* getInputHost() const noexcept { return inputHost_; }
    /// The drawing host, or null. // [GUI thread]
    api::IDrawingHost* getDrawingHost() const noexcept { return drawingHost_; }

protected:
    /// Releases and clears the drawing, input and editor hosts. // [GUI thread]
    void detachHosts() noexcept;

    vorn::drawing::Rect bounds_{};
    api::IInputHost* inputHost_ = nullptr;
    api::IDrawingHost* drawingHost_ = nullptr;
    std::int32_t refCount_ = 1;
};

}  // namespace vorn::editor
