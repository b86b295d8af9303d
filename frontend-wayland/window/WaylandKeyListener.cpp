/*
 * Passes raw keys to a callback until `stop` runs, once, on Escape, on a replaced sink or on a
 * direct call. Control with C, X or V goes through the dispatcher's clipboard instead of the key
 * callbacks. Because a callback may release the listener from inside a call, `onRawKey` and `stop`
 * hold an extra reference while they run.
 */
#include "frontend-wayland/window/WaylandKeyListener.h"

#include "foundation/return_string.h"
#include "frontend-wayland/window/Connection.h"
#include "frontend-wayland/window/InputDispatch.h"
#include "frontend-wayland/window/InputFlags.h"
#include "frontend-wayland/window/KeyTakerShow.h"

namespace vorn::wayland {
namespace {

constexpr uint32_t keyEscape = 0xff1b;

} // namespace

WaylandKeyListener::WaylandKeyListener(Connection* connection_, InputDispatch* input_)
    : connection(connection_), input(input_)
{
}

WaylandKeyListener::~WaylandKeyListener()
{
    if (callback != nullptr)
        callback->release();
}

ReturnCode WaylandKeyListener::queryInterface(const vorn::api::Guid* iid, void** returnInterface)
{
    if (*iid == vorn::api::IKeyListener::guid || *iid == vorn::api::IUnknown::guid) {
        *returnInterface = static_cast<vorn::api::IKeyListener*>(this);
        addRef();
        return ReturnCodes::Ok;
    }
    *returnInterface = nullptr;
    return ReturnCodes::NoSupport;
}

std::int32_t WaylandKeyListener::release()
{
    const int32_t left = --referenceCount;
    if (left == 0) {
        // The dispatcher holds a plain pointer, so it must forget this sink before the object is
        // deleted.
        if (input != nullptr)
            input->removeKeySink(this);
        delete this;
    }
    return left;
}

ReturnCode WaylandKeyListener::showAsync(vorn::api::IUnknown* newCallback)
{
    showKeyTaker(*this, newCallback, stopped);
    return ReturnCodes::Ok;
}

void WaylandKeyListener::onRawKey(uint32_t keysym, uint32_t codepoint, int32_t modifiers, bool pressed)
{
    if (stopped || callback == nullptr)
        return;
    void* face = nullptr;
    if (callback->queryInterface(&vorn::api::IKeyListenerCallback::guid, &face) != ReturnCodes::Ok || face == nullptr)
        return;
    auto* listener = static_cast<vorn::api::IKeyListenerCallback*>(face);
    addRef(); // the callback may stop and release the listener
    // Shift or Caps Lock gives the capital keysym, so it is folded first: 'C' (0x43) + 0x20 = 'c'
    // (0x63).
    const uint32_t letter = keysym >= 'A' && keysym <= 'Z' ? keysym + ('a' - 'A') : keysym;
    const bool canClip = input != nullptr && connection != nullptr;
    // Both press and release of these shortcuts end in this branch, so the callback gets no
    // onKeyUp for a key whose onKeyDown it never saw.
    if ((modifiers & flagControl) != 0 && (letter == 'c' || letter == 'v' || letter == 'x')) {
        if (pressed && (letter == 'c' || letter == 'x')) {
            ReturnString copied;
            if (letter == 'c')
                listener->copy(&copied);
            else
                listener->cut(&copied);
            if (canClip)
                input->clipboard.setText(connection->display, copied.str(), input->lastInputSerial);
        } else if (pressed && canClip) {
            const std::string pasted = input->clipboard.getText(connection->display);
            if (!pasted.empty())
                listener->paste(pasted.data(), pasted.size());
        }
    } else if (keysym == keyEscape && pressed) {
        stop(ReturnCodes::Cancel);
    } else {
        // The character wins when there is one; keys without a character, such as arrows, are
        // reported by keysym.
        const auto key = static_cast<int32_t>(codepoint != 0 ? codepoint : keysym);
        if (pressed)
            listener->onKeyDown(key, modifiers);
        else
            listener->onKeyUp(key, modifiers);
    }
    listener->release();
    release();
}

void WaylandKeyListener::onSinkReplaced()
{
    stop(ReturnCodes::Cancel);
}

void WaylandKeyListener::stop(ReturnCode code)
{
    if (stopped)
        return;
    // Set before any outside call, so a nested `stop` returns at once and the callback is told
    // only once.
    stopped = true;
    addRef();
    if (input != nullptr)
        input->removeKeySink(this);
    if (vorn::api::IUnknown* told = callback) {
        // Cleared before the callback is told, which leaves `told` as the sole holder of that
        // reference; it is released once, below.
        callback = nullptr;
        void* face = nullptr;
        if (told->queryInterface(&vorn::api::IKeyListenerCallback::guid, &face) == ReturnCodes::Ok && face != nullptr) {
            auto* listener = static_cast<vorn::api::IKeyListenerCallback*>(face);
            listener->onLostFocus(code);
            listener->release();
        }
        told->release();
    }
    if (shown) {
        shown = false;
        release();
    }
    // May delete the object, so no member is touched after it.
    release();
}

} // namespace vorn::wayland
