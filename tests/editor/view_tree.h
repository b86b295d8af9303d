#pragma once
// The views of a declared tree, for tests that find a field or a box as a person would see it.

#include <vector>

#include "uikit/builders.h"

/// Every view of the kind below the parent, in tree order.
template <class T>
void collectViews(const vorn::ui::builder::ViewParent& parent, std::vector<T*>& out) {
    for (const auto& child : parent.children) {
        if (auto* found = dynamic_cast<T*>(child.get()))
            out.push_back(found);
        if (auto* inner = dynamic_cast<vorn::ui::builder::ViewParent*>(child.get()))
            collectViews(*inner, out);
    }
}
