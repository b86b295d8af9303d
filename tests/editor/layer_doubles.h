/*
 * Puts recording ends on both sides of the code that stacks layers. A test makes one Log, which
 * must outlive everything holding a reference to it, gives a Host to the code under test as its
 * window, and adds heap-made Layers that delete themselves when their count reaches zero. Calls
 * going down are noted by the Layers, calls going up by the Host, and a Context supplies the
 * transform that a Layer notes while rendering. The Host's refusals carry distinctive codes, so a
 * test can tell an answer passed through from one made on the way.
 */
#pragma once
// Doubles for the centre-area layers: a window host that notes every call
// that flows up to it, small layers that claim a rectangle and note what
// reaches them, and a device context that notes transforms and clips. All
// share one log, so a test reads the order of events across objects.

#include "editor/QueryFace.h"
#include "foundation/recording_drawing.h"
#include "foundation/vorn_client_api.h"
#include "foundation/vorn_dialog_api.h"
#include "foundation/vorn_host_api.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace layers {

using vorn::ReturnCode;
using vorn::drawing::Matrix3x2;
using vorn::drawing::Point;
using vorn::drawing::Rect;
using vorn::drawing::Size;

using Log = std::vector<std::string>;

/// The pieces one after another. (Chains of string + upset GCC 12's overflow warnings.)
template <class... Parts>
std::string join(const Parts&... parts) {
    // The fold appends the pieces from left to right. Each has to convert to a string_view, so
    // callers turn numbers into strings first.
    std::string out;
    (out.append(std::string_view(parts)), ...);
    return out;
}

// Coordinates are cut toward zero, so 1.9 is written as 1 and -0.5 as 0, and the log cannot show
// fractions. Values must fit an int. Four ints of up to 11 characters with punctuation and
// terminator take 50 bytes, well within the buffer.
inline std::string text(const Rect& r) {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "{%d,%d,%d,%d}", static_cast<int>(r.left), static_cast<int>(r.top),
                  static_cast<int>(r.right), static_cast<int>(r.bottom));
    return buffer;
}
inline std::string text(const Rect* r) { return r != nullptr ? text(*r) : "null"; }
inline std::string text(Point p) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "(%d,%d)", static_cast<int>(p.x), static_cast<int>(p.y));
    return buffer;
}

/// The window: drawing, input and dialog faces on one object the test owns.
/// Each call it receives is noted as "host.<call> <rectangle>".
class Host final : public vorn::api::IDrawingHost, public vorn::api::IInputHost, public vorn::api::IDialogHost {
public:
    explicit Host(Log& shared) : log(shared) {}

    // Each interface is a separate base with its own address, so the cast must match the id asked
    // for before the pointer is narrowed to IUnknown. IUnknown's own id is not answered.
    ReturnCode queryInterface(const vorn::api::Guid* iid, void** out) override {
        vorn::api::IUnknown* face = nullptr;
        if (*iid == vorn::api::IDrawingHost::guid)
            face = static_cast<vorn::api::IDrawingHost*>(this);
        else if (*iid == vorn::api::IInputHost::guid)
            face = static_cast<vorn::api::IInputHost*>(this);
        else if (*iid == vorn::api::IDialogHost::guid)
            face = static_cast<vorn::api::IDialogHost*>(this);
        return MV2::answerFace(out, face);
    }
    std::int32_t addRef() override { return ++references; }
    // Releases are noted while addRef is not, so a test can see when a client lets go of the
    // window in relation to other events. The count never deletes the host.
    std::int32_t release() override {
        log.push_back("host.release");
        return --references;
    }

    ReturnCode getDrawingFactory(vorn::api::IUnknown** out) override {
        log.push_back("host.getDrawingFactory");
        *out = nullptr;
        // Differs from the 5 of the dialog calls and from the -1 of a detached host, so the test
        // can tell whose answer came back.
        return 7;
    }
    ReturnCode invalidateRect(const Rect* r) override { return note("invalidateRect", r); }
    ReturnCode invalidateMeasure() override { return note("invalidateMeasure"); }
    float getRasterizationScale() override { return scale; }

    ReturnCode setCapture() override {
        captured = true;
        return note("setCapture");
    }
    // Reads the flag without leaving a log entry, as getRasterizationScale does; only taking and
    // giving up the capture are noted.
    ReturnCode getCapture(bool& c) override {
        c = captured;
        return 0;
    }
    ReturnCode releaseCapture() override {
        captured = false;
        return note("releaseCapture");
    }

