// Reading module description XML: a Plugin element into a Module_Info (names,
// flags, parameters, pin sections and patch points). Pins themselves are read in
// PinXml.cpp. The reader never refuses a description; it reports and goes on.

#include <cstring>
#include <memory>
#include <string_view>
#include <tinyxml2.h>

#include "foundation/SafeMessagebox.h"
#include "foundation/conversion.h"
#include "registry/ModuleXmlDocument.h"
#include "registry/UgDatabase.h"

namespace
{
// For a missing attribute the lookup gives a null pointer, which goes on to the conversion as it
// is.
std::wstring wideAttribute(const tinyxml2::XMLElement* element, const char* attribute)
{
    return Utf8ToWstring(element->Attribute(attribute));
}

bool isExactly(const char* text, const char* expected)
{
    // Case counts and blanks are not trimmed, so "True", "1" or a missing attribute does not match
    // "true".
    return text && std::strcmp(text, expected) == 0;
}

/// Integer attribute: a missing one or a text the query refuses leaves the target unchanged.
void queryInt(const tinyxml2::XMLElement* element, const char* attribute, int32_t& target)
{
    // The query writes to a local first, so a default already in the target survives a failed
    // conversion.
    int value = 0;
    if (element->QueryIntAttribute(attribute, &value) == tinyxml2::XML_SUCCESS)
        target = value;
}

/// The Plugin element's own attributes from one walk over them, as a lookup by name finds each (the first of a
/// repeated name); each lookup walked and compared them all again.
struct PluginAttributes
{
    // These pointers lead into the parsed document and hold only while it lives unchanged. Null
    // means the attribute is absent; an attribute with an empty value gives an empty string
    // instead.
    const char* id = nullptr;
    const char* name = nullptr;
    const char* category = nullptr;
    const char* helpUrl = nullptr;
    const char* windowType = nullptr;
    const char* polyphonicSource = nullptr;
    const char* alwaysExport = nullptr;
    const char* shellPlugin = nullptr;
    const tinyxml2::XMLAttribute* flags = nullptr;

    explicit PluginAttributes(const tinyxml2::XMLElement* plugin)
    {
        using namespace std::string_view_literals;
        for (const tinyxml2::XMLAttribute* attribute = plugin->FirstAttribute(); attribute;
             attribute = attribute->Next())
        {
            const std::string_view attributeName = attribute->Name();
            if (attributeName == "flags"sv)
            {
                // The first "flags" attribute wins even when its text is no integer; a later one
                // is not tried in its place.
                if (!flags)
                    flags = attribute;
                continue;
            }
            const char** slot = attributeName == "id"sv                 ? &id
                                : attributeName == "name"sv             ? &name
                                : attributeName == "category"sv         ? &category
                                : attributeName == "helpUrl"sv          ? &helpUrl
                                : attributeName == "windowType"sv       ? &windowType
                                : attributeName == "polyphonicSource"sv ? &polyphonicSource
                                : attributeName == "alwaysExport"sv     ? &alwaysExport
                                : attributeName == "shellPlugin"sv      ? &shellPlugin
                                                                        : nullptr;
            // An unknown name has no slot and is skipped. The test is on the pointer, not the
            // text, so a first attribute with an empty value still blocks a repeated one.
            if (slot && !*slot)
                *slot = attribute->Value();
        }
    }
};
} // namespace

// ---------------------------------------------------------------------------
// Helpers shared by the readers

tinyxml2::XMLElement* firstPluginElement(tinyxml2::XMLDocument& document)
{
    // Once a PluginList exists, only its first Plugin counts: an empty list gives null, without a
    // look for a Plugin at the top level.
    if (tinyxml2::XMLElement* list = document.FirstChildElement("PluginList"))
        return list->FirstChildElement("Plugin");
    return document.FirstChildElement("Plugin");
}

std::wstring xmlErrorText(tinyxml2::XMLError error)
{
    return L"Module XML Error: [Morvalent.exe]" + Utf8ToWstring(tinyxml2::XMLDocument::ErrorIDToName(error)) + L".";
}

