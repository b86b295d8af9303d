#pragma once

// The module database: one description (Module_Info) per module kind, held by the
// process-wide registry CModuleFactory under the kind's wide module id.
//
// Threads: built-in kinds register from static initialisers before main; after
// that the registry changes only on the GUI thread (module scan, description
// import) and is read by engine builds on the GUI or the rebuild thread. Nothing
// here locks except the once-only registering of the exported plug-in's database.

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "foundation/datatype_tables.h"
#include "foundation/vorn_api.h"
#include "registry/InterfaceObject.h"
#include "registry/ModuleRecords.h"

namespace tinyxml2
{
class XMLDocument;
class XMLElement;
class XMLNode;
} // namespace tinyxml2

class Module_Info3_internal;
struct SdkServices;
class ug_base;

/// Module flags (the flags word of Module_Info).
namespace CF_FLAGS
{
inline constexpr int32_t IO_MODULE = 0x4;            ///< goes only inside a container
inline constexpr int32_t NOTE_SOURCE = 0x20;
inline constexpr int32_t EXPAND_INLINE = 0x40;
inline constexpr int32_t PANEL_VIEW = 0x80;          ///< GUI part shown on the panel
inline constexpr int32_t STRUCTURE_VIEW = 0x100;     ///< shown in the structure view
inline constexpr int32_t PINS_IN_CODE = 0x1000;      ///< the engine module lists its pins with ListInterface2
inline constexpr int32_t SHELL_PLUGIN = 0x10000;
inline constexpr int32_t FEEDBACK = 0x20000;         ///< may break a feedback loop
inline constexpr int32_t ALWAYS_EXPORT = 0x2000000;
} // namespace CF_FLAGS

/// Description of one module kind: names, flags, pins, parameters and factories.
class Module_Info
{
public:
    using PinMap = std::map<int, InterfaceObject*>;
    using ParameterMap = std::map<int, parameter_description*>;

    enum PinXmlSeverity
    {
        PinXmlError = 0,
        PinXmlWarning = 1,
        PinXmlInfo = 2,
    };

    /// One problem met while reading the pins of a description from XML.
    struct PinXmlDiagnostic
    {
        PinXmlSeverity severity = PinXmlError;
        int line = 0; ///< 1-based XML line; 0 unknown
        std::wstring message;
    };

    /// Patch point of the panel.
    struct PatchPoint
    {
        int32_t pinId = 0;
        int32_t x = 0;
        int32_t y = 0;
        int32_t radius = 0;
    };

    /// Empty description, not in the registry.
    Module_Info();
    /// Empty description of that id.
    explicit Module_Info(const std::wstring& id);
    /// Kind registered from code with legacy name and group numbers; takes its pins from a temporary engine module.
    Module_Info(const std::wstring& id, int32_t legacyName, int32_t legacyGroup, DocObjectFactory documentFactory,
                DspFactory dspFactory, int32_t flags);
    /// Kind registered from code with name and group texts; takes its pins from a temporary engine module.
    Module_Info(const std::wstring& id, const std::wstring& name, const std::wstring& group,
                DocObjectFactory documentFactory, DspFactory dspFactory, int32_t flags);
    /// Kind described by module description XML (its first Plugin) with a DSP factory; an unreadable text leaves the id empty.
    Module_Info(DspFactory dspFactory, const char* xml);
    Module_Info(const Module_Info&) = delete;
    Module_Info& operator=(const Module_Info&) = delete;