    ReturnCode createTextEdit(const Rect* r, vorn::api::IUnknown** out) override { return made("createTextEdit", r, out); }
    ReturnCode createPopupMenu(const Rect* r, vorn::api::IUnknown** out) override { return made("createPopupMenu", r, out); }
    ReturnCode createKeyListener(const Rect* r, vorn::api::IUnknown** out) override {
        return made("createKeyListener", r, out);
    }
    ReturnCode createFileDialog(std::int32_t type, vorn::api::IUnknown** out) override {
        return made(join("createFileDialog ", std::to_string(type)), nullptr, out);
    }
    // Title and body are joined as text, so neither may be null.
    ReturnCode createStockDialog(std::int32_t type, const char* title, const char* body,
                                 vorn::api::IUnknown** out) override {
        return made(join("createStockDialog ", std::to_string(type), " ", title, " ", body), nullptr, out);
    }
    ReturnCode createColorDialog(vorn::drawing::Color c, vorn::api::IUnknown** out) override {
        // Red is logged in tenths as an int: 0.5 gives "host.createColorDialog 5". The other
        // channels are not noted.
        return made(join("createColorDialog ", std::to_string(static_cast<int>(c.r * 10))), nullptr, out);
    }

    /// The face a window hands to the client it attaches.
    vorn::api::IUnknown* root() { return static_cast<vorn::api::IDrawingHost*>(this); }

    Log& log;
    int references = 0;  ///< references held by clients
    bool captured = false;
    // Not 1, so that it differs from the scale a detached host answers.
    float scale = 2.0f;

private:
    ReturnCode note(const std::string& call, const Rect* r = nullptr) {
        // A null rectangle means something for invalidateRect, so it is written out as
        // "host.invalidateRect null". Calls without a rectangle, such as setCapture, get the bare
        // name.
        log.push_back(r != nullptr || call == "invalidateRect" ? join("host.", call, " ", text(r)) : join("host.", call));
        return 0;
    }
    ReturnCode made(const std::string& call, const Rect* r, vorn::api::IUnknown** out) {
        // Here a null rectangle is left out, so a popup menu requested without one reads
        // "host.createPopupMenu". The result is always null with code 5, so callers must cope with
        // a refused dialog.
        log.push_back(r != nullptr ? join("host.", call, " ", text(r)) : join("host.", call));
        *out = nullptr;
        return 5;
    }
};

/// Which client faces a layer answers.
struct Faces {
    bool drawing = true;
    bool input = true;
    bool redraw = true;
    bool editor = false;
};

