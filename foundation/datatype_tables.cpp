// Name tables, datatype wiring rules, GUI converter choice and enum-list functions.

#include "foundation/datatype_tables.h"

#include <cmath>
#include <iterator>

#include "foundation/conversion.h"
#include "foundation/it_enum_list.h"

namespace
{
constexpr int32_t rowCount(const auto& table)
{
    // Takes the count from the array's type, so a table can gain rows without a separate number to
    // update; it does not accept a plain pointer.
    return static_cast<int32_t>(std::size(table));
}

// The shift is defined only for codes 0 to 31, so AreCompatible checks the range of a code before
// it calls this.
constexpr uint32_t bit(EPlugDataType datatype)
{
    return 1u << static_cast<uint32_t>(datatype);
}

// Datatypes each datatype may also be wired to, besides itself; codes 0 to 13.
constexpr uint32_t kCompatibleWith[14] = {
    /* enum   */ 0,
    /* text   */ bit(DT_BOOL) | bit(DT_FLOAT) | bit(DT_INT) | bit(DT_STRING_UTF8),
    /* midi   */ 0,
    /* double */ 0,
    /* bool   */ bit(DT_TEXT) | bit(DT_AUDIO) | bit(DT_FLOAT) | bit(DT_INT) | bit(DT_STRING_UTF8),
    /* audio  */ bit(DT_BOOL) | bit(DT_FLOAT) | bit(DT_INT),
    /* float  */ bit(DT_TEXT) | bit(DT_BOOL) | bit(DT_AUDIO) | bit(DT_INT) | bit(DT_STRING_UTF8),
    /* 7      */ 0,
    /* int    */ bit(DT_TEXT) | bit(DT_BOOL) | bit(DT_AUDIO) | bit(DT_FLOAT) | bit(DT_STRING_UTF8),
    /* int64  */ 0,
    /* blob   */ bit(DT_STRUCT) | bit(DT_OBJECT),
    /* struct */ bit(DT_BLOB),
    /* utf8   */ bit(DT_TEXT) | bit(DT_BOOL) | bit(DT_FLOAT) | bit(DT_INT),
    /* object */ bit(DT_BLOB),
};

// One row covers one direction; the way back needs a row of its own. No row names DT_ENUM, because
// getGuiConverterId turns it into DT_INT before searching.
struct GuiConverter
{
    EPlugDataType from;
    EPlugDataType to;
    const wchar_t* moduleId;
};

// Module ids are stored in documents: six of them have no space before "Gui".
constexpr GuiConverter kGuiConverters[] = {
    {DT_INT, DT_BOOL, L"MV IntToBool GUI"},
    {DT_INT, DT_FLOAT, L"MV IntToFloat GUI"},
    {DT_INT, DT_TEXT, L"MV IntToText GUI"},
    {DT_INT, DT_INT64, L"MV IntToInt64Gui"},
    {DT_INT64, DT_INT, L"MV Int64ToIntGui"},
    {DT_FLOAT, DT_INT, L"MV FloatToInt GUI"},
    {DT_FLOAT, DT_BOOL, L"MV FloatToBool GUI"},
    {DT_FLOAT, DT_DOUBLE, L"MV FloatToFloat64Gui"},
    {DT_DOUBLE, DT_FLOAT, L"MV Float64ToFloatGui"},
    {DT_BOOL, DT_INT, L"MV BoolToInt GUI"},
    {DT_BOOL, DT_FLOAT, L"MV BoolToFloat GUI"},
    {DT_BOOL, DT_TEXT, L"MV BoolToText GUI"},
    {DT_TEXT, DT_INT, L"MV TextToInt GUI"},
    {DT_TEXT, DT_STRING_UTF8, L"MV TextToText8Gui"},
    {DT_STRING_UTF8, DT_TEXT, L"MV Text8ToTextGui"},
    {DT_TEXT, DT_FLOAT, L"MV TextToFloat GUI"},
    {DT_TEXT, DT_BOOL, L"MV TextToBool GUI"},
    {DT_TEXT, DT_BLOB, L"MV TextToBlob GUI"},
    {DT_BLOB, DT_TEXT, L"MV BlobToText GUI"},
};
} // namespace

