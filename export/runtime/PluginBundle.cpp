/*
 * Turns a plug-in's resource folder into one PluginBundle, or into null and an error text.
 * loadPluginBundle reads all three documents before it parses one, then takes the descriptor, the
 * parameters document and the DSP patch in that order and stops at the first failure. The
 * descriptor is turned into parameters and pins, the parameters document is only checked, and the
 * patch is parsed as a test while its text is what the bundle keeps.
 */
#include "export/runtime/PluginBundle.h"

#include <tinyxml.h>
#include <tinyxml2.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <algorithm>

#include "engine/DspPatchXml.h"
#include "engine/TinyXmlText.h"
#include "foundation/conversion.h"

namespace vorn_runtime
{
namespace
{
// A name's place in this list becomes the pin's index, so the order is part of the meaning:
// "Time/Numerator" gives 3.
constexpr const char* hostTimeNames[] = {"Time/BPM",     "Time/SongPosition", "Time/TransportPlaying",
                                         "Time/Numerator", "Time/Denominator", "Time/BarStartPosition"};

bool readWholeFile(const std::filesystem::path& file, std::string& text)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // Reaching the end is the normal way out, so only a real read error counts. An empty file
    // succeeds here and is refused by the parser.
    return !in.bad();
}

// A missing attribute arrives as null and matches nothing.
bool isExactly(const char* value, const char* expected)
{
    return value && std::strcmp(value, expected) == 0;
}

std::string pinError(int position, const std::string& why)
{
    return "plugin.vorn.xml: pin " + std::to_string(position) + " " + why;
}

// One Pin element of the Audio list; an empty result means it was understood.
std::string readPin(const tinyxml2::XMLElement& element, int position, PluginDescriptor& descriptor)
{
    // Ids must run 0, 1, 2 in document order, which makes a pin's id its index in descriptor.pins;
    // the third Pin must have id 2. A missing or non-numeric id fails the same way.
    int id = -1;
    if (element.QueryIntAttribute("id", &id) != tinyxml2::XML_SUCCESS || id != position)
        return pinError(position, "has no id " + std::to_string(position));

    PluginPin pin;
    int number = -1;
    // The first matching kind wins: a pin with hostConnect is a host value even if it also has a
    // parameterId or an audio rate.
    if (const char* host = element.Attribute("hostConnect"))
    {
        const auto* found = std::find_if(std::begin(hostTimeNames), std::end(hostTimeNames),
                                         [host](const char* name) { return std::strcmp(name, host) == 0; });
        if (found == std::end(hostTimeNames))
            return pinError(position, "names an unknown host value \"" + std::string(host) + "\"");
        pin.role = PinRole::HostConnect;
        pin.index = static_cast<int32_t>(found - std::begin(hostTimeNames));
    }
    else if (element.Attribute("parameterId"))
    {
        if (element.QueryIntAttribute("parameterId", &number) != tinyxml2::XML_SUCCESS || number < 0 ||
            number >= maxParameterNumber)
            return pinError(position, "has an unusable parameterId");
        pin.role = PinRole::Parameter;
        pin.index = number;
    }
    else if (isExactly(element.Attribute("datatype"), "midi"))
    {
        pin.role = PinRole::Midi;
    }
    else if (isExactly(element.Attribute("rate"), "audio"))
    {
        const bool output = isExactly(element.Attribute("direction"), "out");
        pin.role = output ? PinRole::AudioOut : PinRole::AudioIn;
        // Inputs and outputs are numbered separately: pins in, out, in get indexes 0, 0, 1. A
        // direction other than "out", or none, counts as an input.
        pin.index = output ? descriptor.audioOutputs++ : descriptor.audioInputs++;
    }
    else
    {
        return pinError(position, "is neither audio, MIDI, a host value nor a parameter");
    }
    descriptor.pins.push_back(pin);
    return {};
}
} // namespace

