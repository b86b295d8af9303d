/*
 * Turns module descriptions into Plugin, Parameter and Pin XML elements, and adds the helpers that
 * documents need around the same descriptions. ExportModuleInfo builds one Plugin from top to
 * bottom: identity attributes, parameters, then the Audio, GUI and Controller sections, whose pins
 * pass through writePins to SaveModuleInfoPinXml. The format argument selects which attributes
 * appear, but the global MorvalentDocStatics::serializingMode also affects the output. The list
 * forms at the end walk the registry and hand the chosen entries to the one-description function.
 */
#include "registry/ModuleDescriptionExport.h"

#include <tinyxml2.h>

#include "foundation/PluginHolder.h"
#include "foundation/conversion.h"
#include "registry/DocumentServices.h"
#include "registry/HostControls.h"
#include "registry/LegacyModuleNames.h"
#include "registry/ModuleFactory_Editor.h"
#include "registry/Module_Info3_base.h"
#include "registry/SdkServices.h"
#include "registry/UgDatabase.h"

namespace
{
// Pairs an attribute name with the bit that switches it on, so that pins and parameters can share
// setTrueFlags.
struct FlagAttribute
{
    const char* name;
    int32_t flag;
};

// Pin flags written as attributes, in writing order; the other pin flags are not written.
constexpr FlagAttribute pinFlagAttributes[] = {
    {"private", IO_FLAGS::PRIVATE},
    {"autoRename", IO_FLAGS::AUTO_RENAME},
    {"isFilename", IO_FLAGS::FILENAME},
    {"settableOutput", IO_FLAGS::SETTABLE_OUTPUT},
    {"linearInput", IO_FLAGS::LINEAR_INPUT},
    {"ignorePatchChange", IO_FLAGS::IGNORE_PATCH_CHANGE},
    {"autoDuplicate", IO_FLAGS::AUTO_DUPLICATE},
    {"isContainerIoPlug", IO_FLAGS::CONTAINER_IO},
    {"isMinimised", IO_FLAGS::MINIMISED},
    {"isPolyphonic", IO_FLAGS::POLYPHONIC},
    {"autoConfigureParameter", IO_FLAGS::AUTO_CONFIGURE_PARAMETER},
    {"noAutomation", IO_FLAGS::NO_AUTOMATION},
};

// PERSISTANT has no row here: writeParameters writes it the other way round, when the bit is
// clear.
constexpr FlagAttribute parameterFlagAttributes[] = {
    {"private", parameter_description::PRIVATE},
    {"ignorePatchChange", parameter_description::IGNORE_PATCH_CHANGE},
    {"isFilename", parameter_description::FILENAME},
    {"isPolyphonic", parameter_description::POLYPHONIC},
    {"isPolyphonicGate", parameter_description::POLYPHONIC_GATE},
};

// Takes any XMLNode, the document itself included, whereas InsertNewChildElement exists only on
// elements. The element is made by the parent's own document because tinyxml2 does not link a node
// that belongs to another one.
tinyxml2::XMLElement* appendElement(tinyxml2::XMLNode* parent, const char* name)
{
    tinyxml2::XMLElement* element = parent->GetDocument()->NewElement(name);
    parent->InsertEndChild(element);
    return element;
}

// The UTF-8 temporary lives only until the end of the statement, which is enough because
// SetAttribute copies the text.
void setText(tinyxml2::XMLElement* element, const char* attribute, const std::wstring& text)
{
    element->SetAttribute(attribute, WStringToUtf8(text).c_str());
}

// A clear bit leaves no attribute, so a missing one has to be read as false.
void setTrueFlags(tinyxml2::XMLElement* element, int32_t flags, const FlagAttribute* rows, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        if (flags & rows[i].flag)
            element->SetAttribute(rows[i].name, "true");
    }
}

// ExportModuleInfo uses this test for the GUI section and its negation for Audio, so a DSP pin
// lands in exactly one of the two.
bool isUiPin(const InterfaceObject* pin)
{
    return (pin->GetFlags() & IO_FLAGS::UI_PLUG) != 0;
}

