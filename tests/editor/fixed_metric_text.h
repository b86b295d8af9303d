/*
 * Lets a test lay out text without a real font engine. Code under test asks Host for the drawing
 * factory, gets the Factory stored inside it, and asks that for a text format, which is the one
 * TextFormat stored inside the Factory. Both handouts add a reference, but no count deletes
 * anything, so the Host must outlive every pointer taken from it. Requested families and repaint
 * rectangles pile up in vectors for the test to read.
 */
#pragma once
// A drawing factory whose text formats measure every byte as 5 units wide and
// every line 12 high, and a window host that hands it out, so box widths follow
// from the pin names alone, whatever fonts the machine has.

#include "editor/QueryFace.h"
#include "foundation/vorn_drawing_api.h"
#include "foundation/vorn_host_api.h"

#include <string>
#include <vector>

namespace fixed_metric {

using vorn::ReturnCode;
namespace api = vorn::drawing::api;

inline constexpr float kCharWidth = 5.0f;
// The height holds for any font size, since createTextFormat ignores the size it is given.
inline constexpr float kLineHeight = 12.0f;

/// Owned by the test; references are counted but never delete it.
class TextFormat final : public api::ITextFormat {
public:
    // Answers the exact ITextFormat id alone; any other id, IUnknown's included, hands a null face
    // to answerFace.
    ReturnCode queryInterface(const vorn::api::Guid* iid, void** out) override {
        return MV2::answerFace(out, *iid == api::ITextFormat::guid ? this : nullptr);
    }
    std::int32_t addRef() override { return ++references; }
    std::int32_t release() override { return --references; }
    ReturnCode setTextAlignment(vorn::drawing::TextAlignment) override { return 0; }
    ReturnCode setParagraphAlignment(vorn::drawing::ParagraphAlignment) override { return 0; }
    ReturnCode setWordWrapping(vorn::drawing::WordWrapping) override { return 0; }
    // The text itself is never read: a 4-byte name gives 4 * 5 = 20 by 12. The width limit is
    // ignored, so nothing wraps, and a two-byte UTF-8 character counts as 10 wide. The length is
    // used as it stands and must be the real byte count.
    ReturnCode getTextExtentU(const char*, std::int32_t length, float, vorn::drawing::Size* extent) override {
        *extent = {kCharWidth * static_cast<float>(length), kLineHeight};
        return 0;
    }
    ReturnCode getFontMetrics(vorn::drawing::FontMetrics*) override { return vorn::ReturnCodes::NoSupport; }
    ReturnCode setLineSpacing(float, float) override { return 0; }

    int references = 0;
};

/// Makes fixed-metric text formats of any family and nothing else.
class Factory final : public api::IFactory {
public:
    ReturnCode queryInterface(const vorn::api::Guid* iid, void** out) override {
        return MV2::answerFace(out, *iid == api::IFactory::guid ? this : nullptr);
    }
    std::int32_t addRef() override { return ++references; }
    std::int32_t release() override { return --references; }
    ReturnCode createPathGeometry(api::IPathGeometry**) override { return vorn::ReturnCodes::NoSupport; }
    ReturnCode createTextFormat(const char* family, vorn::drawing::FontWeight, vorn::drawing::FontStyle,
                                vorn::drawing::FontStretch, float, std::int32_t, api::ITextFormat** made) override {
        // A null family is stored as an empty entry, because a std::string must not be built from
        // a null pointer.
        families.emplace_back(family != nullptr ? family : "");
        // Every call hands out the same object, so its count is the number of formats still held,
        // whatever family or size was asked for.
        format.addRef();
        *made = &format;
        return 0;
    }
    ReturnCode createImage(std::int32_t, std::int32_t, std::int32_t, api::IBitmap**) override {
        return vorn::ReturnCodes::NoSupport;
    }
    ReturnCode loadImageU(const char*, api::IBitmap**) override { return vorn::ReturnCodes::NoSupport; }
    ReturnCode createStrokeStyle(const vorn::drawing::StrokeStyleProperties*, const float*, std::int32_t,
                                 api::IStrokeStyle**) override {
        return vorn::ReturnCodes::NoSupport;
    }
    ReturnCode getFontFamilyName(std::int32_t, vorn::api::IString*) override { return vorn::ReturnCodes::NoSupport; }
    ReturnCode getPlatformPixelFormat(std::int32_t*) override { return vorn::ReturnCodes::NoSupport; }
    ReturnCode createRichTextFormat(const char*, float, const char*, std::int32_t, vorn::drawing::TextAlignment,
                                    vorn::drawing::ParagraphAlignment, vorn::drawing::WordWrapping, float, float,
                                    api::IRichTextFormat**) override {
        return vorn::ReturnCodes::NoSupport;
    }
    ReturnCode createCpuRenderTarget(vorn::drawing::SizeU, std::int32_t, api::IBitmapRenderTarget**, float) override {
        return vorn::ReturnCodes::NoSupport;
    }

    TextFormat format;
    // One entry for each createTextFormat call, in call order and with duplicates kept.
    std::vector<std::string> families;
    int references = 0;
};

/// The window a canvas is attached to: it hands out the factory and notes repaints.
class Host final : public vorn::api::IDrawingHost {
public:
    ReturnCode queryInterface(const vorn::api::Guid* iid, void** out) override {
        return MV2::answerFace(out, *iid == vorn::api::IDrawingHost::guid ? this : nullptr);
    }
    std::int32_t addRef() override { return ++references; }
    std::int32_t release() override { return --references; }
    ReturnCode getDrawingFactory(vorn::api::IUnknown** out) override {
        // This reference belongs to the caller, who has to release it for the factory's count to
        // come back to where it was.
        factory.addRef();
        *out = &factory;
        return 0;
    }
    ReturnCode invalidateRect(const vorn::drawing::Rect* r) override {
        // A null rectangle is kept as a default Rect, so the vector's size still equals the number
        // of calls.
        repaints.push_back(r != nullptr ? *r : vorn::drawing::Rect{});
        return 0;
    }
    ReturnCode invalidateMeasure() override { return 0; }
    float getRasterizationScale() override { return 1.0f; }

    Factory factory;
    std::vector<vorn::drawing::Rect> repaints;
    int references = 0;
};

}  // namespace fixed_metric
