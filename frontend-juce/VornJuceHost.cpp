/*
 * Connects a client written against the vorn interfaces to a JUCE component. JuceDrawingFrameHost
 * is the side the client talks to: it answers interface queries, turns invalidations into
 * repaints, tracks capture and creates popups and dialogs. VornJuceHostView is the side JUCE talks
 * to: mouse, key, resize, paint and timer events arrive there, are converted to client points and
 * flag words, and go to the attached client. A client call may detach the client, so input
 * handlers hold a counted reference during the call and fetch the client again before a second
 * one.
 */
#include "frontend-juce/VornJuceHost.h"

#include "frontend-juce/JuceDialogs.h"
#include "frontend-juce/QueryFace.h"

#include <algorithm>
#include <cmath>

namespace morvalent_juce {

// Covers only what the modifier keys tell. Press, Held, DoubleClick and HorizontalWheel depend on
// the kind of event, so the callers add them.
std::int32_t pointerFlags(const juce::ModifierKeys& mods) noexcept {
    std::int32_t flags = pointer_flags::Always;
    if (mods.isLeftButtonDown())
        flags |= pointer_flags::LeftButton;
    if (mods.isRightButtonDown())
        flags |= pointer_flags::RightButton;
    if (mods.isMiddleButtonDown())
        flags |= pointer_flags::MiddleButton;
    if (mods.isShiftDown())
        flags |= pointer_flags::Shift;
    if (mods.isCtrlDown())
        flags |= pointer_flags::Control;
    if (mods.isAltDown())
        flags |= pointer_flags::Alt;
    return flags;
}

// Rounds outward so that partly covered pixels are included. Left 10.2 and right 20.1 give x 10
// and width 21 - 10 = 11; rounding up the plain difference of 9.9 would give 10 and miss the last
// column.
juce::Rectangle<int> outwardBounds(const vorn::drawing::Rect& rect) noexcept {
    const int left = static_cast<int>(std::floor(rect.left));
    const int top = static_cast<int>(std::floor(rect.top));
    return {left, top, static_cast<int>(std::ceil(rect.right)) - left, static_cast<int>(std::ceil(rect.bottom)) - top};
}

// Named keys are looked up before the text character, so Return gives {13, true} whatever it
// types, while a typed 'a' gives {97, false}. A key with neither yields a default VornKey.
VornKey vornKeyOf(const juce::KeyPress& key) noexcept {
    // JUCE's codes of keys without a character carry the X key symbol's low byte, which a
    // client would read as a letter: Left is 'Q', Home 'P'.
    const struct {
        int juceCode;
        std::int32_t value;
    } named[] = {
        {juce::KeyPress::leftKey, 37},      {juce::KeyPress::upKey, 38},     {juce::KeyPress::rightKey, 39},
        {juce::KeyPress::downKey, 40},      {juce::KeyPress::deleteKey, 46}, {juce::KeyPress::backspaceKey, 8},
        {juce::KeyPress::tabKey, 9},        {juce::KeyPress::returnKey, 13}, {juce::KeyPress::escapeKey, 27},
    };
    const int code = key.getKeyCode();
    for (const auto& entry : named)
        if (code == entry.juceCode)
            return {entry.value, true};
    // Control characters (Ctrl+A types 1) and DEL are no text.
    const juce::juce_wchar character = key.getTextCharacter();
    if (character < 32 || character == 127)
        return {};
    return {static_cast<std::int32_t>(character), false};
}

// Gives the keyboard back to the component that last had it in this window. It does nothing when
// the window has no peer or is not showing, or when the window or one of its children already has
// the focus, so a focus taken in the meantime stays where it is.
void returnKeysAfterMenu(juce::Component& component) {
    juce::Component* window = component.getTopLevelComponent();
    juce::ComponentPeer* peer = window != nullptr ? window->getPeer() : nullptr;
    if (peer == nullptr || !window->isShowing() || window->hasKeyboardFocus(true))
        return;
    // JUCE answers with the window's own component when the remembered one is gone or not showing,
    // so there is a component to call.
    peer->getLastFocusedSubcomponent()->grabKeyboardFocus();
}

}  // namespace morvalent_juce

namespace {

// Callers name the interface as T, so an object with several interface bases converts to IUnknown
// through the one they chose. No reference is added here: the pointer carries one that already
// exists, and the receiver takes it over.
template <class T>
vorn::ReturnCode handOut(T* object, vorn::api::IUnknown** returnObject) {
    *returnObject = object;
    return 0;
}

}  // namespace

