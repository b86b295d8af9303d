#pragma once
// One module instance inside a canvas.

#include "editor/ViewBase.h"

namespace MV2 {

class ModuleView : public ViewChild {
public:
    using ViewChild::ViewChild;
};

}  // namespace MV2
