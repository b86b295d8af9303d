// An older drawing-GUI object as a layer child: what the adaptor passes to it,
// what its host (the adaptor's client) answers, and what happens without the
// older object's faces or the adaptor's hosts.
#include "editor/Pile.h"
#include "editor/SDK3Adaptor.h"
#include "fake_dialog_host.h"
#include "foundation/vorn_gui_legacy_dialogs.h"
#include "layer_doubles.h"
#include "sdk/mp_sdk_gui.h"
#include "sdk/mp_string.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

using layers::join;
using layers::only;
using layers::Log;
using layers::text;
using vorn::ReturnCode;
using vorn::drawing::Point;
using vorn::drawing::Rect;
using vorn::drawing::Size;
using VornDrawing_API::MP1_POINT;
using VornDrawing_API::MP1_RECT;
using VornDrawing_API::MP1_SIZE;

// Puts recording doubles on both sides of the adaptor: an older object as its client, and a window
// with drawing, input and dialog faces as its host. Most calls that come out on either side land
// in one shared log, so an expected log checks order as well as arguments. The fixture starts with
// neither client nor host; tests add them with attach and setHost, and clear the log after the
// steps they don't want to see. The order matters, since attaching to an adaptor that already has
// bounds triggers extra layout calls.
std::string text(MP1_POINT p) { return text(Point{p.x, p.y}); }
// Goes through the current rectangle type, so older and current rectangles print in the same form,
// such as {10,20,110,220}.
std::string text(MP1_RECT r) { return text(Rect{r.left, r.top, r.right, r.bottom}); }

/// Which faces the older object offers.
struct Offers {
    // Covers both the version 3 and version 4 graphics ids, which get the same face.
    bool graphics = true;
    bool keys = true;
    bool redraw = true;
    // Decides whether ids not answered by the switches above reach the SDK base class; when it is
    // off, they fail with -2.
    bool gui2 = true;
};

