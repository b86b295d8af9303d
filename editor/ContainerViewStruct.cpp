/*
 * Builds the wiring view of a container from its JSON model and paints it. BuildModules turns the
 * records of "modules" into child views, enters the module views in the handle map and reverses
 * the child list at the end. render then draws surroundings, canvas and grid, and the children
 * over them, under one combined transform. The map holds plain pointers to views the child list
 * owns, so its entries are good only while those children live.
 */
#include "editor/ContainerViewStruct.h"

#include "editor/ConnectorViewStruct.h"
#include "editor/ModuleViewPanel.h"
#include "editor/ModuleViewStruct.h"
#include "editor/PatchCableView.h"
#include "editor/ViewModelRead.h"
#include "foundation/conversion.h"
#include "foundation/gamma.h"
#include "registry/UgDatabase.h"
#include "uikit/primatives.h"

#include <algorithm>
#include <memory>

namespace MV2 {
namespace {

using vorn::drawing::Color;
using vorn::drawing::Rect;

// Side of the square canvas: it runs from 0 to 7968 on both axes.
constexpr float kExtent = 7968.0f;
constexpr float kFar = 100000.0f;

Color grey(std::uint8_t srgb) {
    const float v = vorn::drawing::SRGBPixelToLinear(srgb);
    return {v, v, v, 1.0f};
}

}  // namespace

ContainerViewStruct::ContainerViewStruct(Size size) : TopView(size) {}

ContainerViewStruct::~ContainerViewStruct() = default;

void ContainerViewStruct::BuildModules(Json::Value* model, std::map<int, ModuleView*>& guiObjectMap) {
    // Cleared ahead of the early returns too, so it cannot point at a child from before the
    // rebuild.
    hoverChild_ = nullptr;
    if (model == nullptr || !model->isObject() || !model->isMember("modules"))
        return;
    // The non-const operator[] would add a missing member to the model; the isMember test above
    // rules that out.
    Json::Value& records = (*model)["modules"];
    if (!records.isArray())
        return;
    CModuleFactory* database = CModuleFactory::Instance();
    const bool editing = presenter_ != nullptr && presenter_->editEnabled();

    // Taken by reference, as each view is given the address of its record inside the model.
    for (Json::Value& record : records) {
        // A record that is no object describes nothing to show.
        if (!record.isObject())
            continue;
        const Json::Value& type = member(record, "type");
        const std::string typeText = type.isString() ? type.asString() : std::string{};
        if (typeText == "Line") {
            AddChild(std::make_unique<ConnectorView2>(&record, this));
            continue;
        }

        const Module_Info* info = database->GetById(Utf8ToWstring(typeText));
        std::unique_ptr<ModuleView> view;
        // A type the database does not know gets the box view; only a known one without visible
        // pins shows its panel.
        if (info == nullptr || info->hasVisiblePins())
            view = std::make_unique<ModuleViewStruct>(&record, this, guiObjectMap);
        else
            view = std::make_unique<ModuleViewPanel>(&record, this, guiObjectMap);

        // Added before its module: the list is reversed below, which puts it right after.
        if (editing && (view->getSelected() || isFlagSet(&record, "ignoremouse")))
            if (std::unique_ptr<IViewChild> adorner = view->createAdorner(this))
                AddChild(std::move(adorner));
        // emplace keeps an existing entry, so of two records with one handle the first stays
        // mapped. The pointer must be read before the move below.
        guiObjectMap.emplace(view->getModuleHandle(), view.get());
        AddChild(std::move(view));
    }
    // Records A, B with B selected are added as A, adorner, B and end as B, adorner, A.
    std::reverse(children_.begin(), children_.end());
}

vorn::ReturnCode ContainerViewStruct::render(vorn::drawing::api::IDeviceContext* context) {
    vorn::drawing::api::IDeviceContext* counted = nullptr;
    if (context == nullptr ||
        context->queryInterface(&vorn::drawing::api::IDeviceContext::guid, reinterpret_cast<void**>(&counted)) !=
            vorn::ReturnCodes::Ok ||
        counted == nullptr)
        return vorn::ReturnCodes::Fail;

    vorn::ReturnCode result = vorn::ReturnCodes::Ok;
    {
        // The inner block ends the wrapper and the brush before the reference taken above is
        // released.
        vorn::drawing::Graphics graphics(counted);
        const Matrix3x2 saved = graphics.getTransform();
        graphics.setTransform(vorn::forms::primitive::multiply(viewTransform_, saved));

        vorn::drawing::SolidColorBrush brush = graphics.createSolidColorBrush(grey(85));
        // Without a brush only the fills are skipped; grid and children are still drawn.
        if (auto* b = brush.getBrush()) {
            // The side pieces run from -1 to 7969, overlapping the top and bottom strips by one
            // unit to leave no seam.
            const Rect outside[] = {{-kFar, -kFar, kFar, 0.0f},
                                    {-kFar, kExtent, kFar, kFar},
                                    {-kFar, -1.0f, 0.0f, kExtent + 1.0f},
                                    {kExtent, -1.0f, kFar, kExtent + 1.0f}};
            for (const Rect& r : outside)
                counted->fillRectangle(&r, b);
            const Color canvas = grey(172);
            b->setColor(&canvas);
            const Rect inside{0.0f, 0.0f, kExtent, kExtent};
            counted->fillRectangle(&inside, b);
        }
        brush = {};
        renderGrid(graphics, grey(176));

        result = ViewBase::render(counted);
        // Put back whatever the children answered, so the caller finds its own transform again.
        graphics.setTransform(saved);
    }
    counted->release();
    return result;
}

ConnectorViewBase* ContainerViewStruct::createCable(CableType type, int moduleHandle, int pinIndex) {
    if (type == CableType::StructureCable)
        return new ConnectorView2(this, moduleHandle, pinIndex);
    return new PatchCableView(this, moduleHandle, pinIndex, -1, -1, -1);
}

}  // namespace MV2