// ---------------------------------------------------------------- DrawingFrameCommon

void DrawingFrameCommon::doContextMenu(vorn::drawing::Point point, std::int32_t flags) {
    vorn::api::IInputClient* client = contextMenuClient();
    if (client == nullptr)
        return;
    // Held through the press, which may detach it (a double-click that opens another view).
    const vorn_sdk::CountedPtr<vorn::api::IInputClient> pressed(client);
    const vorn::ReturnCode handled = client->onPointerDown(point, flags);
    client = contextMenuClient();  // the press may have detached it
    // The client gets the press first, and a menu follows only if it answers -1, the right button
    // is in the flags and a client is still attached.
    if (handled != -1 || (flags & morvalent_juce::pointer_flags::RightButton) == 0 || client == nullptr)
        return;
    // A rectangle of 120 by 20 with its top left corner at the press: a press at (50, 30) gives
    // 50, 30, 170, 50.
    const vorn::drawing::Rect area{point.x, point.y, point.x + 120.0f, point.y + 20.0f};
    vorn::api::IUnknown* made = nullptr;
    if (createPopupMenu(&area, &made) != 0 || made == nullptr)
        return;
    // createPopupMenu() passes on one reference, which `held` drops on return; `menu` owns a
    // separate one from queryFace().
    const auto held = vorn_sdk::CountedPtr<vorn::api::IUnknown>::adopt(made);
    auto menu = morvalent_juce::queryFace<vorn::api::IPopupMenu>(made);
    if (!menu)
        return;
    // The local references end with this function; the one in currentMenu_ remains until another
    // menu replaces it or it is released. JuceDrawingFrameHost's createPopupMenu() has stored the
    // menu already, but this code does not depend on that.
    setCurrentPopupMenu(menu);
    client->populateContextMenu(point, menu.get());
    menu->showAsync();
}

void DrawingFrameCommon::setCurrentPopupMenu(vorn_sdk::CountedPtr<vorn::api::IPopupMenu> menu) noexcept {
    currentMenu_ = std::move(menu);
}

// ---------------------------------------------------------------- JuceDrawingFrameHost

JuceDrawingFrameHost::JuceDrawingFrameHost(VornJuceHostView* view)
    : factory_(std::make_unique<vorn::jucegfx::Factory>()), view_(view) {}

// Drops the references without telling the client. For the host inside a VornJuceHostView that has
// happened by now, because the view's destructor calls detachClient() before its members go.
JuceDrawingFrameHost::~JuceDrawingFrameHost() {
    redrawClient_.reset();
    factory_.reset();
    inputClient_.reset();
    drawingClient_.reset();
    releaseCurrentPopupMenu();
}

vorn::ReturnCode JuceDrawingFrameHost::queryInterface(const vorn::api::Guid* iid, void** returnInterface) {
    *returnInterface = nullptr;
    // Each cast names its interface because the base classes lie at different addresses and a
    // void* cannot be adjusted afterwards. IUnknown is answered with the IDrawingHost face, so
    // that query gives the same pointer each time. Ids the host does not know go to delegate_ when
    // there is one.
    if (*iid == vorn::api::IDrawingHost::guid || *iid == vorn::api::IUnknown::guid)
        *returnInterface = static_cast<vorn::api::IDrawingHost*>(this);
    else if (*iid == vorn::api::IInputHost::guid)
        *returnInterface = static_cast<vorn::api::IInputHost*>(this);
    else if (*iid == vorn::api::IDialogHost::guid)
        *returnInterface = static_cast<vorn::api::IDialogHost*>(this);
    else if (delegate_ != nullptr)
        return delegate_->queryInterface(iid, returnInterface);
    else
        return vorn::ReturnCodes::NoSupport;
    return 0;
}

// The old client is detached first so that it lets go of this host. The new one may lack some of
// the three faces; a missing face leaves its pointer null, which the users of that pointer check.
// Layout comes last, because a view that already has its size gets no resized() call for the new
// client.
void JuceDrawingFrameHost::attachClient(vorn::api::IUnknown* client) {
    detachClient();
    drawingClient_ = morvalent_juce::queryFace<vorn::api::IDrawingClient>(client);
    inputClient_ = morvalent_juce::queryFace<vorn::api::IInputClient>(client);
    redrawClient_ = morvalent_juce::queryFace<vorn::api::IGraphicsRedrawClient>(client);
    if (drawingClient_)
        drawingClient_->setHost(drawingFace());
    layoutClient();
}

