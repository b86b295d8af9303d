// The parameter's project-file element ("param", TinyXML-2) and its engine-patch
// element ("Parameter", TinyXML). Per-program values are run-length coded.

#include <cmath>
#include <string>
#include <vector>

#include <tinyxml.h>
#include <tinyxml2.h>

#include "foundation/EPlugDataType.h"
#include "foundation/conversion.h"
#include "foundation/conversion_files.h"
#include "parameters/CPatchManager.h"
#include "parameters/ParameterServices.h"
#include "parameters/PatchParameter_base.h"
#include "parameters/XmlOut.h"
#include "parameters/XmlTreeOut.h"
#include "registry/RawConversions.h"

namespace
{
// Decides whether Export writes a display bound. Zero can be left out because Import reads a
// missing bound as 0; NaN counts as not zero and is written.
bool notZero(float value)
{
    return value != 0.0f || std::isnan(value);
}

// Gives the fallback both for a missing attribute and for one that does not parse, so Import needs
// no error path. The float and bool versions work the same way.
int32_t intAttribute(const tinyxml2::XMLElement& element, const char* name, int32_t fallback)
{
    int32_t value = fallback;
    return element.QueryIntAttribute(name, &value) == tinyxml2::XML_SUCCESS ? value : fallback;
}

float floatAttribute(const tinyxml2::XMLElement& element, const char* name, float fallback)
{
    float value = fallback;
    return element.QueryFloatAttribute(name, &value) == tinyxml2::XML_SUCCESS ? value : fallback;
}

bool boolAttribute(const tinyxml2::XMLElement& element, const char* name, bool fallback)
{
    bool value = fallback;
    return element.QueryBoolAttribute(name, &value) == tinyxml2::XML_SUCCESS ? value : fallback;
}

std::string textAttribute(const tinyxml2::XMLElement& element, const char* name)
{
    // TinyXML-2 returns null for a missing attribute, and a std::string must not be built from
    // null.
    const char* text = element.Attribute(name);
    return text ? std::string(text) : std::string();
}

std::wstring wideAttribute(const tinyxml2::XMLElement& element, const char* name)
{
    return Utf8ToWstring(textAttribute(element, name));
}
} // namespace

// Goes through SetValueRaw like any other change of value, whereas Import writes straight into the
// voice storage.
void PatchParameter_base::FromXmlString(const std::string& text, int32_t voice, int32_t patch)
{
    const std::string raw = ParseToRaw(GetDatatype(FT_VALUE), std::string_view(text));
    SetValueRaw(FT_VALUE, raw.data(), static_cast<int32_t>(raw.size()), voice, patch);
}

