#pragma once
// The structure view of a container: each module a box with its pins (or its
// panel GUI when every pin is hidden), the wires between them, on a grey
// canvas with the editing grid.

#include "editor/TopView.h"

#include <json/value.h>

#include <map>
#include <string>

namespace MV2 {

class ContainerViewStruct : public TopView {
public:
    /// An empty structure view of that size. // [GUI thread]
    explicit ContainerViewStruct(Size size);
    ~ContainerViewStruct() override;

    /// The area outside the canvas, the canvas, the grid, then the children under the view
    /// transform; the children's result. // [GUI thread]
    vorn::ReturnCode render(vorn::drawing::api::IDeviceContext* context) override;
    /// One child per record of "modules" ("Line" a wire, else a module), a selected module's adorner
    /// right after it while editing, all in reverse record order; the first view of each module
    /// handle enters the map. // [GUI thread]
    void BuildModules(Json::Value* model, std::map<int, ModuleView*>& guiObjectMap) override;
    int getViewType() override { return 256; }
    std::string getSkinName() override { return "default3"; }
    /// Type 1 a wire, 0 a patch cable in the next shared colour; from that pin, other end open,
    /// owned by the caller. // [GUI thread]
    ConnectorViewBase* createCable(CableType type, int moduleHandle, int pinIndex) override;
};

}  // namespace MV2
