/*
 * Answers queries about a pin from its stored description and turns that description into a JSON
 * object. The setters leave the description unchanged: a value that differs from it goes to a
 * callback in one shared services record, and an unset callback makes the setter do nothing.
 * setPinChainServices therefore has to run before new names, new ids or file extensions can take
 * effect. The factory functions at the end return objects made with new, as raw pointers.
 */
#include "registry/InterfaceObject_editor.h"

#include <json/json.h>

#include "foundation/conversion.h"
#include "foundation/datatype_tables.h"
#include "registry/HostControls.h"

namespace
{
// constinit makes this constant-initialised, so a static initialiser in another source file finds
// empty callbacks here, not an unconstructed object.
constinit PinChainServices g_pinChainServices{};

struct FlagKey
{
    const char* key;
    int32_t flag;
};

// Export walks this table, so a flag without a row, such as CUSTOMISABLE, does not reach the JSON.
constexpr FlagKey jsonFlagKeys[] = {
    {"private", IO_FLAGS::PRIVATE},
    {"autoRename", IO_FLAGS::AUTO_RENAME},
    {"isFilename", IO_FLAGS::FILENAME},
    {"linearInput", IO_FLAGS::LINEAR_INPUT},
    {"ignorePatchChange", IO_FLAGS::IGNORE_PATCH_CHANGE},
    {"autoDuplicate", IO_FLAGS::AUTO_DUPLICATE},
    {"isMinimised", IO_FLAGS::MINIMISED},
    {"isPolyphonic", IO_FLAGS::POLYPHONIC},
    {"autoConfigureParameter", IO_FLAGS::AUTO_CONFIGURE_PARAMETER},
    {"noAutomation", IO_FLAGS::NO_AUTOMATION},
};

// Numeric defaults are written in one normal form; a zero is left out.
bool normalisedDefault(const std::wstring& text, EPlugDataType datatype, std::string& out)
{
    switch (datatype)
    {
    case DT_DOUBLE:
    case DT_AUDIO:
    case DT_FLOAT:
    {
        float value = static_cast<float>(StringToDouble(text));
        if (datatype == DT_AUDIO)
            value *= 0.1f; // audio defaults are stored in volts, the model shows the signal level
        // The zero test follows the narrowing and scaling. An audio default of "5" becomes 0.5 and
        // is written, while "0" returns false and leaves out untouched.
        if (value == 0.0f)
            return false;
        out = WStringToUtf8(FloatToString(value, -1));
        return true;
    }
    case DT_ENUM:
    case DT_BOOL:
    case DT_INT:
    case DT_INT64:
    {
        const int32_t value = StringToInt(text, 10);
        if (value == 0)
            return false;
        out = WStringToUtf8(IntToString(value));
        return true;
    }
    // Other types keep their text as it is, so a text default of "0" is still written.
    default:
        out = WStringToUtf8(text);
        return true;
    }
}
} // namespace

void setPinChainServices(const PinChainServices& services)
{
    g_pinChainServices = services;
}

const PinChainServices& pinChainServices()
{
    return g_pinChainServices;
}

// The base class gets the pointer, while comment_ copies the characters. A std::wstring can't be
// built from null, so comment must point to text, even if that is empty.
InterfaceObject_editor::InterfaceObject_editor(void* variableAddress, const wchar_t* name, EDirection direction,
                                               EPlugDataType datatype, const wchar_t* defaultValue,
                                               const wchar_t* enumList, int32_t flags, const wchar_t* comment,
                                               float** bufferPointer)
    : InterfaceObject(variableAddress, name, direction, datatype, defaultValue, enumList, flags, comment,
                      bufferPointer),
      comment_(comment)
{
}

bool InterfaceObject_editor::isCustomisable(IPlug*)
{
    return (GetFlags() & IO_FLAGS::CUSTOMISABLE) != 0;
}

bool InterfaceObject_editor::autoDuplicate(IPlug*)
{
    return (GetFlags() & IO_FLAGS::AUTO_DUPLICATE) != 0;
}

std::wstring InterfaceObject_editor::getFileExt(IPlug* pin)
{
    // The extension comes from pinEnumList, asked with the pin, and not from this description's
    // own enum list. A pin without the FILENAME flag gets an empty string.
    if ((GetFlags() & IO_FLAGS::FILENAME) == 0 || !g_pinChainServices.pinEnumList)
        return {};
    return g_pinChainServices.pinEnumList(pin);
}

void InterfaceObject_editor::setName(IPlug* pin, const std::wstring& name)
{
    if (name == GetName() || !g_pinChainServices.addNameLink)
        return;
    g_pinChainServices.addNameLink(pin, name);
}

void InterfaceObject_editor::setPlugDescID(IPlug* pin, int id)
{
    // With getId() at 3, setting 3 returns here, and setting 4 goes on to add a link.
    if (id == getId() || !g_pinChainServices.addIdLink)
        return;
    g_pinChainServices.addIdLink(pin, id);
}

void InterfaceObject_editor::Export(Json::Value& array, ExportFormatType)
{
    // append returns a reference to the element inside array, so the fields below are written in
    // place.
    Json::Value& entry = array.append(Json::Value(Json::objectValue));
    entry["name"] = WStringToUtf8(GetName());
    entry["type"] = GetDatatype() == DT_AUDIO ? std::string("audio") : XmlStringFromDatatype(GetDatatype());

    // A missing "direction" means the pin is not an output. An output gets no "default", even if
    // its description holds one.
    if (InterfaceObject::GetDirection() == DR_OUT)
    {
        entry["direction"] = "out";
    }
    else if (!GetDefaultVal().empty())
    {
        std::string text;
        if (normalisedDefault(GetDefaultVal(), GetDatatype(), text))
            entry["default"] = text;
    }

    for (const FlagKey& row : jsonFlagKeys)
    {
        // A set flag is written as the string "true", not as a JSON boolean; a clear flag leaves
        // no key.
        if ((GetFlags() & row.flag) != 0)
            entry[row.key] = "true";
    }

    // -1 stands for no parameter, so 0 is a valid id and is written.
    if (InterfaceObject::getParameterId() != -1)
    {
        entry["parameterId"] = InterfaceObject::getParameterId();
        if (getParameterFieldId() != 0)
            entry["parameterField"] = XmlStringFromParameterField(getParameterFieldId());
    }
    if (getHostConnect() != -1)
    {
        entry["hostConnect"] = WStringToUtf8(GetHostControlName(static_cast<HostControls>(getHostConnect())));
        // If the pin has both a parameter and a host control, this writes the same value to the
        // same key again.
        if (getParameterFieldId() != 0)
            entry["parameterField"] = XmlStringFromParameterField(getParameterFieldId());
    }
    if (!GetEnumList().empty())
        entry["metadata"] = WStringToUtf8(GetEnumList());
}

InterfaceObject_editor* new_InterfaceObjectA(void* variable, const wchar_t* name, EDirection direction,
                                             EPlugDataType datatype, const wchar_t* defaultValue,
                                             const wchar_t* metadata, int flags, const wchar_t* note, float** buffer)
{
    return new InterfaceObject_editor(variable, name, direction, datatype, defaultValue, metadata, flags, note,
                                      buffer);
}

InterfaceObject_editor* new_InterfaceObjectB(int32_t pinId, const pin_description& record)
{
    // This constructor is inherited from InterfaceObject and knows nothing of comment_, which is
    // therefore default-constructed.
    return new InterfaceObject_editor(pinId, record);
}

InterfaceObject_editor* new_InterfaceObjectC(int32_t pinId, const pin_description2& record)
{
    return new InterfaceObject_editor(pinId, record);
}
