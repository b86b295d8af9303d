#pragma once
// One module as a box of the structure view: a title above it, one 12-unit
// row per visible pin with the pin circle on the box edge (inputs left,
// outputs right) and the module's own GUI under the rows. The box knows
// where its pins are, which pin the pointer is near, and starts and ends
// wire drags on them.

#include "editor/GraphicsResourceCache.h"
#include "editor/ModuleView.h"
#include "foundation/TimerManager.h"
#include "foundation/drawing_graphics.h"

#include <json/value.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class cpu_accumulator;

namespace MV2 {

struct sharedGraphicResources_struct;

/// One pin row candidate, in display order.
struct pinViewInfo {
    std::string name;
    /// Position in the final list: the pin number used in connections, highlights and hover scopes.
    std::int32_t index = 0;
    /// Pin id of the description; an auto-copied pin keeps the id of the pin it was copied from.
    std::int32_t id = 0;
    /// 0 input (left edge), 1 output (right edge).
    std::uint8_t direction = 0;
    std::uint8_t datatype = 0;
    bool isGuiPin = false;
    /// False for private, no-automation and minimised pins: they get no row.
    bool visible = true;
    bool isContainerIoPlug = false;
    /// The spare pin that duplicates itself when connected.
    bool autoDuplicate = false;
    /// The view model marks the pin partial.
    bool partial = false;
};

/// The pin under the pointer, or none.
struct pinHitInfo {
    std::int32_t index = -1;
    std::int32_t id = -1;
    /// Among the GUI pins of the list, invisible ones counted; -1 for audio-side pins.
    std::int32_t guiPinIndex = -1;
    /// Among the other pins of the list; -1 for GUI pins.
    std::int32_t dspPinIndex = -1;
    /// 0 for a hit on the name; else how far the pointer is from the pin's circle, 12 with no pin near.
    float distance = 0.0f;
    /// False only for a hit on a pin's name zone.
    bool fuzzy = true;
};

class ModuleViewStruct : public ModuleView, public vorn::TimerClient {
public:
    /// Rows are 12 units high; hit zones centre on 5.5, drawing and wire ends on 6.
    static constexpr float kRowHeight = 12.0f;
    static constexpr float kPinHitCentre = 5.5f;
    static constexpr float kPinDrawCentre = 6.0f;

    /// Builds the base from the record, then the pin list, then the GUI. // [GUI thread]
    ModuleViewStruct(Json::Value* moduleRecord, ViewBase* view, std::map<int, ModuleView*>& moduleViews);
    /// Stops the timer before the drawing resources and the base go. // [GUI thread]
    ~ModuleViewStruct() override;

    // ---- layout
    /// Pin rows plus the hosted GUI; at least 12 by 12, width a multiple of 12. // [GUI thread]
    void measure(Size available, Size* desired) override;
    /// Places the hosted GUI under the rows and computes the drawn area. // [GUI thread]
    void arrange(Rect rect) override;
    /// The drawn area with the title, the hosted GUI's own area, CPU meter and hover scope. // [GUI thread]
    Rect getClipArea() override;
    /// Where a wire meets the pin, in view coordinates. // [GUI thread]
    Point getConnectionPoint(CableType type, int pinIndex) override;

    // ---- drawing (ModuleViewStructDraw.cpp)
    void render(Graphics& graphics) override;
    bool hasRenderLayers() const override;
    void renderPluginLayer(Graphics& graphics, int layer) override;
    /// The cached outline, built when the box has none. // [GUI thread]
    vorn::drawing::PathGeometry getOutline(vorn::drawing::Factory& factory) override;
    /// The box's resource set: its own, else the factory's live one, else a new one. // [GUI thread]
    std::shared_ptr<sharedGraphicResources_struct> getDrawingResources(vorn::drawing::Factory& factory);
    /// Text format of the pin names of the box's resource set; empty without a factory. // [GUI thread]
    vorn::drawing::TextFormat getPinTextFormat(vorn::drawing::Factory& factory);
    /// Text format of the title of the box's resource set; empty without a factory. // [GUI thread]
    vorn::drawing::TextFormat getTitleTextFormat(vorn::drawing::Factory& factory);
    /// Builds the outline path (and the side texts) from the rows. // [GUI thread]
    vorn::drawing::PathGeometry CreateModuleOutline(vorn::drawing::Factory& factory);

    // ---- pins
    /// 0 for an index outside the list. // [GUI thread]
    std::uint8_t getPinDatatype(int pinIndex) const;
    /// False for an index outside the list. // [GUI thread]
    bool getPinGuiType(int pinIndex) const;
    /// The pin whose name zone holds the point, else the nearest pin circle outside the box. // [GUI thread]
    pinHitInfo getPinUnderMouse(Point point) const;