// The client hears that its host is gone while the references still hold it, and only then are
// they dropped. One face is told: the drawing face if there is one, otherwise the input face.
void JuceDrawingFrameHost::detachClient() {
    if (drawingClient_)
        drawingClient_->setHost(nullptr);
    else if (inputClient_)
        inputClient_->setHost(nullptr);
    redrawClient_.reset();
    drawingClient_.reset();
    inputClient_.reset();
}

void JuceDrawingFrameHost::layoutClient() {
    // A view without an area yet is skipped; resized() comes back here once it has one.
    if (!drawingClient_ || view_ == nullptr || view_->getWidth() < 1 || view_->getHeight() < 1)
        return;
    const auto width = static_cast<float>(view_->getWidth());
    const auto height = static_cast<float>(view_->getHeight());
    const vorn::drawing::Size available{width, height};
    vorn::drawing::Size desired{};
    // The client is measured before it is arranged, but `desired` is not used: it is given the
    // whole view whatever it asks for.
    drawingClient_->measure(&available, &desired);
    const vorn::drawing::Rect whole{0.0f, 0.0f, width, height};
    drawingClient_->arrange(&whole);
}

vorn::ReturnCode JuceDrawingFrameHost::invalidateRect(const vorn::drawing::Rect* rect) {
    if (view_ == nullptr)
        return 0;
    // A null rectangle stands for the whole view.
    if (rect == nullptr) {
        view_->repaint();
        return 0;
    }
    view_->repaint(morvalent_juce::outwardBounds(*rect));
    return 0;
}

vorn::ReturnCode JuceDrawingFrameHost::getDrawingFactory(vorn::api::IUnknown** factory) {
    *factory = factory_.get();
    return 0;
}

float JuceDrawingFrameHost::rasterizationScale() const {
    if (view_ == nullptr)
        return 1.0f;
    // Looked up on each call, so a window moved to another screen reports that screen's scale. The
    // `false` says that the bounds are in logical, not physical, pixels.
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect(view_->getScreenBounds(), false);
    return display != nullptr ? static_cast<float>(display->scale) : 1.0f;
}

float JuceDrawingFrameHost::getRasterizationScale() {
    return rasterizationScale();
}

vorn::ReturnCode JuceDrawingFrameHost::setCapture() {
    // captured_ is what getCapture() reports, and it is set even without a view. The view's
    // desktop-wide listener does the delivery, and one that is already running is kept.
    captured_ = true;
    if (view_ != nullptr && !view_->globalCaptureActive())
        view_->beginGlobalCapture();
    return 0;
}

vorn::ReturnCode JuceDrawingFrameHost::getCapture(bool& isCaptured) {
    isCaptured = captured_;
    return 0;
}

vorn::ReturnCode JuceDrawingFrameHost::releaseCapture() {
    captured_ = false;
    if (view_ != nullptr)
        view_->endGlobalCapture();
    return 0;
}

vorn::ReturnCode JuceDrawingFrameHost::createPopupMenu(const vorn::drawing::Rect* rect,
                                                       vorn::api::IUnknown** returnObject) {
    auto* menu = new morvalent_juce::JucePopupMenu(view_, rect != nullptr ? *rect : vorn::drawing::Rect{});
    // The host keeps the created reference; the caller gets one more.
    setCurrentPopupMenu(vorn_sdk::CountedPtr<vorn::api::IPopupMenu>::adopt(menu));
    menu->addRef();
    return handOut<vorn::api::IPopupMenu>(menu, returnObject);
}

vorn::ReturnCode JuceDrawingFrameHost::createTextEdit(const vorn::drawing::Rect* rect,
                                                      vorn::api::IUnknown** returnObject) {
    // The new object's first reference goes to the caller; unlike createPopupMenu(), the host
    // keeps none.
    return handOut<vorn::api::ITextEdit>(
        new morvalent_juce::JuceTextEdit(view_, rect != nullptr ? *rect : vorn::drawing::Rect{}), returnObject);
}

vorn::ReturnCode JuceDrawingFrameHost::createKeyListener(const vorn::drawing::Rect*,
                                                         vorn::api::IUnknown** returnObject) {
    return handOut<vorn::api::IKeyListener>(new morvalent_juce::JuceKeyListener(view_), returnObject);
}

vorn::ReturnCode JuceDrawingFrameHost::createFileDialog(std::int32_t dialogType, vorn::api::IUnknown** returnObject) {
    return handOut<vorn::api::IFileDialog>(new morvalent_juce::JuceFileDialog(view_, dialogType), returnObject);
}

