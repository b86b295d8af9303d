// Preset and bank XML (TinyXML): one `Preset` per program, parameters named by
// their document handle. Readers accept the current layout and the older
// parameter-list and sub-preset layouts; what a file does not name is left as
// it was, except the parameters a preset leaves out, which take their default in
// the program being loaded.

#include <algorithm>
#include <cstdio>
#include <list>
#include <set>
#include <string>
#include <vector>

#include <tinyxml.h>

#include "foundation/EPlugDataType.h"
#include "foundation/conversion.h"
#include "foundation/conversion_files.h"
#include "parameters/CPatchManager.h"

namespace
{
constexpr int kPrograms = 128;

// Eight digits and the terminating zero fill the buffer exactly. The unsigned cast keeps negative
// ids at eight digits: 255 gives "000000ff" and -1 gives "ffffffff".
std::string hexId(int32_t pluginId)
{
    char text[9];
    std::snprintf(text, sizeof text, "%08x", static_cast<uint32_t>(pluginId));
    return text;
}

// GetText gives null for an element without text, which must not reach a std::string. The pointer
// belongs to the element and lives no longer than its text.
const char* textOf(const TiXmlElement* e)
{
    const char* t = e->GetText();
    return t ? t : "";
}

int intAttribute(const TiXmlElement* e, const char* name, int fallback)
{
    // TinyXML leaves the variable alone when the attribute is missing or not a number, so the
    // fallback survives both cases.
    int value = fallback;
    e->QueryIntAttribute(name, &value);
    return value;
}

/// The first value of a voice's `patch-list`: its first `s` not skipped by repeat below 1, else the first token
/// of its text; false when there is none.
bool firstValue(const TiXmlElement* list, std::string& value)
{
    for (const TiXmlElement* s = list->FirstChildElement("s"); s; s = s->NextSiblingElement())
    {
        if (intAttribute(s, "repeat", 1) < 1)
            continue;
        value = textOf(s);
        return true;
    }
    // Reached when no usable `s` was found: the older form lists the values as plain text inside
    // the element.
    std::vector<std::string> tokens;
    XmlSplitString(textOf(list), tokens);
    if (tokens.empty())
        return false;
    value = tokens.front();
    return true;
}

// The gate for voice and program numbers that come from a file: a pair outside the parameter's
// memory is dropped without an error. A parameter with one patch thus takes program 0 and ignores
// program 5, and the import loops need not check this themselves.
void store(PatchParameter_base& p, const std::string& text, int voice, int program)
{
    if (voice < 0 || voice >= p.getVoiceCount() || program < 0 || program >= p.getPatchCount())
        return;
    p.FromXmlString(text, voice, program);
}
std::vector<PatchParameter_base*> presetParameters(const std::vector<std::unique_ptr<PatchParameter_base>>& all)
{
    std::list<PatchParameter_base*> selected;
    for (const auto& p : all)
    {
        // The program category is left out because writePreset stores it as the `category`
        // attribute of the preset.
        if (p->isStateful() && p->getHostControl() != HC_PROGRAM_CATEGORY)
            selected.push_back(p.get());
    }
    selected.sort(ParametergreaterHandle);
    return {selected.begin(), selected.end()};
}
} // namespace