/// An older GUI object on the SDK's version-2 base, noting every call as "gui.<call> <args>".
class OlderGui final : public MpGuiBase2,
                       public vorn_gui_api::IMpGraphics4,
                       public vorn_gui_api::IMpKeyClient,
                       public legacy::IGraphicsRedrawClient {
public:
    OlderGui(Log& shared, Offers offered = {}) : log(shared), offers(offered) {}

    // An id whose own switch is off is not refused at once: it falls through to the base class as
    // long as gui2 is on. The output is nulled first, so a miss here leaves no stale pointer
    // behind.
    ReturnCode queryInterface(const vorn::MpGuid& iid, void** out) override {
        *out = nullptr;
        vorn::IMpUnknown* face = nullptr;
        if (offers.graphics && (iid == vorn_gui_api::IMpGraphics4::guid || iid == vorn_gui_api::IMpGraphics3::guid))
            face = static_cast<vorn_gui_api::IMpGraphics4*>(this);
        else if (offers.keys && iid == vorn_gui_api::IMpKeyClient::guid)
            face = static_cast<vorn_gui_api::IMpKeyClient*>(this);
        else if (offers.redraw && iid == legacy::IGraphicsRedrawClient::guid)
            face = static_cast<legacy::IGraphicsRedrawClient*>(this);
        else if (offers.gui2)
            return MpGuiBase2::queryInterface(iid, out);
        if (face == nullptr)
            return -2;
        // Each hit counts as a reference owned by the asker.
        face->addRef();
        *out = face;
        return 0;
    }
    // One count serves every face of the object. The last release writes "~gui" before deleting,
    // which is how tests see when the object dies.
    std::int32_t addRef() override { return ++references; }
    std::int32_t release() override {
        const std::int32_t left = --references;
        if (left == 0) {
            log.push_back("~gui");
            delete this;
        }
        return left;
    }

    // Keeps the host pointer without counting it, and logs what the base class answered, so a
    // successful call reads "gui.setHost 0".
    ReturnCode setHost(vorn::IMpUnknown* h) override {
        host = h;
        const ReturnCode result = MpGuiBase2::setHost(h);
        log.push_back(join("gui.setHost ", std::to_string(result)));
        return result;
    }
    ReturnCode initialize() override { return note("gui.initialize"); }
    // With no items set, the base class answers, which lets one double cover both the default menu
    // and an object with its own entries.
    ReturnCode populateContextMenu(float x, float y, vorn::IMpUnknown* sink) override {
        if (menuItems.empty())
            return MpGuiBase2::populateContextMenu(x, y, sink);
        auto items = vorn_sdk::queryCounted<vorn::IMpContextItemSink>(sink, vorn::IMpContextItemSink::guid);
        for (const auto& [item, id] : menuItems)
            items->AddItem(item.c_str(), id, 0);
        return 0;
    }
    ReturnCode onContextMenu(std::int32_t id) override { return note(join("gui.onContextMenu ", std::to_string(id))); }

    ReturnCode measure(MP1_SIZE available, MP1_SIZE* desired) override {
        // The size is printed as a point, so 100 by 200 reads "(100,200)".
        log.push_back(join("gui.measure ", text(MP1_POINT{available.width, available.height})));
        *desired = wanted;
        return 0;
    }
    ReturnCode arrange(MP1_RECT r) override { return note(join("gui.arrange ", text(r))); }
    ReturnCode OnRender(VornDrawing_API::IMpDeviceContext* context) override {
        // The draw callback runs before the entry is noted, so anything it logs comes ahead of
        // "gui.OnRender".
        rendered = context;
        if (draw)
            draw(context);
        return note("gui.OnRender");
    }
    // When raises is set, the call throws before it logs, so it leaves no entry.
    ReturnCode onPointerDown(std::int32_t flags, MP1_POINT p) override {
        if (raises)
            throw std::runtime_error("broken");
        return pointer("onPointerDown", flags, p);
    }
    ReturnCode onPointerMove(std::int32_t flags, MP1_POINT p) override { return pointer("onPointerMove", flags, p); }
    ReturnCode onPointerUp(std::int32_t flags, MP1_POINT p) override { return pointer("onPointerUp", flags, p); }
    ReturnCode hitTest(MP1_POINT) override { return 0; }
    ReturnCode getToolTip(MP1_POINT, vorn::IString*) override { return -1; }
    ReturnCode getToolTip(float, float, vorn::IMpUnknown*) override { return -1; }
    ReturnCode hitTest2(std::int32_t, MP1_POINT) override { return 0; }
    ReturnCode onMouseWheel(std::int32_t flags, std::int32_t delta, MP1_POINT p) override {
        // The delta is joined to the call name, so the entry lists delta, flags and point in that
        // order: "gui.onMouseWheel -512 32768 (9,10)".
        return pointer(join("onMouseWheel ", std::to_string(delta)).c_str(), flags, p);
    }
    ReturnCode setHover(bool) override { return 0; }
    ReturnCode getClipArea(MP1_RECT* r) override {
        *r = {-5, -5, 50, 50};
        // An unusual code, so a test can tell that the adaptor passes the result on and does not
        // replace it with 0.
        return 3;
    }
    // The cast to char keeps only plain ASCII characters readable, which is enough for the keys
    // used here.
    ReturnCode OnKeyPress(wchar_t c) override { return note(join("gui.OnKeyPress ", std::string(1, static_cast<char>(c)))); }
    void preGraphicsRedraw() override { log.push_back("gui.preGraphicsRedraw"); }

    vorn::IMpUnknown* root() { return static_cast<vorn_gui_api::IMpGraphics4*>(this); }
    /// The host face the object was given, as its graphics host.
    vorn_gui::IMpGraphicsHost* graphicsHost() {
        // The counted holder ends with this statement, so the returned pointer carries no
        // reference and is only good while the host lives.
        return vorn_sdk::queryCounted<vorn_gui::IMpGraphicsHost>(host, vorn_gui::MV_IID_GRAPHICS_HOST).get();
    }

    Log& log;
    Offers offers;
    // The creator owns this first reference and has to release it once someone else holds the
    // object.
    std::int32_t references = 1;
    vorn::IMpUnknown* host = nullptr;
    MP1_SIZE wanted{30, 40};
    VornDrawing_API::IMpDeviceContext* rendered = nullptr;
    std::vector<std::pair<std::string, std::int32_t>> menuItems;
    bool raises = false;
    std::function<void(VornDrawing_API::IMpDeviceContext*)> draw;  ///< run inside OnRender

private:
    ReturnCode note(const std::string& entry) {
        log.push_back(entry);
        return 0;
    }
    // Answers 1 where the other calls answer 0, so tests can see the object's own result come back
    // through the adaptor.
    ReturnCode pointer(const char* call, std::int32_t flags, MP1_POINT p) {
        log.push_back(join("gui.", call, " ", std::to_string(flags), " ", text(p)));
        return 1;
    }
};

/// A device context that answers its own id and notes clears with their red part.
class Context final : public recording::RenderTarget {
public:
    explicit Context(Log& shared) : log(shared) {}
    ReturnCode pushAxisAlignedClip(const Rect* r) override {
        log.push_back(join("pushClip ", text(*r)));
        return 0;
    }
    ReturnCode popAxisAlignedClip() override {
        log.push_back("popClip");
        return 0;
    }
    // Answers the root id and the device context id with the same face. Hits are not counted, as
    // the context is a local of the test that uses it.
    ReturnCode queryInterface(const vorn::api::Guid* iid, void** out) override {
        const bool mine = *iid == vorn::drawing::api::IDeviceContext::guid || *iid == vorn::api::IUnknown::guid;
        *out = mine ? static_cast<vorn::drawing::api::IDeviceContext*>(this) : nullptr;
        return mine ? 0 : -2;
    }
    ReturnCode clear(const vorn::drawing::Color* c) override {
        log.push_back(join("clear ", std::to_string(c->r), ",", std::to_string(c->g), ",", std::to_string(c->b), ",",
                           std::to_string(c->a)));
        return 0;
    }
    Log& log;
};