// ---------------------------------------------------------------------------
// Table lookups

bool LookupEnum(std::string_view name, const TextToIntStruct2* table, int32_t rowCount, int32_t fallback, int32_t& out)
{
    // Set before any test, so the caller has a usable value even when the result is false. An
    // empty name counts as success and means "use the default".
    out = fallback;
    if (name.empty())
        return true;
    for (int32_t i = 0; i < rowCount; ++i)
    {
        // The match is exact, including case, and the first of several equal names wins.
        if (name == table[i].name)
        {
            out = table[i].value;
            return true;
        }
    }
    return false;
}

std::string LookupEnum(const TextToIntStruct2* table, int32_t rowCount, int32_t value)
{
    // When several names share one value, the earliest row decides which is written, so reordering
    // such rows changes the output.
    for (int32_t i = 0; i < rowCount; ++i)
    {
        if (table[i].value == value)
            return table[i].name;
    }
    return {};
}

bool XmlStringToDatatype(std::string_view name, int32_t& out)
{
    // A miss has already put DT_FLOAT into `out`. The extra names below overwrite it; for an
    // unknown name it stays, together with a false result.
    if (LookupEnum(name, datatypeInfo, rowCount(datatypeInfo), DT_FLOAT, out))
        return true;
    if (name == "audio")
        out = DT_AUDIO;
    else if (name == "blob2")
        out = DT_OBJECT;
    else if (name.starts_with("struct:"))
        out = DT_STRUCT;
    else if (name.starts_with("object:"))
        out = DT_OBJECT;
    else
        return false;
    return true;
}

std::string XmlStringFromDatatype(int32_t datatype)
{
    return LookupEnum(datatypeInfo, rowCount(datatypeInfo), datatype);
}

bool XmlStringToController(std::string_view name, int32_t& out)
{
    // Both an empty and an unknown name give -1; only the returned bool tells them apart.
    return LookupEnum(name, controllerInfo, rowCount(controllerInfo), -1, out);
}

std::string XmlStringFromController(int32_t controller)
{
    return LookupEnum(controllerInfo, rowCount(controllerInfo), controller);
}

bool XmlStringToParameterField(std::string_view name, int32_t& out)
{
    return LookupEnum(name, parameterFieldInfo, rowCount(parameterFieldInfo), 0, out);
}

std::string XmlStringFromParameterField(int32_t field)
{
    return LookupEnum(parameterFieldInfo, rowCount(parameterFieldInfo), field);
}

// ---------------------------------------------------------------------------
// Datatypes of wired pins

bool AreCompatible(EPlugDataType a, EPlugDataType b)
{
    // Comes before the range check, so a datatype with a code outside the table is still
    // compatible with itself.
    if (a == b)
        return true;
    // Protects both the array index and the shift in bit() from codes outside the table.
    if (a < 0 || a >= rowCount(kCompatibleWith) || b < 0 || b >= rowCount(kCompatibleWith))
        return false;
    // Only the row of `a` is consulted. The argument order does not matter because the table is
    // symmetric, so a new pair must be entered in both rows.
    return (kCompatibleWith[a] & bit(b)) != 0;
}

const wchar_t* getGuiConverterId(EPlugDataType from, EPlugDataType to)
{
    if (from == DT_ENUM && to == DT_ENUM)
        return nullptr;
    // An enum is converted like an integer: enum to text finds "MV IntToText GUI", while enum to
    // int becomes int to int and needs no converter.
    if (from == DT_ENUM)
        from = DT_INT;
    if (to == DT_ENUM)
        to = DT_INT;
    if (from == to)
        return nullptr;
    for (const auto& converter : kGuiConverters)
    {
        if (converter.from == from && converter.to == to)
            return converter.moduleId;
    }
    // Null therefore stands both for "no conversion needed" and for "no converter known". A
    // non-null result points to a string literal, which the caller must not free.
    return nullptr;
}

