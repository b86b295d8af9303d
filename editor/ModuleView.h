#pragma once
// One module instance inside a canvas: it builds the module's GUI object from
// the description, binds whichever interface family the object offers, gives
// it a host object, and is where the module's GUI pins meet the canvas's GUI
// connections.

#include "editor/GuiConnectionMap.h"
#include "editor/ISubView.h"
#include "editor/ViewBase.h"
#include "foundation/vorn_client_api.h"
#include "foundation/vorn_editor_host_api.h"
#include "foundation/vorn_gui_legacy_api.h"
#include "foundation/vorn_gui_module_api.h"
#include "registry/UgDatabase.h"
#include "sdk/GuiPartGuard.h"
#include "sdk/counted_ptr.h"

#include <json/value.h>

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

class Module_Info;
class cpu_accumulator;

namespace morvalent {
class IPinsCallback;
}

namespace MV2 {

class Sdk3Helper;
class VornHelper;

class ModuleView : public ViewChild {
public:
    /// From the module's view-model element; the rectangle keys depend on the parent's view type. // [GUI thread]
    ModuleView(Json::Value* element, ViewBase* parent);
    /// A hidden service module of that type id. // [GUI thread]
    ModuleView(const wchar_t* typeId, ViewBase* parent, int handle);
    /// Releases the GUI object's interfaces, then its host objects. // [GUI thread]
    ~ModuleView() override;
    ModuleView(const ModuleView&) = delete;
    ModuleView& operator=(const ModuleView&) = delete;

    /// One end of a GUI connection as seen from this view.
    using connection = GuiConnection;

    /// The outline the adorner draws; none by default. // [GUI thread]
    virtual vorn::drawing::PathGeometry getOutline(vorn::drawing::Factory& /*factory*/) { return {}; }
    /// Delivers a value to this view's pin and on over its GUI connections; `from` is null for
    /// values not sent over a connection. // [GUI thread]
    std::int32_t setPin(ModuleView* from, std::int32_t fromPin, std::int32_t pin, std::int32_t voice,
                        std::int32_t size, const void* data);
    /// The GUI object emits a value on its pin. // [GUI thread]
    virtual std::int32_t pinTransmit(std::int32_t pin, std::int32_t size, const void* data, std::int32_t voice);
    /// The frame shown around the module while editing, owned by the caller. // [GUI thread]
    virtual std::unique_ptr<IViewChild> createAdorner(ViewBase* view) = 0;
    virtual bool isMuted() { return false; }
    /// The module's CPU figures changed. // [GUI thread]
    virtual void OnCpuUpdate(cpu_accumulator* /*figures*/) {}
    /// New hover-scope text, UTF-8. // [GUI thread]
    virtual void SetHoverScopeText(const char* /*text*/) {}
    /// New hover-scope samples; the view may move them out. // [GUI thread]
    virtual void SetHoverScopeWaveform(std::vector<float>&& /*points*/) {}
    virtual bool isRackModule() = 0;

    void receiveMessageFromAudio(void* message) override;
    /// Erases the reverse entries of this view's connections from its partners. // [GUI thread]
    void preDelete() override;
    /// Arranges at the new rectangle, measuring first when the size changed. // [GUI thread]
    void OnMoved(Rect& rect) override;
    void OnNodesMoved(std::vector<Point>& /*nodes*/) override {}
    void setDirty() override { dirty = true; }
    bool getDirty() override { return dirty; }
    /// Runs the computing GUI object. // [GUI thread]
    void process() override;

    /// Builds the GUI object from the description (current interface first) and binds it. // [GUI thread]
    void Build();
    /// A container module's GUI: the panel of its sub-container, built from the same element into the
    /// same map, driven by a sub-presenter of the canvas's presenter. // [GUI thread]
    void BuildContainer(Json::Value* element, std::map<int, ModuleView*>& guiObjectMap);
    /// A container element carrying the "isKestrumView" key: no GUI object.
    void BuildContainerKestrum(Json::Value* /*element*/, std::map<int, ModuleView*>& /*guiObjectMap*/) {}
    /// Binds every interface the object offers, of either family, and hosts it. // [GUI thread]
    void queryPluginInterfaces(vorn::IMpUnknown* object);
    /// Initialises an older-interface GUI object; values from then on are not recorded. // [GUI thread]
    void initialize();

    bool isPinConnectionActive(std::int32_t pin) const;
    /// Reports every GUI pin of this instance, auto-duplicated copies included. // [GUI thread]
    void listGuiPins(morvalent::IPinsCallback* callback);
    /// The parent's answer; -1 without a parent. // [GUI thread]
    std::int32_t setCaptureFromHost();
    std::int32_t releaseCaptureFromHost();
    bool getCaptureFromHost() const;
    /// Repaints a module-local rectangle of the GUI object; null: the whole view. // [GUI thread]
    void InvalidatePluginRect(const Rect* rect);
    /// The GUI object's desired size may have changed. // [GUI thread]
    void InvalidateMeasure();
    /// A module-local rectangle in the top view's coordinates. // [GUI thread]
    Rect MapPluginRectToView(Rect rect) const;
    vorn::drawing::Matrix3x2 GetTransformToTopView() const;
    /// Draws an older-interface GUI object; nothing until the older drawing bridge exists. // [GUI thread]
    void renderLegacyClient(Graphics& graphics);
    void CreateGraphicsResources() {}

