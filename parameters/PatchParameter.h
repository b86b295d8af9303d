/*
 * Gives each supported pair of value type and metadata type its ids, its conversion to and from
 * raw bytes, and a parameter class built on both. The class selects its behaviour per kind at
 * compile time, so one kind's metadata calls are never compiled for another. Requests are routed
 * by field: the default and the metadata are answered here, while the value and the other fields
 * go to the base class. Project files, the engine and the GUI reach the same state through
 * separate methods, which all convert through the raw form.
 */
#pragma once

// The typed parameter kinds of module parameters: the value type, its default,
// the metadata that travels with it (a range, an enum list, a file extension) and
// the ids by which project files and the engine recognise the kind.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "engine/ParameterMetadata.h"
#include "foundation/EPlugDataType.h"
#include "foundation/MpBlob.h"
#include "foundation/conversion.h"
#include "foundation/datatype_tables.h"
#include "foundation/my_streams.h"
#include "parameters/ParameterKindXml.h"
#include "parameters/PatchParameter_base.h"
#include "parameters/ParameterValueText.h"
#include "registry/InterfaceObject.h"
#include "registry/MyTypeTraits.h"

/// The ids of one kind: project-file class id, engine datatype id, Value datatype, variable size.
template <class T, class MetaData>
struct ParameterKindIds;

// Class ids are stored in project files, so changing one would make existing files load as a
// different kind or not at all. Enum and int parameters share the value datatype DT_INT; only the
// class and engine ids tell them apart. A pair of types without a line here does not compile.
template <> struct ParameterKindIds<int32_t, MetaData_enum> { static constexpr int32_t classId = 0, engineId = 21, datatype = DT_INT; static constexpr bool variableSize = false; };
template <> struct ParameterKindIds<std::wstring, MetaData_filename> { static constexpr int32_t classId = 1, engineId = 20, datatype = DT_TEXT; static constexpr bool variableSize = true; };
template <> struct ParameterKindIds<bool, MetaData_none> { static constexpr int32_t classId = 4, engineId = 23, datatype = DT_BOOL; static constexpr bool variableSize = false; };
template <> struct ParameterKindIds<float, MetaData_ranged<float>> { static constexpr int32_t classId = 6, engineId = 22, datatype = DT_FLOAT; static constexpr bool variableSize = false; };
template <> struct ParameterKindIds<int32_t, MetaData_int> { static constexpr int32_t classId = 8, engineId = 24, datatype = DT_INT; static constexpr bool variableSize = false; };
template <> struct ParameterKindIds<MpBlob, MetaData_none> { static constexpr int32_t classId = 10, engineId = 28, datatype = DT_BLOB; static constexpr bool variableSize = true; };
template <> struct ParameterKindIds<std::string, MetaData_filename8> { static constexpr int32_t classId = 12, engineId = 19, datatype = DT_STRING_UTF8; static constexpr bool variableSize = true; };
// Plain wide text without a file extension. It shares DT_TEXT with the file name kind, and
// makeModuleParameter never produces it.
template <> struct ParameterKindIds<std::wstring, MetaData_none> { static constexpr int32_t classId = 29, engineId = 30, datatype = DT_TEXT; static constexpr bool variableSize = true; };

