// The preset-state text of a parameter set: the values and MIDI assignments of
// its parameters, carried over an engine rebuild.

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <tinyxml.h>

#include "engine/DspPatchManager.h"
#include "engine/DspPatchXml.h"
#include "engine/TinyXmlText.h"
#include "engine/dsp_patch_parameter_base.h"
#include "foundation/BundleInfo.h"
#include "foundation/conversion.h"
#include "registry/HostControls.h"

namespace
{
bool isProgramText(int32_t hostControl)
{
    return hostControl == HC_PROGRAM_NAME || hostControl == HC_PROGRAM_CATEGORY;
}

// Settings fixed at build time: a rebuild must keep them even when they are not saved with presets.
bool rebuildKeeps(int32_t hostControl)
{
    switch (hostControl)
    {
    case HC_VOICE_PITCH:
    case HC_POLYPHONY:
    case HC_RESERVE_VOICES:
    case HC_OVERSAMPLING_RATE:
    case HC_OVERSAMPLING_FILTER:
    case HC_PATCH_CABLES:
    case HC_SILENCE_OPTIMISATION:
        return true;
    default:
        return false;
    }
}

// Decides whether a parameter gets a "Param" element. Program name and category don't, since they
// are written as attributes of the root. Persistent parameters do in either mode.
bool isSaved(const dsp_patch_parameter_base& parameter, bool engineState)
{
    const int32_t hostControl = parameter.HostControl();
    if (isProgramText(hostControl))
        return false;
    if (parameter.isPersistant())
        return true;
    if (!engineState)
        return false;
    // Only for a rebuild: a parameter without a host control is kept if it drives pins, as its
    // value would otherwise be lost with the old engine, and a host control if it is one of the
    // build-time settings.
    return hostControl == -1 ? !parameter.drivenPins().empty() : rebuildKeeps(hostControl);
}

/// The slots as "s" elements, a run of equal texts as one with its length as "repeat".
void writeSlots(const dsp_patch_parameter_base& parameter, TiXmlElement& patchList)
{
    const int32_t count = parameter.slotCount();
    for (int32_t slot = 0; slot < count;)
    {
        const std::string text = parameter.GetValueAsXml(slot);
        int32_t run = 1;
        // Compares the written texts, not the values. Four slots of 0.5, 0.5, 0.5 and 1 become two
        // elements, the first with a repeat of 3.
        while (slot + run < count && parameter.GetValueAsXml(slot + run) == text)
            ++run;
        // LinkEndChild hands the node to its parent, which deletes it, so nothing is freed here.
        auto* s = new TiXmlElement("s");
        // An empty slot still gets its "s" element, without a text node, or the slots after it
        // would move up by one when read.
        if (!text.empty())
            s->LinkEndChild(new TiXmlText(text));
        if (run > 1)
            s->SetAttribute("repeat", run);
        patchList.LinkEndChild(s);
        // Moves past the whole run. It is at least 1, so the loop always ends.
        slot += run;
    }
}
} // namespace

// Replaces text with the whole document. With engineState set it also includes what only a rebuild
// has to keep.
void DspPatchManager::getPresetState(std::string& text, bool engineState)
{
    TiXmlDocument document;
    document.LinkEndChild(new TiXmlDeclaration("1.0", "", ""));
    auto* root = new TiXmlElement("Preset");
    document.LinkEndChild(root);

    char pluginId[16];
    std::snprintf(pluginId, sizeof pluginId, "%08x", static_cast<unsigned>(BundleInfo::instance().getPluginId()));
    // The presence of this attribute is what later lets setPresetState read the MIDI assignments.
    root->SetAttribute("pluginId", pluginId);
    for (const auto& [hostControl, attribute] : {std::pair{HC_PROGRAM_NAME, "name"}, {HC_PROGRAM_CATEGORY, "category"}})
        for (const auto& parameter : parameters_)
            if (parameter->HostControl() == hostControl)
            {
                // An empty name or category is left out. Reading treats a missing attribute as
                // empty, so the result is the same.
                if (const std::string value = parameter->GetValueAsXml(0); !value.empty())
                    root->SetAttribute(attribute, value);
                break;
            }

    for (const auto& parameter : parameters_)
    {
        if (!isSaved(*parameter, engineState))
            continue;
        auto* element = new TiXmlElement("Param");
        element->SetAttribute("id", parameter->handle);
        // Slot 0 alone. The patch list below holds all slots and takes precedence when the text is
        // read.
        element->SetAttribute("val", parameter->GetValueAsXml(0));
        // Written only when a controller is assigned. On reading, a missing attribute leaves the
        // parameter's present assignment as it is.
        if (parameter->controllerId() != -1)
        {
            element->SetAttribute("MIDI", parameter->controllerId());
            element->SetAttribute("MIDI_SYSEX", WStringToUtf8(parameter->sysexText()));
        }
        auto* patchList = new TiXmlElement("patch-list");
        writeSlots(*parameter, *patchList);
        element->LinkEndChild(patchList);
        root->LinkEndChild(element);
    }

    TiXmlPrinter printer;
    printer.SetIndent(" ");
    printer.SetLineBreak("\n");
    document.Accept(&printer);
    text = printer.CStr();
}

