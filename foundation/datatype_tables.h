#pragma once

// Name tables of datatypes, automation controllers and parameter fields as they
// appear in module descriptions and documents, the wiring rule of pin datatypes,
// the GUI converter choice and small functions on enum-list texts. Included by
// conversion.h. All tables are constant data; every function may be called from
// any thread.

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/EPlugDataType.h"

/// One row of a name table: a UTF-8 name and its value.
struct TextToIntStruct2
{
    const char* name;
    int32_t value;
};

/// XML names of datatype codes; lookups take the first matching row, so audio (5) is written "float".
inline constexpr TextToIntStruct2 datatypeInfo[] = {
    {"float", DT_FLOAT},
    {"float", DT_AUDIO},
    {"int", DT_INT},
    {"string", DT_TEXT},
    {"string_utf8", DT_STRING_UTF8},
    {"blob", DT_BLOB},
    {"object", DT_OBJECT},
    {"midi", DT_MIDI},
    {"bool", DT_BOOL},
    {"enum", DT_ENUM},
    {"double", DT_DOUBLE},
    {"int64", DT_INT64},
    {"struct", DT_STRUCT},
};

/// Names of automation controller codes (the "automation" attribute of a parameter).
inline constexpr TextToIntStruct2 controllerInfo[] = {
    {"CC", 2},
    {"RPN", 3},
    {"NRPN", 4},
    {"Voice/Trigger", 24},
    {"Voice/Gate", 20},
    {"Voice/Pitch", 19},
    {"Voice/VelocityKeyOn", 21},
    {"Voice/VelocityKeyOff", 22},
    {"Voice/Aftertouch", 23},
    {"Voice/Active", 25},
    {"Bender", 6},
    {"ChannelPressure", 7},
    {"Voice/GlideStartPitch", 18},
};

/// XML names of parameter fields (ParameterFieldType ids); fields 2, 16 and 50 to 54 have none.
inline constexpr TextToIntStruct2 parameterFieldInfo[] = {
    {"Value", 0},
    {"ShortName", 1},
    {"MenuItems", 3},
    {"MenuSelection", 4},
    {"RangeMinimum", 5},
    {"RangeMaximum", 6},
    {"EnumList", 7},
    {"FileExtension", 8},
    {"IgnoreProgramChange", 9},
    {"Private", 10},
    {"Automation", 11},
    {"Automation Sysex", 12},
    {"Default", 13},
    {"Grab", 14},
    {"Normalized", 15},
    {"Hint", 17},
};

// ---------------------------------------------------------------------------
// Table lookups

/// Sets `out` to the first row named exactly `name`, else to `fallback`; false when no row matches (an empty name matches, keeping the fallback).
bool LookupEnum(std::string_view name, const TextToIntStruct2* table, int32_t rowCount, int32_t fallback, int32_t& out);
/// The name of the first row with that value, or an empty text.
std::string LookupEnum(const TextToIntStruct2* table, int32_t rowCount, int32_t value);

/// Datatype code of an XML name, also "audio", "blob2", "struct:..." and "object:..."; false (with float) for an unknown name.
bool XmlStringToDatatype(std::string_view name, int32_t& out);
/// XML name of a datatype code; empty when it has none.
std::string XmlStringFromDatatype(int32_t datatype);
/// Controller code of a name; false (with -1) for an unknown name.
bool XmlStringToController(std::string_view name, int32_t& out);
/// Name of a controller code; empty when it has none.
std::string XmlStringFromController(int32_t controller);
/// Parameter field id of an XML name; false (with 0, Value) for an unknown name.
bool XmlStringToParameterField(std::string_view name, int32_t& out);
/// XML name of a parameter field id; empty when it has none.
std::string XmlStringFromParameterField(int32_t field);

// ---------------------------------------------------------------------------
// Datatypes of wired pins

/// True when pins of the two datatypes may be connected (symmetric).
bool AreCompatible(EPlugDataType a, EPlugDataType b);
/// Module id of the GUI converter to insert from one datatype to another (enum counts as int), or null when none is needed or exists.
const wchar_t* getGuiConverterId(EPlugDataType from, EPlugDataType to);

// ---------------------------------------------------------------------------
// Enum-list texts (see it_enum_list.h for the grammar)

/// True when both lists have the same number of items with the same values in order (texts not compared).
bool enums_are_compatible(const std::wstring& a, const std::wstring& b);
/// A range list's upper bound, else the last item's value; 0 for an empty list.
int32_t get_enum_range_hi(const std::wstring& list);
/// The first item's value; 0 for an empty list.
int32_t get_enum_range_lo(const std::wstring& list);
/// Position of the item with that value over (item count - 1); 0 for fewer than two items or no such item.
float enum_to_normalised(const std::wstring& list, int32_t value);
/// Value of the item at round((count - 1) x), the position clamped to the list (NaN: the first item); 0 for an empty list.
int32_t normalised_to_enum(const std::wstring& list, float normalised);
/// Text of the first item with that value (empty when none); for a range list the value's decimal text.
std::wstring enum_get_substring(const std::wstring& list, int32_t value);