/// A current factory that makes nothing and notes what it is asked for.
class CurrentFactory final : public vorn::drawing::api::IFactory {
public:
    ReturnCode queryInterface(const vorn::api::Guid*, void** out) override {
        *out = nullptr;
        return -2;
    }
    // The count is fixed because the factory is a plain member of FactoryRoot and is never deleted
    // through release.
    std::int32_t addRef() override { return 1; }
    std::int32_t release() override { return 1; }
    ReturnCode createPathGeometry(vorn::drawing::api::IPathGeometry** out) override { return none("createPathGeometry", out); }
    ReturnCode createTextFormat(const char*, vorn::drawing::FontWeight, vorn::drawing::FontStyle,
                                vorn::drawing::FontStretch, float, std::int32_t,
                                vorn::drawing::api::ITextFormat** out) override {
        return none("createTextFormat", out);
    }
    ReturnCode createImage(std::int32_t, std::int32_t, std::int32_t, vorn::drawing::api::IBitmap** out) override {
        return none("createImage", out);
    }
    ReturnCode loadImageU(const char*, vorn::drawing::api::IBitmap** out) override { return none("loadImageU", out); }
    ReturnCode createStrokeStyle(const vorn::drawing::StrokeStyleProperties*, const float*, std::int32_t,
                                 vorn::drawing::api::IStrokeStyle** out) override {
        return none("createStrokeStyle", out);
    }
    ReturnCode getFontFamilyName(std::int32_t, vorn::api::IString*) override { return -1; }
    ReturnCode getPlatformPixelFormat(std::int32_t*) override { return -1; }
    ReturnCode createRichTextFormat(const char*, float, const char*, std::int32_t, vorn::drawing::TextAlignment,
                                    vorn::drawing::ParagraphAlignment, vorn::drawing::WordWrapping, float, float,
                                    vorn::drawing::api::IRichTextFormat** out) override {
        return none("createRichTextFormat", out);
    }
    ReturnCode createCpuRenderTarget(vorn::drawing::SizeU, std::int32_t, vorn::drawing::api::IBitmapRenderTarget** out,
                                     float) override {
        return none("createCpuRenderTarget", out);
    }

    // Names of the creation calls that arrived, in order. This is what tests check, since no
    // resource is ever made.
    std::vector<std::string> asked;

private:
    // Shared ending of the creation calls: notes the name, nulls the output and fails with -1.
    template <class T>
    ReturnCode none(const char* call, T** out) {
        asked.emplace_back(call);
        *out = nullptr;
        return -1;
    }
};

/// What a window hands out as its drawing factory: the current factory, and
/// with `native` also an older factory of its own.
class FactoryRoot final : public vorn::api::IUnknown {
public:
    // With native off, the older factory id misses with -2, leaving only the current factory to be
    // found. That switch selects between the bridge and the window's own older factory.
    ReturnCode queryInterface(const vorn::api::Guid* iid, void** out) override {
        *out = nullptr;
        if (*iid == vorn::drawing::api::IFactory::guid)
            *out = static_cast<vorn::drawing::api::IFactory*>(&current);
        else if (*iid == VornDrawing_API::MV_IID_FACTORY2_MPGUI && native)
            *out = static_cast<VornDrawing_API::IMpFactory2*>(&olderOwn);
        else if (*iid == vorn::api::IUnknown::guid)
            *out = this;
        return *out != nullptr ? 0 : -2;
    }
    std::int32_t addRef() override { return 1; }
    std::int32_t release() override { return 1; }

    CurrentFactory current;
    // Declared after current because it is built on that member's address, and destroyed before
    // it.
    mv::VornToSDK3Factory olderOwn{&current};
    bool native = false;
};

/// The window: drawing and input host of its own, dialogs from a FakeDialogHost.
class Window final : public vorn::api::IDrawingHost, public vorn::api::IInputHost {
public:
    Window(Log& shared, dialogs::FakeDialogHost* dialogHost) : log(shared), dialogs(dialogHost) {}

    ReturnCode queryInterface(const vorn::api::Guid* iid, void** out) override {
        // The dialog id is answered by the dialog host itself, so the face and its reference
        // belong to that object and must be released there, not on the window.
        if (*iid == vorn::api::IDialogHost::guid && dialogs != nullptr)
            return dialogs->queryInterface(iid, out);
        vorn::api::IUnknown* face = nullptr;
        if (*iid == vorn::api::IDrawingHost::guid || *iid == vorn::api::IUnknown::guid)
            face = static_cast<vorn::api::IDrawingHost*>(this);
        else if (*iid == vorn::api::IInputHost::guid)
            face = static_cast<vorn::api::IInputHost*>(this);
        return MV2::answerFace(out, face);
    }
    std::int32_t addRef() override { return ++references; }
    // Never deletes: the windows are fixture members or locals. The count therefore starts at 0
    // and tracks only what others hold.
    std::int32_t release() override { return --references; }

