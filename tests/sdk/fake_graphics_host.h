#pragma once
// The host an older drawing GUI part is given: its graphics-host face notes
// redraw requests and hands out a factory the test supplies; its version-2
// face answers the module's handle and notes pin values. It counts the
// references its parts hold.

#include "foundation/vorn_gui_legacy_api.h"
#include "foundation/vorn_gui_module_api.h"
#include "foundation/vorn_legacy_drawing_api.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace fake_graphics {

class Host final : public vorn_gui::IMpGraphicsHost, public vorn::IMpUserInterfaceHost2 {
public:
    using ReturnCode = vorn::ReturnCode;
    using Rect = VornDrawing_API::MP1_RECT;

    ReturnCode queryInterface(const vorn::MpGuid& iid, void** out) override {
        *out = nullptr;
        if (iid == vorn_gui::MV_IID_GRAPHICS_HOST && answersGraphics)
            *out = static_cast<vorn_gui::IMpGraphicsHost*>(this);
        else if (iid == vorn::MP_IID_UI_HOST2)
            *out = static_cast<vorn::IMpUserInterfaceHost2*>(this);
        else
            return vorn::ReturnCodes::NoSupport;
        ++references;
        return vorn::ReturnCodes::Ok;
    }
    std::int32_t addRef() override { return ++references; }
    std::int32_t release() override { return --references; }

    // Graphics host
    ReturnCode createFileDialog(std::int32_t, vorn_gui::legacy::IMpFileDialog**) override { return -1; }
    ReturnCode GetDrawingFactory(VornDrawing_API::IMpFactory** out) override {
        *out = factory;
        if (factory == nullptr)
            return vorn::ReturnCodes::Fail;
        factory->addRef();
        return vorn::ReturnCodes::Ok;
    }
    ReturnCode invalidateRect(const Rect* rect) override {
        invalidated.push_back(rect ? std::optional<Rect>(*rect) : std::nullopt);
        return 0;
    }
    ReturnCode invalidateMeasure() override { return 0; }
    ReturnCode setCapture() override { return 0; }
    ReturnCode getCapture(std::int32_t& captured) override {
        captured = 0;
        return -1;
    }
    ReturnCode releaseCapture() override { return 0; }
    ReturnCode createPlatformMenu(Rect*, vorn_gui::legacy::IMpPlatformMenu**) override { return -1; }
    ReturnCode createPlatformTextEdit(Rect*, vorn_gui::legacy::IMpPlatformText**) override { return -1; }
    ReturnCode createOkCancelDialog(std::int32_t, vorn_gui::legacy::IMpOkCancelDialog**) override { return -1; }

    // Version-2 GUI host
    ReturnCode pinTransmit(std::int32_t, std::int32_t, const void*, std::int32_t) override { return 0; }
    ReturnCode createPinIterator(vorn::IMpPinIterator** out) override {
        *out = nullptr;
        return -1;
    }
    ReturnCode getHandle(std::int32_t& returnHandle) override {
        if (!handle)
            return -1;
        returnHandle = *handle;
        return 0;
    }
    ReturnCode sendMessageToAudio(std::int32_t, std::int32_t, const void*) override { return 0; }
    ReturnCode ClearResourceUris() override { return 0; }
    ReturnCode RegisterResourceUri(const char*, const char*, vorn::IString*) override { return -1; }
    ReturnCode OpenUri(const char*, vorn::IProtectedFile2** out) override {
        *out = nullptr;
        return -1;
    }
    ReturnCode FindResourceU(const char*, const char*, vorn::IString*) override { return -1; }
    ReturnCode LoadPresetFile_DEPRECATED(const char*) override { return -1; }

    /// The root face, as a module view hands it to a part.
    vorn::IMpUnknown* root() { return static_cast<vorn::IMpUserInterfaceHost2*>(this); }
    /// Whole-part redraws asked for (null rectangles).
    int wholeRedraws() const {
        int count = 0;
        for (const auto& rect : invalidated)
            count += rect ? 0 : 1;
        return count;
    }

    bool answersGraphics = true;
    std::optional<std::int32_t> handle = 0;  ///< none: getHandle fails and writes nothing
    VornDrawing_API::IMpFactory* factory = nullptr;
    std::int32_t references = 0;
    std::vector<std::optional<Rect>> invalidated;
};

}  // namespace fake_graphics
