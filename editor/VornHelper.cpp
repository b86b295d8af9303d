/*
 * Answers what a module's GUI object asks of its host by passing the request on to the owning
 * module view or something reached from it. A GUI object first calls queryInterface to get the
 * face it needs, then calls through that face. The view's parent, presenter, patch manager and
 * dialog host are looked up anew on each request instead of being stored, so a link that is
 * missing at that moment gives a failure code or a neutral default. Resource requests go to a
 * shared manager together with the module handle.
 */
#include "editor/VornHelper.h"

#include "editor/ModuleView.h"
#include "foundation/RawView.h"
#include "parameters/IGuiHost2.h"
#include "resources/VornResourceManager.h"

#include <cstring>

namespace MV2 {
namespace {

IGuiHost2* patchManagerOf(ModuleView& view) {
    IPresenter* presenter = view.Presenter();
    return presenter != nullptr ? presenter->GetPatchManager() : nullptr;
}

std::string skinNameOf(ModuleView& view) {
    ViewBase* parent = view.parentView();
    return parent != nullptr ? parent->getSkinName() : std::string{};
}

}  // namespace

// Each interface is a separate base, so the pointer written must come from a cast to exactly the
// interface asked for; a plain cast of this to void* would make the caller use the wrong function
// table. A new base needs its own branch here. No reference is added, since addRef and release do
// no counting.
vorn::ReturnCode VornHelper::queryInterface(const vorn::api::Guid* iid, void** returnInterface) {
    if (returnInterface == nullptr)
        return vorn::ReturnCodes::Fail;
    *returnInterface = nullptr;
    if (iid == nullptr)
        return vorn::ReturnCodes::NoSupport;
    // IUnknown shares the IInputHost branch, so repeated identity queries give the same pointer.
    if (*iid == vorn::api::IUnknown::guid || *iid == vorn::api::IInputHost::guid)
        *returnInterface = static_cast<vorn::api::IInputHost*>(this);
    else if (*iid == vorn::api::IDialogHost::guid)
        *returnInterface = static_cast<vorn::api::IDialogHost*>(this);
    else if (*iid == vorn::api::IEditorHost::guid)
        *returnInterface = static_cast<vorn::api::IEditorHost*>(this);
    else if (*iid == vorn::api::IEditorHost2::guid)
        *returnInterface = static_cast<vorn::api::IEditorHost2*>(this);
    else if (*iid == vorn::api::IDrawingHost::guid)
        *returnInterface = static_cast<vorn::api::IDrawingHost*>(this);
    else if (*iid == vorn::api::IParameterSetter::guid)
        *returnInterface = static_cast<vorn::api::IParameterSetter*>(this);
    else if (*iid == morvalent::IEmbeddedFileSupport::guid)
        *returnInterface = static_cast<morvalent::IEmbeddedFileSupport*>(this);
    else if (*iid == morvalent::IPinCount::guid)
        *returnInterface = static_cast<morvalent::IPinCount*>(this);
    return *returnInterface != nullptr ? vorn::ReturnCodes::Ok : vorn::ReturnCodes::NoSupport;
}

// ---- input and pins ----------------------------------------------------------

vorn::ReturnCode VornHelper::setCapture() { return view_->setCaptureFromHost(); }

vorn::ReturnCode VornHelper::getCapture(bool& isCaptured) {
    isCaptured = view_->getCaptureFromHost();
    return vorn::ReturnCodes::Ok;
}

vorn::ReturnCode VornHelper::releaseCapture() { return view_->releaseCaptureFromHost(); }

// The view takes the same values in another order, with size and data ahead of voice. Voice and
// size have the same type, so the compiler would not notice them being swapped.
vorn::ReturnCode VornHelper::setPin(std::int32_t pinId, std::int32_t voice, std::int32_t size, const void* data) {
    return view_->pinTransmit(pinId, size, data, voice);
}

vorn::ReturnCode VornHelper::getHandle(std::int32_t& handle) {
    handle = view_->getModuleHandle();
    return vorn::ReturnCodes::Ok;
}

vorn::ReturnCode VornHelper::setDirty() {
    // With a parent, the view is reported as its dirty child; a view that has none is marked
    // directly.
    if (ViewBase* parent = view_->parentView())
        parent->markDirtyChild(view_);
    else
        view_->setDirty();
    return vorn::ReturnCodes::Ok;
}

// A negative count is reported as 0, so -1 gives 0 while 3 stays 3.
std::int32_t VornHelper::getAutoduplicatePinCount_deprecated() { return view_->pinCount < 0 ? 0 : view_->pinCount; }

void VornHelper::listPins(vorn::api::IUnknown* callback) {
    if (callback == nullptr)
        return;
    // The callback is the GUI object's: every call to it goes through the view's guard.
    morvalent::IPinsCallback* pins = nullptr;
    // The reference taken here keeps the callback alive while pins are listed. If the guard
    // reports failure, the request ends and no further call is made to the object.
    if (!view_->guiCall([&] {
            callback->addRef();
            void* face = nullptr;
            if (callback->queryInterface(&morvalent::IPinsCallback::guid, &face) == vorn::ReturnCodes::Ok)
                pins = static_cast<morvalent::IPinsCallback*>(face);
        }))
        return;
    // An object without IPinsCallback leaves pins null: listing is skipped, but the reference from
    // addRef is still given back below.
    if (pins != nullptr) {
        view_->listGuiPins(pins);
        // Gives back the reference that came with the queried face; it is separate from the one
        // taken by addRef.
        view_->guiCall([&] { pins->release(); });
    }
    view_->guiCall([&] { callback->release(); });
}

// ---- drawing -----------------------------------------------------------------

vorn::ReturnCode VornHelper::getDrawingFactory(vorn::api::IUnknown** factory) {
    ViewBase* parent = view_->parentView();
    if (parent == nullptr) {
        if (factory != nullptr)
            *factory = nullptr;
        return vorn::ReturnCodes::Fail;
    }
    return parent->getDrawingFactory(factory);
}

vorn::ReturnCode VornHelper::invalidateRect(const vorn::drawing::Rect* rect) {
    view_->InvalidatePluginRect(rect);
    return vorn::ReturnCodes::Ok;
}

vorn::ReturnCode VornHelper::invalidateMeasure() {
    view_->InvalidateMeasure();
    return vorn::ReturnCodes::Ok;
}

float VornHelper::getRasterizationScale() {
    ViewBase* parent = view_->parentView();
    // Either missing link, parent or drawing host, ends in a scale of 1.0, which leaves sizes
    // unchanged.
    vorn::api::IDrawingHost* host = parent != nullptr ? parent->getDrawingHost() : nullptr;
    return host != nullptr ? host->getRasterizationScale() : 1.0f;
}

// ---- dialogs -----------------------------------------------------------------

vorn::api::IDialogHost* VornHelper::dialogHost() const {
    ViewBase* parent = view_->parentView();
    return parent != nullptr ? parent->getDialogHost() : nullptr;
}

namespace {
// Without a dialog host the object stays null.
vorn::ReturnCode noDialog(vorn::api::IUnknown** returnObject) {
    if (returnObject != nullptr)
        *returnObject = nullptr;
    return vorn::ReturnCodes::Fail;
}
}  // namespace

vorn::ReturnCode VornHelper::createTextEdit(const vorn::drawing::Rect* rect, vorn::api::IUnknown** returnObject) {
    vorn::api::IDialogHost* host = dialogHost();
    if (host == nullptr || rect == nullptr)
        return noDialog(returnObject);
    // The GUI object gives its own coordinates, while the host needs the view's. The mapped copy
    // is a local, so its address is good only during the call.
    const vorn::drawing::Rect mapped = view_->MapPluginRectToView(*rect);
    return host->createTextEdit(&mapped, returnObject);
}

vorn::ReturnCode VornHelper::createPopupMenu(const vorn::drawing::Rect* rect, vorn::api::IUnknown** returnObject) {
    vorn::api::IDialogHost* host = dialogHost();
    if (host == nullptr || rect == nullptr)
        return noDialog(returnObject);
    const vorn::drawing::Rect mapped = view_->MapPluginRectToView(*rect);
    return host->createPopupMenu(&mapped, returnObject);
}

vorn::ReturnCode VornHelper::createKeyListener(const vorn::drawing::Rect* rect, vorn::api::IUnknown** returnObject) {
    vorn::api::IDialogHost* host = dialogHost();
    // The rectangle goes on as given, with neither the mapping nor the null test of the text edit
    // and the popup menu.
    return host != nullptr ? host->createKeyListener(rect, returnObject) : noDialog(returnObject);
}

vorn::ReturnCode VornHelper::createFileDialog(std::int32_t dialogType, vorn::api::IUnknown** returnObject) {
    vorn::api::IDialogHost* host = dialogHost();
    return host != nullptr ? host->createFileDialog(dialogType, returnObject) : noDialog(returnObject);
}

vorn::ReturnCode VornHelper::createStockDialog(std::int32_t dialogType, const char* title, const char* text,
                                               vorn::api::IUnknown** returnObject) {
    vorn::api::IDialogHost* host = dialogHost();
    return host != nullptr ? host->createStockDialog(dialogType, title, text, returnObject) : noDialog(returnObject);
}

vorn::ReturnCode VornHelper::createColorDialog(vorn::drawing::Color initialColor,
                                               vorn::api::IUnknown** returnObject) {
    vorn::api::IDialogHost* host = dialogHost();
    return host != nullptr ? host->createColorDialog(initialColor, returnObject) : noDialog(returnObject);
}

// ---- parameters --------------------------------------------------------------

vorn::ReturnCode VornHelper::getParameterHandle(std::int32_t moduleParameterId, std::int32_t& parameterHandle) {
    IGuiHost2* patchManager = patchManagerOf(*view_);
    if (patchManager == nullptr) {
        // Written even on failure, so the caller does not read an old handle.
        parameterHandle = -1;
        return vorn::ReturnCodes::Fail;
    }
    // The Ok below covers the lookup being made, not its outcome: what the patch manager returns
    // is passed on unchecked.
    parameterHandle = patchManager->getParameterHandle(view_->getModuleHandle(), moduleParameterId);
    return vorn::ReturnCodes::Ok;
}

vorn::ReturnCode VornHelper::setParameter(std::int32_t parameterHandle, std::int32_t field, std::int32_t /*voice*/,
                                          std::int32_t size, const void* data) {
    IGuiHost2* patchManager = patchManagerOf(*view_);
    if (patchManager == nullptr)
        return vorn::ReturnCodes::Fail;
    // Null data or a size of zero or less becomes an empty value. Without the test, a size of -1
    // would turn into a huge unsigned length.
    const RawView value(data, (size > 0 && data != nullptr) ? static_cast<std::size_t>(size) : 0u);
    // Every voice lands on voice 0: stored documents and modules rely on it.
    patchManager->setParameterValue(value, parameterHandle, field, 0);
    return vorn::ReturnCodes::Ok;
}

// ---- resources ---------------------------------------------------------------

std::pair<std::string, std::string> VornHelper::splitResourceFileName(const char* fileName) {
    const std::string name = fileName != nullptr ? fileName : "";
    const auto dot = name.rfind('.');
    if (dot == std::string::npos)
        return {name, {}};
    // For example, "knob.large.png" gives "knob.large" and "png", ".png" gives an empty name and
    // "png", and "knob." gives "knob" and an empty type.
    return {name.substr(0, dot), name.substr(dot + 1)};
}

vorn::ReturnCode VornHelper::findResourceUri(const char* fileName, vorn::api::IString* returnUri) {
    if (fileName == nullptr)
        return vorn::ReturnCodes::Fail;
    // These strings own their text and last until the function returns, so the c_str pointers
    // passed below stay valid during the lookup.
    const auto [name, type] = splitResourceFileName(fileName);
    return VornResourceManager::Instance()->FindResourceU(view_->getModuleHandle(), skinNameOf(*view_), name.c_str(),
                                                          type.c_str(), returnUri);
}

vorn::ReturnCode VornHelper::registerResourceUri(const char* fullUri) {
    if (fullUri == nullptr)
        return vorn::ReturnCodes::Fail;
    return VornResourceManager::Instance()->RegisterResourceUri(view_->getModuleHandle(), fullUri);
}

vorn::ReturnCode VornHelper::openUri(const char* /*fullUri*/, vorn::api::IUnknown** returnObject) {
    if (returnObject != nullptr)
        *returnObject = nullptr;
    return vorn::ReturnCodes::NoSupport;
}

vorn::ReturnCode VornHelper::clearResourceUris() {
    VornResourceManager::Instance()->ClearResourceUris(view_->getModuleHandle());
    return vorn::ReturnCodes::Ok;
}

}  // namespace MV2
