#pragma once

#include "foundation/vorn_dialog_api.h"
#include "frontend-wayland/window/IKeySink.h"

#include <cstdint>

namespace vorn::wayland {

class Connection;
class InputDispatch;

/// Hands raw key presses and releases, Escape and the clipboard shortcuts to a callback
/// while it has the keyboard; stops on Escape or when another key sink comes.
class WaylandKeyListener final : public vorn::api::IKeyListener, public IKeySink
{
public:
    /// A listener not yet listening, reference count 1. [GUI thread]
    WaylandKeyListener(Connection* connection, InputDispatch* input);
    WaylandKeyListener(const WaylandKeyListener&) = delete;
    WaylandKeyListener& operator=(const WaylandKeyListener&) = delete;

    /// The key-listener and root ids give the listener; -2 otherwise. [GUI thread]
    ReturnCode queryInterface(const vorn::api::Guid* iid, void** returnInterface) override;
    std::int32_t addRef() override { return ++referenceCount; }
    std::int32_t release() override;
    /// Takes the keyboard and reports to `callback` until stopped. [GUI thread]
    ReturnCode showAsync(vorn::api::IUnknown* callback) override;

    void onRawKey(uint32_t keysym, uint32_t codepoint, int32_t modifiers, bool pressed) override;
    /// Another sink took the keyboard: stops with -3.
    void onSinkReplaced() override;
    /// Stops once: gives the keyboard back and tells the callback `code`. [GUI thread]
    void stop(ReturnCode code);

    int32_t referenceCount = 1;
    Connection* connection = nullptr; // not owned
    InputDispatch* input = nullptr;   // not owned
    vorn::api::IUnknown* callback = nullptr; // counted
    bool stopped = false;
    /// The reference showAsync took is held.
    bool shown = false;

private:
    ~WaylandKeyListener();
};

} // namespace vorn::wayland
