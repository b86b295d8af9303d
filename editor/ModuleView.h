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

namespace MV2 {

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
};

}  // namespace MV2