// Returns the new element, or null when nothing was added: without a parent, for a host control
// that is not stateful, or in copy mode for an untagged parameter.
tinyxml2::XMLElement* PatchParameter_base::Export(tinyxml2::XMLElement* parent, ExportFormatType)
{
    if (!parent)
        return nullptr;
    if (hostControl_ != -1 && !stateful_.get())
        return nullptr;
    if (parameterServices().serialiseCopyMode() && !IsCopyTagged())
        return nullptr;

    tinyxml2::XMLElement* element = parent->InsertNewChildElement("param");
    element->SetAttribute("type", ClassTypeId());
    // Attributes at their default are left out here and below. Each default must equal the
    // fallback Import uses, such as 0 for the handle, -1 for automation and true for stateful, or
    // a saved file would read back differently.
    if (handle != 0)
        element->SetAttribute("handle", handle);
    if (!name_.empty())
        element->SetAttribute("shortName", WStringToUtf8(name_).c_str());
    if (ignorePatchChange_.get())
        element->SetAttribute("ignorePC", true);
    if (automation_ != -1)
        element->SetAttribute("automation", automation_);
    if (!automationSysex_.empty())
        element->SetAttribute("sysex", WStringToUtf8(automationSysex_).c_str());
    if (private_.get())
        element->SetAttribute("private", true);
    if (vstParameterNumber_ != -1)
        element->SetAttribute("vstParameterNumber", vstParameterNumber_);
    if (!stateful_.get())
        element->SetAttribute("stateful", false);
    if (vstDisplayType_ != 0)
        element->SetAttribute("vstDisplayType", vstDisplayType_);
    if (notZero(vstDisplayMin_))
        element->SetAttribute("vstDisplayMin", vstDisplayMin_);
    if (notZero(vstDisplayMax_))
        element->SetAttribute("vstDisplayMax", vstDisplayMax_);
    if (polyphonic_)
        element->SetAttribute("isPolyphonic", true);
    if (polyphonicGate_)
        element->SetAttribute("isPolyphonicGate", true);
    if (!hint_.empty())
        element->SetAttribute("hint", hint_.c_str());
    // A host control is found again through its container on the next open.
    if (const int32_t module = ownerHandle(); module != -1)
        element->SetAttribute("module", module);
    // A parameter is identified either by its host control or by its module parameter id, so at
    // most one of the two is written.
    if (hostControl_ != -1)
        element->SetAttribute("hostControl", hostControl_);
    else if (id_ != -1)
        element->SetAttribute("moduleParamId", id_);

    // Without state there are settings but no values; Import stops at the same point.
    if (!stateful_.get())
        return element;

    const int32_t patches = calcPatchMemorySize();
    for (int32_t voice = 0; voice < getVoiceCount(); ++voice)
    {
        tinyxml2::XMLElement* list = element->InsertNewChildElement("patch-list");
        // Import does not read this number but takes the voice from the position of the list, so
        // the lists must stay in voice order.
        if (voice > 0)
            list->SetAttribute("Voice", voice);
        tinyxml2::XMLElement* run = nullptr;
        std::string previous;
        int32_t runLength = 0;
        for (int32_t patch = 0; patch < patches; ++patch)
        {
            std::string text = ToXmlStringSafe(voice, patch, -1);
            // Values 5, 5, 5, 7 give one element with text 5 and repeat 3, then one with text 7
            // and no repeat. The test of run matters for the first patch: previous starts empty,
            // so an empty first value would otherwise match with no element to repeat.
            if (run && text == previous)
            {
                run->SetAttribute("repeat", ++runLength);
                continue;
            }
            run = list->InsertNewChildElement("s");
            run->SetText(text.c_str());
            previous = std::move(text);
            runLength = 1;
        }
    }
    if (getVoiceCount() == 0)
        element->InsertNewChildElement("patch-list");
    return element;
}

void PatchParameter_base::Import(tinyxml2::XMLElement* element, ExportFormatType)
{
    if (!element)
        return;
    name_ = wideAttribute(*element, "shortName");
    automationSysex_ = wideAttribute(*element, "sysex");
    hint_ = textAttribute(*element, "hint");
    handle = intAttribute(*element, "handle", 0);
    automation_ = intAttribute(*element, "automation", -1);
    vstParameterNumber_ = intAttribute(*element, "vstParameterNumber", -1);
    vstDisplayType_ = intAttribute(*element, "vstDisplayType", 0);
    vstDisplayMin_ = floatAttribute(*element, "vstDisplayMin", 0.0f);
    vstDisplayMax_ = floatAttribute(*element, "vstDisplayMax", 0.0f);
    polyphonic_ = boolAttribute(*element, "isPolyphonic", false);
    polyphonicGate_ = boolAttribute(*element, "isPolyphonicGate", false);
    ignorePatchChange_.set(boolAttribute(*element, "ignorePC", false));
    private_.set(boolAttribute(*element, "private", false));
    stateful_.set(boolAttribute(*element, "stateful", true));
    // A missing id keeps the present one instead of a fixed default, since Export omits it for
    // host controls and for -1.
    id_ = intAttribute(*element, "moduleParamId", id_);
    hostControl_ = intAttribute(*element, "hostControl", -1);

    const int32_t datatype = GetDatatype(FT_VALUE);
    const int32_t patches = ignorePatchChange_.get() ? 1 : programCount;
    // Must follow the attributes above, which decide the number of patches and whether values are
    // kept, and must come before the first store.
    InitializePatchMemory(!stateful_.get(), patches);
    if (!stateful_.get())
        return;

    // Drops values beyond the patches or voices this parameter has, so a longer file cannot reach
    // past the storage. The callers count up from 0, so only the upper limits are tested.
    auto store = [&](int32_t voice, int32_t patch, std::string_view text) {
        if (patch >= patches || voice >= getVoiceCount())
            return;
        const std::string raw = ParseToRaw(datatype, text);
        voiceStorage(voice)->SetValue(RawView(raw), patch);
    };

    tinyxml2::XMLElement* list = element->FirstChildElement("patch-list");
    if (!list)
    {
        // Without a patch-list, a single value may stand in the "val" attribute; it goes to voice
        // 0, patch 0.
        if (const char* value = element->Attribute("val"); value && getVoiceCount() > 0)
            store(0, 0, value);
        return;
    }
    for (int32_t voice = 0; list; list = list->NextSiblingElement(), ++voice)
    {
        int32_t patch = 0;
        for (tinyxml2::XMLElement* run = list->FirstChildElement("s"); run; run = run->NextSiblingElement())
        {
            const char* text = run->GetText();
            const int32_t repeat = intAttribute(*run, "repeat", 1);
            // The patch number runs on from one element to the next: repeats of 3 and 1 fill
            // patches 0 to 2 and then 3. The second test stops a repeat count that is too large,
            // and a repeat of 0 or less stores nothing. An element without text stores an empty
            // value.
            for (int32_t i = 0; i < repeat && patch < patches; ++i, ++patch)
                store(voice, patch, text ? text : "");
        }
        // The patch number is still 0 only if no "s" element stored anything, so the two forms are
        // never mixed within one list.
        if (patch == 0 && list->GetText())
        {
            // Older files list the values as the element's text.
            std::vector<std::string> tokens;
            XmlSplitString(list->GetText(), tokens);
            for (std::size_t i = 0; i < tokens.size() && static_cast<int32_t>(i) < patches; ++i)
                store(voice, static_cast<int32_t>(i), tokens[i]);
        }
    }
}

