#pragma once
// The drawing interface on JUCE, as the host view hands it to its clients.

#include "frontend-juce/JuceBitmap.h"
#include "frontend-juce/JuceBrushes.h"
#include "frontend-juce/JuceFactory.h"
#include "frontend-juce/JuceGraphicsContext.h"
#include "frontend-juce/JucePathGeometry.h"
#include "frontend-juce/JuceTextFormat.h"
#include "frontend-juce/JuceTransforms.h"
#include "frontend-juce/PixelConversion.h"

#include "foundation/TimerManager.h"
#include "foundation/vorn_client_api.h"
#include "foundation/vorn_dialog_api.h"
#include "foundation/vorn_host_api.h"
#include "sdk/counted_ptr.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

class VornJuceHostView;

namespace morvalent_juce {

/// Pointer flags as the host hands them to its input clients.
namespace pointer_flags {
inline constexpr std::int32_t Press = 0x0001;
inline constexpr std::int32_t Held = 0x0004;  // press, drag and release
inline constexpr std::int32_t LeftButton = 0x0010;
inline constexpr std::int32_t RightButton = 0x0020;
inline constexpr std::int32_t MiddleButton = 0x0040;
inline constexpr std::int32_t Always = 0x2400;
inline constexpr std::int32_t DoubleClick = 0x4000;
inline constexpr std::int32_t HorizontalWheel = 0x8000;
inline constexpr std::int32_t Shift = 0x10000;
inline constexpr std::int32_t Control = 0x20000;
inline constexpr std::int32_t Alt = 0x40000;
}  // namespace pointer_flags

/// 0x2400 with the buttons and modifiers of `mods`. // [GUI thread]
std::int32_t pointerFlags(const juce::ModifierKeys& mods) noexcept;

/// The integer rectangle covering every pixel `rect` touches. // [any thread]
juce::Rectangle<int> outwardBounds(const vorn::drawing::Rect& rect) noexcept;

/// What a key press means to a Vorn client.
struct VornKey {
    /// 37 to 40 the arrows (left, up, right, down), 46 Delete, 8 Backspace, 9 Tab, 13 Enter,
    /// 27 Escape, else the key's text character; 0 for a key with none (Home, End, F1 ...).
    std::int32_t value = 0;
    /// One of the keys above, not a typed character: "%" is 37 too, but no arrow.
    bool named = false;
};

/// The one translation of JUCE's key codes used by the host view and the key listeners. // [any thread]
VornKey vornKeyOf(const juce::KeyPress& key) noexcept;

/// After a pop-up menu closed: when nothing in `component`'s window has the keys, gives them
/// back to what had them before. A click on a menu item hands the X focus to the menu, whose
/// closing leaves it on the root window; JUCE's next grab of the window's focus would then
/// hand the keys to that old holder, behind the back of a field clicked in the meantime. // [GUI thread]
void returnKeysAfterMenu(juce::Component& component);

}  // namespace morvalent_juce

/// The right-click path both front ends' frame hosts share: the press is
/// offered to the client first and only an unhandled right press opens a menu.
class DrawingFrameCommon {
public:
    DrawingFrameCommon() = default;
    DrawingFrameCommon(const DrawingFrameCommon&) = delete;
    DrawingFrameCommon& operator=(const DrawingFrameCommon&) = delete;

    /// A popup menu anchored at `rect`, made the current menu; the caller gets a reference. // [GUI thread]
    virtual vorn::ReturnCode createPopupMenu(const vorn::drawing::Rect* rect, vorn::api::IUnknown** returnObject) = 0;

    /// Offers the press to the client; on -1 with the right button, a 120 by 20
    /// menu at the point that the client fills, kept as the current menu. // [GUI thread]
    void doContextMenu(vorn::drawing::Point point, std::int32_t flags);

    /// The menu of the last createPopupMenu or right click; null before. // [GUI thread]
    vorn::api::IPopupMenu* currentPopupMenu() const noexcept { return currentMenu_.get(); }

protected:
    ~DrawingFrameCommon() = default;
    /// The client the press is offered to; null when none takes input.
    virtual vorn::api::IInputClient* contextMenuClient() const noexcept = 0;
    /// Replaces the current menu, releasing the previous one.
    void setCurrentPopupMenu(vorn_sdk::CountedPtr<vorn::api::IPopupMenu> menu) noexcept;
    void releaseCurrentPopupMenu() noexcept { currentMenu_.reset(); }

private:
    vorn_sdk::CountedPtr<vorn::api::IPopupMenu> currentMenu_;
};

