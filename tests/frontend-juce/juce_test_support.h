#pragma once
// What the JUCE drawing tests share: counted references, images to draw into
// and pixels to read back.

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

}  // namespace juce_test
