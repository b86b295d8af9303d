/*
 * Builds pin descriptions from three sources: a declaration in code, a static record or a record
 * read from XML. Each constructor copies the texts, normalises the default for the datatype and
 * then completes the flags of audio inputs. SafeInterfaceObjectArray deletes the pins it holds, so
 * a pin may stand in only one such array.
 */
#include "registry/InterfaceObject.h"

#include <cmath>
#include <string_view>

#include "foundation/conversion.h"
#include "registry/HostControls.h"

namespace
{
std::wstring textOrEmpty(const wchar_t* text)
{
    return text ? std::wstring(text) : std::wstring();
}
} // namespace

InterfaceObject::InterfaceObject(void* variableAddress, const wchar_t* name, EDirection direction, EPlugDataType datatype,
                                 const wchar_t* defaultValue, const wchar_t* enumList, int32_t flags,
                                 const wchar_t* /*comment*/, float** bufferPointer)
    : bufferPointer_(bufferPointer),
      direction_(direction),
      datatype_(static_cast<uint8_t>(datatype)),
      name_(textOrEmpty(name)),
      default_(uniformDefaultString(textOrEmpty(defaultValue), datatype)),
      enumList_(textOrEmpty(enumList)),
      flags_(flags),
      variableAddress_(variableAddress)
{
    applyAudioInputRule();
    // With this flag the pin's own name serves as the host-control name; an unknown name leaves
    // -1.
    if (flags_ & IO_FLAGS::HOST_CONTROL)
        hostControl_ = StringToHostControl(name_);
    // A pin declared in code starts out bound to parameter 0; without the flag it keeps -1.
    if (flags_ & IO_FLAGS::PARAMETER)
        parameterId_ = 0;
}

InterfaceObject::InterfaceObject(int32_t pinId, const pin_description& record)
    : direction_(record.direction),
      datatype_(record.datatype),
      name_(textOrEmpty(record.name)),
      default_(uniformDefaultString(textOrEmpty(record.default_value), static_cast<EPlugDataType>(record.datatype))),
      enumList_(textOrEmpty(record.meta_data)),
      flags_(record.flags),
      pinId_(pinId)
{
    applyAudioInputRule();
    // Null, empty or unrecognised notes leave the field at 0, the parameter's value.
    if (record.notes && record.notes[0] == L'{')
    {
        const std::wstring_view notes(record.notes);
        if (notes == L"{FT_SHORT_NAME}")
            parameterField_ = 1;
        else if (notes == L"{FT_ENUM_LIST}")
            parameterField_ = 7;
    }
}

// Here the host control comes from hostConnect, whatever the flags say. The record's notes are not
// read.
InterfaceObject::InterfaceObject(int32_t pinId, const pin_description2& record)
    : direction_(record.direction),
      datatype_(record.datatype),
      name_(record.name),
      default_(uniformDefaultString(record.default_value, static_cast<EPlugDataType>(record.datatype))),
      enumList_(record.meta_data),
      flags_(record.flags),
      typeName_(record.typeName),
      pinId_(pinId),
      hostControl_(StringToHostControl(record.hostConnect))
{
    applyAudioInputRule();
}

void InterfaceObject::applyAudioInputRule()
{
    // An audio input with flags 0 becomes 0x1, while one with LINEAR_INPUT (0x200) stays as it is.
    // SetFlags does not apply this rule again.
    if (direction_ == DR_IN && datatype_ == DT_AUDIO &&
        (flags_ & (IO_FLAGS::AUDIO_INPUT_ACTIVE | IO_FLAGS::LINEAR_INPUT)) == 0)
    {
        flags_ |= IO_FLAGS::AUDIO_INPUT_ACTIVE;
    }
}

SafeInterfaceObjectArray::~SafeInterfaceObjectArray()
{
    for (InterfaceObject* pin : *this)
        delete pin;
}

std::wstring uniformDefaultString(const std::wstring& text, EPlugDataType datatype)
{
    if (text.empty())
        return text;

    switch (datatype)
    {
    case DT_ENUM:
    case DT_BOOL:
    case DT_INT:
    case DT_INT64:
    {
        // "007" becomes "7" and "0" becomes empty, so equal defaults end up as equal texts.
        const int32_t value = StringToInt(text, 10);
        return value != 0 ? IntToString(value) : std::wstring();
    }
    case DT_DOUBLE:
    case DT_AUDIO:
    case DT_FLOAT:
    {
        // Negative zero compares equal to 0.0f, so it becomes empty too.
        const float value = StringToFloat(text);
        // Six significant digits, so a default such as 440.5 survives normalising.
        return (value != 0.0f || std::isnan(value)) ? DoubleToString(value) : std::wstring();
    }
    case DT_MIDI:
        return {};
    default:
        return text; // wide text, binary values, structures and unknown codes
    }
}

bool CheckDirection(const std::type_info& type)
{
    // Only these exact pointer types are refused; int* gives true.
    return type != typeid(float*) && type != typeid(double*) && type != typeid(std::wstring*) &&
           type != typeid(bool*);
}