vorn::ReturnCode JuceDrawingFrameHost::createStockDialog(std::int32_t dialogType, const char* title, const char* text,
                                                         vorn::api::IUnknown** returnObject) {
    return handOut<vorn::api::IStockDialog>(new morvalent_juce::JuceStockDialog(view_, dialogType, title, text),
                                            returnObject);
}

vorn::ReturnCode JuceDrawingFrameHost::createColorDialog(vorn::drawing::Color initialColor,
                                                         vorn::api::IUnknown** returnObject) {
    return handOut<vorn::api::IColorDialog>(new morvalent_juce::JuceColorDialog(initialColor), returnObject);
}

// ---------------------------------------------------------------- VornJuceHostView

VornJuceHostView::GlobalForwarder::GlobalForwarder(VornJuceHostView& view) : view_(view) {
    // Listens to the whole desktop for exactly as long as the object exists, so creating and
    // resetting forwarder_ switches the forwarding on and off.
    juce::Desktop::getInstance().addGlobalMouseListener(this);
}

VornJuceHostView::GlobalForwarder::~GlobalForwarder() { juce::Desktop::getInstance().removeGlobalMouseListener(this); }

void VornJuceHostView::GlobalForwarder::mouseMove(const juce::MouseEvent& event) {
    // The client may release the capture during this call, which destroys this forwarder while its
    // handler is still running. Nothing in these handlers may touch a member after calling the
    // view.
    view_.globalMoved(event.getScreenPosition().toFloat(), event.mods);
}

// JUCE sends a gesture's drags and release only to the component that got its press: a
// capturing client would never see a module dragged in from another view let go over it.
bool VornJuceHostView::GlobalForwarder::pressedElsewhere(const juce::MouseEvent& event) const {
    const juce::Component* pressed = event.originalComponent;
    // A gesture that began on the view reaches its own mouseDrag() and mouseUp(), so forwarding it
    // would deliver it twice. One that began on a child belongs to that child.
    return pressed != &view_ && !view_.isParentOf(pressed);
}

void VornJuceHostView::GlobalForwarder::mouseDrag(const juce::MouseEvent& event) {
    if (pressedElsewhere(event))
        view_.globalDragged(event.getScreenPosition().toFloat(), event.mods);
}

void VornJuceHostView::GlobalForwarder::mouseUp(const juce::MouseEvent& event) {
    if (pressedElsewhere(event))
        view_.globalReleased(event.getScreenPosition().toFloat(), event.mods);
}

VornJuceHostView::VornJuceHostView() : frameHost_(this) {
    // An opaque component promises JUCE to cover its whole area, and nothing behind it is drawn.
    // paint() fills the background when there is no client; with one, the client's render() has to
    // cover the clip.
    setOpaque(true);
    setWantsKeyboardFocus(true);
    // Presses take the focus themselves, sparing a key listener child that holds it.
    setMouseClickGrabsKeyboardFocus(false);
    // The redraw tick runs while a client takes it (attachClient): without one it has nothing
    // to do.
}

VornJuceHostView::~VornJuceHostView() {
    // The timer and the global listener stop before the client is detached, so neither calls into
    // a view that is being taken apart.
    stopRedrawTick();
    endGlobalCapture();
    frameHost_.detachClient();
    keyHandler = nullptr;
}

void VornJuceHostView::attachClient(vorn::api::IUnknown* client) {
    frameHost_.attachClient(client);
    if (frameHost_.redrawClient() != nullptr)
        startRedrawTick();
    else
        stopRedrawTick();
    repaint();
}

void VornJuceHostView::detachClient() {
    frameHost_.detachClient();
    stopRedrawTick();
    repaint();
}

void VornJuceHostView::startRedrawTick() {
    if (redrawTickRunning_)
        return;
    redrawTickRunning_ = true;
    // The timer runs in steps of kPumpStepMs, and redrawTick() compares the clock with nextRedraw_
    // to see whether a redraw is due. The first comes one full period from now.
    nextRedraw_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRedrawTickMs);
    startTimer(kPumpStepMs);
}

void VornJuceHostView::stopRedrawTick() {
    if (!redrawTickRunning_)
        return;
    redrawTickRunning_ = false;
    stopTimer();
}

bool VornJuceHostView::onTimer() {
    redrawTick(std::chrono::steady_clock::now());
    return true;
}

