#pragma once

#include "foundation/vorn_api.h"
#include "frontend-wayland/window/InputDispatch.h"

namespace vorn::wayland {

/// Shows a text edit or key listener: keeps `next` as its callback and, unless it has
/// ended, makes it the key sink and holds a reference to it while it is shown. [GUI thread]
template <class Taker>
void showKeyTaker(Taker& taker, vorn::api::IUnknown* next, bool ended)
{
    if (next != nullptr)
        next->addRef();
    if (taker.callback != nullptr)
        taker.callback->release();
    taker.callback = next;
    if (ended)
        return; // nothing left to show; the callback goes with the object
    if (taker.input != nullptr && taker.input->keySink != &taker)
        taker.input->installKeySink(&taker);
    if (!taker.shown) {
        taker.shown = true;
        taker.addRef();
    }
}

} // namespace vorn::wayland
