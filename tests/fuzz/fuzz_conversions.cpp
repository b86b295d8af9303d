// fuzz-links: registry foundation
// Text and number conversions, enum and range lists, and the raw value forms.
// The first byte picks a datatype and an enum value; the rest is the text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/conversion.h"
#include "foundation/datatype_tables.h"
#include "foundation/it_enum_list.h"
#include "fuzz/FuzzStartup.h"
#include "registry/RawConversions.h"

namespace
{
void require(bool holds)
{
    if (!holds)
        __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::startAsThePrograms();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t selector = data[0];
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    // Decoding never yields what the encoder could not write back the same way.
    const std::wstring wide = Utf8ToWstring(bytes);
    const std::string utf8 = WStringToUtf8(wide);
    require(Utf8ToWstring(utf8) == wide);
    for (const wchar_t c : wide)
        require(c >= 0 && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF));
    require(VxUnicodeConversions::Utf8ToWstring(bytes.data(), bytes.size()) == wide);

    (void)StringToDouble(wide);
    (void)StringToFloat(wide);
    (void)StringToInt(wide, selector % 37);
    const std::string terminated(bytes);
    (void)StringToInt(terminated.c_str(), 10);
    (void)FloatToString(StringToFloat(wide), static_cast<int8_t>(selector) / 16);
    (void)NiceDoubleToString(StringToDouble(wide));
    (void)Trim(MakeCamelCase(Uppercase(wide)));
    (void)id_to_long(terminated);

    // Enum and range lists.
    const int32_t value = StringToInt(wide.substr(0, 4)) + static_cast<int8_t>(selector);
    it_enum_list list(wide);
    int32_t steps = 0;
    for (list.First(); !list.IsDone() && steps < 1000; list.Next(), ++steps)
        (void)list.CurrentItem()->text;
    (void)list.size();
    (void)list.FindValue(value);
    (void)list.FindIndex(value);
    (void)it_enum_list::IsValidValue(wide, value);
    (void)it_enum_list::ForceValidValue(wide, value);
    (void)get_enum_range_hi(wide);
    (void)get_enum_range_lo(wide);
    (void)normalised_to_enum(wide, enum_to_normalised(wide, value));
    (void)enum_get_substring(wide, value);
    (void)enums_are_compatible(wide, wide);
    // A UTF-8 range expands into up to a million entries, which takes longer than the
    // fuzzer's time limit in this instrumented build: ranges get a bounded span.
    if (!bytes.starts_with("range"))
    {
        (void)enum_list_lookup_id(bytes, value);
        (void)it_enum_list2(bytes);
    }
    else
    {
        const std::string bounded = "range " + std::to_string(value) + "," + std::to_string(static_cast<int64_t>(value) + selector);
        (void)enum_list_lookup_id(bounded, value);
        (void)it_enum_list2(bounded);
    }

    // Raw value forms: text to raw and back, for the datatype the selector names.
    const int32_t datatype = selector % 16;
    const std::string raw = ParseToRaw(datatype, bytes);
    (void)RawToUtf8B(datatype, raw.data(), raw.size());
    (void)RawToUtf8B(datatype, bytes.data(), bytes.size());
    (void)NiceFormatted(wide, static_cast<EPlugDataType>(datatype));
    (void)Base64::encode(bytes.data(), bytes.size());
    (void)Base64::decode(bytes);
    (void)ReadIntegerText(bytes);
    (void)ReadRealText(bytes);
    return 0;
}
