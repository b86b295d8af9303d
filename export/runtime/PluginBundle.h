#pragma once

// What an exported plug-in reads from its own bundle before it can make a
// processor: the descriptor's pins, the engine patch (un-scrambled) and a check
// of the parameters document. A bundle can be damaged or edited by hand, so
// every reader refuses what it cannot use with a message naming the document,
// and nothing here sizes memory from a number written in a document.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class TiXmlDocument;

namespace vorn_runtime
{

/// What a processor pin carries, in the descriptor's order.
enum class PinRole
{
    AudioIn,     ///< a host input channel (index: channel)
    AudioOut,    ///< a host output channel (index: channel)
    Midi,        ///< the host's MIDI into the design
    HostConnect, ///< a host time value (index: HostTime)
    Parameter,   ///< an exported parameter (index: plug-in parameter number)
};

/// The host time values a descriptor may ask for, in the order the export writes them.
enum HostTime : int32_t
{
    TimeBpm,
    TimeSongPosition,
    TimeTransportPlaying,
    TimeNumerator,
    TimeDenominator,
    TimeBarStartPosition,
};

struct PluginPin
{
    PinRole role = PinRole::AudioIn;
    int32_t index = 0;
};

struct PluginParameter
{
    int32_t number = 0;       ///< plug-in parameter number
    float defaultValue = 0.f; ///< normalised
};

/// The descriptor ("plugin.vorn.xml") as the processor uses it.
struct PluginDescriptor
{
    std::string id;
    std::vector<PluginPin> pins; ///< pin id = position
    std::vector<PluginParameter> parameters;
    int32_t audioInputs = 0;
    int32_t audioOutputs = 0;
};

/// Largest plug-in parameter number a descriptor may use; the engine keeps a table up to it.
inline constexpr int32_t maxParameterNumber = 1 << 16;

/// Reads a descriptor; an empty `error` means success. // [any thread]
PluginDescriptor readDescriptor(const std::string& text, std::string& error);
/// Un-scrambles the engine patch into `document` and checks it holds a root container; false with `error`. // [any thread]
bool readDspPatch(std::string scrambled, TiXmlDocument& document, std::string& error);
/// Whether the parameters document is well-formed with its "Controller" root; false with `error`. // [any thread]
bool checkParametersDocument(const std::string& text, std::string& error);

/// The documents of one bundle, read once and shared by every processor made from it.
struct PluginBundle
{
    PluginDescriptor descriptor;
    std::string dspPatch; ///< the engine patch as XML text, checked
};

/// Reads the bundle documents of a "Contents/Resources" folder; null with `error` when one is missing or unusable. // [any thread]
std::shared_ptr<const PluginBundle> loadPluginBundle(const std::filesystem::path& resources, std::string& error);

} // namespace vorn_runtime