    // Pointer input, tool tips, context menu and patch points. Points come in
    // the parent view's coordinates; the GUI object sees plug-in coordinates.
    /// Tells the GUI object; -1 when it takes no hover. // [GUI thread]
    std::int32_t setHover(bool isHovered) override;
    /// -1 while invisible; 0 inside the layout rectangle, edges included. // [GUI thread]
    std::int32_t hitTest(Point point, int flags) override;
    /// A press: a patch point under the first button starts a patch cable (1);
    /// else the GUI object's answer, 1 when it took the press. // [GUI thread]
    std::int32_t onPointerDown(Point point, int flags) override;
    std::int32_t onPointerMove(Point point, int flags) override;
    std::int32_t onPointerUp(Point point, int flags) override;
    std::int32_t onMouseWheel(Point point, int flags, int delta) override;
    /// The GUI object's text at the point, UTF-8; empty when it has none. // [GUI thread]
    std::string getToolTip(Point point) override;
    /// Lets the GUI object add its items; 0. // [GUI thread]
    std::int32_t populateContextMenu(Point point, vorn::api::IUnknown* sink) override;
    using ViewChild::OnCableDrag;
    /// Offers this view's patch points to a dragged patch cable: a point
    /// strictly nearer than `bestDistance` (squared) that the presenter lets
    /// the cable's fixed end reach becomes the best. // [GUI thread]
    void OnCableDrag(ConnectorViewBase* cable, Point point, float& bestDistance, ModuleView*& bestModule,
                     int& bestPin) override;
    /// The first patch point of that pin in the parent view's coordinates; (0, 0) when none. // [GUI thread]
    Point getConnectionPoint(CableType type, int pin) override;

    /// The canvas this view sits in, or null. // [GUI thread]
    ViewBase* parentView() const noexcept { return parent; }
    /// Runs a call into the GUI object. Once one raises, the module's id is
    /// reported once and the view has no GUI object from then on; false when
    /// the call did not run or raised. // [GUI thread]
    template <class Call>
    bool guiCall(Call&& call) noexcept {
        const bool ran = guard_.call(std::forward<Call>(call));
        if (!ran && guard_.unusable() && !retired_.retired)
            retireGuiObject();
        return ran;
    }

    /// The module's description; null when its id is unknown. Here, so that what a value
    /// relayed through the view touches starts on a cache line of its own:
    Module_Info* moduleInfo = nullptr;
    /// The GUI object's editor face of the current interface.
    vorn_sdk::CountedPtr<vorn::api::IEditor> editor;
    /// The computing face of the GUI object; null for modules that do not compute.
    vorn_sdk::CountedPtr<vorn::api::IEditor2> editor2;
    /// The GUI object's faces of the older interface.
    vorn_sdk::CountedPtr<vorn::IMpUserInterface2> legacyGui2;
    vorn_sdk::CountedPtr<vorn::IMpUserInterface2B> legacyGui2B;
    vorn_sdk::CountedPtr<vorn::IMpUserInterface> legacyGui;
    /// Deliveries into this view running, nested.
    std::int32_t pinNestingDepth = 0;
    /// Set by `initialize`.
    bool initialised = false;
    /// `process` is due.
    bool dirty = true;

private:
    /// Every value that reaches this view's pin, from setPin or relayed over a connection, before
    /// the nesting guard may drop it; views that show the values override it. Private, so that no
    /// override calls this one: once it ran, the view's class has none and values stop calling it
    /// (a view under construction is of its base's class: none takes values then). // [GUI thread]
    virtual void onPinValue(ModuleView* from, std::int32_t pin, std::int32_t voice, std::int32_t size,
                            const void* data);
    /// Set when onPinValue turned out to be this class's own.
    bool pinValuesUnwatched_ = false;
    GuiPartGuard guard_{std::wstring{}};

public:
    /// GUI connections touching this view, by own pin id; equal keys keep insertion order.
    GuiConnectionMap connections;
    /// Host of a current-interface GUI object.
    std::unique_ptr<VornHelper> vornHelper;
    /// Host of an older-interface GUI object.
    std::unique_ptr<Sdk3Helper> sdk3Helper;
    /// The other faces of the current interface.
    vorn_sdk::CountedPtr<vorn::api::IInputClient> inputClient;
    vorn_sdk::CountedPtr<vorn::api::IDrawingClient> drawingClient;
    vorn_sdk::CountedPtr<vorn::api::IDrawingLayer> drawingLayer;
    /// A nested sub-container panel.
    vorn_sdk::CountedPtr<ISubView> subView;
    /// The drawing faces of the older interface.
    vorn_sdk::CountedPtr<vorn_gui_api::IMpGraphics> legacyGraphics;
    vorn_sdk::CountedPtr<vorn_gui_api::IMpGraphics2> legacyGraphics2;
    vorn_sdk::CountedPtr<vorn_gui_api::IMpGraphics3> legacyGraphics3;
    vorn_sdk::CountedPtr<vorn_gui_api::IMpGraphics4> legacyGraphics4;
    /// Ids of the module's GUI input pins.
    std::vector<std::int32_t> inputPinIds;
    /// -1 not yet ordered, -2 being ordered, 0 and up its place in the processing order.
    std::int32_t sortOrder = -1;
    /// Title shown by the structure view, UTF-8.
    std::string title;
    /// Set from "ignoremouse" by the panel.
    bool ignoreMouse = false;
    /// The pointer is over the view.
    bool hover = false;
    /// The GUI object holds the pointer capture.
    bool capturedFromHost = false;
    /// Where the GUI object sits, module-local.
    Rect pluginRect{};
    /// GUI pins of this instance, auto-duplicated copies included; -1 not set.
    std::int32_t pinCount = -1;
    /// Every pin that received or emitted a value before `initialize`, duplicates kept.
    std::vector<std::int32_t> pinsSetBeforeInit;