/// The raw form of a kind's value: numbers as their bytes, bool as 1 byte, wide text as UTF-32, UTF-8 text and
/// blobs as their bytes.
template <class T>
struct ParameterRawForm
{
    // Copies the value's bytes as they lie in memory, so both sides must agree on byte order and
    // size.
    static std::string toRaw(const T& value) { return std::string(reinterpret_cast<const char*>(&value), sizeof(T)); }
    static T fromRaw(RawView raw)
    {
        // Input shorter than T yields zero rather than a partly filled value, and surplus bytes
        // are ignored. Copying with memcpy also means the source need not be aligned for T.
        T value{};
        if (raw.data() && raw.size() >= sizeof(T))
            std::memcpy(&value, raw.data(), sizeof(T));
        return value;
    }
};
template <>
struct ParameterRawForm<bool>
{
    // Writes exactly one byte instead of copying the bool's memory, so the form does not depend on
    // how large the compiler makes a bool.
    static std::string toRaw(bool value) { return std::string(1, value ? '\1' : '\0'); }
    // Any nonzero first byte counts as true; null or empty input is false.
    static bool fromRaw(RawView raw) { return raw.data() && raw.size() >= 1 && *static_cast<const char*>(raw.data()) != 0; }
};
template <>
struct ParameterRawForm<std::wstring>
{
    // No terminator is written; the byte count alone gives the length.
    static std::string toRaw(const std::wstring& value)
    {
        return std::string(reinterpret_cast<const char*>(value.data()), value.size() * sizeof(wchar_t));
    }
    static std::wstring fromRaw(RawView raw)
    {
        // The division drops an incomplete last character: 10 bytes at 4 per character give 2
        // characters, and the last 2 bytes are ignored.
        std::wstring value(raw.data() ? raw.size() / sizeof(wchar_t) : 0, L'\0');
        if (!value.empty())
            std::memcpy(value.data(), raw.data(), value.size() * sizeof(wchar_t));
        return value;
    }
};
template <>
struct ParameterRawForm<std::string>
{
    static std::string toRaw(const std::string& value) { return value; }
    static std::string fromRaw(RawView raw)
    {
        // The length is passed explicitly, so zero bytes inside the text are kept instead of
        // ending it.
        return raw.data() ? std::string(static_cast<const char*>(raw.data()), raw.size()) : std::string();
    }
};
template <>
struct ParameterRawForm<MpBlob>
{
    static std::string toRaw(const MpBlob& value)
    {
        // An empty blob becomes an empty string without its data pointer being touched.
        return value.getSize() > 0 ? std::string(static_cast<const char*>(value.getData()), static_cast<std::size_t>(value.getSize()))
                                   : std::string();
    }
    static MpBlob fromRaw(RawView raw)
    {
        MpBlob value;
        // Null or empty input leaves the blob as it was constructed, without a call to
        // setValueRaw.
        if (raw.data() && raw.size() > 0)
            value.setValueRaw(raw.size(), raw.data());
        return value;
    }
};

template <class T, class MetaData>
class PatchParameter final : public PatchParameter_base
{
    using Ids = ParameterKindIds<T, MetaData>;
    using Raw = ParameterRawForm<T>;
    // Bool and enum values are numbers too but have no minimum and maximum, so they are not
    // counted as ranged.
    static constexpr bool ranged = std::is_same_v<MetaData, MetaData_int> || std::is_same_v<MetaData, MetaData_ranged<float>>;
    static constexpr bool isEnum = std::is_same_v<MetaData, MetaData_enum>;
    static constexpr bool isFileName = std::is_same_v<MetaData, MetaData_filename>;
    static constexpr bool isFileName8 = std::is_same_v<MetaData, MetaData_filename8>;
    // Judged by the value type alone, so enums, stored as int32_t, are included. Code that must
    // treat enums separately has to test isEnum or the metadata type as well.
    static constexpr bool numeric = std::is_same_v<T, int32_t> || std::is_same_v<T, float> || std::is_same_v<T, bool>;

public:
    /// An empty parameter for a project file to fill; range 0 to 10, empty texts. // [GUI thread]
    PatchParameter() : PatchParameter_base(nullptr, -1, -1) { defaultRaw_ = Raw::toRaw(default_); }

    /// The parameter `description` declares for `module`: its default and its metadata. // [GUI thread]
    PatchParameter(const void* module, const parameter_description& description)
        : PatchParameter_base(module, description)
    {
        // Parsing has to come before the raw copy is made, because GetValueImpl answers requests
        // for the default from that copy.
        MyTypeTraits<T>::parse(description.defaultValue.c_str(), default_);
        defaultRaw_ = Raw::toRaw(default_);
        readMetaData(description.metaData);
    }

    /// [GUI thread]
    int32_t ClassTypeId() const override { return Ids::classId; }
    int32_t DspDataTypeID() const override { return Ids::engineId; }
    bool typeIsVariableSize() const override { return Ids::variableSize; }
    int32_t valueDatatype() const { return Ids::datatype; }
    const T& defaultValue() const { return default_; }
    const MetaData& metaData() const { return metaData_; }

    /// The value of a voice and patch (-1 the effective one). // [GUI thread]
    T value(int32_t voice = 0, int32_t patch = -1) { return Raw::fromRaw(PatchParameter_base::GetValueImpl(FT_VALUE, voice, patch)); }

