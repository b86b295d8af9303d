#pragma once

#include "foundation/vorn_host_api.h"

namespace vorn::wayland {

/// Asks `host`'s drawing face to repaint the whole client; nothing without a host. [GUI thread]
inline void repaintWholeClient(vorn::api::IUnknown* host)
{
    if (host == nullptr)
        return;
    vorn::api::IDrawingHost* drawing = nullptr;
    if (host->queryInterface(&vorn::api::IDrawingHost::guid, reinterpret_cast<void**>(&drawing)) == 0
        && drawing != nullptr) {
        drawing->invalidateRect(nullptr);
        drawing->release();
    }
}

} // namespace vorn::wayland
