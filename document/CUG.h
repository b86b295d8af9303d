#pragma once

// The document-side instance of one module placed in a container: its pins, its
// user-visible name, its mute switch and its structure-view rectangle.
//
// GUI thread only.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "document/DocOb.h"
#include "foundation/EPlugDataType.h"
#include "registry/EDirection.h"
#include "uikit/state.h"

class CLine2;
class cpu_accumulator;
class CPlug4;
class CPlugIO4;
class IPlug;
class InterfaceObject;
class PatchParameter_base;
class TiXmlElement;
class XmlOut;

/// What the views get with code 70: the module's hover-scope text, valid during the call.
struct HoverScopeText
{
    int32_t moduleHandle;
    const char* text;
};
/// What the views get with code 71: the hover scope's waveform points, valid during the call.
struct HoverScopeWave
{
    int32_t moduleHandle;
    std::vector<float>* points;
};

class CUG : public CDocOb
{
public:
    explicit CUG(Module_Info* description);
    ~CUG() override;

    void Initialise(bool loading) override;
    /// Audio devices the module needs (1 wave recorder, 2 MIDI, 4 sound in, 8 sound out).
    void GetTimingRequirements(int& flags) override;
    void OnDelete() override;
    RectL getViewObRect(int viewType) override;
    void setViewObRect(int viewType, RectL& rect) override;
    void offsetViewObRect(int viewType, int dx, int dy) override;
    std::wstring GetName() override;
    void SetName(const std::wstring& name) override;
    void AdjustModuleTypePointer() override;
    using CDocOb::Export;
    /// The module's view-model entry: rectangles, title, mute state and the pins the view offers.
    void Export(Json::Value& entry, ExportFormatType format) override;
    /// The module's project-file element: pins, structure rectangle, switches and name.
    void Export(tinyxml2::XMLElement* element, ExportFormatType format) override;
    /// Reads the project-file element and enters the module under its handle.
    void Import(std::map<int, CUG*>& loaded, tinyxml2::XMLElement* element, ExportFormatType format) override;
    /// The pin a stored wire end names; beyond the pins, more duplicates of the last auto-duplicating
    /// pin, up to kMaxPinsFromFile. Null when there is no such pin.
    IPlug* GetPlugForSerialize(int index);
    /// Appends copies of the last pin until `index` is a pin; false when the last pin makes none.
    bool growPinsTo(int index);
    /// Whether the module takes part in the export being written (not muted, not excluded from it).
    bool doExport();
    /// Appends the module's engine-patch element; null when it takes no part. // [GUI thread]
    virtual TiXmlElement* ExportXml(TiXmlElement* parent, ExportFormatType format);
    /// Writes the module's engine-patch element; false when it takes no part. Into a text, for the engine
    /// patch and the plug-in's patch only: the panel controls add to theirs only in a tree. // [GUI thread]
    virtual bool writeXml(XmlOut& out, ExportFormatType format);
    /// No module grows beyond this many pins from a file.
    static constexpr int kMaxPinsFromFile = 4096;
    /// The module's context-menu commands (mute, export switches, replace, parameters, locate).
    void OnMenuCommand(int viewType, unsigned id, PointL point) override;
    /// Writes the source project of a new module named `name` modelled on this instance, through the
    /// installed skeleton writer; nothing without one.
    void BuildSkeletonCode(const std::wstring& name);

    virtual bool show_title_on_panel();
    /// A "{AUTO}" enum input offers the names of the wired auto-duplicated pins; others keep `list`.
    virtual std::wstring CustomiseEnumList(IPlug* pin, std::wstring list);
    /// Takes over a module it replaces: its handle, wires, matching pin values, rectangles, name, mute and selection.
    virtual void OnReplace(CUG* old);
    /// After a load, before Initialise(true): an obsolete kind makes way for its successor; others gain new pins.
    virtual void Upgrade(int fileVersion);
    /// Takes over an upgraded module's wires, pin values, rectangles, name and mute switch, under a new handle.
    void UpgradeFrom(CUG* old);
    /// Re-creates the old module's wires on this module's best-matching pins; the old wires stay.
    void MoveConnectorsFrom(CUG* old);
    /// Deletes the module, wiring each of its sources straight to each of its destinations.
    void DeleteBypass();
    /// Takes the pin out, closes the gap in a duplicated group's ids and deletes it.
    virtual void RemovePlug(IPlug* pin);
    virtual void OnPlugSetName(IPlug*) { UpdatePlugEnumLists(); }
    /// Sends the new default to the running engine ("setd") and relays a layout change (25).
    virtual void OnPlugDefaultChange(IPlug* pin);
    /// Reacts to what travels along wires: enum lists (27), GUI disconnects (49), new input wires (61).
    virtual void OnDownstreamPlugChange(IPlug* pin, IPlug* other, int code);
    virtual void OnNewConnection(CLine2*) {}
    virtual void OnDisconnect(IPlug*) {}
    virtual bool GetMute();
    virtual void debugpoly() {}