    // Hands the factory out with a reference added, or fails with -1 while the test has not set
    // one.
    ReturnCode getDrawingFactory(vorn::api::IUnknown** out) override {
        *out = factory;
        if (factory != nullptr)
            factory->addRef();
        return factory != nullptr ? 0 : -1;
    }
    ReturnCode invalidateRect(const Rect* r) override {
        // Stores the address, not a copy, so a test can check that the very same rectangle
        // arrived; null is kept too.
        invalidated = r;
        log.push_back(join("window.invalidateRect ", text(r)));
        return 0;
    }
    ReturnCode invalidateMeasure() override { return 0; }
    float getRasterizationScale() override { return 1.0f; }
    ReturnCode setCapture() override {
        captured = true;
        return 0;
    }
    ReturnCode getCapture(bool& c) override {
        c = captured;
        return 0;
    }
    ReturnCode releaseCapture() override {
        captured = false;
        return 0;
    }

    vorn::api::IUnknown* root() { return static_cast<vorn::api::IDrawingHost*>(this); }

    Log& log;
    dialogs::FakeDialogHost* dialogs;
    vorn::api::IUnknown* factory = nullptr;
    const Rect* invalidated = nullptr;
    bool captured = false;
    std::int32_t references = 0;
};

class SDK3AdaptorTest : public ::testing::Test {
protected:
    // Runs before the members are destroyed, so the log and window still exist while the adaptor
    // and its object go away. A test that releases the adaptor itself must set the pointer to
    // null, or it would be released twice here.
    ~SDK3AdaptorTest() override {
        if (adaptor != nullptr)
            adaptor->release();
    }

    /// An adaptor around a new older object offering `offers`.
    OlderGui* attach(Offers offers = {}) {
        gui = new OlderGui(log, offers);
        // The object goes in as a bare root interface, so its Offers decide which faces the
        // adaptor can find. Calling attach again puts a new object in place of the earlier one.
        adaptor->attachClient(gui->root());
        gui->release();  // the adaptor's references keep it
        return gui;
    }
    vorn_gui::IMpGraphicsHost& client() { return adaptor->client(); }

    // Declared before the dialog host and the window because both are constructed with it and must
    // be gone before it is.
    Log log;
    FactoryRoot root;
    dialogs::FakeDialogHost dialogHost{log, "dialogs"};
    Window window{log, &dialogHost};
    SDK3Adaptor* adaptor = new SDK3Adaptor();
    OlderGui* gui = nullptr;
};

TEST_F(SDK3AdaptorTest, WithoutGraphicsItDrawsRedOverItsBoundsMeasuresToWhatIsAvailableAndTakesNoInput) {
    // Keys are switched off as well, because the key face is separate from the graphics face and
    // would otherwise still take onKeyPress.
    attach(Offers{.graphics = false, .keys = false});
    const Rect bounds{10, 20, 110, 220};
    EXPECT_EQ(adaptor->arrange(&bounds), 0);
    log.clear();
    Context context(log);
    EXPECT_EQ(adaptor->render(&context), 0);
    // The clip has to surround the clear, which would otherwise paint the whole target red and not
    // just the arranged bounds.
    EXPECT_EQ(log, (Log{"pushClip {10,20,110,220}", "clear 1.000000,0.000000,0.000000,1.000000", "popClip"}));

    const Size available{300, 200};
    Size desired{};
    EXPECT_EQ(adaptor->measure(&available, &desired), 0);
    EXPECT_EQ(desired.width, 300);
    EXPECT_EQ(desired.height, 200);
    EXPECT_EQ(adaptor->onPointerDown({1, 1}, 0x10), -1);
    EXPECT_EQ(adaptor->onPointerMove({1, 1}, 0), -1);
    EXPECT_EQ(adaptor->onPointerUp({1, 1}, 0), -1);
    EXPECT_EQ(adaptor->onMouseWheel({1, 1}, 0, 256), -1);
    EXPECT_EQ(adaptor->onKeyPress(L'a'), -1);
}

TEST_F(SDK3AdaptorTest, AttachingHostsAndInitialisesTheObjectButMeasuresItOnlyOnceBoundsAreKnown) {
    attach();
    EXPECT_EQ(log, (Log{"gui.setHost 0", "gui.initialize"}));
    EXPECT_EQ(gui->graphicsHost(), static_cast<vorn_gui::IMpGraphicsHost*>(&adaptor->client()));

    log.clear();
    const Rect bounds{10, 20, 110, 220};
    adaptor->arrange(&bounds);
    // Only arrange is forwarded here; measure is called by the adaptor on its own only when an
    // object joins after the bounds are known.
    EXPECT_EQ(log, (Log{"gui.arrange {10,20,110,220}"}));

    // An object attached to an arranged adaptor is measured and arranged at once.
    adaptor->release();
    adaptor = new SDK3Adaptor();
    adaptor->arrange(&bounds);
    // Drops the "~gui" entry left by the first object when its adaptor was released.
    log.clear();
    attach();
    // The size offered to measure is the extent of the bounds: 110 - 10 = 100 wide and 220 - 20 =
    // 200 high.
    EXPECT_EQ(log, (Log{"gui.setHost 0", "gui.initialize", "gui.measure (100,200)", "gui.arrange {10,20,110,220}"}));
}