// Fills an element the caller has already linked into its tree. The `vst3` flag changes two
// things: a nameless program gets no name attribute, and parameters that ignore program changes
// are read from patch 0.
void CPatchManager::writePreset(TiXmlElement* preset, int32_t pluginId, int32_t program, bool vst3)
{
    preset->SetAttribute("pluginId", hexId(pluginId).c_str());
    const std::wstring name = getProgramNameIndexed(program);
    if (!name.empty())
        preset->SetAttribute("name", WStringToUtf8(name).c_str());
    else if (!vst3)
        preset->SetAttribute("name", ("Preset " + std::to_string(program + 1)).c_str());
    if (const std::wstring category = getProgramCategoryIndexed(program); !category.empty())
        preset->SetAttribute("category", WStringToUtf8(category).c_str());

    for (PatchParameter_base* p : presetParameters(parameters_))
    {
        auto* param = new TiXmlElement("Param");
        // The preset owns the new element from here on and deletes it with the tree.
        preset->LinkEndChild(param);
        param->SetAttribute("id", p->handle);
        // A parameter can hold fewer patches than there are programs. With one patch, program 5
        // gives min(5, 0), so patch 0 is read. The program name is the exception and is asked for
        // by the real program number.
        int patch = std::min(program, p->getPatchCount() - 1);
        if (p->getHostControl() == HC_PROGRAM_NAME)
            patch = program;
        else if (vst3 && p->ignoreProgramChange())
            patch = 0;
        const RawView raw = p->GetValueImpl(FT_VALUE, 0, patch);
        // The raw view is fetched for its size alone: a value of 2 GiB or more is written as empty
        // text instead of being converted.
        const bool tooBig = raw.size() >= (static_cast<std::size_t>(1) << 31);
        param->SetAttribute("val", tooBig ? "" : p->ToXmlStringSafe(0, patch, -1).c_str());
        // -1 stands for no controller, and the reader takes a missing MIDI attribute the same way.
        // The sysex text goes out only together with a controller.
        if (p->automation() != -1)
        {
            param->SetAttribute("MIDI", p->automation());
            if (!p->automationSysex().empty())
                param->SetAttribute("MIDI_SYSEX", WStringToUtf8(p->automationSysex()).c_str());
        }
    }
}

// With `single`, `program` names the one preset to write and -1 means the current program.
// Otherwise it is the last program of a bank that starts at 0, and -1 means all 128.
void CPatchManager::ExportPresetXml(int32_t pluginId, TiXmlNode* parent, bool single, int32_t program)
{
    if (!parent)
        return;
    int first = 0;
    int last = 0;
    if (single)
    {
        first = last = program == -1 ? program_ : program;
    }
    else
    {
        last = program == -1 ? kPrograms - 1 : program;
        // Nameless programs at the end of the bank are dropped, but program 0 stays. If 9 is the
        // last named program, `last` falls from 127 to 9 and ten presets are written; nameless
        // ones in between are kept.
        while (last > first && getProgramNameIndexed(last).empty())
            --last;
    }
    for (int i = first; i <= last; ++i)
    {
        auto* preset = new TiXmlElement("Preset");
        parent->LinkEndChild(preset);
        writePreset(preset, pluginId, i, false);
    }
}

std::string CPatchManager::exportVst3Preset(int32_t pluginId, int32_t program)
{
    TiXmlDocument document;
    // The document owns every node linked below it, so the whole tree goes when this method
    // returns.
    document.LinkEndChild(new TiXmlDeclaration("1.0", "", ""));
    auto* preset = new TiXmlElement("Preset");
    document.LinkEndChild(preset);
    // Any negative program means the current one here.
    writePreset(preset, pluginId, program < 0 ? program_ : program, true);
    TiXmlPrinter printer;
    printer.SetIndent(" ");
    printer.SetLineBreak("\n");
    document.Accept(&printer);
    // The text is copied into the returned string before the printer that holds it is destroyed.
    return printer.CStr();
}

