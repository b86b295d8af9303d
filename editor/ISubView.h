#pragma once
// The face of a nested sub-container panel that its module view talks to: cable
// drags, visibility in rectangle selection and running its computing modules.
// Slot order is a binary contract: never insert, remove or reorder a slot.

#include "foundation/vorn_api.h"
#include "foundation/vorn_drawing_types.h"
#include "foundation/vorn_ids.h"

namespace MV2 {
class ConnectorViewBase;
class ModuleView;
}  // namespace MV2

class ISubView : public vorn::api::IUnknown {
public:
    /// Offers a dragged cable's end to the sub-view's children; the nearest candidate so far stays in the out-arguments.
    virtual void OnCableDrag(MV2::ConnectorViewBase* cable, vorn::drawing::Point point, float& bestDistance,
                             MV2::ModuleView*& bestModule, int& bestPin) = 0;
    /// Whether the sub-view shows at all.
    virtual bool isVisible() = 0;
    /// Runs the sub-view's computing GUI modules.
    virtual void process() = 0;

    static constexpr vorn::api::Guid guid = ::iid::ISubView;

protected:
    ~ISubView() = default;
};