TEST_F(SDK3AdaptorTest, InputAndLayoutPassThroughUnchanged) {
    attach();
    log.clear();
    EXPECT_EQ(adaptor->onPointerDown({3, 4}, 0x10), 1);
    EXPECT_EQ(adaptor->onPointerMove({5, 6}, 0x20), 1);
    EXPECT_EQ(adaptor->onPointerUp({7, 8}, 0x10010), 1);
    // The two interfaces order these arguments differently: the adaptor takes point, flags, delta,
    // while the older object takes flags, delta, point.
    EXPECT_EQ(adaptor->onMouseWheel({9, 10}, 0x8000, -512), 1);
    EXPECT_EQ(adaptor->onKeyPress(L'q'), 0);
    adaptor->preGraphicsRedraw();
    // Flags are logged in decimal: 0x10 is 16, 0x20 is 32, 0x10010 is 65536 + 16 = 65552 and
    // 0x8000 is 32768.
    EXPECT_EQ(log, (Log{"gui.onPointerDown 16 (3,4)", "gui.onPointerMove 32 (5,6)", "gui.onPointerUp 65552 (7,8)",
                        "gui.onMouseWheel -512 32768 (9,10)", "gui.OnKeyPress q", "gui.preGraphicsRedraw"}));

    const Size available{300, 200};
    Size desired{};
    EXPECT_EQ(adaptor->measure(&available, &desired), 0);
    // The 30 by 40 is the object's wanted size; without a graphics face the answer would have been
    // the 300 by 200 on offer.
    EXPECT_EQ(desired.width, 30);
    EXPECT_EQ(desired.height, 40);
    Rect clip{};
    EXPECT_EQ(adaptor->getClipArea(&clip), 3);
    EXPECT_EQ(text(clip), "{-5,-5,50,50}");
}

TEST_F(SDK3AdaptorTest, AnObjectThatRaisesIsSetAsideAndDrawnAsMissing) {
    attach();
    gui->raises = true;
    // The exception stops at the adaptor and turns into the -1 that also means no object took the
    // input.
    EXPECT_EQ(adaptor->onPointerDown({3, 4}, 0x10), -1);
    log.clear();
    // This call would not throw and would answer 1 if it reached the object, so the -1 shows that
    // the adaptor no longer calls it.
    EXPECT_EQ(adaptor->onPointerMove({3, 4}, 0), -1);
    Context context(log);
    EXPECT_EQ(adaptor->render(&context), 0);
    EXPECT_EQ(only(log, "clear").size(), 1u);
    EXPECT_TRUE(only(log, "gui.").empty());
}

TEST_F(SDK3AdaptorTest, TheRootIdGivesTheRedrawFaceAndTheOtherIdsTheirFaces) {
    // Each face of a multiply derived object can have its own address, so the expected pointers
    // are cast to the exact interface before being stored as void*.
    struct Case {
        const vorn::api::Guid* id;
        void* face;
    } cases[] = {
        {&vorn::api::IUnknown::guid, static_cast<vorn::api::IGraphicsRedrawClient*>(adaptor)},
        {&vorn::api::IGraphicsRedrawClient::guid, static_cast<vorn::api::IGraphicsRedrawClient*>(adaptor)},
        {&vorn::api::IEditor::guid, static_cast<vorn::api::IEditor*>(adaptor)},
        {&vorn::api::IInputClient::guid, static_cast<vorn::api::IInputClient*>(adaptor)},
        {&vorn::api::IDrawingClient::guid, static_cast<vorn::api::IDrawingClient*>(adaptor)},
        {&vorn_gui_api::IMpGraphics4::guid, nullptr},
    };
    for (const Case& c : cases) {
        // Starts as a non-null value so that a miss can be seen to write null.
        void* face = adaptor;
        EXPECT_EQ(adaptor->queryInterface(c.id, &face), c.face != nullptr ? 0 : -2);
        EXPECT_EQ(face, c.face);
        // Gives back the reference each hit added; the count check after the loop depends on it.
        if (face != nullptr)
            adaptor->release();
    }
    // The adaptor starts with one reference, so one more makes 2 only if the loop left the count
    // balanced.
    EXPECT_EQ(adaptor->addRef(), 2) << "every hit was counted and given back";
    adaptor->release();
}