void VornJuceHostView::redrawTick(std::chrono::steady_clock::time_point now) {
    if (now < nextRedraw_)
        return;
    constexpr auto period = std::chrono::milliseconds(kRedrawTickMs);
    // Counting from the due time rather than from `now` keeps small delays from adding up. With a
    // period of 30 ms for illustration and a redraw due at 100, a step at 104 sets the next to
    // 130. A step at 170 is already past 130, so the missed redraws are dropped and the next is
    // due at 200.
    nextRedraw_ += period;
    if (now >= nextRedraw_)
        nextRedraw_ = now + period;
    if (auto* client = frameHost_.redrawClient())
        client->preGraphicsRedraw();
}

void VornJuceHostView::beginGlobalCapture() {
    if (globalCaptureActive_)
        return;
    globalCaptureActive_ = true;
    forwarder_.reset();
    forwarder_ = std::make_unique<GlobalForwarder>(*this);
}

void VornJuceHostView::endGlobalCapture() {
    // May be called with no capture running, as the destructor and releaseCapture() do.
    globalCaptureActive_ = false;
    forwarder_.reset();
}

namespace {

vorn::drawing::Point toPoint(juce::Point<float> position) noexcept { return {position.x, position.y}; }

}  // namespace

void VornJuceHostView::pointerPressed(juce::Point<float> position, const juce::ModifierKeys& mods, int clickCount) {
    // A key listener child (a text edit, the module picker) keeps its keys through a press on
    // the view; taking them would close it before the press reaches it.
    if (!hasKeyboardFocus(true))
        grabKeyboardFocus();
    const auto client = frameHost_.heldInputClient();
    if (!client)
        return;
    // A left double-click, for example, arrives as Always, LeftButton, Press, Held and DoubleClick
    // together.
    std::int32_t eventFlags = morvalent_juce::pointerFlags(mods) | morvalent_juce::pointer_flags::Press |
                         morvalent_juce::pointer_flags::Held;
    if (clickCount > 1)
        eventFlags |= morvalent_juce::pointer_flags::DoubleClick;
    // doContextMenu() delivers the press to the client itself, so a right press must not also take
    // the other branch.
    if (mods.isRightButtonDown())
        frameHost_.doContextMenu(toPoint(position), eventFlags);
    else
        client->onPointerDown(toPoint(position), eventFlags);
}

void VornJuceHostView::pointerMoved(juce::Point<float> position, const juce::ModifierKeys& mods) {
    if (const auto client = frameHost_.heldInputClient())
        client->onPointerMove(toPoint(position), morvalent_juce::pointerFlags(mods));
}

// Makes the same client call as pointerMoved(); the Held flag is what tells a drag from a plain
// move.
void VornJuceHostView::pointerDragged(juce::Point<float> position, const juce::ModifierKeys& mods) {
    if (const auto client = frameHost_.heldInputClient())
        client->onPointerMove(toPoint(position),
                              morvalent_juce::pointerFlags(mods) | morvalent_juce::pointer_flags::Held);
}

// During a release JUCE's modifiers still include the button being let go, so the client can see
// which one it was.
void VornJuceHostView::pointerReleased(juce::Point<float> position, const juce::ModifierKeys& mods) {
    if (const auto client = frameHost_.heldInputClient())
        client->onPointerUp(toPoint(position),
                            morvalent_juce::pointerFlags(mods) | morvalent_juce::pointer_flags::Held);
}

void VornJuceHostView::wheelMoved(juce::Point<float> position, const juce::ModifierKeys& mods, float deltaX,
                                  float deltaY) {
    auto client = frameHost_.heldInputClient();
    if (!client)
        return;
    const std::int32_t eventFlags = morvalent_juce::pointerFlags(mods);
    // The wheel delta is scaled by 256 and cut toward zero: 0.5 becomes 128 and -0.25 becomes -64.
    if (deltaY != 0.0f)
        client->onMouseWheel(toPoint(position), eventFlags, static_cast<std::int32_t>(deltaY * 256.0f));
    // The vertical call may have detached the client.
    client = frameHost_.heldInputClient();
    if (deltaX != 0.0f && client)
        client->onMouseWheel(toPoint(position), eventFlags | morvalent_juce::pointer_flags::HorizontalWheel,
                             static_cast<std::int32_t>(deltaX * 256.0f));
}

void VornJuceHostView::globalMoved(juce::Point<float> screenPosition, const juce::ModifierKeys& mods) {
    auto client = frameHost_.heldInputClient();
    if (!client)
        return;
    // A null source component makes JUCE read the point as screen coordinates.
    const juce::Point<float> local = getLocalPoint(nullptr, screenPosition);
    if (getLocalBounds().toFloat().contains(local))
        return;  // the view's own mouseMove has it
    client->onPointerMove(toPoint(local), morvalent_juce::pointerFlags(mods));
}