/// The host side a client of a VornJuceHostView talks to. Lives exactly as
/// long as its view: addRef and release answer 1.
class JuceDrawingFrameHost final : public DrawingFrameCommon,
                                   public vorn::api::IDrawingHost,
                                   public vorn::api::IInputHost,
                                   public vorn::api::IDialogHost {
public:
    /// For `view` (may be null: then nothing is repainted and no dialog has a parent). // [GUI thread]
    explicit JuceDrawingFrameHost(VornJuceHostView* view);
    ~JuceDrawingFrameHost();

    vorn::ReturnCode createPopupMenu(const vorn::drawing::Rect* rect, vorn::api::IUnknown** returnObject) override;
    /// Repaints the rectangle rounded outward, or everything for null. // [GUI thread]
    vorn::ReturnCode invalidateRect(const vorn::drawing::Rect* rect) override;
    vorn::ReturnCode invalidateMeasure() override { return 0; }
    /// The view's factory, without a reference. // [GUI thread]
    vorn::ReturnCode getDrawingFactory(vorn::api::IUnknown** factory) override;
    /// The scale of the display showing the view, truncated; 1 off screen. // [GUI thread]
    float getRasterizationScale() override;
    /// The display scale as JUCE reports it; 1.0 off screen. // [GUI thread]
    float rasterizationScale() const;
    vorn::ReturnCode setCapture() override;
    vorn::ReturnCode getCapture(bool& isCaptured) override;
    vorn::ReturnCode releaseCapture() override;
    vorn::ReturnCode createTextEdit(const vorn::drawing::Rect* rect, vorn::api::IUnknown** returnObject) override;
    vorn::ReturnCode createKeyListener(const vorn::drawing::Rect* rect, vorn::api::IUnknown** returnObject) override;
    vorn::ReturnCode createFileDialog(std::int32_t dialogType, vorn::api::IUnknown** returnObject) override;
    vorn::ReturnCode createStockDialog(std::int32_t dialogType, const char* title, const char* text,
                                       vorn::api::IUnknown** returnObject) override;
    vorn::ReturnCode createColorDialog(vorn::drawing::Color initialColor, vorn::api::IUnknown** returnObject) override;
    /// The drawing, input and dialog faces; other ids go to the delegate. // [GUI thread]
    vorn::ReturnCode queryInterface(const vorn::api::Guid* iid, void** returnInterface) override;
    std::int32_t addRef() override { return 1; }
    std::int32_t release() override { return 1; }

    /// Detaches any client, binds `client`'s faces and lays it out. // [GUI thread]
    void attachClient(vorn::api::IUnknown* client);
    /// Tells the client it has no host and drops its faces. // [GUI thread]
    void detachClient();
    /// measure and arrange over the whole view, unless it is empty. // [GUI thread]
    void layoutClient();
    /// Where ids the host does not know are asked; not owned. // [GUI thread]
    void setDelegate(vorn::api::IUnknown* delegate) noexcept { delegate_ = delegate; }

    vorn::api::IDrawingClient* drawingClient() const noexcept { return drawingClient_.get(); }
    vorn::api::IInputClient* inputClient() const noexcept { return inputClient_.get(); }
    /// The input client with a reference of the caller's own, for one event: its handler may
    /// detach it (a double-click that opens another view replaces the whole centre). // [GUI thread]
    vorn_sdk::CountedPtr<vorn::api::IInputClient> heldInputClient() const noexcept { return inputClient_; }
    vorn::api::IGraphicsRedrawClient* redrawClient() const noexcept { return redrawClient_.get(); }
    vorn::jucegfx::Factory& factory() noexcept { return *factory_; }

protected:
    vorn::api::IInputClient* contextMenuClient() const noexcept override { return inputClient_.get(); }

private:
    vorn::api::IDrawingHost* drawingFace() noexcept { return this; }

    vorn_sdk::CountedPtr<vorn::api::IDrawingClient> drawingClient_;
    vorn_sdk::CountedPtr<vorn::api::IInputClient> inputClient_;
    vorn::api::IUnknown* delegate_ = nullptr;
    // Destroyed before the clients are released, as everything made under it must go first.
    std::unique_ptr<vorn::jucegfx::Factory> factory_;
    VornJuceHostView* view_;
    bool captured_ = false;
    vorn_sdk::CountedPtr<vorn::api::IGraphicsRedrawClient> redrawClient_;
};

