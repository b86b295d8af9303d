#pragma once

// Descriptions of the pins and parameters of a module kind. Module descriptions
// own them in their pin and parameter maps; engine modules and document objects
// build their own pins from them. Built while modules register (before main or on
// the GUI thread) and only read afterwards.

#include <cstdint>
#include <string>
#include <typeinfo>
#include <vector>

#include "foundation/EPlugDataType.h"
#include "registry/EDirection.h"

/// Pin flags (the flags word of InterfaceObject); the named ones are also pin attributes of module description XML.
namespace IO_FLAGS
{
inline constexpr int32_t AUDIO_INPUT_ACTIVE = 0x1;     ///< set on every audio input without linearInput
inline constexpr int32_t IGNORE_PATCH_CHANGE = 0x2;
inline constexpr int32_t AUTO_RENAME = 0x4;
inline constexpr int32_t AUTO_DUPLICATE = 0x8;
inline constexpr int32_t FILENAME = 0x10;              ///< the enum list holds the file extension
inline constexpr int32_t SETTABLE_OUTPUT = 0x20;
inline constexpr int32_t CUSTOMISABLE = 0x40;
inline constexpr int32_t ADDER_INPUT = 0x80;
inline constexpr int32_t PRIVATE = 0x100;
inline constexpr int32_t LINEAR_INPUT = 0x200;
inline constexpr int32_t UI_PLUG = 0x400;              ///< the pin belongs to the GUI side
inline constexpr int32_t NO_AUTOMATION = 0x2000;
inline constexpr int32_t PARAMETER = 0x10000;          ///< bound to a parameter
inline constexpr int32_t PARAMETER_PRIVATE = 0x20000;
inline constexpr int32_t MINIMISED = 0x40000;
inline constexpr int32_t CONTAINER_IO = 0x80000;
inline constexpr int32_t CODE_GUI_PLUG = 0x100000;     ///< GUI pin of a kind registered from code
inline constexpr int32_t HOST_CONTROL = 0x200000;      ///< connected to a host control
inline constexpr int32_t POLYPHONIC = 0x400000;
inline constexpr int32_t POLYPHONIC_GATE = 0x800000;
inline constexpr int32_t AUTO_CONFIGURE_PARAMETER = 0x2000000;
inline constexpr int32_t REDRAW_ON_CHANGE = 0x8000000;
} // namespace IO_FLAGS

/// Static pin record of a built-in module (module_description_dsp and the GUI pin callbacks).
struct pin_description
{
    const wchar_t* name = nullptr;
    uint8_t direction = DR_IN;
    uint8_t datatype = DT_ENUM;
    const wchar_t* default_value = nullptr;
    const wchar_t* meta_data = nullptr;  ///< enum list or range
    int32_t flags = 0;
    const wchar_t* notes = nullptr;      ///< "{FT_SHORT_NAME}" or "{FT_ENUM_LIST}" select a parameter field
};

/// Pin record filled by the module description XML reader.
struct pin_description2
{
    int32_t flags = 0;
    uint8_t direction = DR_IN;
    uint8_t datatype = DT_AUDIO;
    std::wstring name;
    std::wstring notes;
    std::wstring meta_data;
    std::wstring default_value;
    std::wstring hostConnect;            ///< host-control name
    std::string typeName;                ///< type of a struct or object pin
};

/// Description of one pin of a module kind.
class InterfaceObject
{
public:
    /// A pin declared in code: bound to a module member variable (or, for audio pins, to a buffer pointer).
    /// Null texts count as empty; the comment is not kept.
    InterfaceObject(void* variableAddress, const wchar_t* name, EDirection direction, EPlugDataType datatype,
                    const wchar_t* defaultValue, const wchar_t* enumList, int32_t flags, const wchar_t* comment,
                    float** bufferPointer);
    /// A pin of a static pin record, with its pin id.
    InterfaceObject(int32_t pinId, const pin_description& record);
    /// A pin read from module description XML, with its pin id; the host control is looked up by name.
    InterfaceObject(int32_t pinId, const pin_description2& record);
    InterfaceObject(const InterfaceObject&) = delete;
    InterfaceObject& operator=(const InterfaceObject&) = delete;
    virtual ~InterfaceObject() = default;

    /// Comment text; the base keeps none.
    virtual std::wstring GetComments() { return {}; }

