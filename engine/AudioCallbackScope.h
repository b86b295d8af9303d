#pragma once

// Marks the running thread as inside a driver's or a plug-in host's engine call.
// The event and payload pools read the mark to keep off the heap; a test build's
// checker reads it to catch what the audio thread must never do (allocate, lock,
// open, print, sleep). The marks are kept in a small table of thread identities,
// not in thread-local storage: in the plug-in runtime's shared library the first
// touch of a thread_local on a host's thread has the loader allocate the
// library's TLS block, on the audio thread.

#include <pthread.h>

#include <atomic>

namespace audio_callback
{
namespace detail
{
/// One marked thread. Only that thread writes its slot's depth, and only it finds its own
/// identity there. A slot passes between threads: giving it back releases, claiming it acquires,
/// so the next owner's depth follows the last one's.
struct Slot
{
    std::atomic<pthread_t> thread{0};
    int depth = 0;
};
/// More threads inside an engine call at once (each engine and each plug-in instance also keeps a
/// slot reserved) than this go unmarked, and their pools fall back to the heap. A host may load many
/// instances of one exported plug-in; searches stop at the slots ever claimed.
constexpr int slotCount = 256;
/// What a reserved slot holds between its caller's calls: no thread's identity.
constexpr pthread_t reservedMark = ~pthread_t{0};
inline Slot slots[slotCount];
/// Slots below this were ever claimed: a search stops there (a thread sees its own claims).
inline std::atomic<int> slotsUsed{0};

/// The running thread's identity, as pthread_self gives it; on x86-64 read inline, without the
/// call into the C library that a shared library makes through its procedure table.
inline pthread_t self() noexcept
{
#if defined(__x86_64__) && defined(__GLIBC__)
    pthread_t thread;
    asm("mov %%fs:0x10, %0" : "=r"(thread));
    return thread;
#else
    return pthread_self();
#endif
}

inline Slot* find(pthread_t self) noexcept
{
    const int used = slotsUsed.load(std::memory_order_relaxed);
    for (int i = 0; i < used; ++i)
        if (slots[i].thread.load(std::memory_order_relaxed) == self)
            return &slots[i];
    return nullptr;
}

inline Slot* claim(pthread_t self) noexcept
{
    for (int i = 0; i < slotCount; ++i)
    {
        pthread_t expected = 0;
        if (slots[i].thread.load(std::memory_order_relaxed) == 0 &&
            slots[i].thread.compare_exchange_strong(expected, self, std::memory_order_acquire,
                                                    std::memory_order_relaxed))
        {
            for (int used = slotsUsed.load(std::memory_order_relaxed);
                 used <= i && !slotsUsed.compare_exchange_weak(used, i + 1, std::memory_order_relaxed);)
            {
            }
            return &slots[i];
        }
    }
    return nullptr;
}
} // namespace detail

/// A slot kept for one caller whose calls into the engine never overlap (a plug-in instance), so that
/// its scopes claim nothing. // [thread that makes or destroys the caller]
class Reserved
{
public:
    Reserved() noexcept : slot_(detail::claim(detail::reservedMark)) {}
    ~Reserved()
    {
        if (slot_)
            slot_->thread.store(0, std::memory_order_release);
    }
    Reserved(const Reserved&) = delete;
    Reserved& operator=(const Reserved&) = delete;

private:
    friend class Scope;
    detail::Slot* slot_;
};

/// The running thread is inside a driver's engine call while this lives; scopes nest. // [audio thread]
class Scope
{
public:
    Scope() noexcept
    {
        const pthread_t self = detail::self();
        slot_ = detail::find(self);
        if (!slot_)
        {
            slot_ = detail::claim(self);
            giveBack_ = slot_ != nullptr;
        }
        if (slot_)
            ++slot_->depth;
    }
    /// In the caller's own slot: two stores, no claim. // [audio thread]
    explicit Scope(Reserved& reserved) noexcept : slot_(reserved.slot_), giveBack_(slot_ != nullptr), mark_(detail::reservedMark)
    {
        if (!slot_)
            return;
        slot_->depth = 1;
        slot_->thread.store(detail::self(), std::memory_order_relaxed);
    }
    ~Scope()
    {
        if (!slot_)
            return;
        --slot_->depth;
        if (giveBack_)
            slot_->thread.store(mark_, std::memory_order_release);
    }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    detail::Slot* slot_;
    bool giveBack_ = false; // the outermost scope gives the slot back
    pthread_t mark_ = 0;    // what the slot holds again after
};

/// Inside its scopes the running thread counts as outside while this lives. A driver's scope and
/// an engine's reserved one may both hold the thread, so every slot it holds is cleared. // [audio thread]
class Outside
{
public:
    Outside() noexcept
    {
        const pthread_t self = detail::self();
        const int used = detail::slotsUsed.load(std::memory_order_relaxed);
        for (int i = 0; i < used && held_ < maxHeld; ++i)
            if (detail::slots[i].thread.load(std::memory_order_relaxed) == self)
            {
                saved_[held_] = {&detail::slots[i], detail::slots[i].depth};
                detail::slots[i].depth = 0;
                ++held_;
            }
    }
    ~Outside()
    {
        for (int i = 0; i < held_; ++i)
            saved_[i].slot->depth = saved_[i].depth;
    }
    Outside(const Outside&) = delete;
    Outside& operator=(const Outside&) = delete;

private:
    static constexpr int maxHeld = 4;
    struct Saved
    {
        detail::Slot* slot;
        int depth;
    };
    Saved saved_[maxHeld]{};
    int held_ = 0;
};

/// True inside a Scope on this thread. // [any thread]
inline bool inside() noexcept
{
    const pthread_t self = detail::self();
    const int used = detail::slotsUsed.load(std::memory_order_relaxed);
    for (int i = 0; i < used; ++i)
        if (detail::slots[i].thread.load(std::memory_order_relaxed) == self && detail::slots[i].depth > 0)
            return true;
    return false;
}
} // namespace audio_callback
