#pragma once

#include "foundation/vorn_api.h"
#include "foundation/vorn_drawing_api.h"
#include "frontend-wayland/window/ShmBuffer.h"

#include <cstdint>
#include <string>

struct libdecor;
struct libdecor_frame;
struct libdecor_frame_interface;
struct libdecor_configuration;
struct wl_surface;

namespace vorn::cpugfx {
class Factory;
}

namespace vorn::wayland {

class Connection;
class InputDispatch;
struct IPointerTarget;

/// The decorated window of a dialog: surface, frame, buffer and its place in the input
/// dispatch. The dialog draws; this shows what it drew.
class DialogWindow
{
public:
    DialogWindow(Connection& connection, InputDispatch& input, libdecor* context, cpugfx::Factory& factory,
                 int32_t width, int32_t height);
    DialogWindow(const DialogWindow&) = delete;
    DialogWindow& operator=(const DialogWindow&) = delete;
    /// Takes a window still open away from the input dispatch and the compositor. [GUI thread]
    virtual ~DialogWindow();

    /// Draws the whole dialog into a begun target. [GUI thread]
    virtual void draw(vorn::drawing::api::IDeviceContext& target) = 0;
    /// Takes a shown window away without an answer, as its window goes: the callback is
    /// let go uncalled and the reference showing took is dropped, so the dialog may be
    /// gone afterwards. Later calls and completions do nothing. [GUI thread]
    virtual void dismissUnanswered() = 0;

    /// Makes, decorates, titles and maps the window and routes its input to `target`;
    /// false with nothing kept when the window can't be made, and off the GUI thread. [GUI thread]
    bool openWindow(const char* title, IPointerTarget* target, libdecor_frame_interface* frameInterface,
                    void* frameData);
    /// Commits the proposed size (or the dialog's own), then draws and commits. [GUI thread]
    void acceptConfigure(libdecor_frame* frame, libdecor_configuration* configuration);
    /// Draws into a buffer the compositor doesn't read and commits; skipped before the first
    /// configure or when no buffer or render target can be made. While the compositor holds
    /// both buffers the frame waits and is drawn when one comes back. [GUI thread]
    void present();
    /// Takes the window away; it is gone afterwards. [GUI thread]
    void closeWindow();
    /// Commits the surface, for the decoration's commit request. [GUI thread]
    void commitSurface();
    /// Holds a reference to `next` in place of the callback held so far. [GUI thread]
    void holdCallback(vorn::api::IUnknown* next);
    /// Calls `call` with the callback's `Answer` face when it has one, then lets the callback go. [GUI thread]
    template <class Answer, class Call>
    void answerOnce(Call&& call)
    {
        if (callback == nullptr)
            return;
        Answer* answer = nullptr;
        if (callback->queryInterface(&Answer::guid, reinterpret_cast<void**>(&answer)) == ReturnCodes::Ok &&
            answer != nullptr) {
            call(*answer);
            answer->release();
        }
        callback->release();
        callback = nullptr;
    }

    Connection& connection;
    InputDispatch& input;
    libdecor* context = nullptr;
    cpugfx::Factory& factory;
    wl_surface* surface = nullptr;
    libdecor_frame* frame = nullptr;
    ShmBufferPair buffers;
    int32_t width;
    int32_t height;
    bool configured = false;
    /// A present found both buffers on screen and waits for one to come back.
    bool presentPending = false;
    /// Presents that reached the surface; lets tests see redraws.
    uint32_t framesPresented = 0;
    /// The size last committed in the decoration state.
    int32_t committedWidth = 0;
    int32_t committedHeight = 0;
    /// Told the outcome; released unasked when the dialog goes first.
    vorn::api::IUnknown* callback = nullptr;
};

/// The dialogs' palette, linear light.
namespace dialogColours {
inline constexpr vorn::drawing::Color background{0.16f, 0.17f, 0.19f, 1.0f};
inline constexpr vorn::drawing::Color text{0.92f, 0.93f, 0.95f, 1.0f};
inline constexpr vorn::drawing::Color face{0.24f, 0.25f, 0.28f, 1.0f};
inline constexpr vorn::drawing::Color hoveredFace{0.30f, 0.44f, 0.68f, 1.0f};
inline constexpr vorn::drawing::Color border{0.38f, 0.39f, 0.43f, 1.0f};
} // namespace dialogColours

/// Key symbols the dialogs answer.
inline constexpr uint32_t keyEscape = 0xFF1B;
inline constexpr uint32_t keyReturn = 0xFF0D;
inline constexpr uint32_t keyKeypadEnter = 0xFF8D;

/// A push button: face (hovered or not), a one-pixel outline and, with a format, its label. [GUI thread]
void drawPushButton(vorn::drawing::api::IDeviceContext& target, const vorn::drawing::Rect& rect,
                    const std::string& label, bool hovered, vorn::drawing::api::ITextFormat* format);

} // namespace vorn::wayland
