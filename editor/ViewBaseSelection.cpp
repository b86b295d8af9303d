// Rubber-band selection and the presenter's selection notices, which give each
// selected module view its resize adorner.

#include "editor/ViewBase.h"

#include "editor/ModuleView.h"
#include "editor/ResizeAdorner.h"

#include <vector>

namespace MV2 {

void ViewBase::OnDragSelectionBox(int flags, Rect rect) {
    if (presenter_ == nullptr)
        return;
    // Collected first: selecting makes the presenter change the child list.
    std::vector<int> handles;
    for (auto it = children_.rbegin(); it != children_.rend(); ++it)
        if ((*it)->hitTestR(flags, rect))
            handles.push_back((*it)->getModuleHandle());
    for (int handle : handles)
        if (presenter_ != nullptr)
            presenter_->ObjectSelect(handle);
}

void ViewBase::OnChangedChildSelected(int handle, bool selected) {
    for (std::size_t i = 0; i < children_.size(); ++i) {
        IViewChild* child = children_[i].get();
        if (child->getModuleHandle() != handle)
            continue;
        child->setSelected(selected);
        if (child->isVisable()) {
            auto* module = selected ? dynamic_cast<ModuleView*>(child) : nullptr;
            std::unique_ptr<IViewChild> adorner = module != nullptr ? module->createAdorner(this) : nullptr;
            if (adorner != nullptr) {
                Size desired{};
                adorner->measure({0.0f, 0.0f}, &desired);
                const Rect clip = adorner->getClipArea();
                // Right after its module, so it draws over it and is asked first.
                children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::move(adorner));
                ChildInvalidateRect(clip);
            } else {
                ChildInvalidateRect(child->getClipArea());
            }
            if (selected)
                return;
        } else if (selected) {
            continue;
        }
        if (dynamic_cast<ResizeAdorner*>(child) != nullptr) {
            RemoveChild(child);
            return;
        }
    }
}

}  // namespace MV2
