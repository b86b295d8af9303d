// Reading one Pin of module description XML: binding to a parameter or a host
// control, settling the datatype, and collecting the problems of a module kind's
// pins so that they are shown together once its Plugin has been read.

#include <array>
#include <cctype>
#include <cstring>
#include <string_view>
#include <tinyxml2.h>

#include "foundation/SafeMessagebox.h"
#include "foundation/conversion.h"
#include "registry/FieldDatatypes.h"
#include "registry/HostControls.h"
#include "registry/InterfaceObject_editor.h"
#include "registry/UgDatabase.h"

using namespace std::string_view_literals;

namespace
{
// A null text (attribute absent) equals nothing, so callers can pass a missing attribute straight
// in. The comparison is case-sensitive: "True" is not "true".
bool isExactly(const char* text, const char* expected)
{
    return text && std::strcmp(text, expected) == 0;
}

bool isNamedFlagAttribute(std::string_view attribute)
{
    for (const auto& row : IO_flagNames)
    {
        // The unnamed first row is passed over, otherwise an empty name would count as a flag.
        if (*row.name && attribute == row.name)
            return true;
    }
    return false;
}

bool isKnownPinAttribute(std::string_view attribute)
{
    // Has to list the same names as the chain in PinAttributes::take. A name added there alone
    // would be reported as unknown whenever some other attribute triggers the second walk; one
    // added here alone would be ignored without a warning. 'isParameter' and 'automation' are
    // listed because RegisterPin reports them with errors of their own.
    static constexpr std::string_view known[] = {
        "id",       "name",          "direction",   "datatype", "rate",  "default",     "parameterId",
        "parameterField", "hostConnect", "metadata", "notes",   "isParameter", "automation",
    };
    for (std::string_view name : known)
    {
        if (attribute == name)
            return true;
    }
    return false;
}

// Host controls that an output pin may drive: "User/Int0" to "User/Int4".
constexpr int32_t firstSettableHostControl = 25;
constexpr int32_t lastSettableHostControl = 48;

// Modules whose output GUI pins may carry a parameter.
bool mayHaveParameterOnOutputGuiPin(const Module_Info& description)
{
    return description.id == L"Slider" || description.id == L"List Entry" || description.id == L"Text Entry" ||
           description.group == L"Debug";
}

/// The named flag rows as views, so that a name is measured once rather than against every row.
struct FlagRow
{
    std::string_view name;
    int32_t value;
};
// Built at compile time from IO_flagNames without its unnamed first row, hence one element fewer
// and the shift from i to i - 1.
constexpr auto flagRows = [] {
    std::array<FlagRow, std::size(IO_flagNames) - 1> rows{};
    for (size_t i = 1; i < std::size(IO_flagNames); ++i)
        rows[i - 1] = {IO_flagNames[i].name, IO_flagNames[i].value};
    return rows;
}();
// Guards the skipped row: if row 0 ever got a name, its flag would silently drop out of flagRows.
static_assert(IO_flagNames[0].name[0] == '\0', "the first row has no name");

/// The attributes of one Pin element, from a single walk over them: each lookup by name walks and compares them
/// all again, and a pin was looked up a dozen times.
struct PinAttributes
{
    // The two ids are kept as attributes, not as text, because RegisterPin still needs
    // QueryIntValue to tell a valid integer from a malformed one. All pointers here refer to the
    // document's own storage and are valid while the element exists.
    const tinyxml2::XMLAttribute* id = nullptr;
    const tinyxml2::XMLAttribute* parameterId = nullptr;
    const char* name = nullptr;
    const char* defaultValue = nullptr;
    const char* direction = nullptr;
    const char* isParameter = nullptr;
    const char* automation = nullptr;
    const char* hostConnect = nullptr;
    const char* parameterField = nullptr;
    const char* datatype = nullptr;
    const char* rate = nullptr;
    const char* metadata = nullptr;
    const char* notes = nullptr;
    // The sum of the named flags whose value is "true", ready to be merged into the pin's flags.
    int32_t flags = 0;
    bool anyToReport = false; // a named flag not "true" or "false", or an unknown name