// "graphicsApi" of a window type; null for types written without one.
const char* graphicsApiName(int windowType, ExportFormatType format)
{
    const char* name = nullptr;
    switch (windowType)
    {
    case 1: name = "HWND"; break;
    case 2: name = "composited"; break;
    case 3: name = "WPF"; break;
    case 4: name = "WPF-internal"; break;
    case 6: name = "VornGui"; break;
    default: return nullptr;
    }
    // The switch has already returned null for types without a name, so types 0 and 5 get no
    // attribute even in a skeleton. Type 1 gives "VornUi" in a skeleton and "HWND" in the other
    // formats.
    return format == EXPORT_MODULE_SKELETON ? "VornUi" : name;
}

void writeParameters(const Module_Info& description, tinyxml2::XMLElement* plugin)
{
    if (description.parameters.empty())
        return;
    tinyxml2::XMLElement* list = plugin->InsertNewChildElement("Parameters");
    for (const auto& [parameterId, parameter] : description.parameters)
    {
        tinyxml2::XMLElement* element = list->InsertNewChildElement("Parameter");
        element->SetAttribute("id", parameterId);
        element->SetAttribute("datatype", XmlStringFromDatatype(parameter->datatype).c_str());
        setText(element, "name", parameter->name);
        if (!parameter->metaData.empty())
            setText(element, "metadata", parameter->metaData);
        if (!parameter->defaultValue.empty())
            setText(element, "default", parameter->defaultValue);
        // The controller number is the top byte of the automation value. The uint32_t cast keeps
        // the shift free of sign extension and int8_t then restores the sign: 0x07000012 gives 7,
        // and 0xFF000000 gives -1, which means no controller.
        const int controller = static_cast<int8_t>(static_cast<uint32_t>(parameter->automation) >> 24);
        if (controller != -1)
            element->SetAttribute("automation", XmlStringFromController(controller).c_str());
        setTrueFlags(element, parameter->flags, parameterFlagAttributes, std::size(parameterFlagAttributes));
        // Only the cleared state is written, so a parameter without this attribute counts as
        // persistent.
        if ((parameter->flags & parameter_description::PERSISTANT) == 0)
            element->SetAttribute("persistant", "false");
    }
}

// Writes the pins that pass `chosen`, or all of them when it is null. The counter starts at 0 in
// each call and advances only for written pins, so a gap left by a skipped pin shows up as an
// explicit id. For written ids 0, 1, 4 and 5 just pin 4 carries one: the counter is moved from 2
// to 4, and the increment makes it 5.
void writePins(const Module_Info::PinMap& pins, ExportFormatType format, tinyxml2::XMLElement* section,
               bool (*chosen)(const InterfaceObject*))
{
    int expectedId = 0;
    for (const auto& entry : pins)
    {
        if (chosen && !chosen(entry.second))
            continue;
        SaveModuleInfoPinXml(entry.second, format, section, expectedId);
        ++expectedId;
    }
}

void writeParameterField(tinyxml2::XMLElement* element, int32_t field, ExportFormatType format)
{
    // Field 0 is left out, so a missing attribute stands for 0.
    if (field == 0)
        return;
    if (format == EXPORT_PLUGIN_PATCH)
        element->SetAttribute("parameterField", field);
    else
        element->SetAttribute("parameterField", XmlStringFromParameterField(field).c_str());
}

// The file name of a path that may use either separator.
std::wstring lastPathComponent(const std::wstring& path)
{
    // Both C:\mods\Gain.mvm and /mods/Gain.mvm give Gain.mvm; a path ending in a separator gives
    // empty text.
    const size_t separator = path.find_last_of(L"\\/");
    return separator == std::wstring::npos ? path : path.substr(separator + 1);
}

// Compares what uniformDefaultString makes of each default under its own pin's datatype, not the
// raw stored text.
bool sameDefault(const InterfaceObject* a, const InterfaceObject* b)
{
    return uniformDefaultString(a->GetDefaultVal(), a->GetDatatype()) ==
           uniformDefaultString(b->GetDefaultVal(), b->GetDatatype());
}

// An unconnected pin reports -1 and fails the lower bound, so it marks nothing.
void flagPins(const Module_Info::PinMap& pins, bool* used)
{
    for (const auto& entry : pins)
    {
        const int32_t hostControl = entry.second->getHostConnect();
        // Ids outside the table would write past the caller's array.
        if (hostControl >= 0 && hostControl < kHostControlCount)
            used[hostControl] = true;
    }
}
} // namespace

