#pragma once

// The engine halves of the panel controls (list, slider, text) and the envelope
// share this base, so that code telling modules apart can ask for a control.
// It adds nothing to ug_base.

#include "engine/ug_base.h"

class ug_control : public ug_base
{
public:
    ug_control() = default;
    ~ug_control() override = default;
};
