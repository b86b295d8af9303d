#pragma once

#include <cstdint>

/// Datatype code of a pin or parameter value. The numbers are stored in documents,
/// module descriptions and raw values, so they never change; 7 is not a datatype.
/// The underlying type is fixed so that any stored code (also 7 or above 13) is a
/// valid value of the enum.
enum EPlugDataType : int32_t
{
    DT_ENUM = 0,         ///< choice from an enum list
    DT_TEXT = 1,         ///< wide text (32-bit characters)
    DT_MIDI = 2,
    DT_DOUBLE = 3,
    DT_BOOL = 4,
    DT_AUDIO = 5,        ///< audio signal, 32-bit float samples
    DT_FLOAT = 6,
    DT_INT = 8,
    DT_INT64 = 9,
    DT_BLOB = 10,
    DT_STRUCT = 11,      ///< structure named by a type name ("struct:color")
    DT_STRING_UTF8 = 12, ///< UTF-8 text
    DT_OBJECT = 13,      ///< object passed as bytes ("object:..." or "blob2")
};
