#include "cpugfx/Bitmap.h"

#include "cpugfx/BitmapPixels.h"
#include "cpugfx/ImageLimits.h"
#include "cpugfx/OwnObjects.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace vorn::cpugfx {

namespace api = vorn::drawing::api;

Bitmap::Bitmap(api::IFactory* factory, std::int32_t width, std::int32_t height, std::uint32_t kind)
    : width_(width), height_(height), stride_((width + 7) & ~7), factory_(factory), kind_(kind) {
    // 8 spare pixels (64 bytes) leave room to move the first pixel onto a
    // 64-byte boundary.
    // Large blocks come straight from the system already zero: calloc does not
    // write them again, and the first fill of a frame overwrites them anyway.
    const std::size_t count = 4 * (static_cast<std::size_t>(stride_) * static_cast<std::size_t>(height_) + 8);
    storage_.reset(static_cast<std::uint16_t*>(std::calloc(count, sizeof(std::uint16_t))));
    if (!storage_)
        throw std::bad_alloc();
    const auto address = reinterpret_cast<std::uintptr_t>(storage_.get());
    const std::uintptr_t aligned = (address + 63) & ~std::uintptr_t{63};
    data_ = storage_.get() + (aligned - address) / sizeof(std::uint16_t);
}

Bitmap* Bitmap::create(api::IFactory* factory, std::int32_t width, std::int32_t height, std::uint32_t kind) noexcept {
    width = std::max(1, width);
    height = std::max(1, height);
    if (!imageSizeAllowed(width, height))
        return nullptr;
    try {
        return new Bitmap(factory, width, height, kind);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

Bitmap* Bitmap::fromInterface(api::IBitmap* bitmap) noexcept {
    return ownObject<Bitmap>(bitmap, cpuBitmapId);
}

ReturnCode Bitmap::queryInterface(const api::Guid* iid, void** returnInterface) {
    return answerOwnQuery<api::IBitmap>(this, cpuBitmapId, {api::IBitmap::guid, api::IResource::guid, vorn::api::IUnknown::guid}, *iid, returnInterface);
}

ReturnCode Bitmap::getFactory(api::IFactory** factory) {
    *factory = factory_;
    return ReturnCodes::Ok;
}

ReturnCode Bitmap::getSizeU(drawing::SizeU* size) {
    size->width = static_cast<std::uint32_t>(width_);
    size->height = static_cast<std::uint32_t>(height_);
    return ReturnCodes::Ok;
}

ReturnCode Bitmap::lockPixels(api::IBitmapPixels** pixels, std::int32_t flags) {
    *pixels = nullptr;
    try {
        *pixels = new BitmapPixels(this, flags);
    } catch (const std::bad_alloc&) {
        return ReturnCodes::Fail;  // the staging copy did not fit in memory
    }
    return ReturnCodes::Ok;
}

}  // namespace vorn::cpugfx
