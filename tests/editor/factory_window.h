/*
 * Stands in for the window of a canvas, so a test can choose which drawing factory is offered and
 * watch how it is asked for. The window hands the factory out with one reference added, and the
 * receiver then queries it for the interface it wants. That gives back the factory itself or, for
 * the older id, the pointer the test has stored. The creation calls fail with -1, so nothing can
 * be drawn through it. Neither object deletes itself, so the test owns both and must keep them
 * alive while the canvas uses them.
 */
#pragma once
// A window offering a current drawing factory to the canvas set on it, for
// the tests of what older GUI objects are given to draw with.

#include "foundation/vorn_drawing_api.h"
#include "foundation/vorn_host_api.h"
#include "foundation/vorn_ids.h"

#include <cstdint>

namespace factory_window {

/// A current drawing factory that is only asked for its faces; it answers
/// the older factory id too when given an older factory.
class CurrentFactory final : public vorn::drawing::api::IFactory {
public:
    using ReturnCode = vorn::ReturnCode;
    // The result is cleared first, so a refused id leaves null behind and not an old pointer.
    ReturnCode queryInterface(const vorn::api::Guid* iid, void** out) override {
        *out = nullptr;
        // Without an older factory this id drops through to the check below. The older pointer is
        // untyped, so no reference is counted for it here.
        if (*iid == VornDrawing_API::MV_IID_FACTORY_MPGUI && older != nullptr) {
            *out = older;
            return 0;
        }
        if (*iid != vorn::drawing::api::IFactory::guid && *iid != vorn::api::IUnknown::guid)
            return -2;
        *out = static_cast<vorn::drawing::api::IFactory*>(this);
        addRef();
        return 0;
    }
    std::int32_t addRef() override { return ++references; }
    // The count is only a number to compare before and after; reaching zero frees nothing.
    std::int32_t release() override { return --references; }
    ReturnCode createPathGeometry(vorn::drawing::api::IPathGeometry**) override { return -1; }
    ReturnCode createTextFormat(const char*, vorn::drawing::FontWeight, vorn::drawing::FontStyle,
                                vorn::drawing::FontStretch, float, std::int32_t,
                                vorn::drawing::api::ITextFormat**) override { return -1; }
    ReturnCode createImage(std::int32_t, std::int32_t, std::int32_t, vorn::drawing::api::IBitmap**) override { return -1; }
    ReturnCode loadImageU(const char*, vorn::drawing::api::IBitmap**) override { return -1; }
    ReturnCode createStrokeStyle(const vorn::drawing::StrokeStyleProperties*, const float*, std::int32_t,
                                 vorn::drawing::api::IStrokeStyle**) override { return -1; }
    ReturnCode getFontFamilyName(std::int32_t, vorn::api::IString*) override { return -1; }
    ReturnCode getPlatformPixelFormat(std::int32_t*) override { return -1; }
    ReturnCode createRichTextFormat(const char*, float, const char*, std::int32_t, vorn::drawing::TextAlignment,
                                    vorn::drawing::ParagraphAlignment, vorn::drawing::WordWrapping, float, float,
                                    vorn::drawing::api::IRichTextFormat**) override { return -1; }
    ReturnCode createCpuRenderTarget(vorn::drawing::SizeU, std::int32_t, vorn::drawing::api::IBitmapRenderTarget**,
                                     float) override { return -1; }

    void* older = nullptr;
    int references = 0;
};

/// The window of the canvas: hands out `factory` with a reference.
class Window final : public vorn::api::IDrawingHost {
public:
    vorn::ReturnCode queryInterface(const vorn::api::Guid* iid, void** out) override {
        *out = nullptr;
        if (*iid != vorn::api::IDrawingHost::guid && *iid != vorn::api::IUnknown::guid)
            return -2;
        *out = static_cast<vorn::api::IDrawingHost*>(this);
        return 0;
    }
    std::int32_t addRef() override { return 1; }
    std::int32_t release() override { return 1; }
    // A window without a factory writes null and returns -1, which lets a test try that case by
    // leaving the field unset. Otherwise the caller owes one release.
    vorn::ReturnCode getDrawingFactory(vorn::api::IUnknown** out) override {
        *out = factory;
        if (factory != nullptr)
            factory->addRef();
        return factory != nullptr ? 0 : -1;
    }
    vorn::ReturnCode invalidateRect(const vorn::drawing::Rect*) override { return 0; }
    vorn::ReturnCode invalidateMeasure() override { return 0; }
    float getRasterizationScale() override { return 1.0f; }

    CurrentFactory* factory = nullptr;
};

}  // namespace factory_window
