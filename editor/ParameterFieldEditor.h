#pragma once
// The editor the properties panel shows for one field of a parameter: a text
// box, a combo box for an enum value or a tick box for a bool, bound both ways
// through the panel's binding map. The view goes to the current builder parent.

#include <cstdint>

#include "editor/ParameterBindings.h"
#include "foundation/vorn_drawing_types.h"

class PatchParameter_base;

namespace vorn::ui::builder
{
class View;
}

/// Whether the datatype is a number: double, bool, audio, float, int or int64 (judged on its low byte). // [GUI thread]
bool isNumeric(int32_t datatype);

/// The bound editor of the field, appended to the current builder parent and returned; null (and nothing
/// added) for datatypes without an editor or when no builder parent is open. // [GUI thread]
vorn::ui::builder::View* createParameterFieldEditorView(PatchParameter_base* parameter, int32_t field,
                                                        vorn::drawing::Rect rect, ParameterBindingMap& bindings);