TEST_F(SDK3AdaptorTest, TheClientAnswersItsFacesAndForwardsTheHostIds) {
    SDK3AdaptorClient& host = adaptor->client();
    struct Case {
        vorn::MpGuid id;
        void* face;
    } cases[] = {
        {vorn::MP_IID_UI_HOST2, static_cast<vorn::IMpUserInterfaceHost2*>(&host)},
        {vorn_gui::MV_IID_GRAPHICS_HOST, static_cast<vorn_gui::IMpGraphicsHost*>(&host)},
        {vorn_gui::MV_IID_GRAPHICS_HOST_BASE, static_cast<vorn_gui::IMpGraphicsHost*>(&host)},
        {vorn::api::IUnknown::guid, static_cast<vorn_gui::IMpGraphicsHost*>(&host)},
        {legacy::IGraphicsRedrawClient::guid, static_cast<legacy::IGraphicsRedrawClient*>(&host)},
        {vorn::MP_IID_UI_HOST, nullptr},
        {vorn::api::IDialogHost::guid, nullptr},  // no host yet
    };
    for (const Case& c : cases) {
        void* face = &host;
        EXPECT_EQ(host.queryInterface(c.id, &face), c.face != nullptr ? 0 : -2);
        EXPECT_EQ(face, c.face);
    }
    // From here on the same dialog id that just missed is answered by the host.
    adaptor->setHost(window.root());
    void* face = nullptr;
    EXPECT_EQ(host.queryInterface(vorn::api::IDialogHost::guid, &face), 0);
    // The pointer is the dialog host's own face, so the client forwards the question and wraps
    // nothing around the answer. The reference is therefore released on the dialog host, and below
    // on the window.
    EXPECT_EQ(face, static_cast<vorn::api::IDialogHost*>(&dialogHost));
    dialogHost.release();
    EXPECT_EQ(host.queryInterface(vorn::api::IDrawingHost::guid, &face), 0);
    EXPECT_EQ(face, static_cast<vorn::api::IDrawingHost*>(&window));
    window.release();
}

TEST_F(SDK3AdaptorTest, CaptureAndRepaintGoToTheWindowAndWriteNothingBeforeThereIsOne) {
    attach();
    auto& host = client();
    // The 7 is neither of the values the call writes on success, so it shows that the output stays
    // untouched without a host.
    std::int32_t captured = 7;
    EXPECT_EQ(host.getCapture(captured), -1);
    EXPECT_EQ(captured, 7);
    EXPECT_EQ(host.setCapture(), -1);
    EXPECT_EQ(host.releaseCapture(), -1);
    EXPECT_EQ(host.invalidateRect(nullptr), -1);

    adaptor->setHost(window.root());
    // The window's own call succeeds with false; the client turns that into 0 in the output and -1
    // as the result. Once captured, it gives 1 and 0.
    EXPECT_EQ(host.getCapture(captured), -1);
    EXPECT_EQ(captured, 0);
    EXPECT_EQ(host.setCapture(), 0);
    EXPECT_EQ(host.getCapture(captured), 0);
    EXPECT_EQ(captured, 1);
    EXPECT_EQ(host.releaseCapture(), 0);
    EXPECT_FALSE(window.captured);

    const MP1_RECT r{1, 2, 3, 4};
    host.invalidateRect(&r);
    // The older and current rectangles are different types, so the addresses are compared as
    // void*. The pointer travels through without a copy.
    EXPECT_EQ(static_cast<const void*>(window.invalidated), static_cast<const void*>(&r)) << "the same rectangle";
    host.invalidateRect(nullptr);
    EXPECT_EQ(window.invalidated, nullptr);
    EXPECT_EQ(host.invalidateMeasure(), 0);
}

TEST_F(SDK3AdaptorTest, HostCallsWithAnOutputWriteNoneAndFailThoseWithoutSucceed) {
    SDK3AdaptorClient& host = adaptor->client();
    // Not a real iterator, just a non-null value that is never followed, so that the failed call
    // can be seen to clear it. The stream further down is set up the same way.
    vorn::IMpPinIterator* iterator = reinterpret_cast<vorn::IMpPinIterator*>(&host);
    EXPECT_EQ(host.createPinIterator(&iterator), -1);
    EXPECT_EQ(iterator, nullptr);
    std::int32_t handle = 5;
    EXPECT_EQ(host.getHandle(handle), -1);
    EXPECT_EQ(handle, -1);
    vorn::IProtectedFile2* stream = reinterpret_cast<vorn::IProtectedFile2*>(&host);
    EXPECT_EQ(host.OpenUri("res://a.png", &stream), -1);
    EXPECT_EQ(stream, nullptr);
    vorn_sdk::MpString uri;
    uri.setData("kept", 4);
    EXPECT_EQ(host.RegisterResourceUri("knob", "Image", &uri), -1);
    EXPECT_EQ(host.FindResourceU("knob", "Image", &uri), -1);
    // A string output is left as it was on failure, whereas pointers are nulled and the handle
    // becomes -1.
    EXPECT_EQ(uri.str(), "kept");

    const int value = 3;
    // Calls with nothing to give back are accepted with 0 even though the adaptor has no host.
    EXPECT_EQ(host.pinTransmit(0, sizeof value, &value, 0), 0);
    EXPECT_EQ(host.sendMessageToAudio(1, sizeof value, &value), 0);
    EXPECT_EQ(host.ClearResourceUris(), 0);
    EXPECT_EQ(host.LoadPresetFile_DEPRECATED("x.xmlpreset"), 0);
}

