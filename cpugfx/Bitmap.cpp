#include "cpugfx/Bitmap.h"

#include "cpugfx/BitmapPixels.h"
#include "cpugfx/ImageLimits.h"
#include "cpugfx/OwnObjects.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <new>
#include <utility>

#include <sys/mman.h>

namespace vorn::cpugfx {

namespace api = vorn::drawing::api;

namespace {

// A window's bitmap is several megabytes; its strokes and text blend rows a bitmap row
// apart, so with small pages nearly every row is a page of its own and misses the TLB.
// Such blocks are mapped on their own on huge pages, where the system gives them.
constexpr std::size_t kMappedBytes = std::size_t{4} << 20;
constexpr std::size_t kHugePage = std::size_t{2} << 20;

// The last mappings given back, for the next bitmaps: a window makes one each frame, and
// a fresh mapping costs faults and the system's clearing of pages the cache has not seen.
// Two, so that a large popup drawn beside the window keeps one of its own. One given back
// to full slots replaces the one given back longest ago, and one left unused through a few
// give-backs is let go: after a resize or a closed popup it fits no one.
struct SpareMappings {
    struct Slot {
        void* mapping = nullptr;
        std::size_t length = 0;
        std::uint64_t givenBack = 0;
    };
    static constexpr std::size_t kSlots = 2;
    std::mutex lock;
    Slot slots[kSlots];
    std::uint64_t releases = 0;
};

// Never destroyed: a bitmap released during exit may still give its mapping back.
SpareMappings& spareMappings() {
    static SpareMappings& spares = *new SpareMappings;
    return spares;
}

std::uint16_t* mappedStart(void* mapping) noexcept {
    const auto address = reinterpret_cast<std::uintptr_t>(mapping);
    return reinterpret_cast<std::uint16_t*>((address + kHugePage - 1) & ~(std::uintptr_t{kHugePage} - 1));
}

}  // namespace

void Bitmap::Release::operator()(std::uint16_t* memory) const noexcept {
    if (length == 0) {
        std::free(memory);
        return;
    }
    constexpr std::uint64_t kUnusedGiveBacks = 8;
    SpareMappings& spares = spareMappings();
    SpareMappings::Slot unmapped[SpareMappings::kSlots + 1];
    std::size_t unmappedCount = 0;
    {
        const std::lock_guard<std::mutex> hold(spares.lock);
        // An empty slot's count is 0, before any given back: it is taken first.
        SpareMappings::Slot* oldest = std::min_element(
            std::begin(spares.slots), std::end(spares.slots),
            [](const SpareMappings::Slot& a, const SpareMappings::Slot& b) { return a.givenBack < b.givenBack; });
        unmapped[unmappedCount++] = *oldest;
        *oldest = {mapping, length, ++spares.releases};
        for (SpareMappings::Slot& slot : spares.slots)
            if (slot.mapping != nullptr && slot.givenBack + kUnusedGiveBacks < spares.releases)
                unmapped[unmappedCount++] = std::exchange(slot, {});
    }
    for (std::size_t i = 0; i < unmappedCount; ++i)
        if (unmapped[i].mapping != nullptr)
            munmap(unmapped[i].mapping, unmapped[i].length);
}

std::unique_ptr<std::uint16_t[], Bitmap::Release> Bitmap::mapBlock(std::size_t bytes, bool& uncleared) {
    // One huge page more, for the block to start on a boundary of one.
    const std::size_t length = (bytes + kHugePage - 1) / kHugePage * kHugePage + kHugePage;
    SpareMappings& spares = spareMappings();
    void* mapping = nullptr;
    std::size_t mappedLength = 0;
    {
        const std::lock_guard<std::mutex> hold(spares.lock);
        // The closest fit, and not one far larger than needed: it would stay held by a small bitmap.
        SpareMappings::Slot* best = nullptr;
        for (SpareMappings::Slot& slot : spares.slots)
            if (slot.mapping != nullptr && slot.length >= length && slot.length <= 2 * length &&
                (best == nullptr || slot.length < best->length))
                best = &slot;
        if (best != nullptr) {
            mapping = best->mapping;
            mappedLength = best->length;
            *best = {};
        }
    }
    if (mapping != nullptr) {
        // Cleared when first touched: a frame's first fill mostly covers it all anyway.
        uncleared = true;
        return std::unique_ptr<std::uint16_t[], Release>(mappedStart(mapping), Release{mapping, mappedLength});
    }
    uncleared = false;
    mapping = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED)
        throw std::bad_alloc();
    std::uint16_t* start = mappedStart(mapping);
#ifdef MADV_HUGEPAGE
    madvise(start, length - kHugePage, MADV_HUGEPAGE);
#endif
    return std::unique_ptr<std::uint16_t[], Release>(start, Release{mapping, length});
}

Bitmap::Bitmap(api::IFactory* factory, std::int32_t width, std::int32_t height, std::uint32_t kind)
    : width_(width), height_(height), stride_((width + 7) & ~7), factory_(factory), kind_(kind) {
    // 8 spare pixels (64 bytes) leave room to move the first pixel onto a
    // 64-byte boundary.
    const std::size_t count = 4 * (static_cast<std::size_t>(stride_) * static_cast<std::size_t>(height_) + 8);
    const std::size_t bytes = count * sizeof(std::uint16_t);
    if (bytes >= kMappedBytes) {
        storage_ = mapBlock(bytes, clearOwed_);
    } else {
        storage_.reset(static_cast<std::uint16_t*>(std::calloc(count, sizeof(std::uint16_t))));
        if (!storage_)
            throw std::bad_alloc();
    }
    const auto address = reinterpret_cast<std::uintptr_t>(storage_.get());
    const std::uintptr_t aligned = (address + 63) & ~std::uintptr_t{63};
    data_ = storage_.get() + (aligned - address) / sizeof(std::uint16_t);
}

void Bitmap::clearNow() const noexcept {
    clearOwed_ = false;
    std::memset(data_, 0, static_cast<std::size_t>(stride_) * static_cast<std::size_t>(height_) * 4 * sizeof(std::uint16_t));
}

void Bitmap::overwriteWhole() noexcept {
    if (!clearOwed_)
        return;
    clearOwed_ = false;
    if (stride_ > width_)
        for (std::int32_t y = 0; y < height_; ++y)
            std::fill(row(y) + static_cast<std::ptrdiff_t>(width_) * 4, row(y) + static_cast<std::ptrdiff_t>(stride_) * 4,
                      std::uint16_t{0});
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
