#pragma once
// One module instance inside a canvas.

#include "editor/ViewBase.h"
#include "foundation/vorn_client_api.h"
#include "sdk/counted_ptr.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class Module_Info;
class cpu_accumulator;

namespace morvalent {
class IPinsCallback;
}

namespace MV2 {

class Sdk3Helper;
class VornHelper;

class ModuleView : public ViewChild {
public:
    using ViewChild::ViewChild;

    /// One end of a GUI connection as seen from this view.
    struct connection {
        ModuleView* otherModule;  // not owned
        std::int32_t ownPinId;
        std::int32_t otherModulePinId;
    };

    /// The module's CPU figures changed. // [GUI thread]
    virtual void OnCpuUpdate(cpu_accumulator* /*figures*/) {}
    /// New hover-scope text, UTF-8. // [GUI thread]
    virtual void SetHoverScopeText(const char* /*text*/) {}
    /// New hover-scope samples; the view may move them out. // [GUI thread]
    virtual void SetHoverScopeWaveform(std::vector<float>&& /*points*/) {}

    void setDirty() override { dirty = true; }
    bool getDirty() override { return dirty; }

    // What the host objects forward to. Defined with the binding.
    /// Delivers a value to this view's pin; `from` is null for values not sent over a connection. // [GUI thread]
    virtual std::int32_t setPin(ModuleView* from, std::int32_t fromPin, std::int32_t pin, std::int32_t voice,
                                std::int32_t size, const void* data);
    /// The GUI object emits a value on its pin. // [GUI thread]
    virtual std::int32_t pinTransmit(std::int32_t pin, std::int32_t size, const void* data, std::int32_t voice);
    bool isPinConnectionActive(std::int32_t pin) const;
    /// Reports every GUI pin of this instance, auto-duplicated copies included. // [GUI thread]
    void listGuiPins(morvalent::IPinsCallback* callback);
    /// The parent's answer; -1 without a parent. // [GUI thread]
    std::int32_t setCaptureFromHost();
    std::int32_t releaseCaptureFromHost();
    bool getCaptureFromHost() const;
    /// Repaints a module-local rectangle of the GUI object; null: the whole object. // [GUI thread]
    void InvalidatePluginRect(const Rect* rect);
    /// The GUI object's desired size may have changed. // [GUI thread]
    void InvalidateMeasure();
    /// A module-local rectangle in the top view's coordinates.
    Rect MapPluginRectToView(Rect rect) const;
    vorn::drawing::Matrix3x2 GetTransformToTopView() const;

    /// The module's description; null when its id is unknown.
    Module_Info* moduleInfo = nullptr;
    /// The computing face of the GUI object; null for modules that do not compute.
    vorn_sdk::CountedPtr<vorn::api::IEditor2> editor2;
    /// Ids of the module's GUI input pins.
    std::vector<std::int32_t> inputPinIds;
    /// GUI connections touching this view, by own pin id; equal keys keep insertion order.
    std::multimap<std::int32_t, connection> connections;
    /// -1 not yet ordered, -2 being ordered, 0 and up its place in the processing order.
    std::int32_t sortOrder = -1;
    /// Title shown by the structure view, UTF-8.
    std::string title;
    /// `process` is due.
    bool dirty = true;
    /// Set by `initialize`.
    bool initialised = false;
    /// The GUI object holds the pointer capture.
    bool capturedFromHost = false;
    /// Where the GUI object sits, module-local.
    Rect pluginRect{};
    /// Deliveries into this view running, nested.
    std::int32_t pinNestingDepth = 0;
    /// GUI pins of this instance, auto-duplicated copies included; -1 not set.
    std::int32_t pinCount = -1;
    /// Every pin that received or emitted a value before `initialize`, duplicates kept.
    std::vector<std::int32_t> pinsSetBeforeInit;
};

}  // namespace MV2
