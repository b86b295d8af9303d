#pragma once
// The type-to-insert overlay a presenter makes for its canvas. The canvas only
// adds, places and removes it; what it shows and how it edits live here.

#include "editor/ViewBase.h"

class ModulePicker : public MV2::ViewChild {
public:
    using MV2::ViewChild::ViewChild;
};
