/*
 * Checks the datatype and the fixed size looked up for a parameter field against one table of
 * expected numbers, running both lookups on each row.
 */
#include <gtest/gtest.h>

#include "registry/FieldDatatypes.h"

namespace
{
struct FieldCase
{
    int32_t field;
    int32_t datatype;
    // -1 expects no fixed size; the 0 of FT_FILE_EXTENSION is a different answer.
    int32_t size;
};

// Fields whose datatype is the parameter's own have neither; texts have a datatype but no fixed size.
const FieldCase fieldCases[] = {
    {FT_VALUE, -1, -1},          {FT_SHORT_NAME, 1, -1},     {FT_MENU_SELECTION, 8, 4},
    {FT_RANGE_MINIMUM, -1, -1},  {FT_RANGE_MAXIMUM, -1, -1}, {FT_FILE_EXTENSION, 1, 0},
    {FT_IGNORE_PROGRAM_CHANGE, 4, 1}, {FT_AUTOMATION, 8, 4}, {FT_AUTOMATION_SYSEX, 1, -1},
    {FT_DEFAULT, -1, -1},        {FT_GRAB, 4, 1},            {FT_NORMALIZED, 6, 4},
    {FT_STATEFUL, 4, 1},         {FT_HINT, 12, -1},          {18, -1, -1},
    {49, -1, -1},                {FT_IS_HOST_CONTROL, 4, 1}, {FT_VST_DISPLAY_MAX, 6, 4},
    {55, -1, -1},                {-1, -1, -1},
};
} // namespace

TEST(FieldDatatypes, DatatypeAndFixedSizeOfEachField)
{
    for (const FieldCase& c : fieldCases)
    {
        // Rows hold plain integers so that 18, 49, 55 and -1 can be cast too; both lookups must
        // give -1 for them.
        const auto field = static_cast<ParameterFieldType>(c.field);
        EXPECT_EQ(getFieldDatatype(field), c.datatype) << "field " << c.field;
        EXPECT_EQ(getFieldSize(field), c.size) << "field " << c.field;
    }
}