void VornJuceHostView::globalDragged(juce::Point<float> screenPosition, const juce::ModifierKeys& mods) {
    // Needs no bounds test: pressedElsewhere() has already kept out the gestures the view receives
    // itself, and a capturing client also follows the drag outside the view.
    pointerDragged(getLocalPoint(nullptr, screenPosition), mods);
}

void VornJuceHostView::globalReleased(juce::Point<float> screenPosition, const juce::ModifierKeys& mods) {
    const juce::Point<float> local = getLocalPoint(nullptr, screenPosition);
    // Only a release over the view is passed on; after one elsewhere the client hears nothing from
    // here.
    if (getLocalBounds().toFloat().contains(local))
        pointerReleased(local, mods);
}

void VornJuceHostView::mouseMove(const juce::MouseEvent& event) { pointerMoved(event.position, event.mods); }

void VornJuceHostView::mouseEnter(const juce::MouseEvent&) {
    if (const auto client = frameHost_.heldInputClient())
        client->setHover(true);
}

void VornJuceHostView::mouseExit(const juce::MouseEvent&) {
    if (const auto client = frameHost_.heldInputClient())
        client->setHover(false);
}

void VornJuceHostView::mouseDown(const juce::MouseEvent& event) {
    pointerPressed(event.position, event.mods, event.getNumberOfClicks());
}

void VornJuceHostView::mouseDrag(const juce::MouseEvent& event) { pointerDragged(event.position, event.mods); }

void VornJuceHostView::mouseUp(const juce::MouseEvent& event) { pointerReleased(event.position, event.mods); }

void VornJuceHostView::mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) {
    wheelMoved(event.position, event.mods, wheel.deltaX, wheel.deltaY);
}

void VornJuceHostView::paint(juce::Graphics& g) {
    auto* client = frameHost_.drawingClient();
    if (client == nullptr) {
        g.fillAll(getLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId));
        return;
    }
    g.saveState();
    {
        // Gone before the restore: it gives back the saved state it added.
        vorn::jucegfx::GraphicsContext context(&frameHost_.factory(), g);
        // The clip bounds are the part being repainted, in the view's coordinates. Pushing them as
        // a clip confines the client's drawing to that part, and the pop balances the push before
        // the context goes.
        const juce::Rectangle<int> area = g.getClipBounds();
        const vorn::drawing::Rect clip{static_cast<float>(area.getX()), static_cast<float>(area.getY()),
                                       static_cast<float>(area.getRight()), static_cast<float>(area.getBottom())};
        context.pushAxisAlignedClip(&clip);
        client->render(&context);
        context.popAxisAlignedClip();
    }
    g.restoreState();
}

bool VornJuceHostView::keyPressed(const juce::KeyPress& key) {
    const morvalent_juce::VornKey vorn = morvalent_juce::vornKeyOf(key);
    const bool arrowOrEscape = vorn.named && ((vorn.value >= 37 && vorn.value <= 40) || vorn.value == 27);
    // keyHandler is asked before the client and before the modifier test, so it also sees arrows
    // and Escape with Ctrl or Alt held. If it answers false, the key continues below.
    if (keyHandler && arrowOrEscape && keyHandler(vorn.value))
        return true;
    auto client = frameHost_.heldInputClient();
    const juce::ModifierKeys mods = key.getModifiers();
    // Ctrl and Alt combinations are left unused, so JUCE can offer them to parent components and
    // their shortcuts.
    if (!client || mods.isCtrlDown() || mods.isAltDown())
        return false;
    // Delete and Backspace the client leaves alone go on to the window's keys (Edit > Delete).
    if (vorn.named && (vorn.value == 46 || vorn.value == 8) && !mods.isAnyModifierKeyDown())
        return client->onKeyPress(static_cast<wchar_t>(vorn.value)) >= 0;
    // The text character is tested as well because a named key has a value without typing
    // anything: Left is {37, true}, yet with no character it goes back to JUCE.
    if (vorn.value == 0 || key.getTextCharacter() == 0)
        return false;
    // For typed characters the client's answer is ignored and the key counts as used, unlike
    // Delete and Backspace above.
    client->onKeyPress(static_cast<wchar_t>(vorn.value));
    return true;
}

void VornJuceHostView::resized() { frameHost_.layoutClient(); }