// Wraps the TinyXML parent in an XmlOut and leaves the content to writeXml, which knows only that
// interface.
void PatchParameter_base::ExportXml(TiXmlElement* parent, ExportFormatType format)
{
    if (!parent)
        return;
    XmlTreeOut out(parent);
    writeXml(out, format);
}

void PatchParameter_base::writeXml(XmlOut& out, ExportFormatType format)
{
    // Parameters without an engine-side twin leave no trace in this form.
    if (!instansiateDsp())
        return;

    int32_t first = 0;
    int32_t last = 0;
    // An engine patch takes its value from the current patch. In the other formats first stays 0,
    // so the value written at the end is that of patch 0.
    if (format == EXPORT_ENGINE_PATCH)
        first = last = EffectivePatch();
    else if (!ignoreProgramChange() && format != EXPORT_PLUGIN_PATCH && format != EXPORT_PLUGIN_PARAMETERS)
        last = programCount - 1;

    // Selects the formats that also carry the range, enum list or file extension.
    const bool live = format == EXPORT_ENGINE_PATCH || format == EXPORT_PLUGIN_PATCH || format == EXPORT_PLUGIN_PARAMETERS;
    const int32_t datatype = GetDatatype(FT_VALUE);

    out.open("Parameter");
    if (format != EXPORT_PLUGIN_PARAMETERS)
        out.intAttribute("DataType", DspDataTypeID());
    out.intAttribute("Handle", handle);
    if (polyphonic_)
    {
        out.intAttribute("isPolyphonic", 1);
        // The gate flag is written only inside a polyphonic parameter, while Export writes the two
        // flags independently.
        if (polyphonicGate_)
            out.intAttribute("isPolyphonicGate", 1);
    }
    if (owner_ && hostControl_ == -1)
        out.intAttribute("Module", ModuleHandle());
    // Here an id of 0 is left out, while the project element leaves out -1, so a missing id does
    // not mean the same in the two forms.
    if (hostControl_ == -1 && id_ != 0)
        out.intAttribute("ModuleParamId", id_);
    if (sdk2BackwardCompatibility_)
        out.intAttribute("Sdk2BackwardCompatibility", 1);
    if (getVoiceCount() > 1)
        out.intAttribute("VoiceCount", getVoiceCount());
    if (first != last)
        out.intAttribute("PatchCount", last - first);
    if (automation_ != -1)
    {
        // The sysex text goes out only together with a controller number; with automation at -1 it
        // is left out even if set.
        out.intAttribute("MIDI", automation_);
        if (!automationSysex_.empty())
            out.attribute("MIDI_SYSEX", WStringToUtf8(automationSysex_));
    }
    if (vstParameterNumber_ != -1)
        out.intAttribute("Index", vstParameterNumber_);
    if (hostControl_ != -1)
        out.intAttribute("HostControl", hostControl_);
    if (ignoreProgramChange())
        out.intAttribute("ignoreProgramChange", 1);
    // A parameter without a VST number is marked private too, whatever its own flag says.
    if (private_.get() || vstParameterNumber_ < 0)
        out.intAttribute("Private", 1);
    // Host control 4 is never marked here, and the condition for the patch-list below writes its
    // value even when it is not stateful.
    if (!stateful_.get() && hostControl_ != 4)
        out.intAttribute("persistant", 0);
    if (!hint_.empty())
        out.attribute("hint", hint_);
    if (format == EXPORT_PLUGIN_PARAMETERS)
    {
        out.attribute("Name", WStringToUtf8(name_));
        if (datatype != DT_FLOAT)
            out.intAttribute("ValueType", datatype);
    }

    const RawView enumList = GetValueImpl(FT_ENUM_LIST, 0, -1);
    // The size alone is not enough: a host parameter with integer metadata answers this field with
    // the four bytes of its minimum. The datatype test keeps those from being taken for a list.
    const bool hasEnumList = GetDatatype(FT_ENUM_LIST) == DT_TEXT && enumList.size() > 0;
    if (live)
    {
        if (datatype == DT_TEXT || datatype == DT_STRING_UTF8)
        {
            const RawView extension = GetValueImpl(FT_FILE_EXTENSION, 0, -1);
            if (extension.size() > 0)
            {
                const char* bytes = static_cast<const char*>(extension.data());
                // The extension may be held as UTF-8 or as wide text; only the wide form needs
                // converting.
                const std::string text = GetDatatype(FT_FILE_EXTENSION) == DT_STRING_UTF8
                                             ? std::string(bytes, extension.size())
                                             : WStringToUtf8(GetValueString(FT_FILE_EXTENSION, 0, -1));
                out.attribute("MetaData", text);
            }
        }
        // An integer with an enum list is described by the list alone; the range branch below
        // skips it.
        if (datatype == DT_INT && hasEnumList)
            out.attribute("MetaData", WStringToUtf8(GetValueString(FT_ENUM_LIST, 0, -1)));
        if (datatype == DT_DOUBLE || datatype == DT_FLOAT)
        {
            const double minimum = GetValueReal(FT_RANGE_MINIMUM, 0, -1);
            const double maximum = GetValueReal(FT_RANGE_MAXIMUM, 0, -1);
            // Bounds of 0 and 10 are left out, here and for integers below. A range of 0 to 127
            // writes only RangeMaximum, and 0 to 10 writes neither.
            if (minimum != 0.0)
                out.doubleAttribute("RangeMinimum", minimum);
            if (maximum != 10.0)
                out.doubleAttribute("RangeMaximum", maximum);
        }
        else if (datatype == DT_INT && !hasEnumList)
        {
            const int32_t minimum = GetValueInt(FT_RANGE_MINIMUM, 0, -1);
            const int32_t maximum = GetValueInt(FT_RANGE_MAXIMUM, 0, -1);
            if (minimum != 0)
                out.intAttribute("RangeMinimum", minimum);
            if (maximum != 10)
                out.intAttribute("RangeMaximum", maximum);
        }
    }
    if (datatype == DT_INT && format != EXPORT_PLUGIN_PARAMETERS)
        out.intAttribute("WavesParamType", 1);

    // An engine patch includes the value even when the parameter is not stateful. Polyphonic
    // parameters get no patch-list in any format.
    if ((format == EXPORT_ENGINE_PATCH || stateful_.get() || hostControl_ == 4) && !polyphonic_)
    {
        out.open("patch-list");
        // There is one "s" per voice here, all for the same patch, whereas in the project element
        // each "s" is a run of patches within one voice.
        for (int32_t voice = 0; voice < getVoiceCount(); ++voice)
        {
            out.open("s");
            out.text(ToXmlStringSafe(voice, first, -1));
            out.close();
        }
        out.close();
    }
    out.close();
}