tinyxml2::XMLElement* ExportModuleInfo(Module_Info* description, tinyxml2::XMLNode* parent, ExportFormatType format,
                                       const std::string& idOverride, const std::string& nameOverride)
{
    // Must come before the element is made, so that a skipped kind leaves `parent` untouched.
    if (format == EXPORT_PLUGIN_PATCH && dynamic_cast<Module_Info3_internal*>(description))
        return nullptr;

    tinyxml2::XMLElement* plugin = appendElement(parent, "Plugin");
    // The converted id is a temporary that lives until the whole call has finished, so taking its
    // c_str() inside the conditional is enough.
    plugin->SetAttribute("id", idOverride.empty() ? WStringToUtf8(description->id).c_str() : idOverride.c_str());
    const int classType = description->getClassType();
    if ((format == EXPORT_DOCUMENT || format == EXPORT_MODULE_CACHE) && classType != 0)
        plugin->SetAttribute("class", classType);
    if (nameOverride.empty())
        setText(plugin, "name", GetName(description));
    else
        plugin->SetAttribute("name", nameOverride.c_str());
    if (description->flags & CF_FLAGS::SHELL_PLUGIN)
        plugin->SetAttribute("shellPlugin", "true");
    // The flags travel in one of three ways: a skeleton names only ALWAYS_EXPORT,
    // EXPORT_PLUGIN_PATCH writes nothing here, and the other formats store the whole flag word as
    // a number.
    if (format == EXPORT_MODULE_SKELETON)
    {
        if (description->flags & CF_FLAGS::ALWAYS_EXPORT)
            plugin->SetAttribute("alwaysExport", "true");
    }
    else if (format != EXPORT_PLUGIN_PATCH)
    {
        plugin->SetAttribute("flags", description->flags);
    }
    if (format != EXPORT_PLUGIN_PATCH)
    {
        setText(plugin, "category", GetGroupName(description));
        const std::wstring helpUrl = description->GetHelpUrl();
        if (!helpUrl.empty())
        {
            // An overriding id also replaces the stored help address: the override MyGain gives
            // MyGain.html. A description without a help address gets no attribute even then.
            if (idOverride.empty())
                setText(plugin, "helpUrl", helpUrl);
            else
                plugin->SetAttribute("helpUrl", (idOverride + ".html").c_str());
        }
    }

    writeParameters(*description, plugin);

    // Both answers are needed before any section is created, since one pin map feeds the Audio and
    // the GUI element.
    bool hasAudioPin = false;
    bool hasUiDspPin = false;
    for (const auto& entry : description->dspPins)
    {
        (isUiPin(entry.second) ? hasUiDspPin : hasAudioPin) = true;
    }

    // hasDspPart alone is enough for an Audio element, which then has no pins. In the same way
    // guiSectionRead alone produces a GUI element below.
    if (hasAudioPin || description->hasDspPart)
    {
        tinyxml2::XMLElement* audio = plugin->InsertNewChildElement("Audio");
        if (description->latency != 0)
            audio->SetAttribute("latency", description->latency);
        writePins(description->dspPins, format, audio, [](const InterfaceObject* pin) { return !isUiPin(pin); });
    }

    if (description->guiSectionRead || hasUiDspPin || !description->guiPins.empty())
    {
        tinyxml2::XMLElement* gui = plugin->InsertNewChildElement("GUI");
        if (const char* api = graphicsApiName(description->getWindowType(), format))
            gui->SetAttribute("graphicsApi", api);
        const bool structureView = (description->flags & CF_FLAGS::STRUCTURE_VIEW) != 0;
        // Both display attributes are written only as "false", so a missing one means shown. A DSP
        // pin that belongs to the GUI suppresses DisplayOnPanel even when PANEL_VIEW is clear;
        // this branch is reached only without such pins, which is why it writes none.
        if ((description->flags & CF_FLAGS::PANEL_VIEW) == 0 && !hasUiDspPin)
        {
            gui->SetAttribute("DisplayOnPanel", "false");
            if (!structureView)
                gui->SetAttribute("DisplayOnStructure", "false");
        }
        else
        {
            if (!structureView)
                gui->SetAttribute("DisplayOnStructure", "false");
            writePins(description->dspPins, format, gui, &isUiPin);
        }
        writePins(description->guiPins, format, gui, nullptr);
    }

    if (!description->controllerPins.empty())
        writePins(description->controllerPins, format, plugin->InsertNewChildElement("Controller"), nullptr);

    // Engine flags exist only in descriptions derived from Module_Info3_base; for the others the
    // cast gives null and no attribute is added. A row whose writeTest has several bits matches
    // when one of them is set.
    if (const auto* xmlKind = dynamic_cast<const Module_Info3_base*>(description))
    {
        for (const EngineFlagName& row : Module_Info3_base::flagNames)
        {
            if (xmlKind->engineFlags & row.writeTest)
                plugin->SetAttribute(row.name, "true");
        }
    }

    // The service may be unset and a description may have no holder; either way the file
    // attributes are left out.
    const auto holderOf = CModuleFactory::sdkServices().pluginHolderOf;
    if (PluginHolder* holder = holderOf ? holderOf(description) : nullptr)
    {
        // This depends on the global mode and not on `format`, so the mode has to be set before a
        // cache export starts.
        if (MorvalentDocStatics::serializingMode == SerializingMode::ModuleCache)
            plugin->SetAttribute("file", holder->path().string().c_str());
        if (format == EXPORT_PLUGIN_PATCH)
            setText(plugin, "imbeddedFilename", lastPathComponent(description->Filename()));
    }
    return plugin;
}

