/*
 * Answers which datatype and raw byte size a parameter field has, from two tables built at compile
 * time out of one sparse row list. Both public functions go through the same bounds-checked
 * lookup, so nothing has to be set up first.
 */
#include "registry/FieldDatatypes.h"

#include <array>
#include <cstddef>

#include "foundation/EPlugDataType.h"

namespace
{
struct FieldRow
{
    ParameterFieldType field;
    int8_t datatype;
    int8_t size; ///< -1: no fixed size
};

// Fields not listed (Value, the range, Default and unused ids) answer -1 to both.
constexpr FieldRow fieldRows[] = {
    {FT_SHORT_NAME, DT_TEXT, -1},
    {FT_FULL_PATH, DT_TEXT, -1},
    {FT_MENU_ITEMS, DT_TEXT, -1},
    {FT_MENU_SELECTION, DT_INT, 4},
    {FT_ENUM_LIST, DT_TEXT, -1},
    {FT_FILE_EXTENSION, DT_TEXT, 0},
    {FT_IGNORE_PROGRAM_CHANGE, DT_BOOL, 1},
    {FT_PRIVATE, DT_BOOL, 1},
    {FT_AUTOMATION, DT_INT, 4},
    {FT_AUTOMATION_SYSEX, DT_TEXT, -1},
    {FT_GRAB, DT_BOOL, 1},
    {FT_NORMALIZED, DT_FLOAT, 4},
    {FT_STATEFUL, DT_BOOL, 1},
    {FT_HINT, DT_STRING_UTF8, -1},
    {FT_IS_HOST_CONTROL, DT_BOOL, 1},
    {FT_VST_PARAMETER_NUMBER, DT_INT, 4},
    {FT_VST_DISPLAY_TYPE, DT_INT, 4},
    {FT_VST_DISPLAY_MIN, DT_FLOAT, 4},
    {FT_VST_DISPLAY_MAX, DT_FLOAT, 4},
};

using FieldTable = std::array<int8_t, 55>;

// The member pointer selects which column is spread out by field id. A row whose id is 55 or more
// breaks constant evaluation, so it stops the build.
constexpr FieldTable makeTable(int8_t FieldRow::*column)
{
    FieldTable table{};
    // Must come before the rows are written: a zeroed entry would read as a real size, the 0 of
    // FT_FILE_EXTENSION.
    table.fill(-1);
    for (const FieldRow& row : fieldRows)
        table[static_cast<std::size_t>(row.field)] = row.*column;
    return table;
}

constexpr FieldTable fieldDatatypes = makeTable(&FieldRow::datatype);
constexpr FieldTable fieldSizes = makeTable(&FieldRow::size);

int32_t lookUp(const FieldTable& table, ParameterFieldType field)
{
    // Ids 0 to 54 reach the array; 55 or a negative id gets the same -1 as a field without a row.
    if (field < 0 || field >= static_cast<int32_t>(table.size()))
        return -1;
    return table[static_cast<std::size_t>(field)];
}
} // namespace

int32_t getFieldDatatype(ParameterFieldType field)
{
    return lookUp(fieldDatatypes, field);
}

int32_t getFieldSize(ParameterFieldType field)
{
    return lookUp(fieldSizes, field);
}