// ---------------------------------------------------------------------------
// Enum-list texts

bool enums_are_compatible(const std::wstring& a, const std::wstring& b)
{
    it_enum_list itA(a);
    it_enum_list itB(b);
    // Two ranges walked in step agree exactly when they start and end together; walking
    // a wide one would take up to 2^31 steps.
    if (itA.IsRange() && itB.IsRange())
        return itA.size() == itB.size() && (itA.size() == 0 || itA.RangeLo() == itB.RangeLo());
    // Compares item values in order and ignores their texts. A range paired with an item list also
    // comes through here, and the walk ends with the shorter of the two.
    for (itA.First(), itB.First(); !itA.IsDone() && !itB.IsDone(); itA.Next(), itB.Next())
    {
        if (itA.CurrentItem()->value != itB.CurrentItem()->value)
            return false;
    }
    // Both walks must have ended: values 0, 1 against 0, 1, 2 match for two steps, but the second
    // list still has an item, so the result is false.
    return itA.IsDone() && itB.IsDone();
}

int32_t get_enum_range_hi(const std::wstring& list)
{
    it_enum_list it(list);
    // A range answers directly, since stepping through a wide one could take billions of steps.
    if (it.IsRange())
        return it.RangeHi();
    int32_t last = 0;
    // Gives the value of the last item, not the largest: values 0, 5, 2 give 2. A list without
    // items gives 0.
    for (it.First(); !it.IsDone(); it.Next())
        last = it.CurrentItem()->value;
    return last;
}

int32_t get_enum_range_lo(const std::wstring& list)
{
    it_enum_list it(list);
    it.First();
    // Likewise the first item's value, which need not be the smallest.
    return it.IsDone() ? 0 : it.CurrentItem()->value;
}

float enum_to_normalised(const std::wstring& list, int32_t value)
{
    it_enum_list it(list);
    const int32_t count = it.size();
    // Fewer than two items would make the divisor below zero or negative. A successful FindValue
    // leaves the iterator on the item that is read next.
    if (count < 2 || !it.FindValue(value))
        return 0.0f;
    // The result depends on the item's position, not its value: in a list of five, the item at
    // index 1 gives 1 / 4 = 0.25. The cast to double prevents an integer division.
    return static_cast<float>(static_cast<double>(it.CurrentItem()->index) / (count - 1));
}

int32_t normalised_to_enum(const std::wstring& list, float normalised)
{
    it_enum_list it(list);
    const int32_t count = it.size();
    if (count == 0)
        return 0;

    // Out-of-range and NaN inputs clamp to the ends of the list.
    int32_t index = 0;
    // Picks the nearest item: with five items, 0.3 gives 1.2 and so index 1. Halves round away
    // from zero, so 0.125 gives 0.5 and also index 1.
    const double position = std::round(static_cast<double>(count - 1) * normalised);
    // Compared as doubles before any cast, because casting a NaN or an oversized value to an
    // integer is undefined. NaN fails both tests and leaves index 0.
    if (position >= count - 1)
        index = count - 1;
    else if (position > 0)
        index = static_cast<int32_t>(position);

    if (it.FindIndex(index))
        return it.CurrentItem()->value;

    // A separator sits at the index, or the index is past the items (a trailing ","
    // counts one item more than the list yields): take the separator's value, else
    // the last item's.
    int32_t value = 0;
    // Without a match the loop runs to the end and `value` keeps the last item's value, or 0 if
    // the list yields nothing.
    for (it.First(); !it.IsDone(); it.Next())
    {
        value = it.CurrentItem()->value;
        if (it.CurrentItem()->index == index)
            break;
    }
    return value;
}

std::wstring enum_get_substring(const std::wstring& list, int32_t value)
{
    // A range has no item texts, so the number itself is the text; it is not checked against the
    // limits of the range.
    if (list.starts_with(L"range"))
        return IntToString(value);
    it_enum_list it(list);
    return it.FindValue(value) ? it.CurrentItem()->text : std::wstring();
}