void SaveModuleInfoPinXml(InterfaceObject* pin, ExportFormatType format, tinyxml2::XMLElement* section,
                          int& expectedId)
{
    tinyxml2::XMLElement* element = section->InsertNewChildElement("Pin");
    // The id is written only where the sequence breaks. Moving the caller's counter to the real id
    // resumes the sequence; without that, the pins after a gap would need explicit ids too.
    if (pin->getId() != expectedId)
    {
        element->SetAttribute("id", pin->getId());
        expectedId = pin->getId();
    }
    setText(element, "name", pin->GetName());

    const EPlugDataType datatype = pin->GetDatatype();
    const std::string& typeName = pin->GetTypeName();
    // A DT_STRUCT pin with type name Point is written as struct:Point. Without a type name it
    // falls back to the plain datatype name.
    if ((datatype == DT_STRUCT || datatype == DT_OBJECT) && !typeName.empty())
    {
        element->SetAttribute("datatype", ((datatype == DT_STRUCT ? "struct:" : "object:") + typeName).c_str());
    }
    else
    {
        element->SetAttribute("datatype", XmlStringFromDatatype(datatype).c_str());
        if (datatype == DT_AUDIO)
            element->SetAttribute("rate", "audio");
    }

    if (pin->GetDirection() == DR_OUT)
    {
        element->SetAttribute("direction", "out");
    }
    else
    {
        // Only inputs carry a default, and an empty one is left out. An audio input held at 5 V is
        // written as 0.5.
        std::wstring defaultText = uniformDefaultString(pin->GetDefaultVal(), datatype);
        if (!defaultText.empty())
        {
            // Audio defaults are held in volts and written in the description's unit of 10 V.
            if (datatype == DT_AUDIO)
                defaultText = DoubleToString(StringToFloat(defaultText) * 0.1f);
            setText(element, "default", defaultText);
        }
    }

    setTrueFlags(element, pin->GetFlags(), pinFlagAttributes, std::size(pinFlagAttributes));

    // An id of -1 means no connection. If a pin has both a parameter and a host control, the
    // second writeParameterField call sets the same attribute to the same value, so it still
    // appears once.
    if (pin->getParameterId() != -1)
    {
        element->SetAttribute("parameterId", pin->getParameterId());
        writeParameterField(element, pin->getParameterFieldId(), format);
    }
    if (pin->getHostConnect() != -1)
    {
        setText(element, "hostConnect", GetHostControlName(static_cast<HostControls>(pin->getHostConnect())));
        writeParameterField(element, pin->getParameterFieldId(), format);
    }
    if (!pin->GetEnumList().empty())
        setText(element, "metadata", pin->GetEnumList());
}

