#pragma once
// The host object an older-interface GUI object of a module view talks to. It
// is thin: every request is answered from the owning module view, its canvas,
// the canvas's presenter and patch manager, or the resource manager.

#include "foundation/vorn_gui_legacy_api.h"
#include "foundation/vorn_dialog_api.h"
#include "foundation/vorn_gui_module_api.h"
#include "sdk/IPatchCableHost.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vorn::drawing::api {
class IFactory;
}

namespace mv {
class VornToSDK3Factory;
}

namespace MV2 {

class ModuleView;

/// Embedded in its module view, which creates and deletes it: addRef and
/// release count nothing. GUI thread only.
class Sdk3Helper : public vorn::IMpUserInterfaceHost2,
                   public vorn::IMpUserInterfaceHost,
                   public vorn_gui::IMpGraphicsHost,
                   public IPatchCableHost {
public:
    /// The host of `view`'s GUI object; the view outlives it. // [GUI thread]
    explicit Sdk3Helper(ModuleView* view);
    Sdk3Helper(const Sdk3Helper&) = delete;
    Sdk3Helper& operator=(const Sdk3Helper&) = delete;

    /// -1 for a null result pointer; the three faces by their ids, the graphics host also by the root id. // [GUI thread]
    vorn::ReturnCode queryInterface(const vorn::MpGuid& iid, void** returnInterface) override;
    std::int32_t addRef() override { return 1; }
    std::int32_t release() override { return 1; }

    /// The view's pinTransmit. // [GUI thread]
    vorn::ReturnCode pinTransmit(std::int32_t pinId, std::int32_t size, const void* data, std::int32_t voice) override;
    /// Not offered: null and -1. // [GUI thread]
    vorn::ReturnCode createPinIterator(vorn::IMpPinIterator** returnIterator) override;
    /// The view's module handle; 0. // [GUI thread]
    vorn::ReturnCode getHandle(std::int32_t& returnHandle) override;
    /// Through the patch manager to the module's engine side; -1 without one. // [GUI thread]
    vorn::ReturnCode sendMessageToAudio(std::int32_t id, std::int32_t size, const void* data) override;
    /// Forgets the URIs recorded for the module; 0. // [GUI thread]
    vorn::ReturnCode ClearResourceUris() override;
    /// Resolves and records a resource in the canvas's skin. // [GUI thread]
    vorn::ReturnCode RegisterResourceUri(const char* resourceName, const char* resourceType,
                                         vorn::IString* returnUri) override;
    /// The resource manager opens the URI; -1 and null when it cannot. // [GUI thread]
    vorn::ReturnCode OpenUri(const char* fullUri, vorn::IProtectedFile2** returnStream) override;
    /// Resolves a resource in the canvas's skin without recording it. // [GUI thread]
    vorn::ReturnCode FindResourceU(const char* resourceName, const char* resourceType,
                                   vorn::IString* returnUri) override;
    /// Not offered: -1. // [GUI thread]
    vorn::ReturnCode LoadPresetFile_DEPRECATED(const char* presetFilePath) override;

    virtual ~Sdk3Helper();

    /// The canvas's own older factory, or a bridge over its current one; null and -1 without either. // [GUI thread]
    vorn::ReturnCode GetDrawingFactory(VornDrawing_API::IMpFactory** returnFactory) override;
    /// Repaints a module-local rectangle; null: the whole object. // [GUI thread]
    vorn::ReturnCode invalidateRect(const VornDrawing_API::MP1_RECT* invalidRect) override;
    /// [GUI thread]
    vorn::ReturnCode invalidateMeasure() override;
    /// The view's answer; -1 without a canvas. // [GUI thread]
    vorn::ReturnCode setCapture() override;
    /// Writes 1 while the GUI object holds the pointer, else 0; 0. // [GUI thread]
    vorn::ReturnCode getCapture(std::int32_t& returnValue) override;
    /// [GUI thread]
    vorn::ReturnCode releaseCapture() override;
    /// A file dialog of the canvas's dialog host; -1 and nothing written without one. // [GUI thread]
    vorn::ReturnCode createFileDialog(std::int32_t dialogType, vorn_gui::legacy::IMpFileDialog** returnFileDialog) override;
    /// A box made by the canvas's dialog host when it is shown; 0. // [GUI thread]
    vorn::ReturnCode createOkCancelDialog(std::int32_t dialogType,
                                          vorn_gui::legacy::IMpOkCancelDialog** returnDialog) override;
    /// A popup menu over the rectangle mapped to the canvas; -1 and nothing written without one. // [GUI thread]
    vorn::ReturnCode createPlatformMenu(VornDrawing_API::MP1_RECT* rect,
                                        vorn_gui::legacy::IMpPlatformMenu** returnMenu) override;
    /// A text editor over the rectangle mapped to the canvas; -1 and nothing written without one. // [GUI thread]
    vorn::ReturnCode createPlatformTextEdit(VornDrawing_API::MP1_RECT* rect,
                                            vorn_gui::legacy::IMpPlatformText** returnTextEdit) override;
    /// The view's pinTransmit. // [GUI thread]
    vorn::ReturnCode pinTransmit(std::int32_t pinId, std::int32_t size, void* data, std::int32_t voice) override;
    /// As the const form. // [GUI thread]
    vorn::ReturnCode sendMessageToAudio(std::int32_t id, std::int32_t size, void* data) override;
    /// Not offered: -1. // [GUI thread]
    vorn::ReturnCode setIdleTimer(std::int32_t active) override;
    /// "Morvalent", cut to `maxChars` characters including the terminating zero; -1 without room. // [GUI thread]
    vorn::ReturnCode getHostId(std::int32_t maxChars, wchar_t* returnString) override;
    /// 1000; 0. // [GUI thread]
    vorn::ReturnCode getHostVersion(std::int32_t& returnVersion) override;
    /// The patch manager's resolveFilename; -1 without one or without a name or room. // [GUI thread]
    vorn::ReturnCode resolveFilename(const wchar_t* shortFilename, std::int32_t maxChars,
                                     wchar_t* returnFullFilename) override;
    /// Not offered: -1. // [GUI thread]
    vorn::ReturnCode addContextMenuItem(wchar_t* menuText, std::int32_t index, std::int32_t flags) override;
    /// The GUI pins of this instance; -1 (nothing written) while unknown. // [GUI thread]
    vorn::ReturnCode getPinCount(std::int32_t& returnCount) override;
    /// Not offered: null and -1. // [GUI thread]
    vorn::ReturnCode openProtectedFile(const wchar_t* shortFilename, vorn::IProtectedFile** file) override;

    /// The canvas rebuilds its patch cables from the list text. // [GUI thread]
    void OnPatchCablesUpdate(const void* data, std::int32_t size) override;

    /// The canvas's native window; null without a canvas. // [GUI thread]
    void* getNativeWindowHandle();

private:
    /// The skin the canvas draws with; empty without a canvas.
    std::string skinName() const;
    /// The canvas's dialog host; null without one.
    vorn::api::IDialogHost* dialogHost() const;

    ModuleView* view_;  // not owned
    // One per factory the window has handed out: an older GUI object may still hold the bridge
    // it was given when the window changes factory, and each bridge keeps its factory alive.
    std::vector<std::unique_ptr<mv::VornToSDK3Factory>> factoryBridges_;
    /// Dies with this helper; dialogs shown later find the view through it, or nothing.
    std::shared_ptr<ModuleView*> alive_ = std::make_shared<ModuleView*>(view_);
};

}  // namespace MV2