    explicit PinAttributes(const tinyxml2::XMLElement* element)
    {
        for (const tinyxml2::XMLAttribute* attribute = element->FirstAttribute(); attribute;
             attribute = attribute->Next())
            take(attribute);
    }

private:
    // The first of a repeated name counts, as a lookup by name finds it.
    static void keep(const char*& slot, const char* value)
    {
        // Null means "not seen yet". An attribute with an empty value still fills the slot, so a
        // later repeat does not replace it.
        if (!slot)
            slot = value;
    }

    void take(const tinyxml2::XMLAttribute* attribute)
    {
        const std::string_view attributeName = attribute->Name();
        const char* value = attribute->Value();
        // Flags are tried before the other names. For a repeated flag one "true" among the repeats
        // is enough to set it, unlike the first-wins rule of keep.
        for (const FlagRow& row : flagRows)
        {
            if (attributeName == row.name)
            {
                if (isExactly(value, "true"))
                    flags |= row.value;
                else if (!isExactly(value, "false"))
                    anyToReport = true;
                return;
            }
        }
        if (attributeName == "id"sv)
        {
            if (!id)
                id = attribute;
        }
        else if (attributeName == "parameterId"sv)
        {
            if (!parameterId)
                parameterId = attribute;
        }
        else if (attributeName == "name"sv)
            keep(name, value);
        else if (attributeName == "default"sv)
            keep(defaultValue, value);
        else if (attributeName == "direction"sv)
            keep(direction, value);
        else if (attributeName == "isParameter"sv)
            keep(isParameter, value);
        else if (attributeName == "automation"sv)
            keep(automation, value);
        else if (attributeName == "hostConnect"sv)
            keep(hostConnect, value);
        else if (attributeName == "parameterField"sv)
            keep(parameterField, value);
        else if (attributeName == "datatype"sv)
            keep(datatype, value);
        else if (attributeName == "rate"sv)
            keep(rate, value);
        else if (attributeName == "metadata"sv)
            keep(metadata, value);
        else if (attributeName == "notes"sv)
            keep(notes, value);
        else
            anyToReport = true; // every known name is taken above
    }
};
} // namespace

// Gives the flag bits of a single attribute, or 0 when the name is null or unknown or the value is
// anything but exactly "true". It reports nothing; RegisterPin does the reporting for whole pins.
int32_t CModuleFactory::PinFlagsFromXml(const char* attribute, const char* value)
{
    if (!attribute || !isExactly(value, "true"))
        return 0;
    for (const auto& row : IO_flagNames)
    {
        if (*row.name && std::strcmp(attribute, row.name) == 0)
            return row.value;
    }
    return 0;
}