// A failure returns an empty descriptor, so callers must test the error text and not the result.
PluginDescriptor readDescriptor(const std::string& text, std::string& error)
{
    // loadPluginBundle takes a non-empty text as failure, so a message left from an earlier call
    // has to go.
    error.clear();
    PluginDescriptor descriptor;
    tinyxml2::XMLDocument document;
    if (document.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS)
    {
        error = "plugin.vorn.xml: " + std::string(document.ErrorStr() ? document.ErrorStr() : "not XML");
        return {};
    }
    const tinyxml2::XMLElement* plugin = document.FirstChildElement("Plugin");
    const char* id = plugin ? plugin->Attribute("id") : nullptr;
    if (!id || !*id)
    {
        error = "plugin.vorn.xml: no Plugin element with an id";
        return {};
    }
    descriptor.id = id;

    if (const tinyxml2::XMLElement* parameters = plugin->FirstChildElement("Parameters"))
    {
        for (const tinyxml2::XMLElement* p = parameters->FirstChildElement("Parameter"); p;
             p = p->NextSiblingElement("Parameter"))
        {
            PluginParameter parameter;
            if (p->QueryIntAttribute("id", &parameter.number) != tinyxml2::XML_SUCCESS || parameter.number < 0 ||
                parameter.number >= maxParameterNumber)
            {
                error = "plugin.vorn.xml: a Parameter has an unusable id";
                return {};
            }
            // A default that is missing, not a number or outside 0 to 1 is not an error: 1.5 is
            // ignored, not clamped, and the parameter keeps its initial value.
            double value = 0.0;
            if (p->QueryDoubleAttribute("default", &value) == tinyxml2::XML_SUCCESS && value >= 0.0 && value <= 1.0)
                parameter.defaultValue = static_cast<float>(value);
            descriptor.parameters.push_back(parameter);
        }
    }

    // Parameters may be absent, but Audio may not; an Audio element without pins is accepted.
    const tinyxml2::XMLElement* audio = plugin->FirstChildElement("Audio");
    if (!audio)
    {
        error = "plugin.vorn.xml: no Audio element";
        return {};
    }
    int position = 0;
    for (const tinyxml2::XMLElement* pin = audio->FirstChildElement("Pin"); pin;
         pin = pin->NextSiblingElement("Pin"), ++position)
    {
        error = readPin(*pin, position, descriptor);
        if (!error.empty())
            return {};
    }
    return descriptor;
}

// Takes the text by value because Scramble works in place; the caller's copy keeps the form it had
// in the file.
bool readDspPatch(std::string scrambled, TiXmlDocument& document, std::string& error)
{
    Scramble(scrambled);
    if (!parseTinyXml(document, scrambled))
    {
        error = "dsp.mv.xml: " + std::string(document.ErrorDesc() ? document.ErrorDesc() : "not XML") + " (line " +
                std::to_string(document.ErrorRow()) + ")";
        return false;
    }
    // Well-formed XML is not enough: without a root container there is no patch to build from.
    if (!dsp_patch::findRootContainer(&document))
    {
        error = "dsp.mv.xml: no DSP element with a container";
        return false;
    }
    return true;
}

bool checkParametersDocument(const std::string& text, std::string& error)
{
    tinyxml2::XMLDocument document;
    if (document.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS)
    {
        error = "parameters.mv.xml: " + std::string(document.ErrorStr() ? document.ErrorStr() : "not XML");
        return false;
    }
    if (!document.FirstChildElement("Controller"))
    {
        error = "parameters.mv.xml: no Controller element";
        return false;
    }
    return true;
}

std::shared_ptr<const PluginBundle> loadPluginBundle(const std::filesystem::path& resources, std::string& error)
{
    std::string descriptorText, dspText, parametersText;
    // Each file name is paired with the string that receives its content, so one loop fills all
    // three and names the file that failed.
    for (auto [name, text] : {std::pair{"plugin.vorn.xml", &descriptorText}, std::pair{"dsp.mv.xml", &dspText},
                              std::pair{"parameters.mv.xml", &parametersText}})
    {
        if (!readWholeFile(resources / name, *text))
        {
            error = (resources / name).string() + ": cannot be read";
            return nullptr;
        }
    }

    auto bundle = std::make_shared<PluginBundle>();
    bundle->descriptor = readDescriptor(descriptorText, error);
    // The error is tested first, so a bad descriptor is reported without its message being
    // overwritten by the next check.
    if (!error.empty() || !checkParametersDocument(parametersText, error))
        return nullptr;
    TiXmlDocument patch;
    if (!readDspPatch(dspText, patch, error))
        return nullptr;
    // readDspPatch worked on its own copy, so this text still needs the same pass; the bundle then
    // holds it in the form that was parsed.
    Scramble(dspText);
    bundle->dspPatch = std::move(dspText);
    return bundle;
}

} // namespace vorn_runtime
