// Allocation failure inside the fill, the stroker and the clip masks: the call
// draws nothing and the target stays usable. Large allocations of this test
// executable can be made to fail on demand.

#include "render_fixture.h"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

std::size_t failFrom = 0;  // allocations of at least this many bytes fail; 0: none

}  // namespace

// Every form is replaced, so that each allocation meets its own release.
namespace {

void* allocate(std::size_t size, std::size_t alignment) {
    if (failFrom != 0 && size >= failFrom)
        return nullptr;
    if (alignment <= alignof(std::max_align_t))
        return std::malloc(size == 0 ? 1 : size);
    return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
}

void* allocateOrThrow(std::size_t size, std::size_t alignment) {
    if (void* p = allocate(size, alignment))
        return p;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return allocateOrThrow(size, 0); }
void* operator new[](std::size_t size) { return allocateOrThrow(size, 0); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size, 0); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size, 0); }
void* operator new(std::size_t size, std::align_val_t a) { return allocateOrThrow(size, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t size, std::align_val_t a) { return allocateOrThrow(size, static_cast<std::size_t>(a)); }
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return allocate(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return allocate(size, static_cast<std::size_t>(a));
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

using namespace cpugfx_test;
using vorn::drawing::Rect;

class FillAllocationTest : public RenderFixture {
protected:
    ~FillAllocationTest() override { failFrom = 0; }
};

TEST_F(FillAllocationTest, AFailedFillDrawsNothingAndTheNextOneDraws) {
    make(1024, 1024);
    const Rect all{0, 0, 1024, 1024};
    api::ISolidColorBrush* white = solid();
    api::IPathGeometry* round = circle(512, 512, 400);
    // Not quite a rectangle: an upright rectangle needs no cell grid.
    api::IPathGeometry* square = path({{{0, 0}, {1024, 0}, {1024, 1024}, {1, 1024}}});

    failFrom = 1 << 17;  // the band of cell rows of a full-target fill is 256 KB
    EXPECT_EQ(target->fillGeometry(square, white, nullptr), 0);
    EXPECT_EQ(target->drawGeometry(round, white, 8.0f, nullptr), 0);
    EXPECT_EQ(alpha(512, 512), 0.0f);
    EXPECT_EQ(alpha(912, 512), 0.0f);
    EXPECT_EQ(target->pushClipGeometry(round), -1);
    failFrom = 0;

    // Nothing was pushed: the fill reaches the corner.
    target->fillRectangle(&all, white);
    EXPECT_EQ(alpha(0, 0), 1.0f);
    EXPECT_EQ(alpha(512, 512), 1.0f);
    target->drawGeometry(round, solid({0, 0, 0, 1}), 8.0f, nullptr);
    EXPECT_EQ(pixel(912, 512)[0], 0.0f);
}

}  // namespace
