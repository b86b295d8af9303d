#pragma once
// An empty canvas for benchmarks that place their own children on it.

#include "editor/ViewBase.h"

#include <map>
#include <string>
#include <utility>

namespace bench {

class Canvas : public MV2::ViewBase {
public:
    explicit Canvas(int viewType = 256, std::string skin = "default")
        : ViewBase({7968.0f, 7968.0f}), viewType_(viewType), skin_(std::move(skin)) {}
    using ViewBase::AddChild;
    void BuildModules(Json::Value*, std::map<int, MV2::ModuleView*>&) override {}
    int getViewType() override { return viewType_; }
    std::string getSkinName() override { return skin_; }
    MV2::ConnectorViewBase* createCable(MV2::CableType, int, int) override { return nullptr; }

private:
    int viewType_;
    std::string skin_;
};

}  // namespace bench