    /// Hover-scope values, texts and waveforms ("hvse", "hvsv", "hvsw") and CPU reports ("cpu").
    void OnDspMsg(int32_t id, vorn::hosting::my_input_stream& payload) override;
    /// Selects the pin the hover scope shows (-1 none), shows its value text and asks the engine.
    void setHoverScopePin(int pinIndex);
    /// Names the first parameter after `target` and takes its list, extension or range, while untouched.
    void doAutoConfigureParameter(IPlug* pin, IPlug* target);
    /// One record per pin: whether it is an input, and its name in UTF-8.
    std::vector<std::pair<bool, std::string>> GetPlugsText();
    /// "/" and each container name from the root down, then "/" and the module's name.
    std::wstring getPath();

    void AddStandardPlugs();
    CPlug4* MakePlug(InterfaceObject* pinDescription);
    /// Inserts by sort order and notifies (29 here, 25 to the container).
    void AddPlug(CPlug4* pin);
    CPlug4* InsertPlugSorted(CPlug4* pin);
    void RemoveAllLines();
    /// The pin at that position, or null outside the range.
    IPlug* GetPlug(int index);
    IPlug* GetPlug(const std::wstring& name);
    IPlug* GetPlug(EDirection direction, EPlugDataType datatype, int n);
    CPlugIO4* GetSparePlug();
    int getPlugIdx(IPlug* pin) const;
    int getPinNumber(IPlug* pin) const { return getPlugIdx(pin); }
    /// The pin's number as the engine counts one side (`dspSide`: audio side).
    int getRuntimePinIndex(IPlug* pin, bool dspSide) const;
    int getParameterIdx(IPlug* pin) const;
    PatchParameter_base* getFirstPatchParam();
    void UpdatePlugEnumLists();
    void SetMute(bool muted);
    void ToggleMute() { SetMute(!muted_); }
    /// Attaches a CPU meter of the module's own, or removes it when one is attached; the engine graph is
    /// rebuilt and the views are told (62). // [GUI thread]
    void AttachDebugger();
    /// The panel rectangle the plug-in GUI shows; all zero when the module's container hides its panel.
    RectL GetAbsolutePanelRect();
    void HighlightLines(int pinIndex, int bits);
    bool HighlightLineTo(CUG* target, int bits);
    void UnHighlight();

    const std::vector<std::unique_ptr<CPlug4>>& plugs() const { return plugs_; }
    int plugCount() const { return static_cast<int>(plugs_.size()); }
    vorn_forms::State<std::string>& titleState() { return title_; }

    /// While set, pins do not propagate value lists (a selection moves into or out of a container).
    static inline bool is_containerizing = false;

    bool excludeFromVst = false;
    bool excludeFromJUCE = false;
    int32_t hoverScopePin = -1;
    /// The CPU meter a debugger attached; not owned.
    cpu_accumulator* cpuAccumulator = nullptr;

protected:
    /// Starts the module's engine-patch element with its attributes; false when the module takes no part.
    bool writeModuleStart(XmlOut& out, ExportFormatType format);
    /// The `Plugs` list of the pins that have something to write, when there is one.
    void writePlugs(XmlOut& out, ExportFormatType format);

private:
    std::vector<std::unique_ptr<CPlug4>> plugs_;
    std::unique_ptr<cpu_accumulator> ownAccumulator_;
    vorn_forms::State<std::string> title_;
    bool muted_ = false;
    RectL structureRect_{};
};

/// A datatype's name as module descriptions write it; empty for unknown codes.
std::wstring datatypeToString(EPlugDataType datatype);
/// A datatype's type in generated module source; empty for unknown codes.
std::wstring datatypeToString2(EPlugDataType datatype);