TEST_F(SDK3AdaptorTest, DialogsComeFromTheDialogHostAndAreMissingWithoutOne) {
    auto& host = client();
    vorn_gui::legacy::IMpPlatformText* edit = nullptr;
    vorn_gui::legacy::IMpOkCancelDialog* box = nullptr;
    EXPECT_EQ(host.createPlatformTextEdit(nullptr, &edit), -1);
    EXPECT_EQ(host.createOkCancelDialog(0, &box), -1);
    EXPECT_EQ(edit, nullptr);
    EXPECT_EQ(box, nullptr);

    adaptor->setHost(window.root());
    log.clear();
    MP1_RECT at{1, 2, 3, 4};
    ASSERT_EQ(host.createPlatformTextEdit(&at, &edit), 0);
    vorn_gui::legacy::IMpPlatformMenu* menu = nullptr;
    ASSERT_EQ(host.createPlatformMenu(nullptr, &menu), 0);
    vorn_gui::legacy::IMpFileDialog* file = nullptr;
    ASSERT_EQ(host.createFileDialog(1, &file), 0);
    // The older rectangle and the null one both reach the dialog host as given, and creating the
    // dialogs shows nothing yet.
    EXPECT_EQ(log, (Log{"dialogs.create textEdit rect", "dialogs.create menu null", "dialogs.create file 1"}));
    edit->SetText("x");
    menu->ShowAsync(nullptr);
    file->ShowAsync(nullptr);
    // Skips the three creation entries; the rest show that calls on the older dialog interfaces
    // end up at the dialogs the host made.
    EXPECT_EQ(Log(log.begin() + 3, log.end()),
              (Log{"dialogs.textEdit.setText x", "dialogs.menu.showAsync", "dialogs.file.showAsync no rect"}));
    edit->release();
    menu->release();
    file->release();

    dialogHost.makes = false;
    // The released pointer is cleared first, so the null check afterwards says something about the
    // failed call.
    edit = nullptr;
    EXPECT_EQ(host.createPlatformTextEdit(&at, &edit), -1);
    EXPECT_EQ(edit, nullptr);
}

TEST_F(SDK3AdaptorTest, AnOkCancelBoxAsksTheDialogHostTheAdaptorHasWhenItIsShown) {
    adaptor->setHost(window.root());
    vorn_gui::legacy::IMpOkCancelDialog* box = nullptr;
    ASSERT_EQ(client().createOkCancelDialog(7, &box), 0);
    box->SetTitle("Title");
    box->SetText("Body");

    // Both are locals that end before the fixture does, so the adaptor has to let go of them
    // within this test, as it does when its host is set to null.
    dialogs::FakeDialogHost later{log, "later"};
    Window replaced{log, &later};
    adaptor->setHost(replaced.root());
    log.clear();
    EXPECT_EQ(box->ShowAsync(nullptr), 0);
    // Only the later host appears: the box holds title and text itself and creates the real dialog
    // when shown, from the host the adaptor has at that time.
    EXPECT_EQ(log, (Log{"later.create stock 1 Title|Body", "later.stock.showAsync"}));

    adaptor->setHost(nullptr);
    EXPECT_EQ(box->ShowAsync(nullptr), -1);
    adaptor->release();
    // Keeps the fixture's destructor from releasing the adaptor a second time.
    adaptor = nullptr;
    EXPECT_EQ(box->ShowAsync(nullptr), -1) << "the box outlived its adaptor";
    box->release();
}

TEST_F(SDK3AdaptorTest, TheDefaultContextMenuOperationsAddNothingAndAnswerMinusOne) {
    attach();
    dialogs::FakeDialog sink(log, "sink", vorn::api::IPopupMenu::guid);
    log.clear();
    // No menu items were set, so this reaches the SDK base class, whose -1 comes back through the
    // adaptor.
    EXPECT_EQ(adaptor->populateContextMenu({1, 2}, static_cast<vorn::api::IPopupMenu*>(&sink)), -1);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(sink.callbacks.empty());

    // Replaces the object by one without the version 2 face, so there is no menu call to make, and
    // the answer is the same -1.
    attach(Offers{.gui2 = false});
    EXPECT_EQ(adaptor->populateContextMenu({1, 2}, static_cast<vorn::api::IPopupMenu*>(&sink)), -1);
}

TEST_F(SDK3AdaptorTest, ChoosingAnItemOfTheObjectTellsItsOnContextMenuWhileTheAdaptorLives) {
    attach()->menuItems = {{"Reset", 4}, {"Learn", 9}};
    dialogs::FakeDialog sink(log, "sink", vorn::api::IPopupMenu::guid);
    log.clear();
    EXPECT_EQ(adaptor->populateContextMenu({1, 2}, static_cast<vorn::api::IPopupMenu*>(&sink)), 0);
    EXPECT_EQ(log, (Log{"sink.addItem Reset 4 0", "sink.addItem Learn 9 0"}));

    log.clear();
    // Callback 1 belongs to the second item, Learn, and its id 9 is what the object receives.
    sink.callback<vorn::api::IPopupMenuCallback>(1)->onComplete(0, 9);
    EXPECT_EQ(log, (Log{"gui.onContextMenu 9"}));

    adaptor->release();
    adaptor = nullptr;
    EXPECT_EQ(log.back(), "~gui") << "the menu does not keep the object past its adaptor";
    log.clear();
    // The sink still holds its callbacks after the object is gone, so a late choice has to do
    // nothing instead of reaching a deleted object.
    sink.callback<vorn::api::IPopupMenuCallback>(0)->onComplete(0, 4);
    EXPECT_TRUE(log.empty());
    sink.dropCallbacks();
}