/// The JUCE component that shows one Vorn GUI client and feeds it input.
class VornJuceHostView : public juce::Component, private vorn::TimerClient {
public:
    /// Moves anywhere on the desktop, for a client holding the capture.
    class GlobalForwarder final : public juce::MouseListener {
    public:
        explicit GlobalForwarder(VornJuceHostView& view);
        ~GlobalForwarder() override;
        void mouseMove(const juce::MouseEvent& event) override;
        /// Drags and the release of a press made in another component, e.g. a browser row.
        void mouseDrag(const juce::MouseEvent& event) override;
        void mouseUp(const juce::MouseEvent& event) override;

    private:
        bool pressedElsewhere(const juce::MouseEvent& event) const;

        VornJuceHostView& view_;
    };

    /// Period of the redraw tick that calls the client's preGraphicsRedraw.
    static constexpr int kRedrawTickMs = 100;
    /// The tick looks at the clock on every step of the program's timer pump, whose steps ride
    /// on the window's vertical blanks: a timer of its own would wake the program ten more times
    /// a second.
    static constexpr int kPumpStepMs = 16;

    /// Opaque, focusable, with no client. // [GUI thread]
    VornJuceHostView();
    ~VornJuceHostView() override;

    /// Shows `client` (its drawing, input and redraw faces); the redraw tick runs while the client
    /// has a redraw face. // [GUI thread]
    void attachClient(vorn::api::IUnknown* client);
    /// Shows only the background again, and stops the redraw tick. // [GUI thread]
    void detachClient();
    /// Whether the redraw tick runs. // [GUI thread]
    bool redrawTickRunning() const { return redrawTickRunning_; }
    /// One step of the tick at `now`: calls the client when a period has passed since the last
    /// call was due; after a stall, one call and a fresh count. // [GUI thread]
    void redrawTick(std::chrono::steady_clock::time_point now);
    /// Starts forwarding desktop-wide moves, once. // [GUI thread]
    void beginGlobalCapture();
    /// Stops forwarding them. // [GUI thread]
    void endGlobalCapture();
    /// Whether a forwarder is registered. // [GUI thread]
    bool globalCaptureActive() const noexcept { return globalCaptureActive_; }

    /// Sees arrow keys (37-40) and Escape (27) before the client; true when used.
    std::function<bool(int)> keyHandler;

    JuceDrawingFrameHost& frameHost() noexcept { return frameHost_; }

    // The input paths of the JUCE callbacks, on plain values. // [GUI thread]
    void pointerPressed(juce::Point<float> position, const juce::ModifierKeys& mods, int clickCount);
    void pointerMoved(juce::Point<float> position, const juce::ModifierKeys& mods);
    void pointerDragged(juce::Point<float> position, const juce::ModifierKeys& mods);
    void pointerReleased(juce::Point<float> position, const juce::ModifierKeys& mods);
    void wheelMoved(juce::Point<float> position, const juce::ModifierKeys& mods, float deltaX, float deltaY);
    /// A move at `screenPosition` seen by the forwarder; ignored inside the view. // [GUI thread]
    void globalMoved(juce::Point<float> screenPosition, const juce::ModifierKeys& mods);
    /// A drag of a press made in another component, wherever it is. // [GUI thread]
    void globalDragged(juce::Point<float> screenPosition, const juce::ModifierKeys& mods);
    /// The release of a press made in another component; only inside the view. // [GUI thread]
    void globalReleased(juce::Point<float> screenPosition, const juce::ModifierKeys& mods);

    void mouseMove(const juce::MouseEvent& event) override;
    void mouseEnter(const juce::MouseEvent& event) override;
    void mouseExit(const juce::MouseEvent& event) override;
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    void paint(juce::Graphics& g) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void resized() override;

private:
    bool onTimer() override;
    void startRedrawTick();
    void stopRedrawTick();

    JuceDrawingFrameHost frameHost_;
    bool globalCaptureActive_ = false;
    bool redrawTickRunning_ = false;
    std::chrono::steady_clock::time_point nextRedraw_{};
    std::unique_ptr<GlobalForwarder> forwarder_;
};

