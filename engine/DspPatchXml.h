#pragma once

// Reading the DSP patch: the XML document the editor exports for the engine
// (root "Document", its "DSP" child, nested module elements). These are the
// element and attribute forms with their defaults; the graph build, the module
// base and the DSP-side parameters read the patch through them.
//
// Numbers are parsed without the process locale. The engine never validates the
// document as a whole: unknown elements and attributes are ignored, absent ones
// take their defaults, and indexes taken from here are checked where they are used.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class TiXmlElement;
class TiXmlNode;

namespace dsp_patch
{

/// Pairs of (container handle, preset-state text) carried from an engine being replaced to its successor.
using PresetStates = std::vector<std::pair<int32_t, std::string>>;

/// Slots a parameter may have: one per MIDI note of a per-voice parameter.
inline constexpr int32_t maxParameterSlots = 128;

/// Defaults of the host controls that the graph build reads from a container's parameter set.
inline constexpr int32_t defaultPolyphony = 6;
inline constexpr int32_t defaultReserveVoices = 3;
inline constexpr int32_t defaultOversamplingRate = 0;
inline constexpr int32_t defaultOversamplingFilter = 7;

/// The root container element: the first child element of "DSP" inside "Document"; null when either is missing. // [thread that builds the graph]
TiXmlElement* findRootContainer(TiXmlNode* document);

/// The attribute as an integer (leading digits, like the writer's "%d"); none when absent, not a number or out of range. // [any thread]
std::optional<int32_t> intAttribute(const TiXmlElement* element, const char* name);
/// The attribute as an integer, or the fallback. // [any thread]
int32_t intAttribute(const TiXmlElement* element, const char* name, int32_t fallback);
/// The attribute as a double (leading number); none when absent or not a number. // [any thread]
std::optional<double> doubleAttribute(const TiXmlElement* element, const char* name);
/// "true"/"false", or an integer (non-zero is true); none when absent or neither. // [any thread]
std::optional<bool> boolAttribute(const TiXmlElement* element, const char* name);
/// The attribute's text, none when absent. // [any thread]
std::optional<std::string> textAttribute(const TiXmlElement* element, const char* name);

/// Parses leading integer text the way the writer's reader always has: optional spaces and sign, then digits. // [any thread]
std::optional<int32_t> parseInt(const char* text);
/// Parses a leading floating-point number; none when the text does not start with one. // [any thread]
std::optional<double> parseDouble(const char* text);

/// Whether a "Datatype" code names a pin datatype (0 to 13); any other pin gets no storage and never connects. // [any thread]
constexpr bool isPinDatatype(int32_t code) noexcept { return code >= 0 && code <= 13; }

/// Attributes of a module element that the graph build reads (the module base reads "Plugs" itself).
struct ModuleElement
{
    std::string type;           ///< "Type": module id in the module database
    int32_t id = 0;             ///< "Id": the module's handle
    int32_t expandInline = 1;   ///< "ExpandInline": non-zero lets a container be flattened into its parent
    int32_t polyphonic = 0;     ///< "Polyphonic": exactly 1 makes a voice container
    bool hasPatchManager = false; ///< a "PatchManager" child exists
};
/// Reads a module element. // [thread that builds the graph]
ModuleElement readModuleElement(const TiXmlElement* element);

/// One "Line": a wire from an output pin to an input pin.
struct LineElement
{
    int32_t from = -1;
    int32_t fromPin = 0;
    int32_t to = -1;
    int32_t toPin = 0;
};
/// Reads a "Line" element. // [thread that builds the graph]
LineElement readLine(const TiXmlElement* element);

/// One child of "Plugs": a pin the patch creates ("Direction" present) or an auto-copied pin / a default.
struct PinElement
{
    bool createsPin = false;            ///< first form: has "Direction"
    int32_t direction = 0;              ///< "Direction": 0 input, 1 output
    int32_t datatype = -1;              ///< "Datatype"; -1 when absent or not a pin datatype
    std::optional<std::string> defaultText; ///< "Default"
    int32_t tiedTo = -1;                ///< "TiedTo": handle of the module with the tied pin
    int32_t tiedToPinIdx = -1;          ///< "TiedToPinIdx"
    bool cv = false;                    ///< "CV": control-voltage pin
    std::optional<int32_t> autoCopy;    ///< "AutoCopy": pin description id to copy (second form)
    int32_t idx = 0;                    ///< "Idx": pin index the second form's default applies to
};
/// Reads one child element of "Plugs". // [thread that builds the graph]
PinElement readPin(const TiXmlElement* element);

/// One parameter element of a "PatchManager"'s "Parameters".
struct ParameterElement
{
    int32_t dataType = -1;                     ///< "DataType": class id of the DSP parameter
    std::optional<int32_t> moduleHandle;       ///< "Module"; none leaves the parameter's own value
    std::optional<int32_t> moduleParamId;      ///< "ModuleParamId"
    std::optional<int32_t> hostIndex;          ///< "Index"
    std::optional<bool> persistant;            ///< "persistant"
    std::optional<bool> ignoreProgramChange;   ///< "ignoreProgramChange"
    std::optional<double> rangeMinimum;        ///< "RangeMinimum"
    std::optional<double> rangeMaximum;        ///< "RangeMaximum"
    std::optional<std::string> metaData;       ///< "MetaData" (UTF-8)
    int32_t handle = -1;                       ///< "Handle"
    bool isPolyphonic = false;                 ///< "isPolyphonic" non-zero
    bool isPolyphonicGate = false;             ///< "isPolyphonicGate" non-zero
    bool sdk2BackwardCompatibility = false;    ///< "Sdk2BackwardCompatibility" non-zero
    int32_t hostControl = -1;                  ///< "HostControl"
    int32_t voiceCount = 1;                    ///< "VoiceCount", limited to 1 … maxParameterSlots
    int32_t patchCount = 128;                  ///< "PatchCount" (read, not used)
    int32_t midi = -1;                         ///< "MIDI": controller id
    std::string midiSysex;                     ///< "MIDI_SYSEX"
    /// The value text of each slot (voiceCount entries); none leaves that slot as it is.
    std::vector<std::optional<std::string>> slotValues;
    /// White-space separated tokens of text directly inside "patch-list".
    std::vector<std::string> patchListTokens;
};
/// Reads a parameter element with its slot values. // [thread that builds the graph]
ParameterElement readParameter(const TiXmlElement* element);

/// Fills `slots` from the "s" children of a "patch-list" element, a "repeat" at most up to the last slot;
/// the element's own text split into `tokens`. Returns the first slot no "s" element reached. // [any thread]
int32_t readPatchList(const TiXmlElement* patchList, std::vector<std::optional<std::string>>& slots,
                      std::vector<std::string>& tokens);

/// The value text of "Voice/Pitch" slot k: (k - 69) / 12 + 5 volts. // [any thread]
std::string keyPitchText(int32_t key);

/// The last preset state recorded for the handle, null when none is. // [thread that builds the graph]
const std::string* lastPresetState(const PresetStates& states, int32_t handle);

} // namespace dsp_patch
