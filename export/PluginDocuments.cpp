/*
 * Turns a prepared document into the six texts an exported plug-in carries, each built by its own
 * helper and returned as a string; nothing is written to disk here. The factory, panel and
 * descriptor texts describe the exported container, while the parameters and the engine patch walk
 * the document's root. The steps also share state outside their arguments: the serialise marks on
 * module kinds, which are cleared once, set by the module exports and used at the end for the
 * database text. BuildPluginDocuments fixes that order, and moving a step can change which module
 * descriptions are carried.
 */
#include "export/PluginDocuments.h"

#include <json/json.h>
#include <tinyxml.h>
#include <tinyxml2.h>

#include <cstdio>
#include <sstream>
#include <vector>

#include "document/CContainer.h"
#include "document/MorvalentDoc.h"
#include "document/plug4.h"
#include "export/ExportAsPlugin.h"
#include "foundation/c_locale.h"
#include "foundation/conversion.h"
#include "parameters/CPatchManager.h"
#include "parameters/ExportTables.h"
#include "parameters/XmlTextWriter.h"
#include "registry/ModuleFactory_Editor.h"
#include "registry/UgDatabase.h"

namespace
{
// Gathered once per export and handed to both the factory and the descriptor text, so that names,
// counts and order agree between the two. The names are UTF-8.
struct AudioPins
{
    std::vector<std::string> inputs;
    std::vector<std::string> outputs;
};

// The container's audio pins in pin order; the spare waiting for a wire is no pin of the plug-in.
AudioPins audioPinsOf(CContainer& container)
{
    AudioPins pins;
    // Pin order is kept within each direction: In L, Out, In R gives the inputs In L and In R and
    // the output Out.
    for (const auto& pin : container.plugs())
    {
        if (pin->getDatatype() != DT_AUDIO || pin->isUnusedSpare())
            continue;
        (pin->GetDirection() == DR_IN ? pins.inputs : pins.outputs).push_back(WStringToUtf8(pin->getName()));
    }
    return pins;
}

std::string joined(const std::vector<std::string>& names)
{
    // Left and Right give "Left,Right"; an empty list gives an empty text.
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : ",") + name;
    return text;
}

std::string printed(TiXmlDocument& xml)
{
    TiXmlPrinter printer;
    printer.SetIndent("  ");
    xml.Accept(&printer);
    return printer.Str();
}

// A document that starts with the declaration hosts and the plug-in runtime expect.
TiXmlElement* newDocument(TiXmlDocument& xml, const char* rootName)
{
    // LinkEndChild takes ownership, so the document deletes the declaration and the root; neither
    // may live on the stack or be deleted by hand.
    xml.LinkEndChild(new TiXmlDeclaration("1.0", "", ""));
    auto* root = new TiXmlElement(rootName);
    xml.LinkEndChild(root);
    return root;
}

// The new element belongs to its parent: the returned pointer is good only while the document
// lives.
TiXmlElement* child(TiXmlElement* parent, const char* name)
{
    auto* element = new TiXmlElement(name);
    parent->LinkEndChild(element);
    return element;
}

// "%g" whatever locale the process runs in: a decimal comma would break the descriptor's readers.
std::string shortestNumber(double value)
{
    // uselocale changes the calling thread only, so other threads keep their number format. The
    // previous locale must be put back before returning. "%g" keeps six significant digits:
    // 0.123456789 becomes 0.123457, and the longest result fits the buffer easily.
    const locale_t previous = uselocale(morvalent::cLocale());
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    uselocale(previous);
    return text;
}

// A container without a patch manager yields an empty list, so the descriptor is still built, just
// without parameters.
std::vector<VornParamExport> exportedParameters(CContainer& container)
{
    CPatchManager* manager = container.my_patch_manager();
    return manager ? manager->ExportVornParameters() : std::vector<VornParamExport>{};
}

