/*
 * Chooses and builds the editor view for one parameter field. createParameterFieldEditorView
 * settles the effective datatype and hands over to a text box, combo box or tick box builder. Each
 * builder adds its view to the thread's current builder, connects it to an observer kept in the
 * binding map, requests an update to fill it, and installs a callback that writes edits back as
 * raw bytes. The views read states owned by the map's observers, so replacing or erasing an entry
 * ends the state its view was bound to.
 */
#include "editor/ParameterFieldEditor.h"

#include <algorithm>
#include <limits>
#include <memory>

#include "parameters/PatchParameter_base.h"
#include "uikit/forms.h"

namespace
{
using vorn::ui::builder::ThreadLocalCurrentBuilder;

template <typename T> vorn_forms::State<T>& bindState(PatchParameter_base* parameter, int32_t field,
                                                      ParameterBindingMap& bindings)
{
    auto observer = std::make_unique<ParamToState<T>>(parameter, field);
    // Taken before the move, which leaves the local pointer null. The reference lasts as long as
    // the map entry, because the observer itself stays in place on the heap.
    vorn_forms::State<T>& state = observer->state;
    bindings[handleField(parameter, field)] = std::move(observer);
    return state;
}

vorn::ui::builder::View* textBox(PatchParameter_base* parameter, int32_t field, vorn::drawing::Rect rect,
                                 ParameterBindingMap& bindings, int32_t datatype, bool isFileName)
{
    auto* box = new vorn::ui::builder::TextEditView();
    box->bounds = rect;
    box->textAlignment = 0;
    // Blobs and free text may span lines; numbers and file names stay on one.
    box->multiLine = datatype == DT_BLOB || datatype == DT_OBJECT ||
                     ((datatype == DT_TEXT || datatype == DT_STRING_UTF8) && !isFileName);
    ThreadLocalCurrentBuilder()->addChild(box);
    // Also requests the field's first update, so unlike the other two builders this one does not
    // call UpdateGui itself.
    box->onChanged = bindParameterToTextBox(parameter, field, box->text, bindings);
    return box;
}

vorn::ui::builder::View* comboBox(PatchParameter_base* parameter, int32_t field, vorn::drawing::Rect rect,
                                  ParameterBindingMap& bindings)
{
    auto* combo = new vorn::ui::builder::ComboBoxView();
    combo->bounds = rect;
    ThreadLocalCurrentBuilder()->addChild(combo);
    // The list is bound under its own field's key, beside the value's entry, and the returned
    // setter is dropped.
    bindParameterToTextBox(parameter, FT_ENUM_LIST, combo->items, bindings); // the list is not edited here
    combo->value.setSource(&bindState<int>(parameter, field, bindings));
    // bindState only stores the observer, so the current value has to be requested once the
    // binding is in the map.
    parameter->UpdateGui(field, 0);
    combo->onSelected = [parameter, field](int value) {
        // The width is fixed at four bytes to match what ParamToState<int> reads back.
        const int32_t raw = value;
        parameter->SetValueRaw(field, &raw, sizeof raw, 0, -1);
    };
    return combo;
}

vorn::ui::builder::View* tickBox(PatchParameter_base* parameter, int32_t field, vorn::drawing::Rect rect,
                                 ParameterBindingMap& bindings)
{
    vorn::ui::builder::ViewParent::Initializer row;
    row.spacing = 3.0f;
    row.rowHeight = 16.0f;
    row.orientation = 1;
    row.columnWidths = {16.0f, -1.0f};
    row.defaultTrackSize = -1.0f;
    // Declared before the tick box and the label and alive until the function returns, so both are
    // created while the grid exists.
    vorn::ui::Grid grid(row);

    auto* tick = new vorn::ui::builder::TickBox();
    tick->bounds = rect;
    ThreadLocalCurrentBuilder()->addChild(tick);
    tick->value.setSource(&bindState<bool>(parameter, field, bindings));
    parameter->UpdateGui(field, 0);
    tick->setValue = [parameter, field](bool ticked) {
        // One byte, the size ParamToState<bool> reads.
        const unsigned char raw = ticked ? 1 : 0;
        parameter->SetValueRaw(field, &raw, 1, 0, -1);
    };
    vorn::ui::Label("", {});
    return tick;
}

} // namespace

bool isNumeric(int32_t datatype)
{
    // Higher bits are masked off, so they do not affect the answer. Bool counts as a number here,
    // while enum does not.
    switch (static_cast<int8_t>(datatype & 0xFF))
    {
    case DT_DOUBLE:
    case DT_BOOL:
    case DT_AUDIO:
    case DT_FLOAT:
    case DT_INT:
    case DT_INT64:
        return true;
    default:
        return false;
    }
}

vorn::ui::builder::View* createParameterFieldEditorView(PatchParameter_base* parameter, int32_t field,
                                                        vorn::drawing::Rect rect, ParameterBindingMap& bindings)
{
    if (!parameter || !ThreadLocalCurrentBuilder())
        return nullptr;
    // A negative datatype becomes 0. This copy is adjusted below to choose the view; the
    // parameter's own datatype is not changed, and the text binding asks for it again.
    int32_t datatype = std::max(parameter->GetDatatype(field), 0);
    bool isFileName = false;
    if (field == FT_VALUE)
    {
        // An int value whose enum list is text is shown as a choice. Other fields skip this test,
        // so an int among them keeps its text box.
        if (datatype == DT_INT && parameter->GetDatatype(FT_ENUM_LIST) == DT_TEXT)
            datatype = DT_ENUM;
        if (datatype == DT_TEXT)
            isFileName = parameter->GetDatatype(FT_FILE_EXTENSION) == DT_TEXT;
    }

    switch (datatype)
    {
    case DT_TEXT:
    case DT_DOUBLE:
    case DT_FLOAT:
    case DT_INT:
    case DT_INT64:
    case DT_BLOB:
    case DT_STRING_UTF8:
    case DT_OBJECT:
        return textBox(parameter, field, rect, bindings, datatype, isFileName);
    case DT_BOOL:
        return tickBox(parameter, field, rect, bindings);
    case DT_ENUM:
        return comboBox(parameter, field, rect, bindings);
    default:
        return nullptr;
    }
}