// Builds one pin from its element and stores it in pins under its number. A nonzero kind makes it
// a GUI pin. On entry number holds the caller's proposal, and a valid 'id' overwrites it for the
// caller too; it is not advanced here. The steps depend on their order: number first (messages
// quote it), then direction and flags, then the binding, which yields the expected datatype, and
// last the datatype itself. Problems are collected, not thrown, and apart from a number already in
// use they do not stop the pin from being added.
void Module_Info::RegisterPin(tinyxml2::XMLElement* element, PinMap* pins, int kind, int& number)
{
    const int line = element->GetLineNum();

    // These defaults survive when the XML is silent or unusable: an unbound pin without
    // 'datatype', or one with an unknown datatype, stays an audio input.
    pin_description2 record;
    record.flags = kind != 0 ? IO_FLAGS::UI_PLUG : 0;
    record.direction = DR_IN;
    record.datatype = DT_AUDIO;

    const PinAttributes attributes(element);
    // An unreadable 'id' is reported and the caller's number kept. This comes before the helpers
    // below are used, since they read number by reference at the time of each message.
    if (attributes.id)
    {
        int value = 0;
        if (attributes.id->QueryIntValue(&value) == tinyxml2::XML_SUCCESS)
            number = value;
        else
            addPinXmlDiagnostic(PinXmlError, line,
                                L"pin 'id' is not a valid integer ('" + Utf8ToWstring(attributes.id->Value()) + L"').");
    }
    // Made only for a problem: most pins have none.
    const auto pinText = [&number] { return L"pin id " + IntToString(number); };
    const auto problem = [&](PinXmlSeverity severity, const std::wstring& message, int atLine) {
        addPinXmlDiagnostic(severity, atLine, pinText() + message);
    };

    record.name = Utf8ToWstring(attributes.name);
    record.default_value = Utf8ToWstring(attributes.defaultValue);

    const char* direction = attributes.direction;
    // A missing or empty direction means input without a warning; unrecognised text also ends up
    // as input, but with one.
    if (!direction || !*direction || isExactly(direction, "in"))
    {
        record.direction = DR_IN;
    }
    else if (isExactly(direction, "out"))
    {
        record.direction = DR_OUT;
        // Only a warning: the default text stays in the record.
        if (!record.default_value.empty())
            problem(PinXmlWarning, L": 'default' not supported on output pin.", line);
    }
    else
    {
        problem(PinXmlWarning,
                L": unrecognised direction '" + Utf8ToWstring(direction) +
                    L"' (expected \"in\" or \"out\"; treated as input).",
                line);
    }

    record.flags |= attributes.flags;
    // The second walk exists for messages alone and is skipped when the first one found nothing
    // odd. It goes back to the attributes because their own line numbers are wanted, not the
    // element's.
    for (const tinyxml2::XMLAttribute* attribute = attributes.anyToReport ? element->FirstAttribute() : nullptr;
         attribute; attribute = attribute->Next())
    {
        const char* attributeName = attribute->Name();
        const char* value = attribute->Value();
        if (isNamedFlagAttribute(attributeName))
        {
            if (!isExactly(value, "true") && !isExactly(value, "false"))
                problem(PinXmlWarning,
                        L": attribute '" + Utf8ToWstring(attributeName) + L"' should be \"true\" or \"false\", got '" +
                            Utf8ToWstring(value) + L"' (treated as false).",
                        attribute->GetLineNum());
        }
        else if (!isKnownPinAttribute(attributeName))
        {
            problem(PinXmlWarning, L": unknown attribute '" + Utf8ToWstring(attributeName) + L"' (ignored).",
                    attribute->GetLineNum());
        }
    }

    // 'isParameter' is refused whatever its value, even empty, while an empty 'automation' is
    // tolerated.
    if (attributes.isParameter)
        problem(PinXmlError, L": 'isParameter' not allowed in pin XML.", line);
    const char* automation = attributes.automation;
    if (automation && *automation)
        problem(PinXmlError, L": 'automation' not allowed in pin XML.", line);

    // -1 stands for "no parameter" and is what an unbound or host-control pin passes to
    // setParameterId.
    int32_t parameterId = -1;
    const char* parameterIdText = attributes.parameterId ? attributes.parameterId->Value() : nullptr;
    // An empty 'parameterId' counts as absent.
    const bool parameterPin = parameterIdText && *parameterIdText;
    if (parameterPin)
    {
        int value = 0;
        if (attributes.parameterId->QueryIntValue(&value) != tinyxml2::XML_SUCCESS)
            problem(PinXmlError,
                    L": 'parameterId' is not a valid integer ('" + Utf8ToWstring(parameterIdText) + L"').", line);
        // Malformed text is reported above, yet the pin is still treated as a parameter pin with
        // whatever StringToInt reads. PRIVATE also spares the pin the missing-name warning further
        // down.
        parameterId = StringToInt(parameterIdText);
        record.flags |= IO_FLAGS::PARAMETER | IO_FLAGS::PRIVATE;
    }

    record.hostConnect = Utf8ToWstring(attributes.hostConnect);

    // Binding: the datatype that the parameter field or the host control expects (-1 none).
    int32_t expected = -1;
    int32_t parameterField = FT_VALUE;
    if (!record.hostConnect.empty() || parameterPin)
    {
        // The field is given either by name or by number, told apart by the first character. The
        // cast matters because isdigit is undefined for negative char values, which bytes of UTF-8
        // text can be.
        const std::string fieldText = FixNullCharPtr(attributes.parameterField);
        if (!fieldText.empty() && !std::isdigit(static_cast<unsigned char>(fieldText[0])))
        {
            if (!XmlStringToParameterField(fieldText, parameterField))
            {
                problem(PinXmlError, L": unknown parameterField '" + Utf8ToWstring(fieldText) + L"'.", line);
                // Restores the plain value field, so that the pin goes on as an ordinary parameter
                // pin after the error.
                parameterField = FT_VALUE;
            }
        }
        else
        {
            parameterField = StringToInt(fieldText.c_str());
        }

        // With both 'parameterId' and 'hostConnect' the parameter wins: the control is not looked
        // up and HOST_CONTROL is not set, though the hostConnect text stays in the record.
        if (parameterPin)
        {
            // An undefined parameter leaves expected at -1 here and is reported near the end, once
            // the pin exists.
            if (const parameter_description* parameter = getParameterById(parameterId))
            {
                // Some fields have a datatype of their own whatever the parameter holds; -1 says
                // the field follows the parameter's datatype.
                expected = getFieldDatatype(static_cast<ParameterFieldType>(parameterField));
                if (expected == -1)
                    expected = parameter->datatype;
            }
        }
        else
        {
            record.flags |= IO_FLAGS::HOST_CONTROL | IO_FLAGS::PRIVATE;
            const HostControls hostControl = StringToHostControl(record.hostConnect);
            const std::wstring wrongDirection = L": hostConnect pin wrong direction (expected direction=\"in\").";
            if (hostControl == HC_NONE)
            {
                problem(PinXmlError, L": unknown hostConnect '" + record.hostConnect + L"'.", line);
                if (record.direction == DR_OUT)
                    problem(PinXmlError, wrongDirection, line);
            }
            else
            {
                // Both ends belong to the range: an output pin on control 25 or 48 is accepted, on
                // 24 or 49 it is an error.
                if (record.direction == DR_OUT &&
                    (hostControl < firstSettableHostControl || hostControl > lastSettableHostControl))
                    problem(PinXmlError, wrongDirection, line);
                expected = GetHostControlDatatype(hostControl);
            }
        }
    }

    // Enum values travel as int on kinds described by XML.
    if (expected == DT_ENUM && ModuleTechnology() >= 2)
        expected = DT_INT;

    if (const char* datatypeText = attributes.datatype)
    {
        int32_t datatype = DT_FLOAT;
        if (!XmlStringToDatatype(datatypeText, datatype))
        {
            problem(PinXmlError,
                    L": unknown datatype '" + Utf8ToWstring(datatypeText) +
                        L"'. Valid [float, int, string, blob, midi, bool, enum, double].",
                    line);
        }
        else
        {
            // The rate turns float into audio. On other datatypes it is reported and the datatype
            // is kept as written.
            if (isExactly(attributes.rate, "audio"))
            {
                if (datatype == DT_FLOAT)
                    datatype = DT_AUDIO;
                else if (datatype != DT_AUDIO)
                    problem(PinXmlError, L": rate=\"audio\" only supported on float datatype.", line);
            }
            record.datatype = static_cast<uint8_t>(datatype);

            // A default of "0.5" on an audio pin becomes 5; an empty default stays empty instead
            // of turning into a number.
            if (datatype == DT_AUDIO && !record.default_value.empty())
            {
                // Audio defaults are written in signal units: 1.0 stands for 10 V.
                record.default_value = DoubleToString(10.0 * StringToFloat(record.default_value));
            }
            else
            {
                // Both prefixes are 7 characters long, so "struct:color" gives the type name
                // "color", and a bare "struct" leaves it empty.
                if ((datatype == DT_STRUCT || datatype == DT_OBJECT) && std::strlen(datatypeText) > 7)
                    record.typeName = datatypeText + 7; // after "struct:" or "object:"
                if (datatype == DT_TEXT && ModuleTechnology() == 3)
                    record.datatype = DT_STRING_UTF8;
            }
        }

        // Compared for the value field alone: a pin bound to another field may declare a datatype
        // that differs from the expected one without a message.
        if (expected != -1 && parameterField == FT_VALUE && record.datatype != expected)
        {
            // An audio pin on a float parameter is merely noted, and a note by itself opens no
            // message box.
            const PinXmlSeverity severity =
                (expected == DT_FLOAT && record.datatype == DT_AUDIO) ? PinXmlInfo : PinXmlError;
            problem(severity,
                    L": datatype " + IntToString(record.datatype) + L" differs from parameter/host-control (expected " +
                        IntToString(expected) + L").",
                    line);
        }
    }
    else if (expected != -1)
    {
        // Without a 'datatype' attribute a bound pin takes over the datatype of what it is bound
        // to.
        record.datatype = static_cast<uint8_t>(expected);
    }

    record.meta_data = Utf8ToWstring(attributes.metadata);
    record.notes = Utf8ToWstring(attributes.notes);

    // The first pin with a number stays and the later one is dropped. Testing before the pin
    // object is made leaves nothing to free on this path.
    if (pins->count(number))
    {
        addPinXmlDiagnostic(PinXmlError, line, pinText() + L" used twice.");
        return;
    }

    InterfaceObject* pin = new_InterfaceObjectC(number, record);
    pin->setParameterId(parameterId);
    pin->setParameterFieldId(parameterField);
    // Pins bound to a parameter or a host control carry PRIVATE and need no name.
    if (record.name.empty() && !(record.flags & IO_FLAGS::PRIVATE))
        problem(PinXmlWarning, L": missing 'name' attribute.", line);

    if (record.direction == DR_OUT && (record.flags & IO_FLAGS::PARAMETER) && (record.flags & IO_FLAGS::UI_PLUG) &&
        !mayHaveParameterOnOutputGuiPin(*this))
        problem(PinXmlError, L": can't have isParameter (parameterId) on output GUI pin.", line);
    if (parameterPin)
    {
        // The checks from here on only add messages; the pin is stored afterwards in any case,
        // with the parameter id and field already set.
        if (parameterField != FT_VALUE && !(record.flags & IO_FLAGS::UI_PLUG))
            problem(PinXmlError, L": parameterField not supported on Audio (DSP) pins.", line);
        if (!getParameterById(parameterId))
            problem(PinXmlError,
                    L": references parameter " + IntToString(parameterId) +
                        L" which is not defined in the <Parameters> section.",
                    line);
        if (record.flags & IO_FLAGS::AUTO_DUPLICATE)
            problem(PinXmlError, L": can't have both 'autoDuplicate' and 'parameterId'.", line);
    }

    (*pins)[number] = pin;
}