// The caller supplies the document, which stays parsed afterwards. A parse error and a document
// without a Plugin element both give an empty id, with no message here.
std::wstring parseModuleId(tinyxml2::XMLDocument& document, const char* xml)
{
    if (document.Parse(xml) != tinyxml2::XML_SUCCESS)
        return {};
    const tinyxml2::XMLElement* plugin = firstPluginElement(document);
    return plugin ? wideAttribute(plugin, "id") : std::wstring();
}

// Can only add bits: any text other than "true" leaves the flags as they were, so a flag that is
// on by default needs its own test for "false".
void SetPinFlag(const char* attribute, int bits, tinyxml2::XMLElement* element, int& flags)
{
    if (isExactly(element->Attribute(attribute), "true"))
        flags |= bits;
}

void Messagebox(const std::wstring& text)
{
    SafeMessagebox(nullptr, text.c_str(), L"", 16);
}

// ---------------------------------------------------------------------------
// Module_Info

Module_Info::Module_Info(DspFactory factory, const char* xml) : inRegistry(true)
{
    // Stored before parsing, so the factory is kept even when the description cannot be read.
    dspFactory = factory;

    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    if (document.Parse(xml) != tinyxml2::XML_SUCCESS)
    {
        SafeMessagebox(nullptr, xmlErrorText(document.ErrorID()).c_str(), L"", 16);
        return; // the empty id keeps it out of the registry
    }
    if (tinyxml2::XMLElement* plugin = firstPluginElement(document))
    {
        id = wideAttribute(plugin, "id");
        Module_Info::ScanXml(plugin);
    }
}

// Runs in a fixed order: names and flags, parameters, the pin sections, then the part marks that
// depend on those sections. The section marks outlive the call, so scanning a second description
// into the same object can add a part that is still missing but does not read an audio or GUI part
// again.
void Module_Info::ScanXml(tinyxml2::XMLElement* plugin)
{
    // Emptied before any pin is read, so that the flush at the end does not meet entries left from
    // an earlier scan.
    pinDiagnostics.clear();

    const PluginAttributes attributes(plugin);
    id = Utf8ToWstring(attributes.id);
    // A scanned element thus never ends up with an empty id. The name falls back to the id
    // afterwards, so with both missing the name is the placeholder too.
    if (id.empty())
        id = L"<!!!BLANK-ID!!!>";
    name = Utf8ToWstring(attributes.name);
    if (name.empty())
        name = id;
    group = Utf8ToWstring(attributes.category);
    helpUrl = Utf8ToWstring(attributes.helpUrl);

    // Only reports; the value is not stored and reading goes on.
    if (attributes.windowType && *attributes.windowType)
        SafeMessagebox(nullptr, L"XML: 'windowType' obsolete. Use 'graphicsApi'", L"", 0);

    int flagsValue = 0;
    // The number replaces the flags as a whole, so it must come before the lines that add single
    // bits, which it would otherwise wipe out. Without a valid number the present flags stay as
    // the base.
    if (attributes.flags && attributes.flags->QueryIntValue(&flagsValue) == tinyxml2::XML_SUCCESS)
        flags = flagsValue;
    if (isExactly(attributes.polyphonicSource, "true"))
        flags |= CF_FLAGS::NOTE_SOURCE | CF_FLAGS::EXPAND_INLINE;
    if (isExactly(attributes.alwaysExport, "true"))
        flags |= CF_FLAGS::ALWAYS_EXPORT;
    if (isExactly(attributes.shellPlugin, "true"))
        flags |= CF_FLAGS::SHELL_PLUGIN;

    // Parameters first, so that pins can be checked against them.
    if (tinyxml2::XMLElement* parameterList = plugin->FirstChildElement("Parameters"))
        RegisterParameters(parameterList);

    const auto foundTwice = [this] { return L"Module FOUND TWICE!, only one loaded\n" + Filename(); };
    if (tinyxml2::XMLElement* audio = plugin->FirstChildElement("Audio"))
    {
        // RegisterPins sets this mark. When it is already set, the latency and pins of the new
        // section are ignored, while the rest of the description is still read.
        if (audioSectionRead)
        {
            Messagebox(foundTwice());
        }
        else
        {
            queryInt(audio, "latency", latency);
            RegisterPins(audio, 0);
        }
    }
    if (tinyxml2::XMLElement* gui = plugin->FirstChildElement("GUI"))
    {
        if (guiSectionRead)
        {
            Messagebox(foundTwice());
        }
        else
        {
            // Registering GUI pins switches PANEL_VIEW on, so the two attributes that switch views
            // off have to be read after it.
            RegisterPins(gui, 1);
            if (isExactly(gui->Attribute("DisplayOnPanel"), "false"))
                flags &= ~CF_FLAGS::PANEL_VIEW;
            if (isExactly(gui->Attribute("DisplayOnStructure"), "false"))
                flags &= ~CF_FLAGS::STRUCTURE_VIEW;
        }
    }
    // Kind 4 sets neither section mark, so a controller alone makes neither a GUI nor an audio
    // part.
    if (tinyxml2::XMLElement* controller = plugin->FirstChildElement("Controller"))
        RegisterPins(controller, 4);

    if (guiSectionRead)
        hasGuiPart = true;
    // Comes after the GUI section on purpose: with an audio part present,
    // DisplayOnStructure="false" is overruled here.
    if (audioSectionRead)
    {
        // A kind with an audio part always shows in the structure view.
        flags |= CF_FLAGS::STRUCTURE_VIEW;
        hasDspPart = true;
    }

    if (tinyxml2::XMLElement* points = plugin->FirstChildElement("PatchPoints"))
    {
        for (auto* point = points->FirstChildElement("PatchPoint"); point;
             point = point->NextSiblingElement("PatchPoint"))
        {
            // The record is added before its attributes are read, so a point with missing
            // attributes still counts and keeps its initial values.
            PatchPoint& record = patchPoints.emplace_back();
            queryInt(point, "pinId", record.pinId);
            if (const char* center = point->Attribute("center"))
            {
                // center="12,34" gives x 12 and y 34. Without a comma both coordinates stay as
                // they were.
                if (const char* comma = std::strchr(center, ','))
                {
                    record.x = StringToInt(std::string(center, comma).c_str());
                    record.y = StringToInt(comma + 1);
                }
            }
            queryInt(point, "radius", record.radius);
        }
    }

    flushPinXmlDiagnostics();
}