// Reads the layout that is ordered by parameter: each entry holds the values of all programs,
// voice by voice. For a single preset only the first value of each voice is used, and it goes to
// the parameter's effective patch.
void CPatchManager::importParameterList(TiXmlElement* bank, bool single)
{
    TiXmlElement* list = bank->FirstChildElement("Parameters");
    if (!list)
        return;
    if (TiXmlElement* names = bank->FirstChildElement("PresetNames"))
    {
        // Names belong to programs by position, the first to program 0.
        int k = 0;
        for (TiXmlElement* n = names->FirstChildElement("Name"); n; n = n->NextSiblingElement("Name"), ++k)
            setProgramNameIndexed(Utf8ToWstring(textOf(n)), k);
    }
    for (TiXmlElement* entry = list->FirstChildElement("Parameter"); entry; entry = entry->NextSiblingElement("Parameter"))
    {
        PatchParameter_base* p = GetParameter(intAttribute(entry, "Handle", -1));
        // An entry whose handle finds no parameter is skipped, and the rest of the list still
        // loads.
        if (!p)
            continue;
        if (TiXmlElement* voiceList = entry->FirstChildElement("patch-list"))
        {
            int voice = 0;
            // Each sibling is the next voice, so the order of the elements matters.
            for (; voiceList; voiceList = voiceList->NextSiblingElement(), ++voice)
            {
                int position = 0;
                // Values are run-length coded. An `s` with repeat 3 followed by a plain one fills
                // programs 0, 1 and 2, then program 3.
                for (TiXmlElement* s = voiceList->FirstChildElement("s"); s; s = s->NextSiblingElement())
                {
                    const int repeat = intAttribute(s, "repeat", 1);
                    // Such an element is passed over without using up a position.
                    if (repeat < 1)
                        continue;
                    // The cap on `position` also ends a huge repeat count after 128 programs.
                    for (int r = 0; r < repeat && position < kPrograms; ++r, ++position)
                    {
                        if (!single)
                            store(*p, textOf(s), voice, position);
                        else if (position == 0)
                            store(*p, textOf(s), voice, p->EffectivePatch());
                    }
                }
                // No `s` gave a value, so the text of the element is split instead, one token per
                // program.
                if (position == 0)
                {
                    std::vector<std::string> tokens;
                    XmlSplitString(textOf(voiceList), tokens);
                    for (std::size_t k = 0; k < tokens.size() && k < static_cast<std::size_t>(kPrograms); ++k)
                    {
                        if (!single)
                            store(*p, tokens[k], voice, static_cast<int>(k));
                        else if (k == 0)
                            store(*p, tokens[k], voice, p->EffectivePatch());
                    }
                }
            }
        }
        else if (const char* val = entry->Attribute("val"))
        {
            // A plain `val` carries one value for voice 0; in a bank it goes to patch 0.
            store(*p, val, 0, single ? p->EffectivePatch() : 0);
        }
    }
}