// Applies a preset text to the existing parameters. Text that doesn't parse or has neither known
// root changes nothing. While building, values are set without the OnValueChangedFromGUI
// notification.
void DspPatchManager::setPresetState(const std::string& text, bool building)
{
    TiXmlDocument document;
    if (!parseTinyXml(document, text))
        return;
    TiXmlElement* root = document.FirstChildElement("Preset");
    if (!root)
        root = document.FirstChildElement("Parameters");
    if (!root)
        return;

    // Only texts this system wrote carry MIDI assignments; the id's value itself is not checked.
    const bool readAssignments = root->Attribute("pluginId") != nullptr;

    for (const auto& [hostControl, attribute] : {std::pair{HC_PROGRAM_NAME, "name"}, {HC_PROGRAM_CATEGORY, "category"}})
    {
        const char* value = root->Attribute(attribute);
        // A missing attribute clears the name or category, so that those of the previous preset
        // don't remain.
        for (const auto& parameter : parameters_)
            if (parameter->HostControl() == hostControl && parameter->SetValueFromXml(value ? value : "", 0, 0) &&
                !building)
                parameter->OnValueChangedFromGUI(0, false);
    }

    std::vector<std::optional<std::string>> slots;
    std::vector<std::string> tokens;
    for (TiXmlElement* element = root->FirstChildElement("Param"); element;
         element = element->NextSiblingElement("Param"))
    {
        // Parameters are matched by handle. An element whose handle is missing, malformed or
        // unknown is skipped and the rest still apply.
        dsp_patch_parameter_base* parameter = GetParameter(dsp_patch::intAttribute(element, "id", -1));
        if (!parameter)
            continue;

        if (readAssignments)
        {
            const int32_t controller = dsp_patch::intAttribute(element, "MIDI", -1);
            if (controller != -1)
            {
                const char* sysex = element->Attribute("MIDI_SYSEX");
                // The sysex text is set before the controller id, so it is already in place when
                // setAutomation runs.
                parameter->setSysexText(Utf8ToWstring(sysex ? sysex : ""));
                parameter->setAutomation(controller, false);
            }
        }
        // Checked after the MIDI assignment, so a parameter that ignores program changes keeps its
        // values but still takes its assignment. While building, the values are restored as well.
        if (!building && ignoreProgramChange_ && parameter->ignoresProgramChange())
            continue;

        // Both buffers are reused for each element and must be reset. A slot left as nullopt is
        // one the text doesn't mention, and its parameter value stays unchanged.
        slots.assign(static_cast<size_t>(parameter->slotCount()), std::nullopt);
        tokens.clear();
        if (const TiXmlElement* patchList = element->FirstChildElement("patch-list"))
        {
            // For a list that holds only text and no "s" elements, next is 0 and the last token
            // goes to slot 0. When the elements already fill every slot, the text is ignored.
            const int32_t next = dsp_patch::readPatchList(patchList, slots, tokens);
            // The list's own text goes to the slot after the "s" elements; the last item wins.
            if (!tokens.empty() && next < parameter->slotCount())
                slots[static_cast<size_t>(next)] = tokens.back();
        }
        else if (const char* value = element->Attribute("val"); value && !slots.empty())
        {
            slots[0] = value;
        }

        // A notification goes out per slot, and only where SetValueFromXml returned true.
        for (size_t slot = 0; slot < slots.size(); ++slot)
            if (slots[slot] && parameter->SetValueFromXml(*slots[slot], static_cast<int32_t>(slot), 0) && !building)
                parameter->OnValueChangedFromGUI(static_cast<int32_t>(slot), false);
    }
}