std::string factoryDocument(CMorvalentDocBase& document, const ExportIdentity& identity, const AudioPins& pins)
{
    TiXmlDocument xml;
    TiXmlElement* factory = newDocument(xml, "Factory");
    factory->SetAttribute("MVVersion", "1.6 B167");

    TiXmlElement* vendor = child(factory, "Vendor");
    vendor->SetAttribute("Email", identity.vendorEmail);
    vendor->SetAttribute("Url", document.vst_website.empty() ? identity.vendorWebsite
                                                             : WStringToUtf8(document.vst_website));
    vendor->SetAttribute("Name", identity.vendorName);

    TiXmlElement* plugin = child(child(factory, "Plugins"), "Plugin");
    plugin->SetAttribute("subCategories", identity.instrument ? "Instrument|Synth" : "Fx");
    plugin->SetAttribute("macCategory", identity.auType);
    plugin->SetAttribute("ProcessorId", document.vst_processor_id);
    plugin->SetAttribute("ControllerId", document.vst_controller_id);
    plugin->SetAttribute("Name", WStringToUtf8(identity.productName));
    plugin->SetAttribute("ManufacturerId", identity.vendorCode);
    plugin->SetAttribute("PluginID", id_to_long(WStringToUtf8(document.vst_4char_id)));
    plugin->SetAttribute("Version", identity.version.buildText());
    // Optional attributes such as this one are left out rather than written as zero: a latency of
    // 64 is written as 64, a latency of 0 leaves no attribute at all.
    if (document.vst_latencyCompensation != 0)
        plugin->SetAttribute("latencyCompensation", document.vst_latencyCompensation);
    if (document.vst_flags & 2)
        plugin->SetAttribute("outputsAsStereoPairs", "1");
    if (identity.midiInput)
    {
        // The channel flag matters only together with a MIDI input; without one both attributes
        // stay out, whatever the flags hold.
        plugin->SetAttribute("numMidiIn", 1);
        if (document.vst_flags & 16)
            plugin->SetAttribute("vst316ChanCc", 1);
    }
    if (document.vst_mono_use_ok)
        plugin->SetAttribute("monoUseOk", "1");
    if (document.emulate_ignore_pc)
        plugin->SetAttribute("emulateIgnorePC", "1");
    // Written even when there are no outputs, unlike the two counts below, which appear only when
    // a pin of their direction exists.
    plugin->SetAttribute("outputNames", joined(pins.outputs));
    if (!pins.inputs.empty())
        plugin->SetAttribute("inputCount", int(pins.inputs.size()));
    if (!pins.outputs.empty())
        plugin->SetAttribute("outputCount", int(pins.outputs.size()));
    return printed(xml);
}

std::string parametersDocument(CContainer& root)
{
    TiXmlDocument xml;
    TiXmlElement* controller = newDocument(xml, "Controller");
    root.ExportXml(controller, EXPORT_PLUGIN_PARAMETERS);
    // Appended only now, so that it follows everything the parameters pass wrote.
    root.ExportXml(child(controller, "ChildControllers"), EXPORT_PLUGIN_MODULE_PASS);
    return printed(xml);
}

std::string guiDocument(CContainer& container)
{
    // Created as an object, since a default Json::Value is null and a container that exports
    // nothing would then give null instead of {}.
    Json::Value gui(Json::objectValue);
    container.ExportMain(gui, EXPORT_PLUGIN_GUI);
    const RectL panel = container.GetPanelRect();
    Json::Value document(Json::objectValue);
    document["gui"] = gui;
    // The rectangle holds edges, so the size is their difference: top 20 and bottom 320 give a
    // height of 300.
    document["height"] = panel.bottom - panel.top;
    document["width"] = panel.right - panel.left;
    std::ostringstream text;
    text << document;
    return text.str();
}

std::string descriptorDocument(CContainer& container, const ExportIdentity& identity, const AudioPins& pins)
{
    TiXmlDocument xml;
    TiXmlElement* plugin = newDocument(xml, "Plugin");
    const std::string product = WStringToUtf8(identity.productName);
    plugin->SetAttribute("id", product);
    plugin->SetAttribute("name", product);
    plugin->SetAttribute("vendor", identity.vendorName);
    plugin->SetAttribute("category", identity.instrument ? "Instrument" : "Fx");

    // Fetched once and used twice, for the Parameter elements here and for the parameterId pins at
    // the end of Audio, so that each such pin names an id listed above.
    const std::vector<VornParamExport> parameters = exportedParameters(container);
    TiXmlElement* parametersElement = child(plugin, "Parameters");
    for (const VornParamExport& parameter : parameters)
    {
        TiXmlElement* e = child(parametersElement, "Parameter");
        e->SetAttribute("id", parameter.number);
        e->SetAttribute("name", parameter.name);
        e->SetAttribute("datatype", "float");
        e->SetAttribute("min", 0);
        e->SetAttribute("max", 1);
        // The normalised value matches the range of 0 to 1 written above; a plain value in the
        // parameter's own units would not.
        e->SetAttribute("default", shortestNumber(double(parameter.normalised)));
    }

    // Pins are appended in a fixed order: audio inputs, audio outputs, MIDI, host values,
    // parameters. Inserting a new kind in the middle shifts the position of the pins after it.
    // Only the audio outputs carry a direction attribute.
    PinElementAppender audio{child(plugin, "Audio")};
    for (const std::string& name : pins.inputs)
    {
        TiXmlElement* pin = audio.appendPinElement();
        pin->SetAttribute("name", name);
        pin->SetAttribute("datatype", "float");
        pin->SetAttribute("rate", "audio");
    }
    for (const std::string& name : pins.outputs)
    {
        TiXmlElement* pin = audio.appendPinElement();
        pin->SetAttribute("name", name);
        pin->SetAttribute("datatype", "float");
        pin->SetAttribute("rate", "audio");
        pin->SetAttribute("direction", "out");
    }
    if (identity.midiInput)
    {
        TiXmlElement* pin = audio.appendPinElement();
        pin->SetAttribute("name", "MIDI In");
        pin->SetAttribute("datatype", "midi");
    }
    // These six pins are added to every descriptor, whether or not the design uses the host's
    // timing.
    for (const char* host : {"Time/BPM", "Time/SongPosition", "Time/TransportPlaying", "Time/Numerator",
                             "Time/Denominator", "Time/BarStartPosition"})
        audio.appendPinElement()->SetAttribute("hostConnect", host);
    for (const VornParamExport& parameter : parameters)
        audio.appendPinElement()->SetAttribute("parameterId", parameter.number);
    return printed(xml);
}