// Builds one record per Parameter element and enters it under its id. Faults in the automation,
// datatype or polyphony are reported, yet the parameter is still entered; only a repeated id keeps
// it out.
void Module_Info::RegisterParameters(tinyxml2::XMLElement* parameterList)
{
    const std::wstring fileName = Filename();

    for (auto* element = parameterList->FirstChildElement("Parameter"); element;
         element = element->NextSiblingElement("Parameter"))
    {
        auto parameter = std::make_unique<parameter_description>();
        queryInt(element, "id", parameter->id);
        const std::string datatypeText = FixNullCharPtr(element->Attribute("datatype"));
        parameter->name = wideAttribute(element, "name");
        const std::wstring idText = IntToString(parameter->id);

        // The presence of "metadata" decides, even when it is empty; "min" and "max" are then
        // ignored.
        if (element->Attribute("metadata"))
        {
            parameter->metaData = wideAttribute(element, "metadata");
        }
        else
        {
            const char* minimum = element->Attribute("min");
            const char* maximum = element->Attribute("max");
            // One limit is enough, as the other is filled in: min="5" alone gives "5,10" and
            // max="1" alone gives "0,1". With neither, no range text is made.
            if (minimum || maximum)
                parameter->metaData =
                    Utf8ToWstring(minimum ? minimum : "0") + L"," + Utf8ToWstring(maximum ? maximum : "10");
        }

        parameter->defaultValue = wideAttribute(element, "default");

        const char* automation = element->Attribute("automation");
        if (automation && *automation)
        {
            int32_t controller = -1;
            // The controller number goes into the top byte: 7 becomes 0x07000000. Shifting as
            // unsigned keeps numbers from 128 up, which reach the sign bit, well defined.
            if (XmlStringToController(automation, controller))
                parameter->automation = static_cast<int32_t>(static_cast<uint32_t>(controller) << 24);
            else
                Messagebox(L"err. module XML file (" + fileName + L"): pin id " + idText + L" unknown automation type.");
        }

        int32_t datatype = DT_FLOAT;
        // Audio, struct and object are known datatypes but not allowed for parameters. On refusal
        // the record keeps its initial datatype.
        if (!XmlStringToDatatype(datatypeText, datatype) || datatype == DT_AUDIO || datatype == DT_STRUCT ||
            datatype == DT_OBJECT)
        {
            Messagebox(L"err. module XML file (" + fileName + L"): parameter id " + idText + L" unknown datatype '" +
                       Utf8ToWstring(datatypeText) +
                       L"'. Valid [float, int ,string, blob, midi ,bool ,enum ,double]");
        }
        else
        {
            // For technology 3, text parameters are stored as UTF-8 strings; the message above
            // concerns the written name, not this replacement.
            if (datatype == DT_TEXT && ModuleTechnology() == 3)
                datatype = DT_STRING_UTF8;
            parameter->datatype = static_cast<uint8_t>(datatype);
        }

        SetPinFlag("private", parameter_description::PRIVATE, element, parameter->flags);
        SetPinFlag("ignorePatchChange", parameter_description::IGNORE_PATCH_CHANGE, element, parameter->flags);
        SetPinFlag("isFilename", parameter_description::FILENAME, element, parameter->flags);
        SetPinFlag("isPolyphonic", parameter_description::POLYPHONIC, element, parameter->flags);
        SetPinFlag("isPolyphonicGate", parameter_description::POLYPHONIC_GATE, element, parameter->flags);
        // The reverse of the flags above: only "false" clears the bit. The attribute must be
        // spelled as here, since any other spelling is not looked up.
        if (isExactly(element->Attribute("persistant"), "false"))
            parameter->flags &= ~parameter_description::PERSISTANT;

        if ((parameter->flags & parameter_description::POLYPHONIC) &&
            !(parameter->flags & parameter_description::IGNORE_PATCH_CHANGE))
        {
            Messagebox(L"err. '" + name + L"' module XML file: pin id " + idText +
                       L" - Polyphonic parameters need ignorePatchChange=true");
        }

        const int parameterId = parameter->id;
        // The first parameter with an id wins. Ownership is given up only after the insertion
        // succeeded; for a repeated id nothing is inserted and the unique_ptr deletes the record
        // at the end of this pass.
        if (parameters.try_emplace(parameterId, parameter.get()).second)
            parameter.release();
        else
            Messagebox(L"err. module XML file: parameter id " + idText + L" used twice.");
    }
    parametersRead = true;
}

