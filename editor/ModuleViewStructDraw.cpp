// Drawing of the module box and the resources boxes of one factory share.
// Placeholder until the box drawing lands: the box draws nothing yet.

#include "editor/ModuleViewStruct.h"

namespace MV2 {

GraphicsResourceCache<sharedGraphicResources_struct> ModuleViewStruct::drawingResourcesCache;

void ModuleViewStruct::render(Graphics& /*graphics*/) {}

bool ModuleViewStruct::hasRenderLayers() const {
    return static_cast<bool>(drawingLayer) || cpuInfo != nullptr || scopePin.index >= 0;
}

void ModuleViewStruct::renderPluginLayer(Graphics& /*graphics*/, int /*layer*/) {}

vorn::drawing::PathGeometry ModuleViewStruct::getOutline(vorn::drawing::Factory& factory) {
    if (outline.isNull())
        outline = CreateModuleOutline(factory);
    return outline;
}

std::shared_ptr<sharedGraphicResources_struct> ModuleViewStruct::getDrawingResources(vorn::drawing::Factory&) {
    return resources;
}

vorn::drawing::TextFormat ModuleViewStruct::getPinTextFormat(vorn::drawing::Factory& factory) {
    return factory.createTextFormat(10.0f, {"Selawik", "Verdana"});
}

vorn::drawing::TextFormat ModuleViewStruct::getTitleTextFormat(vorn::drawing::Factory& factory) {
    return factory.createTextFormat(12.0f, {"Arial"});
}

vorn::drawing::PathGeometry ModuleViewStruct::CreateModuleOutline(vorn::drawing::Factory& /*factory*/) { return {}; }

}  // namespace MV2
