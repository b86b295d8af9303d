/*
 * Turns each call an older GUI object makes on its host into calls on the owning module view and
 * what can be reached from it, then turns the results back into the older types. Presenter, patch
 * manager, canvas and dialog host are looked up anew on each call, so their absence shows as a
 * failure code or an empty value. Resource strings pass through resolveInto, dialogs through
 * makeCurrentDialog and handOverToAdapter, and drawing factories through bridges kept as long as
 * the helper. The alive_ token lets an OK/Cancel box shown late find out whether the helper still
 * exists.
 */
#include "editor/Sdk3Helper.h"

#include "editor/LegacyDialogAdapters.h"
#include "editor/ModuleView.h"
#include "editor/VornToSDK3Context.h"
#include "foundation/return_string.h"
#include "foundation/vorn_ids.h"
#include "parameters/IGuiHost2.h"
#include "resources/VornResourceManager.h"

#include <algorithm>
#include <cwchar>

namespace MV2 {

namespace {

// The array holds ten elements, nine letters and the terminating zero, which is why getHostId
// takes one off std::size.
constexpr wchar_t hostId[] = L"Morvalent";
constexpr std::int32_t hostVersion = 1000;

// Folds two absences into one null, a view without a presenter and a presenter without a patch
// manager, so callers test a single pointer. The view itself must not be null.
IGuiHost2* patchManagerOf(ModuleView* view) {
    IPresenter* presenter = view->Presenter();
    return presenter != nullptr ? presenter->GetPatchManager() : nullptr;
}

// The resource manager fills a current string; the module passed an older one.
template <class Resolve>
vorn::ReturnCode resolveInto(vorn::IString* returnUri, Resolve resolve) {
    // The string is checked before resolve runs: a caller that cannot receive the URI gets
    // NoSupport, and nothing is looked up or registered on its behalf.
    void* face = nullptr;
    if (returnUri == nullptr || returnUri->queryInterface(vorn::MP_IID_RETURNSTRING, &face) != vorn::ReturnCodes::Ok ||
        face == nullptr)
        return vorn::ReturnCodes::NoSupport;
    auto* text = static_cast<vorn::IString*>(face);
    vorn::ReturnString uri;
    const vorn::ReturnCode result = resolve(&uri);
    // The text is written whatever resolve returned, so callers must judge success by the result
    // code and not by the string.
    text->setData(uri.str().data(), static_cast<std::int32_t>(uri.str().size()));
    // Gives back the reference obtained by the query above; returnUri itself stays the caller's.
    text->release();
    return result;
}

// Shared answer for requests this host declines: the out pointer is nulled so that a caller
// ignoring the code does not use an old value, and a null out pointer is tolerated.
template <class T>
vorn::ReturnCode nothingOffered(T** out) {
    if (out != nullptr)
        *out = nullptr;
    return vorn::ReturnCodes::Fail;
}

}  // namespace

// alive_ is built from view_ by its default initialiser, which works because view_ is declared
// before it in the class; keep that order.
Sdk3Helper::Sdk3Helper(ModuleView* view) : view_(view) {}

// Defined here and not in the header because the header only forward-declares the bridge type, and
// destroying the unique_ptrs in factoryBridges_ needs its full definition.
Sdk3Helper::~Sdk3Helper() = default;

vorn::ReturnCode Sdk3Helper::queryInterface(const vorn::MpGuid& iid, void** returnInterface) {
    if (returnInterface == nullptr)
        return vorn::ReturnCodes::Fail;
    // Each branch casts to the base the id names, since with several bases the addresses differ
    // and a plain this would be the wrong pointer for some of them. No addRef is needed because
    // this class counts no references.
    if (iid == vorn::MP_IID_UI_HOST2)
        *returnInterface = static_cast<vorn::IMpUserInterfaceHost2*>(this);
    else if (iid == vorn::MP_IID_UI_HOST)
        *returnInterface = static_cast<vorn::IMpUserInterfaceHost*>(this);
    else if (iid == vorn_gui::MV_IID_GRAPHICS_HOST || iid == vorn_gui::MV_IID_GRAPHICS_HOST_BASE ||
             iid == vorn::api::IUnknown::guid)
        *returnInterface = static_cast<vorn_gui::IMpGraphicsHost*>(this);
    else {
        *returnInterface = nullptr;
        return vorn::ReturnCodes::NoSupport;
    }
    return vorn::ReturnCodes::Ok;
}

// ---------------------------------------------------------------------------
// Pins, messages and identity

vorn::ReturnCode Sdk3Helper::pinTransmit(std::int32_t pinId, std::int32_t size, const void* data,
                                         std::int32_t voice) {
    return view_->pinTransmit(pinId, size, data, voice);
}

// The host faces declare data with different constness, so both overloads must exist; they end in
// the same call on the view.
vorn::ReturnCode Sdk3Helper::pinTransmit(std::int32_t pinId, std::int32_t size, void* data, std::int32_t voice) {
    return view_->pinTransmit(pinId, size, data, voice);
}

vorn::ReturnCode Sdk3Helper::sendMessageToAudio(std::int32_t id, std::int32_t size, const void* data) {
    IGuiHost2* patchManager = patchManagerOf(view_);
    if (patchManager == nullptr)
        return vorn::ReturnCodes::Fail;
    return patchManager->sendSdkMessageToAudio(view_->getModuleHandle(), id, size, data);
}

vorn::ReturnCode Sdk3Helper::sendMessageToAudio(std::int32_t id, std::int32_t size, void* data) {
    // The cast to const selects the overload above. Without it the call would match this same
    // function and recurse without end.
    return sendMessageToAudio(id, size, static_cast<const void*>(data));
}

vorn::ReturnCode Sdk3Helper::getHandle(std::int32_t& returnHandle) {
    returnHandle = view_->getModuleHandle();
    return vorn::ReturnCodes::Ok;
}

vorn::ReturnCode Sdk3Helper::createPinIterator(vorn::IMpPinIterator** returnIterator) {
    return nothingOffered(returnIterator);
}

vorn::ReturnCode Sdk3Helper::getHostId(std::int32_t maxChars, wchar_t* returnString) {
    // Besides refusing a missing buffer, this keeps maxChars - 1 below from wrapping to a huge
    // unsigned count when maxChars is 0.
    if (returnString == nullptr || maxChars < 1)
        return vorn::ReturnCodes::Fail;
    // One place is kept for the terminating zero. With maxChars 5 the count is min(9, 4) = 4,
    // giving "Morv" and a zero at index 4; with 100 all nine letters are copied; with 1 only the
    // zero is written. A shortened name still returns Ok.
    const std::size_t count = std::min<std::size_t>(std::size(hostId) - 1, static_cast<std::size_t>(maxChars) - 1);
    std::wmemcpy(returnString, hostId, count);
    returnString[count] = L'\0';
    return vorn::ReturnCodes::Ok;
}

vorn::ReturnCode Sdk3Helper::getHostVersion(std::int32_t& returnVersion) {
    returnVersion = hostVersion;
    return vorn::ReturnCodes::Ok;
}

vorn::ReturnCode Sdk3Helper::getPinCount(std::int32_t& returnCount) {
    // Only a negative count means unknown; zero is a valid answer and is returned with Ok.
    if (view_->pinCount < 0)
        return vorn::ReturnCodes::Fail;
    returnCount = view_->pinCount;
    return vorn::ReturnCodes::Ok;
}

vorn::ReturnCode Sdk3Helper::resolveFilename(const wchar_t* shortFilename, std::int32_t maxChars,
                                             wchar_t* returnFullFilename) {
    // The application copies into the buffer and reads the name unchecked.
    if (shortFilename == nullptr || returnFullFilename == nullptr || maxChars < 1)
        return vorn::ReturnCodes::Fail;
    IGuiHost2* patchManager = patchManagerOf(view_);
    if (patchManager == nullptr)
        return vorn::ReturnCodes::Fail;
    return patchManager->resolveFilename(shortFilename, maxChars, returnFullFilename);
}

vorn::ReturnCode Sdk3Helper::LoadPresetFile_DEPRECATED(const char*) { return vorn::ReturnCodes::Fail; }

vorn::ReturnCode Sdk3Helper::setIdleTimer(std::int32_t) { return vorn::ReturnCodes::Fail; }

vorn::ReturnCode Sdk3Helper::addContextMenuItem(wchar_t*, std::int32_t, std::int32_t) {
    return vorn::ReturnCodes::Fail;
}

vorn::ReturnCode Sdk3Helper::openProtectedFile(const wchar_t*, vorn::IProtectedFile** file) {
    return nothingOffered(file);
}

// ---------------------------------------------------------------------------
// Resources

std::string Sdk3Helper::skinName() const {
    // A missing canvas does not stop the resource calls; they go on with an empty skin name.
    ViewBase* canvas = view_->parentView();
    return canvas != nullptr ? canvas->getSkinName() : std::string();
}

vorn::ReturnCode Sdk3Helper::ClearResourceUris() {
    // Uses the same module handle that RegisterResourceUri passes when it records a resource.
    VornResourceManager::Instance()->ClearResourceUris(view_->getModuleHandle());
    return vorn::ReturnCodes::Ok;
}

vorn::ReturnCode Sdk3Helper::RegisterResourceUri(const char* resourceName, const char* resourceType,
                                                 vorn::IString* returnUri) {
    // The lambda runs before resolveInto returns, so its references to the arguments are still
    // valid; uri points at the local string there.
    return resolveInto(returnUri, [&](vorn::api::IString* uri) {
        return VornResourceManager::Instance()->RegisterResourceUri(view_->getModuleHandle(), skinName(),
                                                                    resourceName, resourceType, uri, true);
    });
}

vorn::ReturnCode Sdk3Helper::FindResourceU(const char* resourceName, const char* resourceType,
                                           vorn::IString* returnUri) {
    return resolveInto(returnUri, [&](vorn::api::IString* uri) {
        return VornResourceManager::Instance()->FindResourceU(view_->getModuleHandle(), skinName(), resourceName,
                                                              resourceType, uri);
    });
}

vorn::ReturnCode Sdk3Helper::OpenUri(const char* fullUri, vorn::IProtectedFile2** returnStream) {
    if (returnStream == nullptr)
        return vorn::ReturnCodes::Fail;
    *returnStream = nullptr;
    return VornResourceManager::Instance()->OpenUri(fullUri, returnStream);
}

// ---------------------------------------------------------------------------
// Graphics host

vorn::ReturnCode Sdk3Helper::invalidateRect(const VornDrawing_API::MP1_RECT* invalidRect) {
    if (invalidRect == nullptr) {
        view_->InvalidatePluginRect(nullptr);
    } else {
        // The fields are copied one by one because the two rectangle types are unrelated. The
        // coordinates stay module-local here, unlike in createPlatformMenu, which maps them first.
        const ModuleView::Rect rect{invalidRect->left, invalidRect->top, invalidRect->right, invalidRect->bottom};
        view_->InvalidatePluginRect(&rect);
    }
    return vorn::ReturnCodes::Ok;
}

vorn::ReturnCode Sdk3Helper::invalidateMeasure() {
    view_->InvalidateMeasure();
    return vorn::ReturnCodes::Ok;
}

vorn::ReturnCode Sdk3Helper::setCapture() { return view_->setCaptureFromHost(); }

vorn::ReturnCode Sdk3Helper::releaseCapture() { return view_->releaseCaptureFromHost(); }

vorn::ReturnCode Sdk3Helper::getCapture(std::int32_t& returnValue) {
    returnValue = view_->getCaptureFromHost() ? 1 : 0;
    return vorn::ReturnCodes::Ok;
}

// Tries two routes: the canvas's factory may itself answer to the older interface, and is then
// handed out directly; otherwise its current interface is wrapped in a bridge and the bridge is
// queried.
vorn::ReturnCode Sdk3Helper::GetDrawingFactory(VornDrawing_API::IMpFactory** returnFactory) {
    if (returnFactory == nullptr)
        return vorn::ReturnCodes::Fail;
    *returnFactory = nullptr;
    ViewBase* canvas = view_->parentView();
    vorn::api::IUnknown* drawingFactory = nullptr;
    if (canvas == nullptr || canvas->getDrawingFactory(&drawingFactory) != vorn::ReturnCodes::Ok ||
        drawingFactory == nullptr)
        return vorn::ReturnCodes::Fail;

    void* face = nullptr;
    if (drawingFactory->queryInterface(&VornDrawing_API::MV_IID_FACTORY_MPGUI, &face) == vorn::ReturnCodes::Ok &&
        face != nullptr) {
        // Two references are held at this point: the canvas's one is dropped, and the one behind
        // face passes to the caller.
        drawingFactory->release();
        *returnFactory = static_cast<VornDrawing_API::IMpFactory*>(face);
        return vorn::ReturnCodes::Ok;
    }
    // Reset because the failed query may have left something in face, and the next test reads null
    // as no answer.
    face = nullptr;
    if (drawingFactory->queryInterface(&vorn::drawing::api::IFactory::guid, &face) != vorn::ReturnCodes::Ok ||
        face == nullptr) {
        drawingFactory->release();
        return vorn::ReturnCodes::Fail;
    }
    auto* current = static_cast<vorn::drawing::api::IFactory*>(face);
    // Each bridge holds its factory, so the address of a kept one names no other factory.
    auto bridge = std::find_if(factoryBridges_.begin(), factoryBridges_.end(),
                               [current](const auto& kept) { return kept->bridged() == current; });
    // A bridge is added only for a factory not seen before. If the canvas goes from one factory to
    // a second and back, the first bridge is found again and the list stays at two.
    if (bridge == factoryBridges_.end())
        bridge = factoryBridges_.insert(factoryBridges_.end(), std::make_unique<mv::VornToSDK3Factory>(current));
    // Both references taken in this call are dropped only now, when the bridge has its own hold on
    // the factory.
    current->release();
    drawingFactory->release();
    void* older = nullptr;
    // The list owns the bridge through a unique_ptr, so it is deleted with this helper whatever
    // references are out; the older object must be done with it by then.
    const vorn::ReturnCode result = (*bridge)->queryInterface(VornDrawing_API::MV_IID_FACTORY_MPGUI, &older);
    *returnFactory = static_cast<VornDrawing_API::IMpFactory*>(older);
    return result;
}

namespace {
// A create call that makes nothing leaves a null object.
template <class T>
void clearOut(T** out) {
    if (out != nullptr)
        *out = nullptr;
}
}  // namespace

vorn::api::IDialogHost* Sdk3Helper::dialogHost() const {
    ViewBase* canvas = view_->parentView();
    return canvas != nullptr ? canvas->getDialogHost() : nullptr;
}

vorn::ReturnCode Sdk3Helper::createFileDialog(std::int32_t dialogType, vorn_gui::legacy::IMpFileDialog** returnFileDialog) {
    clearOut(returnFileDialog);
    // The lambda passes no result code on, so makeCurrentDialog can go only by the object left in
    // made.
    return handOverToAdapter<LegacyFileDialogAdapter>(
        makeCurrentDialog<vorn::api::IFileDialog>(dialogHost(),
                                                  [&](vorn::api::IDialogHost* host, vorn::api::IUnknown** made) {
                                                      host->createFileDialog(dialogType, made);
                                                  }),
        returnFileDialog);
}

// Only the adapter is made now; the real dialog has to wait because its title and text arrive as
// arguments of the callback. Ok is therefore returned even when there is no dialog host, and that
// lack shows only when the box is opened.
vorn::ReturnCode Sdk3Helper::createOkCancelDialog(std::int32_t dialogType,
                                                  vorn_gui::legacy::IMpOkCancelDialog** returnDialog) {
    if (returnDialog == nullptr)
        return vorn::ReturnCodes::Fail;
    // The module may show the box after its view is gone; it then gets none.
    std::weak_ptr<ModuleView*> alive = alive_;
    *returnDialog = new LegacyOkCancelDialogAdapter([alive, dialogType](std::int32_t, const char* title, const char* text) {
        // alive_ owns the shared cell, so after the helper is destroyed lock yields null, and so
        // does the canvas. The canvas is fetched here and not captured, as it may have changed
        // since the box was created.
        auto view = alive.lock();
        ViewBase* canvas = view && *view != nullptr ? (*view)->parentView() : nullptr;
        return makeCurrentDialog<vorn::api::IStockDialog>(
            canvas != nullptr ? canvas->getDialogHost() : nullptr,
            [&](vorn::api::IDialogHost* host, vorn::api::IUnknown** made) {
                // The type is the one captured by value at creation; the number the callback
                // itself receives is ignored.
                host->createStockDialog(dialogType, title, text, made);
            });
    });
    return vorn::ReturnCodes::Ok;
}

vorn::ReturnCode Sdk3Helper::createPlatformMenu(VornDrawing_API::MP1_RECT* rect,
                                                vorn_gui::legacy::IMpPlatformMenu** returnMenu) {
    // Cleared before the rectangle is checked, so that refusal also leaves null behind.
    clearOut(returnMenu);
    if (rect == nullptr)
        return vorn::ReturnCodes::Fail;
    // The module gives its own coordinates while the dialog host works in the canvas's. The mapped
    // copy is a local that the lambda refers to, so the menu must be created within this call.
    const vorn::drawing::Rect mapped = view_->MapPluginRectToView({rect->left, rect->top, rect->right, rect->bottom});
    return handOverToAdapter<LegacyMenuAdapter>(
        makeCurrentDialog<vorn::api::IPopupMenu>(dialogHost(),
                                                 [&](vorn::api::IDialogHost* host, vorn::api::IUnknown** made) {
                                                     host->createPopupMenu(&mapped, made);
                                                 }),
        returnMenu);
}

vorn::ReturnCode Sdk3Helper::createPlatformTextEdit(VornDrawing_API::MP1_RECT* rect,
                                                    vorn_gui::legacy::IMpPlatformText** returnTextEdit) {
    clearOut(returnTextEdit);
    if (rect == nullptr)
        return vorn::ReturnCodes::Fail;
    // Same mapping as for the menu; a null rectangle has to be refused before this point because
    // its fields are read here.
    const vorn::drawing::Rect mapped = view_->MapPluginRectToView({rect->left, rect->top, rect->right, rect->bottom});
    return handOverToAdapter<LegacyTextEditAdapter>(
        makeCurrentDialog<vorn::api::ITextEdit>(dialogHost(),
                                                [&](vorn::api::IDialogHost* host, vorn::api::IUnknown** made) {
                                                    host->createTextEdit(&mapped, made);
                                                }),
        returnTextEdit);
}

void Sdk3Helper::OnPatchCablesUpdate(const void* data, std::int32_t size) {
    ViewBase* canvas = view_->parentView();
    if (canvas == nullptr)
        return;
    // A list that cannot be read is an empty one.
    const bool readable = size > 0 && data != nullptr;
    // The size is tested while still signed: cast directly to size_t, -1 would become an enormous
    // length. The canvas is called even for an unreadable list, with an empty view.
    canvas->OnPatchCablesUpdate(readable ? RawView(data, static_cast<std::size_t>(size)) : RawView());
}

void* Sdk3Helper::getNativeWindowHandle() {
    ViewBase* canvas = view_->parentView();
    return canvas != nullptr ? canvas->getNativeWindowHandle() : nullptr;
}

}  // namespace MV2
