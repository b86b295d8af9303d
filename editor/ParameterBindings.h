#pragma once
// The two directions between a parameter field and the side panel's editors:
// observers that own one state each and rewrite it from the raw field value the
// view model routes to them, and the setter that parses an edited text back into
// the field. Number texts are read and written locale-free.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "foundation/conversion.h"
#include "foundation/EPlugDataType.h"
#include "uikit/state.h"

class PatchParameter_base;

/// Shows one field of one parameter through a state it owns.
class ParamObserver
{
public:
    ParamObserver(PatchParameter_base* boundParameter, int32_t boundField) : parameter(boundParameter), field(boundField) {}
    virtual ~ParamObserver() = default;
    ParamObserver(const ParamObserver&) = delete;
    ParamObserver& operator=(const ParamObserver&) = delete;

    /// The field's raw bytes as the patch manager sends them; the voice is ignored. // [GUI thread]
    virtual void onParameterChanged(int voice, const void* data, int size) = 0;

    PatchParameter_base* parameter;  // not owned
    int32_t field;
};

/// The panel's bindings, one per shown field, under `handleField`.
using ParameterBindingMap = std::map<int64_t, std::unique_ptr<ParamObserver>>;

/// The parameter's handle in the high half, the field (unsigned) in the low half. // [GUI thread]
int64_t handleField(int32_t parameterHandle, int32_t field);
/// [GUI thread]
int64_t handleField(const PatchParameter_base* parameter, int32_t field);

/// The field as text, formatted by its datatype; datatypes without a text form leave it alone.
class ParamToText : public ParamObserver
{
public:
    ParamToText(PatchParameter_base* boundParameter, int32_t boundField, int32_t fieldDatatype)
        : ParamObserver(boundParameter, boundField), datatype(fieldDatatype) {}
    /// [GUI thread]
    void onParameterChanged(int voice, const void* data, int size) override;

    int32_t datatype;
    vorn_forms::State<std::string> state;
};

/// The field's first bytes as an int or a bool.
template <typename T> class ParamToState : public ParamObserver
{
public:
    using ParamObserver::ParamObserver;
    /// [GUI thread]
    void onParameterChanged(int voice, const void* data, int size) override;

    vorn_forms::State<T> state;
};

/// A MIDI automation code as its display text.
class MidiAutomationToString : public ParamObserver
{
public:
    using ParamObserver::ParamObserver;
    /// [GUI thread]
    void onParameterChanged(int voice, const void* data, int size) override;

    vorn_forms::State<std::string> state;
};

/// "<none>", "Learn...", "CC 7" and the like for an automation code (kind << 24 | number). // [GUI thread]
std::string AutomationToDisplayString(int32_t code);

/// The text form of a raw field value by datatype; false for datatypes that have none. // [GUI thread]
bool rawValueToText(int32_t datatype, const void* data, int size, std::string& text);

/// Points `text` at a new ParamToText of the field (replacing any binding under its key), pushes the
/// field's current value and returns the setter for edits; empty for datatypes that cannot be edited. // [GUI thread]
std::function<void(const std::string&)> bindParameterToTextBox(PatchParameter_base* parameter, int32_t field,
                                                               vorn_forms::StateRef<std::string>& text,
                                                               ParameterBindingMap& bindings);

/// A state of another type derived from a wide-text state, for rows that are not parameters.
template <typename T> class StateTypeConverter : public vorn_forms::thing
{
public:
    StateTypeConverter(vorn_forms::State<std::wstring>& sourceState, std::function<T(const std::wstring&)> conversion)
        : convert(std::move(conversion))
    {
        source.setSource(&sourceState);
        source.addObserver([this] { target.set(this->convert(source.get())); });
    }

    /// Computes the target once from the source's current value. // [GUI thread]
    void init() { target.set(convert(source.get())); }

    vorn_forms::StateRef<std::wstring> source;
    vorn_forms::State<T> target;
    std::function<T(const std::wstring&)> convert;
};