    using PatchParameter_base::GetDatatype;
    /// [GUI thread]
    int32_t GetDatatype(int32_t field) const override
    {
        if (field == FT_VALUE || field == FT_DEFAULT)
            return Ids::datatype;
        // The test relies on the field ids from the range minimum to the file extension being
        // consecutive; a new id placed between them would be treated as metadata here and in the
        // two methods below.
        if (field >= FT_RANGE_MINIMUM && field <= FT_FILE_EXTENSION)
        {
            // Within the metadata fields, -1 tells the caller that this kind has no such field. An
            // enum has only its list, while bool and blob have none at all.
            if constexpr (ranged)
                return Ids::datatype;
            else if constexpr (isEnum)
                return field == FT_ENUM_LIST ? DT_TEXT : -1;
            else if constexpr (isFileName)
                return DT_TEXT;
            else if constexpr (isFileName8)
                return DT_STRING_UTF8;
            else
                return -1;
        }
        return PatchParameter_base::GetDatatype(field);
    }

    /// [GUI thread]
    RawView GetValueImpl(int32_t field, int32_t voice = 0, int32_t patch = -1) override
    {
        // Answered from the stored raw form, so voice and patch play no part: there is one default
        // for the whole parameter.
        if (field == FT_DEFAULT)
            return RawView(defaultRaw_);
        if (field >= FT_RANGE_MINIMUM && field <= FT_FILE_EXTENSION)
        {
            if constexpr (ranged)
            {
                // For a ranged kind, each metadata field other than the maximum is answered with
                // the minimum.
                const T bound = field == FT_RANGE_MAXIMUM ? metaData_.getRangeMaximum() : metaData_.getRangeMinimum();
                // The bound is a local variable that ends with this call, so its bytes go through
                // scratch instead of being returned directly.
                return scratch(&bound, sizeof bound);
            }
            else if constexpr (isEnum || isFileName || isFileName8)
                return metaData_.GetValueRaw(field);
            else
                return {};
        }
        return PatchParameter_base::GetValueImpl(field, voice, patch);
    }

    /// [GUI thread]
    void SetValueRaw(int32_t field, const void* data, int32_t size, int32_t voice = 0, int32_t patch = -1) override
    {
        // Null data or a size of zero or less becomes an empty view, which the conversions below
        // turn into a zero or empty value.
        const RawView raw(data, data && size > 0 ? static_cast<std::size_t>(size) : 0);
        if (field >= FT_RANGE_MINIMUM && field <= FT_FILE_EXTENSION)
        {
            if constexpr (ranged)
            {
                // A bound with too few bytes is ignored. Without the size test, fromRaw would
                // return zero and the bound would be overwritten with it.
                if (raw.size() >= sizeof(T) && field == FT_RANGE_MINIMUM)
                    metaData_.setRangeMinimum(Raw::fromRaw(raw));
                if (raw.size() >= sizeof(T) && field == FT_RANGE_MAXIMUM)
                    metaData_.setRangeMaximum(Raw::fromRaw(raw));
            }
            else if constexpr (isEnum || isFileName || isFileName8)
                metaData_.SetValueRaw(field, raw);
            // The engine hears of new metadata before the GUI does. For kinds that are neither
            // ranged nor enum, the first call does nothing.
            UpdateDspMetaData();
            UpdateGui(field, 0);
        }
        else if (field == FT_DEFAULT)
        {
            default_ = Raw::fromRaw(raw);
            // The raw copy is rebuilt from the converted value instead of taking the input bytes.
            // That brings it to standard form: a bool given as byte 5 is kept as 1, and 8 bytes
            // given for an int are kept as 4.
            defaultRaw_ = Raw::toRaw(default_);
        }
        else
        {
            // The base class handles these fields completely, and the return keeps the
            // notification below from running for them.
            PatchParameter_base::SetValueRaw(field, data, size, voice, patch);
            return;
        }
        // The manager hears only of changes that touch the effective patch; a write aimed at
        // another program stays quiet.
        if (getPatchManager() && (patch == -1 || patch == EffectivePatch()))
            notifyManager(field, voice, raw);
    }

    /// [GUI thread]
    void setDefault(const std::wstring& text) override
    {
        // Takes the default as text, in the form a module description uses. The GUI is refreshed,
        // but unlike a raw write of the default this does not notify the manager.
        MyTypeTraits<T>::parse(text.c_str(), default_);
        defaultRaw_ = Raw::toRaw(default_);
        UpdateGui(FT_DEFAULT, 0);
    }

