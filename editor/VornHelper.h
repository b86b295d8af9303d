#pragma once
// The host object a current-interface GUI object is given: every request is
// answered from the owning module view, its canvas, the canvas's presenter and
// patch manager, or the resource manager. It lives inside the module view, so
// it counts no references.

#include "foundation/vorn_dialog_api.h"
#include "foundation/vorn_editor_host_api.h"
#include "foundation/vorn_host_api.h"
#include "foundation/vorn_processor_api.h"

#include <cstdint>
#include <string>
#include <utility>

namespace MV2 {

class ModuleView;

class VornHelper final : public vorn::api::IInputHost,
                         public vorn::api::IDialogHost,
                         public vorn::api::IEditorHost,
                         public vorn::api::IEditorHost2,
                         public vorn::api::IDrawingHost,
                         public vorn::api::IParameterSetter,
                         public morvalent::IEmbeddedFileSupport,
                         public morvalent::IPinCount {
public:
    /// The host of `view`'s GUI object. // [GUI thread]
    explicit VornHelper(ModuleView* view) noexcept : view_(view) {}
    VornHelper(const VornHelper&) = delete;
    VornHelper& operator=(const VornHelper&) = delete;
    virtual ~VornHelper() = default;

    vorn::ReturnCode queryInterface(const vorn::api::Guid* iid, void** returnInterface) override;
    std::int32_t addRef() override { return 1; }
    std::int32_t release() override { return 1; }

    vorn::ReturnCode setCapture() override;
    vorn::ReturnCode getCapture(bool& isCaptured) override;
    vorn::ReturnCode releaseCapture() override;

    /// The GUI object emits a value: the view's pin routing takes it. // [GUI thread]
    vorn::ReturnCode setPin(std::int32_t pinId, std::int32_t voice, std::int32_t size, const void* data) override;
    vorn::ReturnCode getHandle(std::int32_t& handle) override;

    vorn::ReturnCode getDrawingFactory(vorn::api::IUnknown** factory) override;
    vorn::ReturnCode invalidateRect(const vorn::drawing::Rect* rect) override;
    vorn::ReturnCode invalidateMeasure() override;
    float getRasterizationScale() override;

    vorn::ReturnCode createTextEdit(const vorn::drawing::Rect* rect, vorn::api::IUnknown** returnObject) override;
    vorn::ReturnCode createPopupMenu(const vorn::drawing::Rect* rect, vorn::api::IUnknown** returnObject) override;
    vorn::ReturnCode createKeyListener(const vorn::drawing::Rect* rect, vorn::api::IUnknown** returnObject) override;
    vorn::ReturnCode createFileDialog(std::int32_t dialogType, vorn::api::IUnknown** returnObject) override;
    vorn::ReturnCode createStockDialog(std::int32_t dialogType, const char* title, const char* text,
                                       vorn::api::IUnknown** returnObject) override;
    vorn::ReturnCode createColorDialog(vorn::drawing::Color initialColor, vorn::api::IUnknown** returnObject) override;

    /// The patch manager's handle of the module's parameter; -1 written when there is none. // [GUI thread]
    vorn::ReturnCode getParameterHandle(std::int32_t moduleParameterId, std::int32_t& parameterHandle) override;
    /// Sets one field of a parameter; always voice 0. // [GUI thread]
    vorn::ReturnCode setParameter(std::int32_t parameterHandle, std::int32_t field, std::int32_t voice,
                                  std::int32_t size, const void* data) override;

    /// Looks a module resource up by file name: the extension is the resource type. // [GUI thread]
    vorn::ReturnCode findResourceUri(const char* fileName, vorn::api::IString* returnUri) override;
    vorn::ReturnCode registerResourceUri(const char* fullUri) override;
    /// Not offered: -2. // [GUI thread]
    vorn::ReturnCode openUri(const char* fullUri, vorn::api::IUnknown** returnObject) override;
    vorn::ReturnCode clearResourceUris() override;

    /// The GUI object needs processing before the next repaint. // [GUI thread]
    vorn::ReturnCode setDirty() override;

    std::int32_t getAutoduplicatePinCount_deprecated() override;
    void listPins(vorn::api::IUnknown* callback) override;

    /// Resource name and type of a file name, split at its last dot; without a dot, the whole name and no type. // [any thread]
    static std::pair<std::string, std::string> splitResourceFileName(const char* fileName);

private:
    /// The canvas's dialog host, or null.
    vorn::api::IDialogHost* dialogHost() const;

    ModuleView* view_;
};

}  // namespace MV2