/// A layer that claims `area` (edges included) and notes, as "<name>.<call>
/// <point>", every call it receives. Made with one reference for the test.
class Layer final : public vorn::api::IDrawingClient,
                    public vorn::api::IInputClient,
                    public vorn::api::IGraphicsRedrawClient,
                    public vorn::api::IEditor {
public:
    // The default area claims every point from (0,0) to a million each way; points with a negative
    // coordinate miss it.
    Layer(Log& shared, std::string layerName, Rect claimed = {0, 0, 1e6f, 1e6f}, Faces answered = {})
        : log(shared), name(std::move(layerName)), area(claimed), faces(answered) {}

    // A face switched off in `faces` is refused, while IUnknown and the older id, if one is set,
    // are always answered with the drawing client base, the same pointer that unknown() gives.
    ReturnCode queryInterface(const vorn::api::Guid* iid, void** out) override {
        vorn::api::IUnknown* face = nullptr;
        if (*iid == vorn::api::IDrawingClient::guid && faces.drawing)
            face = static_cast<vorn::api::IDrawingClient*>(this);
        else if (*iid == vorn::api::IInputClient::guid && faces.input)
            face = static_cast<vorn::api::IInputClient*>(this);
        else if (*iid == vorn::api::IGraphicsRedrawClient::guid && faces.redraw)
            face = static_cast<vorn::api::IGraphicsRedrawClient*>(this);
        else if (*iid == vorn::api::IEditor::guid && faces.editor)
            face = static_cast<vorn::api::IEditor*>(this);
        else if (*iid == vorn::api::IUnknown::guid || (older != nullptr && *iid == *older))
            face = static_cast<vorn::api::IDrawingClient*>(this);
        return MV2::answerFace(out, face);
    }
    std::int32_t addRef() override { return ++references; }
    std::int32_t release() override {
        // Copied first, because the member no longer exists once the object has deleted itself.
        const int left = --references;
        if (left == 0) {
            // The entry and the onDestroy callback come before the delete, so the callback still
            // sees a whole object. It must not add and release a reference: the count would reach
            // zero a second time and the layer would be deleted twice.
            log.push_back(join("~", name));
            if (onDestroy)
                onDestroy(*this);
            delete this;
        }
        return left;
    }

    // Keeps the raw pointer without adding a reference, so the host has to stay alive until it is
    // replaced or set to null.
    ReturnCode setHost(vorn::api::IUnknown* h) override {
        log.push_back(join(name, ".setHost ", h != nullptr ? "host" : "null"));
        host = h;
        return 0;
    }
    // Only the width decides: a desired size of {-1, 50} still takes all that is available, height
    // included.
    ReturnCode measure(const Size* available, Size* d) override {
        log.push_back(join(name, ".measure"));
        *d = desired.width < 0 ? *available : desired;
        return 0;
    }
    ReturnCode arrange(const Rect* r) override {
        log.push_back(join(name, ".arrange ", text(*r)));
        return 0;
    }
    // Notes the translation part of the current transform, so a layer drawn with an offset of
    // (10,20) logs "a.render (10,20)" if its name is a. This is how a test sees where the caller
    // placed it.
    ReturnCode render(vorn::drawing::api::IDeviceContext* dc) override {
        Matrix3x2 t;
        dc->getTransform(&t);
        log.push_back(join(name, ".render ", text(Point{t._31, t._32})));
        return 0;
    }
    ReturnCode getClipArea(Rect* r) override {
        *r = area;
        return 0;
    }
    void preGraphicsRedraw() override { log.push_back(join(name, ".preGraphicsRedraw")); }

    ReturnCode setHover(bool) override { return 0; }
    // Both edges count: an area of {0,0,10,10} hits at (10,10) and misses at (11,10), so two
    // layers that share an edge both claim it. Hit tests leave no log entry.
    ReturnCode hitTest(Point p, std::int32_t) override {
        return area.left <= p.x && p.x <= area.right && area.top <= p.y && p.y <= area.bottom ? 0 : -1;
    }
    ReturnCode onPointerDown(Point p, std::int32_t) override { return input("onPointerDown", p, pressResult); }
    ReturnCode onPointerMove(Point p, std::int32_t) override { return input("onPointerMove", p, 0); }
    ReturnCode onPointerUp(Point p, std::int32_t) override { return input("onPointerUp", p, 0); }
    ReturnCode onMouseWheel(Point p, std::int32_t, std::int32_t) override { return input("onMouseWheel", p, 0); }
    ReturnCode populateContextMenu(Point p, vorn::api::IUnknown*) override {
        return input("populateContextMenu", p, 0);
    }
    // The character is narrowed to a single byte, so only ASCII keys read correctly in the log.
    ReturnCode onKeyPress(wchar_t c) override {
        log.push_back(join(name, ".onKeyPress ", std::string(1, static_cast<char>(c))));
        return 0;
    }
    ReturnCode getToolTip(Point p, vorn::api::IString*) override { return input("getToolTip", p, 0); }

    ReturnCode initialize() override {
        log.push_back(join(name, ".initialize"));
        return 0;
    }
    // Pin traffic is accepted without an entry; of the editor's calls, initialize is the one to
    // look for.
    ReturnCode setPin(std::int32_t, std::int32_t, std::int32_t, const std::uint8_t*) override { return 0; }
    ReturnCode notifyPin(std::int32_t, std::int32_t) override { return 0; }

    /// The root face, to hand the layer to a pile or a layout.
    vorn::api::IUnknown* unknown() { return static_cast<vorn::api::IDrawingClient*>(this); }

    /// A face of the host it was given; null before it got one.
    template <class I>
    vorn_sdk::CountedPtr<I> hostFace() {
        // The result holds a counted reference, but `host` itself is a raw pointer, so the host
        // must still exist when this is called.
        return MV2::queryFace<I>(host);
    }

    Log& log;
    std::string name;
    Rect area;
    Faces faces;
    Size desired{-1, -1};                    ///< negative: wants what is available
    const vorn::api::Guid* older = nullptr;  ///< an older GUI id it also answers
    vorn::api::IUnknown* host = nullptr;     ///< not owned, as the layers' hosts count nothing
    // Starts at the test's own reference; the layer is destroyed once the test and all other
    // holders have released theirs.
    int references = 1;
    // Not 0, unlike the other input calls, so a press answer that gets lost or replaced on its way
    // to the caller shows.
    ReturnCode pressResult = 1;
    std::function<void(Layer&)> onPress;    ///< run inside onPointerDown
    std::function<void(Layer&)> onDestroy;  ///< run as the last reference goes

private:
    ReturnCode input(const char* call, Point p, ReturnCode result) {
        log.push_back(join(name, ".", call, " ", text(p)));
        // Compares as a string, since comparing two char pointers would compare addresses. The
        // press is already logged, so whatever onPress sets off comes after it in the log.
        if (std::string(call) == "onPointerDown" && onPress)
            onPress(*this);
        // The result was passed in by value, so a pressResult changed inside onPress takes effect
        // with the next press.
        return result;
    }
};