    /// The description's patch points, plug-in coordinates; empty without a description.
    const std::list<Module_Info::PatchPoint>& patchPointList() const;
    /// A point of the parent view in plug-in coordinates.
    Point pluginPoint(Point point) const;

private:
    using CurrentPointerCall = vorn::ReturnCode (vorn::api::IInputClient::*)(Point, std::int32_t);
    using OlderPointerCall = vorn::ReturnCode (vorn_gui_api::IMpGraphics::*)(std::int32_t, VornDrawing_API::MP1_POINT);
    /// A move or release for whichever interface the GUI object offers; -1 without one.
    std::int32_t pointerToGuiObject(Point point, int flags, CurrentPointerCall current, OlderPointerCall older);
    /// The press once it reached the GUI object; `local` is in plug-in coordinates.
    std::int32_t pressGuiObject(Point local, int flags, std::int32_t miss);

    void lookUpDescription(const std::wstring& typeId);
    /// The second binding phase: the older interface family.
    void bindOlderInterfaces(vorn::IMpUnknown* object);
    /// Hands a value to the GUI object itself; `markDirty` for a value that came in over `setPin`.
    void deliverToGuiObject(std::int32_t pin, std::int32_t voice, std::int32_t size, const void* data,
                            bool markDirty);
    /// Takes a value that passed the nesting guard: delivers it and leaves the value's way on
    /// from `pin` (to every view connected there, except back to `from`'s `fromPin`) to the
    /// routing walk that is running.
    /// `via` is the route it came over, `viaGeneration` the sending view's generation when the
    /// value left it; null and 0 for a value set from outside. With `followSingle`, a view that
    /// has exactly one route on answers it, taken, for the walk to follow at once; else null.
    const GuiConnectionMap::Route* enterRelay(ModuleView* from, std::int32_t fromPin, std::int32_t pin,
                                              std::int32_t voice, std::int32_t size, const void* data,
                                              const GuiConnectionMap::Route* via, std::uint32_t viaGeneration,
                                              bool followSingle);
    /// Takes the routes of the frames the walk started at `base` pushed, depth first.
    static void relayFrom(std::size_t base, std::int32_t voice, std::int32_t size, const void* data);
    /// Takes every face off the view without calling the object: it may still
    /// be running further up the stack. They are released with the view. // [GUI thread]
    void retireGuiObject() noexcept;
    /// Releases the faces in destruction order. // [GUI thread]
    void releaseFaces() noexcept;
    /// Calls `visit(face, retired face)` for every face, in release order.
    template <class Visit>
    void visitFaces(Visit&& visit) noexcept;

    /// The faces of a GUI object that raised.
    struct RetiredFaces {
        bool retired = false;
        vorn_sdk::CountedPtr<ISubView> subView;
        vorn_sdk::CountedPtr<vorn::api::IEditor2> editor2;
        vorn_sdk::CountedPtr<vorn::api::IDrawingLayer> drawingLayer;
        vorn_sdk::CountedPtr<vorn::api::IDrawingClient> drawingClient;
        /// The other faces of the current interface.
    vorn_sdk::CountedPtr<vorn::api::IInputClient> inputClient;
        vorn_sdk::CountedPtr<vorn::api::IEditor> editor;
        vorn_sdk::CountedPtr<vorn_gui_api::IMpGraphics4> legacyGraphics4;
        vorn_sdk::CountedPtr<vorn_gui_api::IMpGraphics3> legacyGraphics3;
        vorn_sdk::CountedPtr<vorn_gui_api::IMpGraphics2> legacyGraphics2;
        vorn_sdk::CountedPtr<vorn_gui_api::IMpGraphics> legacyGraphics;
        vorn_sdk::CountedPtr<vorn::IMpUserInterface2B> legacyGui2B;
        vorn_sdk::CountedPtr<vorn::IMpUserInterface2> legacyGui2;
        vorn_sdk::CountedPtr<vorn::IMpUserInterface> legacyGui;
    };

    RetiredFaces retired_;
};

}  // namespace MV2
