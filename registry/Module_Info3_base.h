#pragma once

// Descriptions of module kinds described by module description XML: the base of
// all of them (also of the plug-in-file kinds of the SDK) and the built-in kinds
// whose parts are created by factory functions of the program.

#include <cstdint>
#include <map>
#include <string>

#include "foundation/datatype_tables.h"
#include "registry/UgDatabase.h"

/// Engine flags of XML-described kinds, one row per Plugin attribute.
struct EngineFlagName
{
    const char* name;
    int32_t writeTest;  ///< flag tested when a description is written
    int32_t readFlags;  ///< flags set when the attribute is "true"
};

/// A kind described by module description XML.
class Module_Info3_base : public Module_Info
{
public:
    Module_Info3_base();
    explicit Module_Info3_base(const std::wstring& id);

    /// Also reads the engine flags and the GUI technology.
    void ScanXml(tinyxml2::XMLElement* plugin) override;
    ug_base* BuildSynthOb() override { return nullptr; }
    std::wstring GetDescription() const override { return description; }
    int ModuleTechnology() const override { return 2; }
    int getWindowType() const override { return windowType; }
    /// Nothing: the pins come from XML.
    void SetupPlugs() override {}

    static constexpr EngineFlagName flagNames[] = {
        {"polyphonicSource", 0x20, 0x24},
        {"polyphonicAggregator", 0x40, 0x40},
        {"polyphonic", 0x4, 0x4},
        {"cloned", 0x100000, 0x4100000},
        {"voiceMonitorIgnore", 0x2, 0x2},
        {"simdOverwritesBufferEnd", 0x800, 0x800},
    };

    int32_t engineFlags = 0;  ///< copied into every engine module of the kind
    std::wstring description;
    int32_t windowType = 0;   ///< GUI technology code (guiTypes)
};

/// GUI technologies of the "graphicsApi" attribute; the first equal text wins.
inline constexpr TextToIntStruct2 guiTypes[] = {
    {"", 0},
    {"none", 0},
    {"VornUi", 6},
    {"VornGui", 6},
    {"composited", 2},
    {"HWND", 1},
    {"VSTGUI", 5},
    {"WPF-internal", 4},
    {"Kestrum", 7},
};

/// A built-in kind described by XML whose parts come from factory functions by plug-in subtype.
class Module_Info3_internal : public Module_Info3_base
{
public:
    explicit Module_Info3_internal(const std::wstring& id);

    int getClassType() const override { return 2; }
    /// The object that the subtype's factory makes, or null.
    vorn::IMpUnknown* Build(int subType, bool quietFail) override;
    /// The subtype-0 object wrapped as an engine module (older or current interface), or null.
    ug_base* BuildSynthOb() override;

    /// Records the factory of a subtype; 0, or -1 (the first one stays) when it has one.
    int RegisterPluginConstructor(int subType, PluginFactory factory);

private:
    std::map<int32_t, PluginFactory> factories_;
};
