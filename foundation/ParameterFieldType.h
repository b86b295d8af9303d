#pragma once

#include <cstdint>

/// Field of a parameter: its value or one of the properties stored beside it.
/// The numbers are stored in documents and module descriptions; ids not listed are unused.
enum ParameterFieldType : int32_t
{
    FT_VALUE = 0,
    FT_SHORT_NAME = 1,
    FT_FULL_PATH = 2,
    FT_MENU_ITEMS = 3,
    FT_MENU_SELECTION = 4,
    FT_RANGE_MINIMUM = 5,
    FT_RANGE_MAXIMUM = 6,
    FT_ENUM_LIST = 7,
    FT_FILE_EXTENSION = 8,
    FT_IGNORE_PROGRAM_CHANGE = 9,
    FT_PRIVATE = 10,
    FT_AUTOMATION = 11,
    FT_AUTOMATION_SYSEX = 12,
    FT_DEFAULT = 13,
    FT_GRAB = 14,
    FT_NORMALIZED = 15,
    FT_STATEFUL = 16,
    FT_HINT = 17,
    FT_IS_HOST_CONTROL = 50,
    FT_VST_PARAMETER_NUMBER = 51,
    FT_VST_DISPLAY_TYPE = 52,
    FT_VST_DISPLAY_MIN = 53,
    FT_VST_DISPLAY_MAX = 54,
};