    /// 0 a plug-in file's kind, 1 a plain kind, 2 a built-in XML-described kind.
    virtual int getClassType() const { return 1; }
    virtual ~Module_Info();
    /// Reads one Plugin element of module description XML into this description.
    virtual void ScanXml(tinyxml2::XMLElement* plugin);
    /// File that holds the kind's code, as shown in messages.
    virtual std::wstring Filename() const { return L"Morvalent.exe"; }
    /// New object of a plug-in subtype (0 audio, 2 GUI part), or null.
    virtual vorn::IMpUnknown* Build(int subType, bool quietFail);
    /// New engine module of the kind, with this description and its latency; null without a DSP factory. The caller owns it.
    virtual ug_base* BuildSynthOb();
    virtual std::wstring GetDescription() const { return {}; }
    /// 0 compiled in with pins in code, 2 described by XML, 3 in a plug-in file of the current interface.
    virtual int ModuleTechnology() const { return 0; }
    /// GUI technology code (6 the current drawing interface).
    virtual int getWindowType() const { return 0; }
    virtual bool OnDemandLoad() { return true; }
    virtual bool fromExternalDll() const { return false; }
    virtual bool isSummary() { return false; }
    /// Fills the pin maps from a temporary engine module that lists its pins in code.
    virtual void SetupPlugs();

    bool isDllAvailable() const { return codeAvailable; }
    bool getSerialiseFlag() const { return serialise; }
    bool alwaysExport() const { return (flags & CF_FLAGS::ALWAYS_EXPORT) != 0; }
    void setShellPlugin() { flags |= CF_FLAGS::SHELL_PLUGIN; }
    bool isShellPlugin() const { return (flags & CF_FLAGS::SHELL_PLUGIN) != 0; }
    std::wstring GetHelpUrl() const { return helpUrl; }

    /// DSP pin with that pin id, or null.
    InterfaceObject* getPinDescriptionById(int id) const;
    /// GUI pin with that pin id, or null.
    InterfaceObject* getGuiPinDescriptionById(int id) const;
    parameter_description* getParameterById(int id) const;
    /// n-th DSP pin in pin-id order, or null.
    InterfaceObject* getPinDescriptionByPosition(int n) const;
    InterfaceObject* getGuiPinDescriptionByPosition(int n) const;
    parameter_description* getParameterByPosition(int n) const;

    /// XML-described kinds: whether an Audio section was read; others: whether a pin is not a GUI pin.
    bool hasDspModule() const;
    /// Whether a DSP pin, or else a GUI pin, is neither private, unautomatable nor minimised.
    bool hasVisiblePins() const;
    bool gui_object_non_visible() const { return getWindowType() != 6; }

    /// The parameter of that id, created with the defaults when missing.
    parameter_description* GetOrCreateParameter(int id);
    /// Makes or updates the parameter that a pin declared in code is bound to.
    void RegisterSdk2Parameter(InterfaceObject* pin);
    /// Deletes every pin and parameter description.
    void ClearPlugs();

    /// Fills the description from a static record (pins into the DSP pin map).
    void Register(const module_description_dsp& record);
    void Register(const module_description_internal& record);
    /// Fills the description from a description record and its GUI pin callback.
    void Register(const module_description& record, PinDescriptionFunction pins);

    /// Reads the Parameter elements of a Parameters element.
    void RegisterParameters(tinyxml2::XMLElement* parameters);
    /// Reads a pin section: kind 0 Audio, 1 GUI, 4 Controller.
    void RegisterPins(tinyxml2::XMLElement* section, int kind);
    /// Reads the Pin and Group children of an element, numbering pins without id from 0.
    void ScanPinXml(tinyxml2::XMLElement* element, PinMap* pins, int kind);
    /// Reads one Pin; `number` is the running pin number, replaced by the pin's own id.
    void RegisterPin(tinyxml2::XMLElement* pin, PinMap* pins, int kind, int& number);
    void addPinXmlDiagnostic(PinXmlSeverity severity, int line, std::wstring message);
    /// Shows the collected pin problems in one message box (none for information only) and empties the list.
    void flushPinXmlDiagnostics();