// Reads the layout that is ordered by program: each sibling element is one preset. A bank fills
// programs from 0 upwards, while a single import fills the current program and stops after the
// first element.
void CPatchManager::importPresetList(TiXmlElement* preset, bool single, const std::string& defaultCategory)
{
    int program = single ? program_ : 0;
    // `read` limits the number of presets taken to 128, whatever the file holds.
    for (int read = 0; preset && read < kPrograms; preset = preset->NextSiblingElement(), ++read, ++program)
    {
        // writePreset puts pluginId on each preset, so its absence marks a preset from elsewhere,
        // whose MIDI assignments are not taken over.
        const bool fromThisProgram = preset->Attribute("pluginId") != nullptr;
        const char* name = preset->Attribute("name");
        setProgramNameIndexed(Utf8ToWstring(name ? name : "Preset"), program);
        const char* category = preset->Attribute("category");
        // An empty category counts as a missing one, and both fall back to the caller's default.
        setProgramCategoryIndexed(Utf8ToWstring(category && *category ? category : defaultCategory.c_str()), program);

        // Collects the handles this preset mentions, even those without a value, so that the pass
        // below leaves them alone. It starts empty for each preset.
        std::set<int32_t> named;
        for (TiXmlElement* param = preset->FirstChildElement("Param"); param; param = param->NextSiblingElement())
        {
            PatchParameter_base* p = GetParameter(intAttribute(param, "id", -1));
            if (!p)
                continue;
            named.insert(p->handle);
            const int midi = intAttribute(param, "MIDI", -1);
            // A preset without a MIDI attribute leaves the present assignment as it is.
            if (fromThisProgram && midi != -1)
            {
                // Through the fields, so that the engine hears the new controller ("CCID", "CCSX") and views redraw.
                p->SetValueRaw(FT_AUTOMATION, &midi, sizeof midi, 0, -1);
                const char* sysex = param->Attribute("MIDI_SYSEX");
                const std::wstring text = Utf8ToWstring(sysex ? sysex : "");
                // The size is in bytes, without a terminating zero. A missing sysex attribute
                // sends empty text, so the old text does not stay beside the new controller.
                p->SetValueRaw(FT_AUTOMATION_SYSEX, text.data(), static_cast<int32_t>(text.size() * sizeof(wchar_t)), 0,
                               -1);
            }
            // Parameters that ignore program changes keep their value in patch 0. In a bank each
            // preset writes there in turn, so the last one that names the parameter wins.
            const int target = p->ignoreProgramChange() ? 0 : program;
            if (TiXmlElement* voiceList = param->FirstChildElement("patch-list"))
            {
                // Up to 128 voice lists are read for a polyphonic parameter; store() drops those
                // beyond its real voice count.
                const int voices = p->isPolyphonic() ? kPrograms : 1;
                for (int voice = 0; voiceList && voice < voices; voiceList = voiceList->NextSiblingElement(), ++voice)
                {
                    std::string value;
                    // A voice list without a value still counts as a voice, so the lists after it
                    // stay in step.
                    if (firstValue(voiceList, value))
                        store(*p, value, voice, target);
                }
            }
            else if (const char* val = param->Attribute("val"))
            {
                store(*p, val, 0, target);
            }
        }

        // What the preset leaves out starts from its default in this program; the other programs keep theirs.
        for (const auto& p : parameters_)
        {
            // Parameters bound to a host control are not reset, nor are those without saved state.
            if (named.count(p->handle) || p->ignoreProgramChange() || !p->isStateful() || p->getHostControl() != -1)
                continue;
            const int voices = p->getVoiceCount();
            const int patches = p->getPatchCount();
            // The reset below works on the whole parameter, so the other programs are saved as
            // text first. The index is voice times patches plus program: with 128 patches, voice 1
            // and program 3 are at 131. The slot of the program being loaded stays empty and is
            // not read back.
            std::vector<std::string> kept(static_cast<std::size_t>(voices * patches));
            for (int v = 0; v < voices; ++v)
                for (int k = 0; k < patches; ++k)
                    if (k != program)
                        kept[static_cast<std::size_t>(v * patches + k)] = p->ToXmlStringSafe(v, k, -1);
            p->InitializePatchMemory(true);
            // The counts are asked for again after the reset, so a smaller memory is not written
            // past its end. With one patch and program 5, patch 0 is saved and restored, and the
            // value stays as it was.
            for (int v = 0; v < voices && v < p->getVoiceCount(); ++v)
                for (int k = 0; k < patches && k < p->getPatchCount(); ++k)
                    if (k != program)
                        p->FromXmlString(kept[static_cast<std::size_t>(v * patches + k)], v, k);
            // Must follow the restore, so that the GUI and the engine are told of the final
            // values.
            p->UpdateGui(FT_VALUE, 0);
            p->UpdateDspValue(0, 0);
        }
        if (single)
            break;
    }
}

// Picks the reader by the elements found below the node; the first match wins and the others are
// not looked at.
void CPatchManager::ImportPresetXml(TiXmlNode* node, bool single, int32_t, std::string defaultCategory)
{
    if (node)
    {
        TiXmlElement* presets = node->FirstChildElement("Presets");
        if (TiXmlElement* manager = node->FirstChildElement("PatchManager"))
            importParameterList(manager, single);
        else if (presets && presets->FirstChildElement("Parameters"))
            importParameterList(presets, single);
        else if (presets)
            importPresetList(presets->FirstChildElement("Preset"), single, defaultCategory);
        else if (TiXmlElement* parameters = node->FirstChildElement("Parameters"))
            importPresetList(parameters, single, defaultCategory);
        else if (TiXmlElement* preset = node->FirstChildElement("Preset"))
            importPresetList(preset, single, defaultCategory);
    }
    // The new programs may have brought new categories, so the list is shown afresh, also when no
    // layout matched.
    if (PatchParameter_base* list = GetHostGeneratedParameter(HC_PROGRAM_CATEGORIES_LIST, false, container_, L""))
        list->UpdateGui(FT_VALUE, 0);
}