void Module_Info::addPinXmlDiagnostic(PinXmlSeverity severity, int line, std::wstring message)
{
    pinDiagnostics.push_back({severity, line, std::move(message)});
}

// Shows all collected pin problems of this module in one box and empties the list, so a second
// call without new problems does nothing.
void Module_Info::flushPinXmlDiagnostics()
{
    if (pinDiagnostics.empty())
        return;

    bool anyError = false;
    bool anyWarning = false;
    std::wstring text = L"Module XML problems in '" + id + L"'\n(" + Filename() + L")\n";
    for (const PinXmlDiagnostic& entry : pinDiagnostics)
    {
        // Indexed by the severity value, so the order of the words has to follow the order of
        // PinXmlSeverity.
        static constexpr const wchar_t* words[] = {L"ERROR", L"WARNING", L"INFO"};
        anyError |= entry.severity == PinXmlError;
        anyWarning |= entry.severity == PinXmlWarning;
        text += L"\n  ";
        text += words[entry.severity];
        // A line number of 0 or less is left out of the message.
        if (entry.line > 0)
            text += L" (line " + IntToString(entry.line) + L")";
        text += L": " + entry.message;
    }
    // Emptied whatever was found, including when there are only notes and no box follows.
    pinDiagnostics.clear();

    // One error is enough to give the whole box the error form; the warning form needs at least
    // one warning and no error.
    if (anyError)
        SafeMessagebox(nullptr, text.c_str(), L"Morvalent module XML", 16);
    else if (anyWarning)
        SafeMessagebox(nullptr, text.c_str(), L"Morvalent module XML", 48);
}