    // Fields, read and written by the readers, the module scan, the cache and the export.
    bool audioSectionRead = false;   ///< an Audio section was read
    bool guiSectionRead = false;     ///< a GUI section was read
    bool parametersRead = false;     ///< a Parameters element was read
    bool hasGuiPart = false;
    bool hasDspPart = false;
    bool incompatibleDescription = false; ///< a document's description differs from the registered one
    DspFactory dspFactory = nullptr;
    std::wstring id;
    int32_t legacyNameNumber = 0;    ///< 0: the name text is shown
    int32_t legacyGroupNumber = 0;   ///< 0: the group text is shown
    int32_t flags = 0;               ///< CF_FLAGS
    std::wstring name;
    std::wstring group;              ///< browser group; sub-groups separated by "/"
    std::wstring helpUrl;
    PinMap controllerPins;
    PinMap guiPins;
    PinMap dspPins;
    ParameterMap parameters;
    std::list<PatchPoint> patchPoints;
    int32_t latency = 0;
    bool codeAvailable = true;
    bool serialise = false;
    bool inRegistry = false;
    std::list<PinXmlDiagnostic> pinDiagnostics;
};

/// The process-wide module database.
class CModuleFactory
{
public:
    /// The registry of the program, made by its first caller (often a static initialiser) and deleted at exit.
    static CModuleFactory* Instance();

    /// A registry of its own, for tests; the program uses Instance().
    /// `readResource` reads a file of the program's resource folder (default: the bundle's).
    explicit CModuleFactory(std::string (*readResource)(const char* name) = nullptr);
    CModuleFactory(const CModuleFactory&) = delete;
    CModuleFactory& operator=(const CModuleFactory&) = delete;
    ~CModuleFactory();

    /// The description registered under exactly that id, or null.
    Module_Info* GetById(const std::wstring& id) const;
    /// Build(subType, false) of the id's description, or null.
    vorn::IMpUnknown* Create(int subType, const std::wstring& id);
    /// The registered description, else a new empty one registered under the id.
    Module_Info* FindOrCreateModuleInfo(const std::wstring& id);
    /// The registered description when it is a built-in XML-described one, null for any other; a new one when unknown.
    Module_Info3_internal* FindOrCreateModuleInfo3(const std::wstring& id);

    /// Takes the description and registers it; 0 for an empty id (deleted), else 1 (a duplicate is reported and deleted).
    int RegisterModule(Module_Info* description);
    /// Finds or creates the record's description and fills it from the record; returns 1.
    int RegisterModule(const module_description_dsp& record);
    int RegisterModule(const module_description_internal& record);
    int RegisterModule(ModuleDescriptionFunction description, PinDescriptionFunction pins);
    /// Records the factory of a subtype on the id's built-in XML-described kind; 0, or -1 when it already has one.
    int RegisterPlugin(int subType, const wchar_t* id, PluginFactory factory);
    /// Reads the first Plugin of the text into its kind's description and records the factory; 0, else -1.
    int RegisterPluginWithXml(int subType, const char* xml, PluginFactory factory);
    /// Registers the kinds of every Plugin child of the element.
    void RegisterPluginsXml(tinyxml2::XMLElement* list);
    /// Registers the kinds of the Plugin elements of a PluginList text (or of top-level Plugin elements).
    void RegisterPluginsXml(const char* xml);
    /// Registers, once per registry, the kinds of the exported plug-in's "database.mv.xml". `node` is not read. [any thread]
    void RegisterExternalPluginsXmlOnce(tinyxml2::XMLNode* node = nullptr);

    /// The id map in id order; the editor's module scan and description import add and remove entries directly.
    std::map<std::wstring, Module_Info*>& modules() { return modules_; }
    const std::map<std::wstring, Module_Info*>& modules() const { return modules_; }
    /// The prefab files found by the module scan, as paths relative to the prefab folder.
    std::vector<std::wstring>& prefabs() { return prefabs_; }
    const std::vector<std::wstring>& prefabs() const { return prefabs_; }

    void ClearPrefabs() { prefabs_.clear(); }
    /// Clears every serialise flag, or sets each to alwaysExport().
    void ClearSerialiseFlags(bool setAlwaysExport);
    /// With true, refers to every built-in module file so that the program links them (and their registering); with false nothing.
    void initialise_morvalent_modules(bool linkModules);

