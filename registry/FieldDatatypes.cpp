#include "registry/FieldDatatypes.h"

#include <array>

#include "foundation/EPlugDataType.h"

namespace
{
constexpr std::array<int8_t, 55> makeFieldDatatypes()
{
    std::array<int8_t, 55> table{};
    table.fill(-1);
    table[FT_SHORT_NAME] = DT_TEXT;
    table[FT_FULL_PATH] = DT_TEXT;
    table[FT_MENU_ITEMS] = DT_TEXT;
    table[FT_MENU_SELECTION] = DT_INT;
    table[FT_ENUM_LIST] = DT_TEXT;
    table[FT_FILE_EXTENSION] = DT_TEXT;
    table[FT_IGNORE_PROGRAM_CHANGE] = DT_BOOL;
    table[FT_PRIVATE] = DT_BOOL;
    table[FT_AUTOMATION] = DT_INT;
    table[FT_AUTOMATION_SYSEX] = DT_TEXT;
    table[FT_GRAB] = DT_BOOL;
    table[FT_NORMALIZED] = DT_FLOAT;
    table[FT_STATEFUL] = DT_BOOL;
    table[FT_HINT] = DT_STRING_UTF8;
    table[FT_IS_HOST_CONTROL] = DT_BOOL;
    table[FT_VST_PARAMETER_NUMBER] = DT_INT;
    table[FT_VST_DISPLAY_TYPE] = DT_INT;
    table[FT_VST_DISPLAY_MIN] = DT_FLOAT;
    table[FT_VST_DISPLAY_MAX] = DT_FLOAT;
    return table;
}

constexpr std::array<int8_t, 55> makeFieldSizes()
{
    std::array<int8_t, 55> table{};
    table.fill(-1);
    table[FT_MENU_SELECTION] = 4;
    table[FT_FILE_EXTENSION] = 0;
    table[FT_IGNORE_PROGRAM_CHANGE] = 1;
    table[FT_PRIVATE] = 1;
    table[FT_AUTOMATION] = 4;
    table[FT_GRAB] = 1;
    table[FT_NORMALIZED] = 4;
    table[FT_STATEFUL] = 1;
    table[FT_IS_HOST_CONTROL] = 1;
    table[FT_VST_PARAMETER_NUMBER] = 4;
    table[FT_VST_DISPLAY_TYPE] = 4;
    table[FT_VST_DISPLAY_MIN] = 4;
    table[FT_VST_DISPLAY_MAX] = 4;
    return table;
}

constexpr std::array<int8_t, 55> fieldDatatypes = makeFieldDatatypes();
constexpr std::array<int8_t, 55> fieldSizes = makeFieldSizes();
} // namespace

int32_t getFieldDatatype(ParameterFieldType field)
{
    if (field < 0 || field >= static_cast<int32_t>(fieldDatatypes.size()))
        return -1;
    return fieldDatatypes[field];
}

int32_t getFieldSize(ParameterFieldType field)
{
    if (field < 0 || field >= static_cast<int32_t>(fieldSizes.size()))
        return -1;
    return fieldSizes[field];
}