    /// [GUI thread]
    void setValueNormalised(float normalised, bool mirror) override
    {
        // Maps a position from 0 to 1 onto the kind's values and stores it for voice 0. Text and
        // blob kinds have no such scale and ignore the call.
        if constexpr (numeric)
        {
            T result{};
            if constexpr (std::is_same_v<MetaData, MetaData_int>)
            {
                const int32_t minimum = metaData_.getRangeMinimum(), maximum = metaData_.getRangeMaximum();
                // Mirroring applies only when the range runs backwards. For 10 to 0 with mirror
                // set, 0.25 becomes 0.75 and lands on 2.5 before rounding; without mirror it lands
                // on 7.5.
                if (mirror && minimum >= maximum)
                    normalised = 1.0f - normalised;
                // The span is computed in double, since the difference of two int32_t bounds can
                // overflow. Halves round away from zero: 0.25 of the range 0 to 10 is 2.5 and
                // gives 3.
                result = static_cast<int32_t>(std::lround(minimum + static_cast<double>(normalised) * (static_cast<double>(maximum) - minimum)));
            }
            else if constexpr (std::is_same_v<T, float>)
            {
                const float minimum = metaData_.getRangeMinimum(), maximum = metaData_.getRangeMaximum();
                // Written as a negated less-than, so a bound that is not a number also counts as
                // not ascending.
                if (mirror && !(minimum < maximum))
                    normalised = 1.0f - normalised;
                result = minimum + normalised * (maximum - minimum);
            }
            else if constexpr (std::is_same_v<T, bool>)
                result = normalised >= 0.5f;
            else if constexpr (isEnum)
            {
                // When the metadata finds no enum value for the position, the method returns
                // before writing and the old value stays.
                if (!metaData_.ValueFromNormalised(normalised, result, mirror))
                    return;
            }
            // Patch 0 is used when the parameter ignores program changes or has no manager to
            // supply a current program.
            const int32_t patch = ignoreProgramChange() || !getPatchManager() ? 0 : EffectivePatch();
            const std::string raw = Raw::toRaw(result);
            PatchParameter_base::SetValueRaw(FT_VALUE, raw.data(), static_cast<int32_t>(raw.size()), 0, patch);
            // The GUI shows the effective patch, so a write to any other one needs no refresh.
            if (patch == EffectivePatch())
                UpdateGui(FT_VALUE, 0);
        }
        else
        {
            (void)normalised, (void)mirror;
        }
    }

    /// [GUI thread]
    float getValueNormalised(int32_t patch = -1, int32_t voice = 0) override
    {
        // The reverse of setValueNormalised, without its mirror option. Bool reports only 0 or 1,
        // and kinds without a scale report 0.
        if constexpr (ranged)
            return metaData_.NormalisedFromValue(value(voice, patch));
        else if constexpr (std::is_same_v<T, bool>)
            return value(voice, patch) ? 1.0f : 0.0f;
        else if constexpr (isEnum)
            return metaData_.NormalisedFromValue(value(voice, patch));
        else
            return 0.0f;
    }

    /// [GUI thread]
    std::string ToXmlStringSafe(int32_t voice, int32_t patch, int32_t precision) override
    {
        // Precision matters only to the numeric kinds, which here include bool and enum; text and
        // blob use their own XML form and ignore it.
        if constexpr (numeric)
            return valueToXmlText(value(voice, patch), precision);
        else
            return MyTypeTraits<T>::toXML(value(voice, patch));
    }

    /// [GUI thread]
    std::wstring vst_getValueAsText() override
    {
        // The text shows voice 0 of the effective patch. An enum appears as the name of its entry,
        // not its number, and a blob gives empty text.
        const T current = value(0, -1);
        if constexpr (std::is_same_v<T, bool>)
            return current ? L"true" : L"false";
        else if constexpr (isEnum)
            return enum_get_substring(metaData_.getEnumList(), current);
        else if constexpr (std::is_same_v<T, int32_t>)
            return IntToString(current);
        else if constexpr (std::is_same_v<T, float>)
            return FloatToString(current, -1);
        else if constexpr (std::is_same_v<T, std::wstring>)
            return current;
        else if constexpr (std::is_same_v<T, std::string>)
            return Utf8ToWstring(current);
        else
            return {};
    }

    /// [GUI thread]
    void SerialiseMetaData(vorn::hosting::my_output_stream& stream) override
    {
        // The reader has to take the fields in this order: minimum, then maximum, each in the
        // value's own type. Bool, blob and plain text kinds write nothing, so the reader must know
        // the kind beforehand.
        if constexpr (ranged)
            stream << metaData_.getRangeMinimum() << metaData_.getRangeMaximum();
        else if constexpr (isEnum)
            stream << std::wstring_view(metaData_.getEnumList());
        else if constexpr (isFileName)
            stream << std::wstring_view(metaData_.getMetaValue());
        else if constexpr (isFileName8)
            stream << std::string_view(metaData_.getMetaValue());
        else
            (void)stream;
    }

