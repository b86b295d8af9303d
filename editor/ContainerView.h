#pragma once
// The panel view of a container: the modules' GUI objects laid out as the
// instrument's face on the editing canvas, with the user's patch cables
// between their patch points.

#include "editor/TopView.h"

#include <json/value.h>

#include <map>
#include <string>

namespace MV2 {

class ContainerViewPanel : public TopView {
public:
    /// An empty panel of that document size. // [GUI thread]
    explicit ContainerViewPanel(Size size);
    ~ContainerViewPanel() override = default;

    /// The canvas and its grid in the editor (black outside it), then the children; answers the
    /// children's drawing result. // [GUI thread]
    vorn::ReturnCode render(vorn::drawing::api::IDeviceContext* context) override;
    /// One panel module view per model entry, the first entry on top; while editing, an adorner
    /// right after each selected module and each module whose element has "ignoremouse". // [GUI thread]
    void BuildModules(Json::Value* model, std::map<int, ModuleView*>& guiObjectMap) override;
    int getViewType() override { return 128; }
    /// Takes the model's "skin" (empty when missing or not one plain folder name), then rebuilds. // [GUI thread]
    void Refresh(Json::Value* model, std::map<int, ModuleView*>& guiObjectMap) override;
    /// A patch cable from (moduleHandle, pin) with its other end loose, in the next colour of the
    /// shared rotation, owned by the caller; the panel makes no other kind of cable. // [GUI thread]
    ConnectorViewBase* createCable(CableType type, int moduleHandle, int pin) override;
};

/// Whether `name` may stand for a skin folder: empty, or one folder name without a separator that
/// is neither "." nor "..". // [any thread]
bool isPlainSkinName(const std::string& name) noexcept;

}  // namespace MV2
