#pragma once

// The typed parameter kinds of module parameters: the value type, its default,
// the metadata that travels with it (a range, an enum list, a file extension) and
// the ids by which project files and the engine recognise the kind.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/ParameterMetadata.h"
#include "foundation/EPlugDataType.h"
#include "foundation/MpBlob.h"
#include "parameters/PatchParameter_base.h"
#include "parameters/ParameterValueText.h"
#include "registry/InterfaceObject.h"
#include "registry/MyTypeTraits.h"

/// The ids of one kind: project-file class id, engine datatype id, Value datatype, variable size.
template <class T, class MetaData>
struct ParameterKindIds;

template <> struct ParameterKindIds<int32_t, MetaData_enum> { static constexpr int32_t classId = 0, engineId = 21, datatype = DT_INT; static constexpr bool variableSize = false; };
template <> struct ParameterKindIds<std::wstring, MetaData_filename> { static constexpr int32_t classId = 1, engineId = 20, datatype = DT_TEXT; static constexpr bool variableSize = true; };
template <> struct ParameterKindIds<bool, MetaData_none> { static constexpr int32_t classId = 4, engineId = 23, datatype = DT_BOOL; static constexpr bool variableSize = false; };
template <> struct ParameterKindIds<float, MetaData_ranged<float>> { static constexpr int32_t classId = 6, engineId = 22, datatype = DT_FLOAT; static constexpr bool variableSize = false; };
template <> struct ParameterKindIds<int32_t, MetaData_int> { static constexpr int32_t classId = 8, engineId = 24, datatype = DT_INT; static constexpr bool variableSize = false; };
template <> struct ParameterKindIds<MpBlob, MetaData_none> { static constexpr int32_t classId = 10, engineId = 28, datatype = DT_BLOB; static constexpr bool variableSize = true; };
template <> struct ParameterKindIds<std::string, MetaData_filename8> { static constexpr int32_t classId = 12, engineId = 19, datatype = DT_STRING_UTF8; static constexpr bool variableSize = true; };
template <> struct ParameterKindIds<std::wstring, MetaData_none> { static constexpr int32_t classId = 29, engineId = 30, datatype = DT_TEXT; static constexpr bool variableSize = true; };

template <class T, class MetaData>
class PatchParameter final : public PatchParameter_base
{
    using Ids = ParameterKindIds<T, MetaData>;

public:
    /// An empty parameter for a project file to fill; range 0 to 10, empty texts. // [GUI thread]
    PatchParameter() : PatchParameter_base(nullptr, -1, -1) {}

    /// The parameter `description` declares for `module`: its default and its metadata. // [GUI thread]
    PatchParameter(const void* module, const parameter_description& description)
        : PatchParameter_base(module, description.id, -1)
    {
        MyTypeTraits<T>::parse(description.defaultValue.c_str(), default_);
        readMetaData(description.metaData);
    }

    /// [GUI thread]
    int32_t ClassTypeId() const { return Ids::classId; }
    int32_t DspDataTypeID() const { return Ids::engineId; }
    int32_t valueDatatype() const { return Ids::datatype; }
    bool typeIsVariableSize() const { return Ids::variableSize; }
    const T& defaultValue() const { return default_; }
    const MetaData& metaData() const { return metaData_; }

private:
    void readMetaData(const std::wstring& text)
    {
        if constexpr (std::is_same_v<MetaData, MetaData_enum>)
            metaData_.setEnumList(text);
        else if constexpr (std::is_same_v<MetaData, MetaData_filename>)
            metaData_.SetValueRaw(FT_FILE_EXTENSION, RawView(text.data(), text.size() * sizeof(wchar_t)));
        else if constexpr (std::is_same_v<MetaData, MetaData_filename8>)
        {
            const std::string utf8 = WStringToUtf8(text);
            metaData_.SetValueRaw(FT_FILE_EXTENSION, RawView(utf8));
        }
        else if constexpr (std::is_same_v<MetaData, MetaData_int> || std::is_same_v<MetaData, MetaData_ranged<float>>)
        {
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
};

/// The kind a module description's datatype calls for, made from the description; null for datatypes that have
/// no parameter kind (MIDI, double, audio, 64-bit int, struct). // [GUI thread]
std::unique_ptr<PatchParameter_base> makeModuleParameter(const void* module, const parameter_description& description);