    /// The pin flag of an IO_flagNames row when `value` is exactly "true"; 0 otherwise.
    static int32_t PinFlagsFromXml(const char* name, const char* value);

    /// Installs the SDK's wrapper and description makers (process-wide).
    static void setSdkServices(const SdkServices& services);
    static const SdkServices& sdkServices();

private:
    void registerPluginElements(tinyxml2::XMLNode* parent);

    std::map<std::wstring, Module_Info*> modules_;
    std::vector<std::wstring> prefabs_;
    bool externalPluginsRegistered_ = false;
    std::string (*readResource_)(const char* name);
};

/// Pin attributes of module description XML and their pin flags; the first row has no name and is never matched.
inline constexpr TextToIntStruct2 IO_flagNames[] = {
    {"", 0x1},
    {"ignorePatchChange", 0x2},
    {"autoRename", 0x4},
    {"autoDuplicate", 0x8},
    {"isFilename", 0x10},
    {"settableOutput", 0x20},
    {"isAdderInputPin", 0x80},
    {"private", 0x100},
    {"linearInput", 0x200},
    {"noAutomation", 0x2000},
    {"isMinimised", 0x40000},
    {"isContainerIoPlug", 0x80000},
    {"isPolyphonic", 0x400000},
    {"autoConfigureParameter", 0x2000000},
    {"redrawOnChange", 0x8000000},
};

// ---------------------------------------------------------------------------
// Module description XML helpers

/// Parses the text into `document` and returns the "id" of its first Plugin (inside the first PluginList, or at top level); empty when none or unparsable.
std::wstring parseModuleId(tinyxml2::XMLDocument& document, const char* xml);
/// ORs `bits` into `flags` when the element's attribute is exactly "true".
void SetPinFlag(const char* attribute, int bits, tinyxml2::XMLElement* element, int& flags);
/// Shows the text at once as an error message (empty caption, style 16).
void Messagebox(const std::wstring& text);

// ---------------------------------------------------------------------------
// Registering from the static initialisers of built-in modules (all through CModuleFactory::Instance())

/// Registers a kind with legacy name and group numbers whose engine module lists its pins; 1, or 0 for an empty id.
int ModuleFactory_RegisterModule(const std::wstring& id, int32_t legacyName, int32_t legacyGroup,
                                 DocObjectFactory documentFactory, DspFactory dspFactory, int32_t flags);
/// Registers a kind with name and group texts whose engine module lists its pins; 1, or 0 for an empty id.
int ModuleFactory_RegisterModule(const std::wstring& id, const std::wstring& name, const std::wstring& group,
                                 DocObjectFactory documentFactory, DspFactory dspFactory, int32_t flags);
/// Records a factory of an older-interface kind described elsewhere under that id.
int RegisterPlugin_lib(int subType, const wchar_t* id, vorn::IMpUnknown* (*factory)());
/// Registers an older-interface kind from its description XML and the factory of one subtype.
int RegisterPluginWithXml_lib(int subType, const char* xml, vorn::IMpUnknown* (*factory)());
/// Registers the kinds of a PluginList text without factories; returns 0.
int RegisterPluginXml(const char* xml);

namespace internalSdk
{
/// Registers a kind described by XML with a DSP factory; 1, or 0 when the text gives no id.
int RegisterPlugin(DspFactory dspFactory, const char* xml);
} // namespace internalSdk

namespace vorn
{
/// Records a factory of a current-interface kind under a UTF-8 id.
int RegisterPlugin(int32_t subType, const char* id, vorn::api::IUnknown* (*factory)());
/// Registers a current-interface kind from its description XML and the factory of one subtype.
int RegisterPluginWithXml(int32_t subType, const char* xml, vorn::api::IUnknown* (*factory)());
} // namespace vorn
