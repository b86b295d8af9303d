/*
 * Answers the calls a client makes on its window, mostly by recording state: a rectangle goes into
 * `damage`, a measure request sets `layoutInvalid`, and capture is a plain flag. None of these
 * calls draws or measures; the recorded state is left for the next frame.
 */
#include "frontend-wayland/window/WaylandHostBase.h"

#include <algorithm>

namespace vorn::wayland {

ReturnCode WaylandHostBase::queryInterface(const vorn::api::Guid* iid, void** returnInterface)
{
    *returnInterface = nullptr;
    // The two interfaces are separate bases, so the cast to the right one must happen before the
    // address is stored as void*.
    if (*iid == vorn::api::IDrawingHost::guid || *iid == vorn::api::IUnknown::guid)
        *returnInterface = static_cast<vorn::api::IDrawingHost*>(this);
    else if (*iid == vorn::api::IInputHost::guid)
        *returnInterface = static_cast<vorn::api::IInputHost*>(this);
    else
        return ReturnCodes::NoSupport;
    addRef();
    return ReturnCodes::Ok;
}

ReturnCode WaylandHostBase::getDrawingFactory(vorn::api::IUnknown** out)
{
    *out = &factory;
    return ReturnCodes::Ok;
}

ReturnCode WaylandHostBase::invalidateRect(const vorn::drawing::Rect* rect)
{
    damage.invalidate(rect);
    return ReturnCodes::Ok;
}

ReturnCode WaylandHostBase::invalidateMeasure()
{
    layoutInvalid = true;
    return ReturnCodes::Ok;
}

float WaylandHostBase::getRasterizationScale()
{
    return scale;
}

ReturnCode WaylandHostBase::setCapture()
{
    capture = true;
    return ReturnCodes::Ok;
}

ReturnCode WaylandHostBase::getCapture(bool& isCaptured)
{
    isCaptured = capture;
    return ReturnCodes::Ok;
}

ReturnCode WaylandHostBase::releaseCapture()
{
    capture = false;
    return ReturnCodes::Ok;
}

} // namespace vorn::wayland
