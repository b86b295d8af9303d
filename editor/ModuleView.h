#pragma once
// One module instance inside a canvas.

#include "editor/ViewBase.h"

#include <vector>

class Module_Info;
class cpu_accumulator;

namespace MV2 {

class ModuleView : public ViewChild {
public:
    using ViewChild::ViewChild;

    /// The module's CPU figures changed. // [GUI thread]
    virtual void OnCpuUpdate(cpu_accumulator* /*figures*/) {}
    /// New hover-scope text, UTF-8. // [GUI thread]
    virtual void SetHoverScopeText(const char* /*text*/) {}
    /// New hover-scope samples; the view may move them out. // [GUI thread]
    virtual void SetHoverScopeWaveform(std::vector<float>&& /*points*/) {}

    /// The module's description; null when its id is unknown.
    Module_Info* moduleInfo = nullptr;
};

}  // namespace MV2
