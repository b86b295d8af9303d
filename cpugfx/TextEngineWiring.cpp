/*
 * Points every factory passed in at the same static text engine, so they all share whatever state
 * that engine holds.
 */
#include "cpugfx/TextEngineWiring.h"

#include "cpugfx/ImageDecode.h"

namespace vorn::drawing {

CpuTextEngine& wireCpuTextEngine(cpugfx::Factory& factory) {
    static CpuTextEngine engine(findFont);
    // This static's initialiser runs once, so later calls leave the engine's decoder untouched.
    static const bool decoderSet = [] {
        engine.imageDecoder = [](const void* data, std::size_t size, DecodedImage& image) {
            return decodeImageMemory(static_cast<const std::uint8_t*>(data), size, image);
        };
        return true;
    }();
    (void)decoderSet;
    factory.imageFileDecoder = decodeImageFile;
    factory.textEngine = &engine;
    return engine;
}

}  // namespace vorn::drawing