CDocOb* CreateDocObject(Module_Info* description)
{
    const DocObjectMaker make = docObjectMaker();
    if (!make)
        return nullptr;

    // Tested before the id table, so an XML-described kind becomes an XmlModule object even if its
    // id equals one listed below.
    if (dynamic_cast<Module_Info3_base*>(description))
    {
        // A shell plug-in's summary description is completed from its file.
        if (description->fromExternalDll() && description->isShellPlugin())
            description->OnDemandLoad();
        return make(DocObjectKind::XmlModule, description);
    }

    struct ById
    {
        const wchar_t* id;
        DocObjectKind kind;
    };
    static constexpr ById kinds[] = {
        {L"Container", DocObjectKind::Container}, {L"List Entry", DocObjectKind::ListEntry},
        {L"KeyBoard", DocObjectKind::Keyboard},   {L"Slider", DocObjectKind::Slider},
        {L"Text Entry", DocObjectKind::TextEntry},
    };
    // Ids must match exactly, including case; an id without a row gets the general Module object.
    for (const ById& row : kinds)
    {
        if (description->id == row.id)
            return make(row.kind, description);
    }
    return make(DocObjectKind::Module, description);
}

bool isCompatibleWith(Module_Info* stored, Module_Info* registered)
{
    // The loops below advance two iterators but test only the first against its end, so equal
    // sizes are what keeps the second inside its map. Controller pins are not compared.
    if (stored->guiPins.size() != registered->guiPins.size() ||
        stored->dspPins.size() != registered->dspPins.size() ||
        stored->parameters.size() != registered->parameters.size())
        return false;

    // GUI pins must agree in default whatever their direction or datatype; the exceptions for MIDI
    // and plain outputs exist only in the DSP loop.
    for (auto a = stored->guiPins.begin(), b = registered->guiPins.begin(); a != stored->guiPins.end(); ++a, ++b)
    {
        if (a->first != b->first || !sameDefault(a->second, b->second))
            return false;
    }

    for (auto a = stored->dspPins.begin(), b = registered->dspPins.begin(); a != stored->dspPins.end(); ++a, ++b)
    {
        if (a->first != b->first)
            return false;
        const InterfaceObject* pin = a->second;
        // The exceptions are judged by the stored pin's datatype, direction and flags, not by
        // those of the registered pin.
        if (pin->GetDatatype() == DT_MIDI || sameDefault(pin, b->second))
            continue;
        // An output's default is only a starting value, unless the document may set the output.
        const bool plainOutput = pin->GetDirection() != DR_IN && (pin->GetFlags() & IO_FLAGS::SETTABLE_OUTPUT) == 0;
        if (!plainOutput)
            return false;
    }

    // Matching ids are enough for parameters: a different name, datatype or default does not make
    // the descriptions incompatible.
    for (auto a = stored->parameters.begin(), b = registered->parameters.begin(); a != stored->parameters.end();
         ++a, ++b)
    {
        if (a->first != b->first)
            return false;
    }
    return true;
}

// Entries are only set, so one array can collect the host controls of several descriptions in
// successive calls.
void FlagHostControls(Module_Info* description, bool* used)
{
    flagPins(description->guiPins, used);
    flagPins(description->dspPins, used);
    flagPins(description->controllerPins, used);
}

// ---------------------------------------------------------------------------
// List forms

void ModuleFactory_Editor::ExportModuleInfo(tinyxml2::XMLNode* parent, ExportFormatType format)
{
    const int mode = MorvalentDocStatics::serializingMode;
    if (mode == SerializingMode::NoDescriptions)
        return;
    // Appended even if no description is chosen, which leaves an empty PluginList.
    tinyxml2::XMLElement* list = appendElement(parent, "PluginList");
    for (const auto& entry : registry_.modules())
    {
        Module_Info* description = entry.second;
        // The serialise flag counts in the cache mode too, so a marked description is written
        // there even when its DLL is not available.
        const bool chosen = (mode == SerializingMode::ModuleCache && description->isDllAvailable()) ||
                            description->getSerialiseFlag();
        // The leading :: is needed because the member of the same name hides the free function. A
        // null result can be ignored, as nothing was appended.
        if (chosen)
            ::ExportModuleInfo(description, list, format);
    }
}

// Selects by the serialise flag alone, whatever the serializing mode; the free function still
// reads that mode for the "file" attribute.
void ModuleFactory_Editor::ExportModuleData(tinyxml2::XMLElement* parent, ExportFormatType format)
{
    tinyxml2::XMLElement* list = parent->InsertNewChildElement("PluginList");
    for (const auto& entry : registry_.modules())
    {
        if (entry.second->getSerialiseFlag())
            ::ExportModuleInfo(entry.second, list, format);
    }
}