    // ---- input
    /// 0 on the box or the GUI; near it the nearer of pin and box distance; else 1000. // [GUI thread]
    float hitTestFuzzy(int flags, Point point) override;
    /// Starts the hover timer, or clears the hover pin and the hover scope. // [GUI thread]
    std::int32_t setHover(bool isHovered) override;
    /// A press near a pin circle starts a wire, with Alt picks up the wire there. // [GUI thread]
    std::int32_t onPointerDown(Point point, int flags) override;
    /// Tracks the pin under the pointer; redraws only when it changes. // [GUI thread]
    std::int32_t onPointerMove(Point point, int flags) override;
    /// Asks the presenter to open the module; its answer. // [GUI thread]
    std::int32_t OnDoubleClicked(Point point, int flags);
    /// A click on a pin name lights up that pin's wires. // [GUI thread]
    void OnClickedButDidntDrag() override;
    bool isVisable() override { return true; }
    using ModuleView::OnCableDrag;
    /// Offers the nearest pin the presenter lets the wire's fixed end reach. // [GUI thread]
    void OnCableDrag(ConnectorViewBase* wire, Point point, float& bestDistance, ModuleView*& bestModule,
                     int& bestPin) override;
    /// A wire whose dragged end is near a pin circle connects there. // [GUI thread]
    bool EndCableDrag(Point point, ConnectorViewBase* wire, int flags) override;

    // ---- GUI pins and engine feedback
    /// Keeps the value and refreshes the hover scope of that pin. // [GUI thread]
    void onPinValue(ModuleView* from, std::int32_t pinIndex, std::int32_t voice, std::int32_t size,
                    const void* data) override;
    std::int32_t pinTransmit(std::int32_t pinIndex, std::int32_t size, const void* data,
                             std::int32_t voice) override;
    /// The structure view's frame, owned by the caller. // [GUI thread]
    std::unique_ptr<IViewChild> createAdorner(ViewBase* view) override;
    bool isMuted() override { return muted; }
    bool isRackModule() override { return false; }
    void OnCpuUpdate(cpu_accumulator* figures) override;
    void SetHoverScopeText(const char* text) override;
    void SetHoverScopeWaveform(std::vector<float>&& points) override;

    /// Counts down to the pointer pause; always keeps running. // [GUI thread]
    bool onTimer() override;
    /// The pointer rested over the box: picks the scope pin. // [GUI thread]
    void onMousePausedOverMe();
    /// Redraws a box-local rectangle. // [GUI thread]
    void invalidateMyRect(Rect local);

    // ---- CPU meter (ModuleViewStructCpu.cpp)
    /// Box-local, centred 12 units above the box. // [GUI thread]
    Rect GetCpuRect() const;
    /// Load history, instance states and current load, in box coordinates. // [GUI thread]
    void RenderCpu(Graphics& graphics);

    // ---- hover scope (ModuleViewStructScope.cpp)
    /// A scope pin is chosen and there is a waveform or a text to show. // [GUI thread]
    bool hasHoverScope() const;
    /// Box-local, beside that pin outside the box; empty for an invisible or unknown pin. // [GUI thread]
    Rect calcScopeRect(int pinIndex) const;
    /// The scope's waveform envelope or text, in box coordinates. // [GUI thread]
    void RenderHoverScope(Graphics& graphics);

    /// Whether the GUI is the nested panel of a container ("Controls on Module" on).
    bool hostsNestedPanel() const noexcept { return nestedPanel_; }

    /// Resource sets by drawing factory, weakly held.
    static GraphicsResourceCache<sharedGraphicResources_struct> drawingResourcesCache;

    std::vector<pinViewInfo> pins;
    float pluginMargin = 2.0f;
    /// Signed adjustment of the pin-name width and text offset.
    std::int32_t textIndent = -1;
    /// View coordinates; set by arrange.
    Rect drawnArea{};
    bool muted = false;
    pinHitInfo hoverPin{};
    pinHitInfo scopePin{};
    bool scopeShowsWaveform = false;
    std::string scopeText;
    std::array<float, 512> scopeRing{};
    std::int32_t scopeRingStart = 0;
    /// Timer ticks left before the pointer counts as paused.
    std::int32_t pauseCountdown = 2;
    Point lastPointer{};
    /// Last value of each GUI pin that passed through the box, by GUI pin index.
    std::map<std::int32_t, std::vector<std::uint8_t>> guiPinValues;
    /// CPU meter source; not owned.
    cpu_accumulator* cpuInfo = nullptr;
    /// The meter's graphs as last made, kept while the histories, the rectangle and the resource
    /// set stay: a stroke reuses the outline it made of the same geometry.
    struct CpuGraphs {
        std::weak_ptr<sharedGraphicResources_struct> resources;
        std::vector<float> peaks;
        std::vector<float> loads;
        std::int32_t newest = -1;
        vorn::drawing::Rect rect{};
        vorn::drawing::PathGeometry peakPath;
        vorn::drawing::PathGeometry loadPath;
    } cpuGraphs;
    std::shared_ptr<sharedGraphicResources_struct> resources;
    vorn::drawing::PathGeometry outline;
    std::string outlineKey;
    /// Input names and output names, one line per row, as drawn beside the edges.
    std::string leftText;
    std::string rightText;

private:
    /// The description's pins, then the record's "Pins" additions, reordered and numbered.
    void buildPinList(const Json::Value& record);
    /// Height of the pin rows.
    float pinsHeight() const;
    /// The hosted GUI's desired size within `available`; false when no GUI object draws.
    bool measureGui(Size available, Size* desired);
    /// The hosted GUI's clip area in its own coordinates; false without one.
    bool guiClipArea(Rect* area);
    /// Redraws the clip area.
    void invalidateClipArea();
    /// Drops the hover scope and its engine request.
    void clearHoverScope();
    /// Follows a GUI pin's new value when the scope shows that pin.
    void refreshScopeFromGuiPin(std::int32_t guiPinIndex);

    bool nestedPanel_ = false;
};

}  // namespace MV2