TEST_F(SDK3AdaptorTest, WithoutANativeFactoryTheObjectDrawsAndMakesResourcesThroughTheBridge) {
    attach();
    // A non-null marker that is never followed; unlike the pin iterator, this output is expected
    // to keep its value on failure.
    VornDrawing_API::IMpFactory* factory = reinterpret_cast<VornDrawing_API::IMpFactory*>(&window);
    EXPECT_EQ(client().GetDrawingFactory(&factory), -1) << "no host yet";
    EXPECT_EQ(static_cast<void*>(factory), static_cast<void*>(&window));

    // Set before the host is attached, so the window has a factory whenever the adaptor asks for
    // one.
    window.factory = &root;
    adaptor->setHost(window.root());
    ASSERT_EQ(client().GetDrawingFactory(&factory), 0);
    ASSERT_NE(factory, nullptr);
    VornDrawing_API::IMpPathGeometry* geometry = nullptr;
    factory->CreatePathGeometry(&geometry);
    // The older call goes through the bridge and arrives at the current factory, which notes it
    // and makes nothing.
    EXPECT_EQ(root.current.asked, std::vector<std::string>{"createPathGeometry"});
    // Gives back the reference from GetDrawingFactory; the pointer is used later only for
    // comparison.
    factory->release();

    const Rect bounds{0, 0, 20, 20};
    adaptor->arrange(&bounds);
    Context context(log);
    VornDrawing_API::IMpFactory* given = nullptr;
    void* real = nullptr;
    // Runs inside OnRender, the only time this test has the older context in hand. It captures
    // locals by reference, so the render has to happen before the test body ends.
    gui->draw = [&](VornDrawing_API::IMpDeviceContext* older) {
        older->GetFactory(&given);
        const MP1_RECT r{1, 1, 5, 5};
        older->FillRectangle(&r, nullptr);
        // The older fill call arrives at the current context under that context's own method name.
        EXPECT_STREQ(slot_walk::lastCall, "fillRectangle");
        // Asking the older context for the current id reaches the real context behind it, not the
        // bridge.
        older->queryInterface(vorn::drawing::api::IDeviceContext::guid, &real);
    };
    log.clear();
    EXPECT_EQ(adaptor->render(&context), 0);
    EXPECT_EQ(log, (Log{"pushClip {0,0,20,20}", "gui.OnRender", "popClip"}));
    EXPECT_EQ(given, factory) << "the bridge factory GetDrawingFactory handed out";
    EXPECT_EQ(real, static_cast<vorn::drawing::api::IDeviceContext*>(&context));
}

TEST_F(SDK3AdaptorTest, ANativeOlderFactoryIsHandedOutAndGivenToTheBridge) {
    attach();
    // Makes the window's factory answer the older factory id, so the client has no need to build a
    // bridge factory.
    root.native = true;
    window.factory = &root;
    adaptor->setHost(window.root());
    VornDrawing_API::IMpFactory* factory = nullptr;
    ASSERT_EQ(client().GetDrawingFactory(&factory), 0);
    EXPECT_EQ(factory, static_cast<VornDrawing_API::IMpFactory*>(&root.olderOwn));

    VornDrawing_API::IMpFactory* given = nullptr;
    gui->draw = [&](VornDrawing_API::IMpDeviceContext* older) { older->GetFactory(&given); };
    Context context(log);
    adaptor->render(&context);
    // The context passed to OnRender reports the same factory as GetDrawingFactory, so the object
    // sees one factory by either route.
    EXPECT_EQ(given, factory);
}

TEST_F(SDK3AdaptorTest, APileTakesAnOlderClientBehindAnAdaptor) {
    auto* pile = new MV2::Pile();
    auto* older = new OlderGui(log);
    // The pile takes current interfaces, so the older root is passed by reinterpret_cast; this
    // relies on both root interfaces having the same layout for their first calls.
    EXPECT_EQ(pile->addChild(reinterpret_cast<vorn::api::IUnknown*>(older->root())), 0);
    // Drops the creator's reference; from here on the object lives only through what the pile
    // holds.
    older->release();
    const Rect all{0, 0, 40, 40};
    log.clear();
    pile->arrange(&all);
    EXPECT_EQ(pile->hitTest({5, 6}, 0), 0);
    EXPECT_EQ(pile->onPointerDown({5, 6}, 0x10), 1);
    // The hit test does reach a result but leaves no entry, as the double's hitTest notes nothing.
    EXPECT_EQ(log, (Log{"gui.arrange {0,0,40,40}", "gui.onPointerDown 16 (5,6)"}));
    // Takes the adaptor and the object down with it, which the final "~gui" confirms.
    pile->release();
    EXPECT_EQ(log.back(), "~gui");
}

}  // namespace