    /// [GUI thread]
    void UpdateDspMetaData() override
    {
        // Only ranges and enum lists are sent when they change. File name kinds can serialise
        // their extension, but a change to it is not sent from here.
        if constexpr (ranged || isEnum)
            sendMetaData();
    }

    /// [GUI thread]
    tinyxml2::XMLElement* Export(tinyxml2::XMLElement* parent, ExportFormatType format) override
    {
        // A null result means the base class wrote no element for this format. It is passed on
        // because the manager uses it to decide whether its list element is needed.
        tinyxml2::XMLElement* element = PatchParameter_base::Export(parent, format);
        if (!element)
            return nullptr;
        // The final argument tells the writer whether the bounds belong to a float, as both arrive
        // as double.
        if constexpr (ranged)
            writeRange(element, static_cast<double>(metaData_.getRangeMinimum()), static_cast<double>(metaData_.getRangeMaximum()),
                       std::is_same_v<T, float>);
        else if constexpr (isEnum)
            writeMetaDataText(element, WStringToUtf8(metaData_.getEnumList()));
        else if constexpr (isFileName)
            writeMetaDataText(element, WStringToUtf8(metaData_.getMetaValue()));
        else if constexpr (isFileName8)
            writeMetaDataText(element, metaData_.getMetaValue());
        return element;
    }

    /// [GUI thread]
    void Import(tinyxml2::XMLElement* element, ExportFormatType format) override
    {
        PatchParameter_base::Import(element, format);
        if (!element)
            return;
        if constexpr (ranged)
        {
            // Starts from 0 to 10, the range of an empty parameter, before readRange looks at the
            // element.
            double minimum = 0.0, maximum = 10.0;
            readRange(element, minimum, maximum);
            // For the int kind the cast cuts off the fraction, so a bound of 3.7 becomes 3.
            metaData_.setRangeMinimum(static_cast<T>(minimum));
            metaData_.setRangeMaximum(static_cast<T>(maximum));
        }
        else if constexpr (isEnum)
            metaData_.setEnumList(Utf8ToWstring(readMetaDataText(element)));
        else if constexpr (isFileName)
        {
            const std::wstring extension = Utf8ToWstring(readMetaDataText(element));
            // Goes straight to the metadata instead of through this class's SetValueRaw, so
            // loading a file triggers no engine, GUI or manager updates.
            metaData_.SetValueRaw(FT_FILE_EXTENSION, RawView(extension.data(), extension.size() * sizeof(wchar_t)));
        }
        else if constexpr (isFileName8)
        {
            const std::string extension = readMetaDataText(element);
            metaData_.SetValueRaw(FT_FILE_EXTENSION, RawView(extension));
        }
    }

private:
    // The same description text means something different for each kind: an enum list, a file
    // extension or a range. Bool and blob ignore it.
    void readMetaData(const std::wstring& text)
    {
        if constexpr (isEnum)
            metaData_.setEnumList(text);
        else if constexpr (isFileName)
            metaData_.SetValueRaw(FT_FILE_EXTENSION, RawView(text.data(), text.size() * sizeof(wchar_t)));
        else if constexpr (isFileName8)
        {
            const std::string utf8 = WStringToUtf8(text);
            metaData_.SetValueRaw(FT_FILE_EXTENSION, RawView(utf8));
        }
        else if constexpr (ranged)
        {
            // The current bounds serve as starting values, and both are stored only if the text
            // parses as a range. Otherwise the metadata keeps the range it had.
            T minimum = metaData_.getRangeMinimum();
            T maximum = metaData_.getRangeMaximum();
            if (parseRangeText(text, minimum, maximum))
            {
                metaData_.setRangeMinimum(minimum);
                metaData_.setRangeMaximum(maximum);
            }
        }
    }

    T default_{};
    MetaData metaData_;
    // The raw form of default_. Every place that changes default_ must rebuild it, or readers of
    // FT_DEFAULT would get the old value.
    std::string defaultRaw_;
};

/// The kind a module description's datatype calls for, made from the description; null for datatypes that have
/// no parameter kind (MIDI, double, audio, 64-bit int, struct). // [GUI thread]
std::unique_ptr<PatchParameter_base> makeModuleParameter(const void* module, const parameter_description& description);
