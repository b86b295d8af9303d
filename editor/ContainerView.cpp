#include "editor/ContainerView.h"

#include "editor/ModuleViewPanel.h"
#include "editor/PatchCableView.h"
#include "foundation/BundleInfo.h"
#include "foundation/drawing_graphics.h"
#include "uikit/primatives.h"

#include <algorithm>
#include <memory>

namespace MV2 {
namespace {

using vorn::drawing::Color;
using vorn::drawing::Matrix3x2;
using vorn::drawing::Rect;

constexpr float kExtent = 7968.0f;
constexpr Color kSurroundings{0.090842f, 0.090842f, 0.090842f, 1.0f};  // sRGB 85
constexpr Color kGrid{0.723055f, 0.723055f, 0.723055f, 1.0f};          // sRGB 221

// The side pieces reach one unit past the canvas so no seam shows between the pieces.
constexpr Rect kSurroundingRects[] = {
    {-100000.0f, -100000.0f, 100000.0f, 0.0f},
    {-100000.0f, kExtent, 100000.0f, 100000.0f},
    {-100000.0f, -1.0f, 0.0f, kExtent + 1.0f},
    {kExtent, -1.0f, 100000.0f, kExtent + 1.0f},
};

// The member, or null when `object` is no object or lacks it.
Json::Value* memberOf(Json::Value* object, const char* key) {
    if (object == nullptr || !object->isObject() || !object->isMember(key))
        return nullptr;
    return &(*object)[key];
}

}  // namespace

bool isPlainSkinName(const std::string& name) noexcept {
    if (name == "." || name == "..")
        return false;
    return name.find_first_of("/\\") == std::string::npos;
}

ContainerViewPanel::ContainerViewPanel(Size size) : TopView(size) {}

void ContainerViewPanel::Refresh(Json::Value* model, std::map<int, ModuleView*>& guiObjectMap) {
    const Json::Value* value = memberOf(model, "skin");
    std::string skin = value != nullptr && value->isString() ? value->asString() : std::string{};
    // The name becomes part of resource paths: anything but one folder name falls back to the default skin.
    if (!isPlainSkinName(skin))
        skin.clear();
    setSkinName(std::move(skin));
    ViewBase::Refresh(model, guiObjectMap);
}

void ContainerViewPanel::BuildModules(Json::Value* model, std::map<int, ModuleView*>& guiObjectMap) {
    hoverChild_ = nullptr;
    Json::Value* modules = memberOf(model, "modules");
    if (modules != nullptr && modules->isArray()) {
        const bool editing = presenter_ != nullptr && presenter_->editEnabled();
        for (Json::Value& element : *modules) {
            auto view = std::make_unique<ModuleViewPanel>(&element, this, guiObjectMap);
            if (editing && (view->getSelected() || isViewModelFlagSet(&element, "ignoremouse"))) {
                // Appended before its module: once the list is reversed it draws over it and is asked first.
                if (std::unique_ptr<IViewChild> adorner = view->createAdorner(this))
                    AddChild(std::move(adorner));
            }
            guiObjectMap.emplace(view->getModuleHandle(), view.get());
            AddChild(std::move(view));
        }
    }
    // Children draw first to last and are hit last to first: the model's first module ends on top.
    std::reverse(children_.begin(), children_.end());
}

vorn::ReturnCode ContainerViewPanel::render(vorn::drawing::api::IDeviceContext* context) {
    if (context == nullptr)
        return vorn::ReturnCodes::Fail;
    vorn::drawing::Graphics graphics(context);
    const Matrix3x2 saved = graphics.getTransform();
    graphics.setTransform(vorn::forms::primitive::multiply(viewTransform_, saved));

    if (BundleInfo::instance().isEditor) {
        vorn::drawing::SolidColorBrush brush = graphics.createSolidColorBrush(kSurroundings);
        if (!brush.isNull()) {
            for (const Rect& r : kSurroundingRects)
                context->fillRectangle(&r, brush.getBrush());
            brush.getBrush()->setColor(&vorn::drawing::Colors::LightGray);
            const Rect canvasArea{0.0f, 0.0f, kExtent, kExtent};
            context->fillRectangle(&canvasArea, brush.getBrush());
        }
        renderGrid(graphics, kGrid);
    } else {
        context->clear(&vorn::drawing::Colors::Black);
    }

    const vorn::ReturnCode result = ViewBase::render(context);
    graphics.setTransform(saved);
    return result;
}

ConnectorViewBase* ContainerViewPanel::createCable(CableType, int moduleHandle, int pin) {
    return new PatchCableView(this, moduleHandle, pin, -1, -1);
}

}  // namespace MV2
