#pragma once
// One module instance inside a canvas.

#include "editor/ViewBase.h"

class Module_Info;

namespace MV2 {

class ModuleView : public ViewChild {
public:
    using ViewChild::ViewChild;

    /// The module's description; null when its id is unknown.
    Module_Info* moduleInfo = nullptr;
};

}  // namespace MV2
