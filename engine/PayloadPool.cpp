#include "engine/PayloadPool.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <new>

#include "engine/AudioCallbackScope.h"

namespace
{
// Each block starts with a header naming where it came from; the value follows, aligned to 16.
constexpr size_t headerBytes = 16;
constexpr uint32_t fromHeap = 0xFFFFFFFF;
constexpr uint32_t noBlock = 0xFFFFFFFF;

struct Header
{
    uint32_t sizeClass;
    uint32_t index;
};

// One size of block: a slab and a lock-free stack of its free blocks. The stack's head holds a
// block index and a tag that changes with every pop, so a block popped and pushed back between
// another thread's read and its exchange does not fool it.
class SizeClass
{
public:
    void make(uint32_t sizeClass, size_t blockBytes, uint32_t count)
    {
        stride_ = headerBytes + blockBytes;
        blockBytes_ = blockBytes;
        count_ = count;
        slab_ = std::make_unique<uint8_t[]>(stride_ * count);
        next_ = std::make_unique<std::atomic<uint32_t>[]>(count);
        for (uint32_t i = 0; i < count; ++i)
        {
            auto* header = reinterpret_cast<Header*>(slab_.get() + stride_ * i);
            header->sizeClass = sizeClass;
            header->index = i;
            next_[i].store(i + 1 < count ? i + 1 : noBlock, std::memory_order_relaxed);
        }
        head_.store(pack(0, count > 0 ? 0 : noBlock), std::memory_order_release);
    }

    size_t blockBytes() const noexcept { return blockBytes_; }

    uint8_t* pop() noexcept
    {
        uint64_t head = head_.load(std::memory_order_acquire);
        for (;;)
        {
            const uint32_t index = indexOf(head);
            if (index == noBlock)
                return nullptr;
            const uint32_t next = next_[index].load(std::memory_order_relaxed);
            if (head_.compare_exchange_weak(head, pack(tagOf(head) + 1, next), std::memory_order_acq_rel,
                                            std::memory_order_acquire))
                return slab_.get() + stride_ * index + headerBytes;
        }
    }

    void push(uint32_t index) noexcept
    {
        uint64_t head = head_.load(std::memory_order_acquire);
        for (;;)
        {
            next_[index].store(indexOf(head), std::memory_order_relaxed);
            if (head_.compare_exchange_weak(head, pack(tagOf(head), index), std::memory_order_acq_rel,
                                            std::memory_order_acquire))
                return;
        }
    }

private:
    static uint64_t pack(uint32_t tag, uint32_t index) noexcept { return (uint64_t{tag} << 32) | index; }
    static uint32_t indexOf(uint64_t head) noexcept { return static_cast<uint32_t>(head); }
    static uint32_t tagOf(uint64_t head) noexcept { return static_cast<uint32_t>(head >> 32); }

    std::unique_ptr<uint8_t[]> slab_;
    std::unique_ptr<std::atomic<uint32_t>[]> next_;
    std::atomic<uint64_t> head_{uint64_t{noBlock}};
    size_t stride_ = 0;
    size_t blockBytes_ = 0;
    uint32_t count_ = 0;
};

// Sized for the events themselves (64 bytes each) and bursts of sysex and texts between two blocks:
// about 2.5 MB in all.
struct ClassSize
{
    size_t bytes;
    uint32_t count;
};
constexpr std::array<ClassSize, 4> classSizes{{{64, 16384}, {512, 512}, {4096, 64}, {payload_pool::largestBlock, 8}}};

// Not destroyed with the statics: a thread the process does not join (the detached render thread)
// may give its events back while the process exits, after the statics are gone.
auto& classes = *new std::array<SizeClass, classSizes.size()>;
std::once_flag made;
std::atomic<bool> ready{false};
std::atomic<bool> keptUntilExit{false};
std::atomic<int64_t> refusals{0};

// Where no driver ever ran, the blocks go with the library: a plug-in host loads and unloads it
// many times, and each load would otherwise keep its 2.4 MB.
struct FreedOnUnload
{
    FreedOnUnload() = default;
    FreedOnUnload(const FreedOnUnload&) = delete;
    FreedOnUnload& operator=(const FreedOnUnload&) = delete;
    ~FreedOnUnload()
    {
        if (!keptUntilExit.load(std::memory_order_acquire))
            delete &classes;
    }
} freedOnUnload;
} // namespace

namespace payload_pool
{
void reserve()
{
    std::call_once(made, [] {
        for (uint32_t i = 0; i < classes.size(); ++i)
            classes[i].make(i, classSizes[i].bytes, classSizes[i].count);
        ready.store(true, std::memory_order_release);
    });
}

void keepUntilExit()
{
    keptUntilExit.store(true, std::memory_order_release);
}

uint8_t* take(size_t size) noexcept
{
    const bool made = ready.load(std::memory_order_acquire);
    if (made)
        for (SizeClass& sizeClass : classes)
            if (size <= sizeClass.blockBytes())
                if (uint8_t* block = sizeClass.pop())
                    return block;
    // Before the first engine was built there is no pool to keep to.
    if (made && audio_callback::inside())
    {
        refusals.fetch_add(1, std::memory_order_relaxed);
        return nullptr;
    }
    auto* block = new (std::nothrow) uint8_t[headerBytes + size];
    if (!block)
        return nullptr;
    reinterpret_cast<Header*>(block)->sizeClass = fromHeap;
    return block + headerBytes;
}

void give(uint8_t* data) noexcept
{
    if (!data)
        return;
    uint8_t* block = data - headerBytes;
    const auto* header = reinterpret_cast<const Header*>(block);
    if (header->sizeClass == fromHeap)
    {
        delete[] block;
        return;
    }
    classes[header->sizeClass].push(header->index);
}

bool fromPool(const uint8_t* data) noexcept
{
    return data && reinterpret_cast<const Header*>(data - headerBytes)->sizeClass != fromHeap;
}

int64_t refused() noexcept
{
    return refusals.load(std::memory_order_relaxed);
}
} // namespace payload_pool