    EDirection GetDirection() const { return static_cast<EDirection>(direction_); }
    EPlugDataType GetDatatype() const { return static_cast<EPlugDataType>(datatype_); }
    const std::wstring& GetName() const { return name_; }
    /// Default value text, normalised by uniformDefaultString.
    const std::wstring& GetDefaultVal() const { return default_; }
    /// Enum list or range text; the file extension of a file-name pin.
    const std::wstring& GetEnumList() const { return enumList_; }
    /// Type name of a struct or object pin; empty for others.
    const std::string& GetTypeName() const { return typeName_; }
    int32_t GetFlags() const { return flags_; }
    void SetFlags(int32_t flags) { flags_ = flags; }
    /// The member variable a pin declared in code is bound to; null once that module is gone.
    void* GetVarAddr() const { return variableAddress_; }
    void SetVarAddr(void* address) { variableAddress_ = address; }
    /// Where a built-in module keeps the pin's audio buffer pointer; null for other pins.
    float** GetBufferPointer() const { return bufferPointer_; }
    void SetBufferPointer(float** pointer) { bufferPointer_ = pointer; }
    /// False for linear inputs (flag 0x200).
    bool GetPPActiveFlag() const { return (flags_ & IO_FLAGS::LINEAR_INPUT) == 0; }

    /// Pin id within the module kind; -1 none.
    int32_t getId() const { return pinId_; }
    void setId(int32_t id) { pinId_ = id; }
    /// Parameter the pin is bound to; -1 none.
    int32_t getParameterId() const { return parameterId_; }
    void setParameterId(int32_t id) { parameterId_ = id; }
    /// Field of that parameter the pin carries (ParameterFieldType; 0 the value).
    int32_t getParameterFieldId() const { return parameterField_; }
    void setParameterFieldId(int32_t field) { parameterField_ = field; }
    /// HostControls id the pin is connected to; -1 none.
    int32_t getHostConnect() const { return hostControl_; }

private:
    void applyAudioInputRule();

    float** bufferPointer_ = nullptr;
    uint8_t direction_ = DR_IN;
    uint8_t datatype_ = DT_ENUM;
    std::wstring name_;
    std::wstring default_;
    std::wstring enumList_;
    int32_t flags_ = 0;
    std::string typeName_;
    void* variableAddress_ = nullptr;
    int32_t pinId_ = -1;
    int32_t parameterId_ = -1;
    int32_t parameterField_ = 0;
    int32_t hostControl_ = -1;
};

/// Parameter of a module kind (kept in programs unless not persistent).
struct parameter_description
{
    /// Parameter flags.
    static constexpr int32_t IGNORE_PATCH_CHANGE = 0x2;
    static constexpr int32_t FILENAME = 0x10;
    static constexpr int32_t PRIVATE = 0x20000;
    static constexpr int32_t POLYPHONIC = 0x400000;
    static constexpr int32_t POLYPHONIC_GATE = 0x800000;
    static constexpr int32_t PERSISTANT = 0x1000000;

    int32_t id = 0;
    int32_t flags = PERSISTANT;
    int32_t automation = -1;  ///< controller code in the top byte; -1 none
    std::wstring name;
    std::wstring defaultValue;
    std::wstring metaData;    ///< enum list or range
    uint8_t datatype = DT_ENUM;
};

/// Owning array of pin descriptions: deletes every non-null element when it goes.
/// Pass it wherever a std::vector<InterfaceObject*>& is filled (ug_base::ListInterface2).
class SafeInterfaceObjectArray : public std::vector<InterfaceObject*>
{
public:
    SafeInterfaceObjectArray() = default;
    SafeInterfaceObjectArray(const SafeInterfaceObjectArray&) = delete;
    SafeInterfaceObjectArray& operator=(const SafeInterfaceObjectArray&) = delete;
    ~SafeInterfaceObjectArray();
};

/// The default text in normal form for the datatype: 0 in any number form becomes empty, numbers are rewritten
/// ("0.50" gives "0.5"), MIDI defaults are dropped, texts and binary values stay as written.
std::wstring uniformDefaultString(const std::wstring& text, EPlugDataType datatype);

/// False when a variable of that type cannot be a pin's bound variable (float, double, wide-text or bool pointer).
bool CheckDirection(const std::type_info& type);