/// A device context that notes transforms and clips and answers its transform.
class Context final : public recording::RenderTarget {
public:
    explicit Context(Log& shared) : log(shared) {}
    ReturnCode getTransform(Matrix3x2* m) override {
        *m = transform;
        return 0;
    }
    // Stored and not logged; it shows up in the log when a Layer renders and reads it back through
    // getTransform.
    ReturnCode setTransform(const Matrix3x2* m) override {
        transform = *m;
        return 0;
    }
    // The rectangle is noted as given, with no transform applied. Nothing here pairs pushes with
    // pops; the test checks that from the order of entries.
    ReturnCode pushAxisAlignedClip(const Rect* r) override {
        log.push_back(join("pushClip ", text(*r)));
        return 0;
    }
    ReturnCode popAxisAlignedClip() override {
        log.push_back("popClip");
        return 0;
    }
    Log& log;
    Matrix3x2 transform{};
};

/// The entries of `log` that start with `prefix`.
inline Log only(const Log& log, const std::string& prefix) {
    Log found;
    for (const auto& entry : log)
        if (entry.rfind(prefix, 0) == 0)
            found.push_back(entry);
    return found;
}

/// Checks that the host `layer` was given answers as a window that is gone:
/// no capture, -1 for capture and drawing calls, scale 1, -2 and no object
/// for every dialog; nothing reaches a window.
inline void expectDetachedAnswers(Layer& layer) {
    // These calls need a host that still answers its interfaces after being detached, so the layer
    // must hold one, not null.
    auto drawing = layer.hostFace<vorn::api::IDrawingHost>();
    auto input = layer.hostFace<vorn::api::IInputHost>();
    auto dialogs = layer.hostFace<vorn::api::IDialogHost>();
    // A failed ASSERT leaves only this function; the calling test goes on.
    ASSERT_TRUE(drawing && input && dialogs);
    // Starts as true, so the call has to write false for the check to pass.
    bool captured = true;
    EXPECT_EQ(input->getCapture(captured), 0);
    EXPECT_FALSE(captured);
    EXPECT_EQ(input->releaseCapture(), -1);
    EXPECT_EQ(input->setCapture(), -1);

    const Rect r{1, 2, 3, 4};
    // Any non-null pointer will do: it shows that a refusal clears the output. It is borrowed,
    // with no reference added, so overwriting it loses nothing.
    vorn::api::IUnknown* made = drawing.get();
    EXPECT_EQ(drawing->invalidateRect(&r), -1);
    EXPECT_EQ(drawing->invalidateRect(nullptr), -1);
    EXPECT_EQ(drawing->invalidateMeasure(), -1);
    EXPECT_EQ(drawing->getDrawingFactory(&made), -1);
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(drawing->getRasterizationScale(), 1);

    using Make = ReturnCode (*)(vorn::api::IDialogHost*, vorn::api::IUnknown**);
    // Lambdas without captures convert to plain function pointers, which lets one loop put calls
    // with different arguments through the same two checks.
    for (Make make : {Make{[](vorn::api::IDialogHost* d, vorn::api::IUnknown** out) {
                          const Rect at{1, 2, 3, 4};
                          return d->createTextEdit(&at, out);
                      }},
                      Make{[](vorn::api::IDialogHost* d, vorn::api::IUnknown** out) { return d->createPopupMenu(nullptr, out); }},
                      Make{[](vorn::api::IDialogHost* d, vorn::api::IUnknown** out) { return d->createKeyListener(nullptr, out); }},
                      Make{[](vorn::api::IDialogHost* d, vorn::api::IUnknown** out) { return d->createFileDialog(0, out); }},
                      Make{[](vorn::api::IDialogHost* d, vorn::api::IUnknown** out) {
                          return d->createStockDialog(0, "t", "b", out);
                      }},
                      Make{[](vorn::api::IDialogHost* d, vorn::api::IUnknown** out) {
                          return d->createColorDialog({}, out);
                      }}}) {
        // Set again for every call, since the one before should have left it null.
        made = drawing.get();
        // A window's Host answers 5 here, so -2 also shows that the request never got that far.
        EXPECT_EQ(make(dialogs.get(), &made), -2);
        EXPECT_EQ(made, nullptr);
    }
}

}  // namespace layers