// Loads values into the effective patch only; other programs are untouched. By handle, an entry is
// looked up in the whole manager; otherwise it must match the name and data type of a parameter
// from the container, as suits a copy whose handles differ.
void CPatchManager::ImportSubPresetXml(TiXmlElement* element, CContainer* container, bool byHandle)
{
    if (!element)
        return;
    const std::vector<PatchParameter_base*> candidates = GetSubParameters(container);
    TiXmlElement* list = element->FirstChildElement("Parameters");
    if (!list)
        return;
    for (TiXmlElement* entry = list->FirstChildElement("Parameter"); entry; entry = entry->NextSiblingElement("Parameter"))
    {
        PatchParameter_base* p = nullptr;
        if (byHandle)
        {
            p = GetParameter(intAttribute(entry, "Handle", -1));
        }
        else
        {
            const char* name = entry->Attribute("Name");
            const std::wstring wanted = Utf8ToWstring(name ? name : "");
            const int datatype = intAttribute(entry, "DataType", -1);
            for (PatchParameter_base* c : candidates)
            {
                // With duplicate names of the same type the first candidate takes every such
                // entry.
                if (c->getName() == wanted && c->GetDatatype(FT_VALUE) == datatype)
                {
                    p = c;
                    break;
                }
            }
        }
        if (!p)
            continue;
        if (TiXmlElement* voiceList = entry->FirstChildElement("patch-list"))
        {
            // Lists beyond the voice count are ignored, and voices without a list keep their
            // value.
            for (int voice = 0; voiceList && voice < p->getVoiceCount(); voiceList = voiceList->NextSiblingElement(), ++voice)
            {
                std::string value;
                if (firstValue(voiceList, value))
                    store(*p, value, voice, p->EffectivePatch());
            }
        }
        else if (const char* val = entry->Attribute("val"))
        {
            store(*p, val, 0, p->EffectivePatch());
        }
    }
}

// Writes the counterpart of ImportSubPresetXml: handle, name and data type go into each entry, so
// that it can be found again either way. Only the effective patch is stored.
void CPatchManager::ExportSubPresetXml(TiXmlElement* element, CContainer* container)
{
    if (!element)
        return;
    auto* list = new TiXmlElement("Parameters");
    element->LinkEndChild(list);
    for (PatchParameter_base* p : GetSubParameters(container))
    {
        auto* entry = new TiXmlElement("Parameter");
        list->LinkEndChild(entry);
        entry->SetAttribute("Handle", p->handle);
        entry->SetAttribute("Name", WStringToUtf8(p->getName()).c_str());
        entry->SetAttribute("DataType", p->GetDatatype(FT_VALUE));
        const int patch = p->EffectivePatch();
        // One voice fits in the `val` attribute.
        if (p->getVoiceCount() <= 1)
        {
            entry->SetAttribute("val", p->ToXmlStringSafe(0, patch, -1).c_str());
            continue;
        }
        // Several voices get one `patch-list` each, in voice order, with a single `s` that
        // firstValue picks up on reading.
        for (int voice = 0; voice < p->getVoiceCount(); ++voice)
        {
            auto* voiceList = new TiXmlElement("patch-list");
            entry->LinkEndChild(voiceList);
            auto* s = new TiXmlElement("s");
            voiceList->LinkEndChild(s);
            s->LinkEndChild(new TiXmlText(p->ToXmlStringSafe(voice, patch, -1).c_str()));
        }
    }
}