// Maps the section kind to its pin map and sets the marks ScanXml tests later. They are set even
// for a section without pins, so an empty Audio element still counts as an audio part. Unknown
// kinds are ignored.
void Module_Info::RegisterPins(tinyxml2::XMLElement* section, int kind)
{
    PinMap* pins = nullptr;
    switch (kind)
    {
    case 0:
        audioSectionRead = true;
        pins = &dspPins;
        break;
    case 1:
    case 2:
        flags |= CF_FLAGS::PANEL_VIEW;
        guiSectionRead = true;
        pins = &guiPins;
        break;
    case 4:
        pins = &controllerPins;
        break;
    default:
        return;
    }
    ScanPinXml(section, pins, kind);
}

// Walks the direct children in document order and calls itself for each Group, so nesting may go
// to any depth while all pins land in the same map. Other elements are skipped without a message.
void Module_Info::ScanPinXml(tinyxml2::XMLElement* element, PinMap* pins, int kind)
{
    // Local to each call, so a group does not disturb the count around it: a Pin, a Group of two
    // Pins and another Pin are passed 0, then 0 and 1, then 1.
    int number = 0;
    for (auto* child = element->FirstChildElement(); child; child = child->NextSiblingElement())
    {
        const char* childName = child->Name();
        if (std::strcmp(childName, "Pin") == 0)
        {
            RegisterPin(child, pins, kind, number);
            ++number;
        }
        else if (std::strcmp(childName, "Group") == 0)
        {
            ScanPinXml(child, pins, kind); // numbers pins from 0 again
        }
    }
}
