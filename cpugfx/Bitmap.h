#pragma once
// A bitmap of the CPU renderer: premultiplied linear-light RGBA half floats,
// rows 64-byte aligned and padded to whole multiples of 8 pixels. The pixel
// kind only decides how locks stage the pixels for clients.

#include "cpugfx/PixelKind.h"
#include "foundation/root_operations.h"
#include "foundation/vorn_drawing_api.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace vorn::cpugfx {

class Bitmap final : public vorn::RefCounted<Bitmap, drawing::api::IBitmap> {
public:
    /// Answered only by bitmaps of this renderer, with the Bitmap itself.
    static constexpr api::Guid cpuBitmapId{0x5E0C1A77, 0x2B41, 0x4D6E, {0x9A, 0x13, 0x7C, 0x50, 0xE2, 0x8B, 0x44, 0x01}};

    /// A zeroed bitmap with one reference, its sides raised to at least 1;
    /// null for sizes past the image limits or when memory runs out.
    static Bitmap* create(drawing::api::IFactory* factory, std::int32_t width, std::int32_t height,
                          std::uint32_t kind) noexcept;

    /// The renderer's bitmap behind `bitmap`, or null for a foreign or null
    /// one. No reference is added.
    static Bitmap* fromInterface(drawing::api::IBitmap* bitmap) noexcept;

    /// IBitmap, IResource and the root id with a reference; the private id
    /// with the Bitmap itself; -2 otherwise.
    ReturnCode queryInterface(const api::Guid* iid, void** returnInterface) override;
    /// The factory, without a reference; 0.
    ReturnCode getFactory(drawing::api::IFactory** factory) override;
    /// Width and height; 0.
    ReturnCode getSizeU(drawing::SizeU* size) override;
    /// A new lock (BitmapPixels); 0, or -1 when its staging copy does not fit in memory.
    ReturnCode lockPixels(drawing::api::IBitmapPixels** pixels, std::int32_t flags) override;

    std::int32_t width() const noexcept { return width_; }
    std::int32_t height() const noexcept { return height_; }
    /// Pixels from one row to the next.
    std::int32_t stride() const noexcept { return stride_; }
    std::uint32_t kind() const noexcept { return kind_; }
    /// The first pixel: four half floats R, G, B, A.
    std::uint16_t* data() noexcept {
        settle();
        return data_;
    }
    const std::uint16_t* data() const noexcept {
        settle();
        return data_;
    }
    /// The first pixel of row `y`.
    std::uint16_t* row(std::int32_t y) noexcept {
        settle();
        return data_ + static_cast<std::ptrdiff_t>(y) * stride_ * 4;
    }
    const std::uint16_t* row(std::int32_t y) const noexcept {
        settle();
        return data_ + static_cast<std::ptrdiff_t>(y) * stride_ * 4;
    }
    /// For a writer about to set every pixel of every row, up to the width, before
    /// anything reads them: a clearing still owed is not done, bar the rows' padding.
    void overwriteWhole() noexcept;

private:
    friend RefCounted;
    Bitmap(drawing::api::IFactory* factory, std::int32_t width, std::int32_t height, std::uint32_t kind);
    ~Bitmap() = default;

    /// Frees a block from calloc, or unmaps the mapping it lies in when `length` is set.
    struct Release {
        void* mapping;
        std::size_t length;
        void operator()(std::uint16_t* memory) const noexcept;
    };
    /// A block of at least `bytes` on its own mapping, zero unless `uncleared` is set;
    /// throws std::bad_alloc.
    static std::unique_ptr<std::uint16_t[], Release> mapBlock(std::size_t bytes, bool& uncleared);
    /// A reused block is cleared on first access, unless a writer covers it all first.
    void settle() const noexcept {
        if (clearOwed_) [[unlikely]]
            clearNow();
    }
    void clearNow() const noexcept;
    std::unique_ptr<std::uint16_t[], Release> storage_;
    std::uint16_t* data_ = nullptr;
    std::int32_t width_;
    std::int32_t height_;
    std::int32_t stride_;
    drawing::api::IFactory* factory_;  ///< not owned
    std::uint32_t kind_;
    mutable bool clearOwed_ = false;  ///< paid on the first access, by the thread that draws
};

}  // namespace vorn::cpugfx