// Written as the design is walked: the largest of the documents, and no tree is needed.
std::string dspDocument(CContainer& root)
{
    XmlTextWriter out("  ");
    out.declaration();
    out.open("Document");
    out.open("DSP");
    root.writeXml(out, EXPORT_PLUGIN_PATCH);
    // The two closes match DSP and Document, innermost first, and have to come before the text is
    // taken. Scramble then changes the finished text in place, so further XML must be written
    // before that call.
    out.close();
    out.close();
    std::string text = out.take();
    Scramble(text);
    return text;
}

std::string databaseDocument(CMorvalentDocBase& document)
{
    tinyxml2::XMLDocument xml;
    xml.InsertEndChild(xml.NewDeclaration());
    tinyxml2::XMLElement* root = xml.NewElement("Document");
    xml.InsertEndChild(root);
    // Without a module factory the result is still a well-formed document, with an empty root
    // element.
    if (CDocOb::moduleFactory())
        document.moduleDescriptions().ExportModuleData(root, EXPORT_PLUGIN_PATCH);
    tinyxml2::XMLPrinter printer;
    xml.Print(&printer);
    // CStrSize counts the terminating null, so a size of 101 means 100 bytes of text. The test for
    // zero keeps the subtraction from reaching -1, which would turn into a huge size_t.
    return std::string(printer.CStr(), size_t(printer.CStrSize() > 0 ? printer.CStrSize() - 1 : 0));
}
} // namespace

std::string AudioUnitType(bool instrument, bool midiInput)
{
    // The instrument test comes first, so an instrument with MIDI input is "aumu" and not "aumf".
    if (instrument)
        return "aumu";
    return midiInput ? "aumf" : "aufx";
}

PluginDocuments BuildPluginDocuments(CMorvalentDocBase& document, CContainer& container,
                                     const ExportIdentity& identity)
{
    // Both pointers may be null. Without a root the parameters and dsp texts stay empty; without a
    // factory the handling of marks is skipped. The other texts are built in either case.
    CContainer* root = document.root();
    CModuleFactory* factory = CDocOb::moduleFactory();
    const AudioPins pins = audioPinsOf(container);

    PluginDocuments documents;
    // Can run before the marks are cleared, because it reads settings and pin names and exports no
    // modules.
    documents.factory = factoryDocument(document, identity, pins);
    // From here on the module exports mark the kinds the design uses, for the database.
    if (factory)
        factory->ClearSerialiseFlags(true);
    // Has to precede the descriptor, which writes parameter numbers as ids: this pass is the one
    // that gives the numbers out.
    if (root)
        documents.parameters = parametersDocument(*root);
    documents.gui = guiDocument(container);
    documents.descriptor = descriptorDocument(container, identity, pins);
    // The engine patch marks the container kind again when the design needs its description.
    if (Module_Info* containerKind = factory ? factory->GetById(L"Container") : nullptr)
        containerKind->serialise = false;
    if (root)
        documents.dsp = dspDocument(*root);
    // Has to stay last, because it relies on the marks left by the exports above; a module export
    // added after it could use kinds whose descriptions are not carried.
    documents.database = databaseDocument(document);
    return documents;
}
