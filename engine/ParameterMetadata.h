#pragma once

// What a parameter's value type knows beyond the value: its range, enumeration
// list or file extension, and how the value maps to and from the 0..1 range that
// MIDI controllers and hosts speak.

#include <cstdint>
#include <string>

#include "foundation/RawView.h"

/// Description fields the metadata answers for.
namespace ParameterFieldId
{
constexpr int32_t RangeMinimum = 5;
constexpr int32_t RangeMaximum = 6;
constexpr int32_t EnumList = 7;
constexpr int32_t FileExtension = 8;
} // namespace ParameterFieldId

/// (value - minimum) / (maximum - minimum) limited to 0..1; an empty range gives 1 above it and 0 at or below. // [any thread]
float RangedToNormalised(double value, double minimum, double maximum) noexcept;

class MetaData_none
{
public:
    virtual ~MetaData_none() = default;
    virtual int32_t GetDatatype(int32_t /*field*/) const { return -1; }
    /// [any thread]
    static float NormalisedFromValue(bool value) noexcept { return value ? 1.0f : 0.0f; }
    RawView GetValueRaw(int32_t /*field*/) const noexcept { return {}; }
    void SetValueRaw(int32_t /*field*/, RawView /*value*/) {}
};

template <class T>
class MetaData_ranged
{
public:
    virtual ~MetaData_ranged() = default;
    virtual void OnMetaDataChanged() {}
    virtual int32_t GetDatatype(int32_t /*field*/) const;

    // [thread that owns the parameter]
    T getRangeMaximum() const noexcept { return maximum_; }
    T getRangeMinimum() const noexcept { return minimum_; }
    void setRangeMaximum(T value) noexcept { maximum_ = value; }
    void setRangeMinimum(T value) noexcept { minimum_ = value; }
    /// [any thread]
    float NormalisedFromValue(T value) const noexcept
    {
        return RangedToNormalised(static_cast<double>(value), static_cast<double>(minimum_), static_cast<double>(maximum_));
    }

protected:
    T maximum_ = static_cast<T>(10);
    T minimum_ = static_cast<T>(0);
};

class MetaData_int : public MetaData_ranged<int32_t>
{
};

class MetaData_enum
{
public:
    virtual ~MetaData_enum() = default;
    virtual std::wstring getEnumList() const { return enumList_; }
    virtual std::wstring getMetaValue() const { return enumList_; }
    /// Replaces the list; the change hook runs only when it differs. // [thread that owns the parameter]
    virtual void setEnumList(const std::wstring& list);
    virtual void OnMetaDataChanged() {}
    virtual int32_t GetDatatype(int32_t field) const;
    void setEnumList(const wchar_t* list) { setEnumList(std::wstring(list ? list : L"")); }

    /// [any thread]
    float NormalisedFromValue(int32_t value) const;
    /// Always succeeds. // [any thread]
    bool ValueFromNormalised(float normalised, int32_t& value, bool fromMidi) const;
    int32_t getRangeMinimum() const;
    int32_t getRangeMaximum() const;
    RawView GetValueRaw(int32_t field) const noexcept;
    void SetValueRaw(int32_t field, RawView value);

protected:
    std::wstring enumList_;
};

/// A file-name value's extension, as wide or 8-bit text.
template <class Text>
class MetaData_fileExtension
{
public:
    virtual ~MetaData_fileExtension() = default;
    virtual Text getMetaValue() const { return extension_; }
    virtual void OnMetaDataChanged() {}
    virtual int32_t GetDatatype(int32_t field) const;
    RawView GetValueRaw(int32_t field) const noexcept;
    /// Replaces the extension; the change hook runs also when it is the same. // [thread that owns the parameter]
    void SetValueRaw(int32_t field, RawView value);

protected:
    Text extension_;
};

class MetaData_filename : public MetaData_fileExtension<std::wstring>
{
};

class MetaData_filename8 : public MetaData_fileExtension<std::string>
{
};
