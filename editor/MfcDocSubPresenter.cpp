// The presenter of a nested panel: the window's presenter does the work.

#include "editor/MfcDocPresenter.h"

#include "document/CContainer.h"

#include <cmath>
#include <limits>

namespace MV2 {
namespace {

constexpr std::int32_t kChildrenChanged = 57;
constexpr std::int32_t kChildDspMessage = 60;

// Truncates toward zero; a value no int32 holds gives nothing.
bool truncated(float value, std::int32_t& out) {
    // The float form of the int32 maximum rounds up to 2147483648, so "greater or equal" is the
    // test that keeps it out. At the low end -2147483648 itself is refused as well. NaN and the
    // infinities stop at isfinite, because casting any such value to an integer is undefined.
    if (!std::isfinite(value) || value <= static_cast<float>(std::numeric_limits<std::int32_t>::min()) ||
        value >= static_cast<float>(std::numeric_limits<std::int32_t>::max()))
        return false;
    out = static_cast<std::int32_t>(value);
    return true;
}

}  // namespace

MfcDocSubPresenter::MfcDocSubPresenter(CContainer* innerContainer, IPresenter* parent)
    : MfcDocPresenterBase(innerContainer), parent_(parent) {}

MfcDocSubPresenter::~MfcDocSubPresenter() { detachContainer(); }

void MfcDocSubPresenter::DirtyView() {
    if (parent_ != nullptr)
        parent_->DirtyView();
}

// Sub-presenters come from the parent, so deeper nesting reaches the window's presenter through
// the chain. Without a parent the result is null.
IPresenter* MfcDocSubPresenter::CreateSubPresenter(std::int32_t containerHandle) {
    return parent_ != nullptr ? parent_->CreateSubPresenter(containerHandle) : nullptr;
}

// The view centre of a nested panel is its container's PanelWndOffset, widened to float; without a
// container it is the default point.
vorn::drawing::Point MfcDocSubPresenter::GetViewCenter() {
    if (container_ == nullptr)
        return {};
    return {static_cast<float>(container_->PanelWndOffset.width), static_cast<float>(container_->PanelWndOffset.height)};
}

void MfcDocSubPresenter::SetViewCenter(vorn::drawing::Point centre) {
    std::int32_t x = 0;
    std::int32_t y = 0;
    // Both coordinates must convert before the offset is written, so one bad value leaves the old
    // offset whole. A centre of (12.9, -3.7) stores (12, -3).
    if (container_ != nullptr && truncated(centre.x, x) && truncated(centre.y, y))
        container_->setPanelWndOffset({x, y});
}

// The zoom argument is ignored; only the offset moves.
void MfcDocSubPresenter::SetPanZoom(vorn::drawing::Point centre, float) { SetViewCenter(centre); }

ModuleView* MfcDocSubPresenter::HandleToObject(std::int32_t handle) {
    return parent_ != nullptr ? parent_->HandleToObject(handle) : nullptr;
}

void MfcDocSubPresenter::ObjectSelect(std::int32_t) {
    // A band over the nested panel selects the container module as a whole.
    if (parent_ != nullptr && container_ != nullptr)
        parent_->ObjectSelect(container_->handle);
}

void MfcDocSubPresenter::populateContextMenu(vorn::api::IContextItemSink* sink, vorn::drawing::Point point,
                                             std::int32_t handle, std::int32_t nodeIndex) {
    if (parent_ != nullptr)
        parent_->populateContextMenu(sink, point, handle, nodeIndex);
}

// Pins and handles pass through unchanged, and false also stands for having no parent.
bool MfcDocSubPresenter::AddPatchCable(std::int32_t fromHandle, std::int32_t fromPin, std::int32_t toHandle,
                                       std::int32_t toPin, std::int32_t colour, bool atFront) {
    return parent_ != nullptr && parent_->AddPatchCable(fromHandle, fromPin, toHandle, toPin, colour, atFront);
}

void MfcDocSubPresenter::RemovePatchCable(std::int32_t fromHandle, std::int32_t fromPin, std::int32_t toHandle,
                                          std::int32_t toPin) {
    if (parent_ != nullptr)
        parent_->RemovePatchCable(fromHandle, fromPin, toHandle, toPin);
}

// The code decides how data is read: the two cases that cast it need a CDocOb, while the redraw
// cases never look at it.
void MfcDocSubPresenter::OnNotify(Notifier* sender, int32_t code, void* data) {
    switch (code) {
    case DocNotify::ChildRemoved:
    case DocNotify::ChildAdded:
    case kChildrenChanged: DirtyView(); return;
    // This is the one code handed on to the base handler; the others end here.
    case DocNotify::GoingAway: MfcDocPresenterBase::OnNotify(sender, code, data); return;
    case DocNotify::ChildRemoving: OnChildDeleted(static_cast<CDocOb*>(data)); return;
    case DocNotify::PanelRectChanged: OnChangedChildPosition(static_cast<CDocOb*>(data)); return;
    case kChildDspMessage: OnChildDspMessage(data); return;
    default: return;
    }
}

}  // namespace MV2
