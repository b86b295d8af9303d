/*
 * Maps parameter values onto the 0..1 range and passes enumeration lists and file extensions in
 * and out as raw bytes. An enumeration works out its limits and both conversions from its list
 * text on each call, so no cached range has to be kept in step with it. Raw writes are copied into
 * the member string before OnMetaDataChanged runs; raw reads return a view of that same string,
 * which a later write can invalidate.
 */
#include "engine/ParameterMetadata.h"

#include <cmath>
#include <cstring>
#include <type_traits>

#include "foundation/EPlugDataType.h"
#include "foundation/datatype_tables.h"

// The arithmetic is in double, so a range spanning all of int32_t does not overflow. A reversed
// range works too: 2.5 with minimum 10 and maximum 0 gives -7.5 / -10 = 0.75.
float RangedToNormalised(double value, double minimum, double maximum) noexcept
{
    if (!(maximum != minimum))
        return value > maximum ? 1.0f : 0.0f;
    const double normalised = (value - minimum) / (maximum - minimum);
    // Negated so that NaN also ends here as 0; a plain "<= 0.0" test would let it through.
    if (!(normalised > 0.0))
        return 0.0f;
    return normalised >= 1.0 ? 1.0f : static_cast<float>(normalised);
}

template <>
int32_t MetaData_ranged<float>::GetDatatype(int32_t /*field*/) const
{
    return DT_FLOAT;
}

template <>
int32_t MetaData_ranged<int32_t>::GetDatatype(int32_t /*field*/) const
{
    return DT_INT;
}

void MetaData_enum::setEnumList(const std::wstring& list)
{
    if (list == enumList_)
        return;
    enumList_ = list;
    OnMetaDataChanged();
}

int32_t MetaData_enum::GetDatatype(int32_t field) const
{
    return field == ParameterFieldId::EnumList ? DT_TEXT : -1;
}

float MetaData_enum::NormalisedFromValue(int32_t value) const
{
    return enum_to_normalised(enumList_, value);
}

bool MetaData_enum::ValueFromNormalised(float normalised, int32_t& value, bool /*fromMidi*/) const
{
    value = normalised_to_enum(enumList_, normalised);
    return true;
}

int32_t MetaData_enum::getRangeMinimum() const
{
    return get_enum_range_lo(enumList_);
}

int32_t MetaData_enum::getRangeMaximum() const
{
    return get_enum_range_hi(enumList_);
}

namespace
{
std::wstring wideFromRaw(RawView value)
{
    // Only whole characters are kept: with a 2-byte wchar_t, 5 bytes give two characters and the
    // last byte is dropped.
    std::wstring text(value.size() / sizeof(wchar_t), L'\0');
    if (!text.empty())
        std::memcpy(text.data(), value.data(), text.size() * sizeof(wchar_t));
    return text;
}

RawView rawOf(const std::wstring& text) noexcept
{
    return text.empty() ? RawView{} : RawView(text.data(), text.size() * sizeof(wchar_t));
}
} // namespace

RawView MetaData_enum::GetValueRaw(int32_t field) const noexcept
{
    return field == ParameterFieldId::EnumList ? rawOf(enumList_) : RawView{};
}

void MetaData_enum::SetValueRaw(int32_t field, RawView value)
{
    if (field == ParameterFieldId::EnumList)
        setEnumList(wideFromRaw(value));
}

template <class Text>
int32_t MetaData_fileExtension<Text>::GetDatatype(int32_t field) const
{
    if (field != ParameterFieldId::FileExtension)
        return -1;
    return std::is_same_v<Text, std::wstring> ? DT_TEXT : DT_STRING_UTF8;
}

template <class Text>
RawView MetaData_fileExtension<Text>::GetValueRaw(int32_t field) const noexcept
{
    if (field != ParameterFieldId::FileExtension || extension_.empty())
        return {};
    return RawView(extension_.data(), extension_.size() * sizeof(typename Text::value_type));
}

template <class Text>
void MetaData_fileExtension<Text>::SetValueRaw(int32_t field, RawView value)
{
    if (field != ParameterFieldId::FileExtension)
        return;
    extension_.assign(value.size() / sizeof(typename Text::value_type), typename Text::value_type{});
    if (!extension_.empty())
        std::memcpy(extension_.data(), value.data(), extension_.size() * sizeof(typename Text::value_type));
    OnMetaDataChanged();
}

// The member bodies are defined only in this file, so other files can link just the text types
// instantiated here.
template class MetaData_fileExtension<std::wstring>;
template class MetaData_fileExtension<std::string>;
