#pragma once
// What the JUCE drawing tests share: counted references, images to draw into
// and pixels to read back.

#include "foundation/root_operations.h"
#include "foundation/vorn_drawing_api.h"
#include "sdk/counted_ptr.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <vector>

namespace juce_test {

/// One reference, released when it goes.
template <class T>
using Ref = vorn_sdk::CountedPtr<T>;

/// Takes over the reference a create call handed out.
template <class T>
Ref<T> adopt(T* object) {
    return Ref<T>::adopt(object);
}

/// A cleared ARGB software image filled with `background`.
inline juce::Image canvas(int width, int height, juce::Colour background = juce::Colours::transparentBlack) {
    juce::Image image(juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    image.clear(image.getBounds(), background);
    return image;
}

/// `image` with `fill` painted over all of it.
inline juce::Image painted(juce::Image image, const juce::FillType& fill) {
    juce::Graphics g(image);
    g.setFillType(fill);
    g.fillRect(image.getBounds());
    return image;
}

/// A pixel as 0xAARRGGBB, unpremultiplied.
inline std::uint32_t argbAt(const juce::Image& image, int x, int y) {
    return image.getPixelAt(x, y).getARGB();
}

/// The bytes of every pixel as JUCE stores them, row after row.
inline std::vector<std::uint8_t> storedBytes(const juce::Image& image) {
    const juce::Image::BitmapData data(image, juce::Image::BitmapData::readOnly);
    std::vector<std::uint8_t> bytes;
    for (int y = 0; y < data.height; ++y)
        bytes.insert(bytes.end(), data.getLinePointer(y), data.getLinePointer(y) + data.width * data.pixelStride);
    return bytes;
}

/// Stand-ins made outside this layer, for the calls that must refuse them.
template <class Derived, class Face>
class Foreign : public vorn::RefCounted<Derived, Face> {
public:
    vorn::ReturnCode queryInterface(const vorn::api::Guid*, void** out) override {
        *out = nullptr;
        return -2;
    }
};

template <class Derived, class Face>
class ForeignResource : public Foreign<Derived, Face> {
public:
    vorn::ReturnCode getFactory(vorn::drawing::api::IFactory** factory) override {
        *factory = nullptr;
        return 0;
    }
};

class ForeignBitmap final : public ForeignResource<ForeignBitmap, vorn::drawing::api::IBitmap> {
public:
    vorn::ReturnCode getSizeU(vorn::drawing::SizeU* size) override {
        *size = {1, 1};
        return 0;
    }
    vorn::ReturnCode lockPixels(vorn::drawing::api::IBitmapPixels** pixels, std::int32_t) override {
        *pixels = nullptr;
        return -1;
    }
};

class ForeignBrush final : public ForeignResource<ForeignBrush, vorn::drawing::api::IBrush> {};

class ForeignGeometry final : public ForeignResource<ForeignGeometry, vorn::drawing::api::IPathGeometry> {
public:
    vorn::ReturnCode open(vorn::drawing::api::IGeometrySink** sink) override {
        *sink = nullptr;
        return -1;
    }
    vorn::ReturnCode strokeContainsPoint(vorn::drawing::Point, float, vorn::drawing::api::IStrokeStyle*,
                                         const vorn::drawing::Matrix3x2*, bool* contains) override {
        *contains = false;
        return 0;
    }
    vorn::ReturnCode fillContainsPoint(vorn::drawing::Point, const vorn::drawing::Matrix3x2*,
                                       bool* contains) override {
        *contains = false;
        return 0;
    }
    vorn::ReturnCode getWidenedBounds(float, vorn::drawing::api::IStrokeStyle*, const vorn::drawing::Matrix3x2*,
                                      vorn::drawing::Rect* bounds) override {
        *bounds = {};
        return 0;
    }
};

}  // namespace juce_test
