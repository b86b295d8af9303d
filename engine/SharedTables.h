#pragma once

// Named lookup tables shared between modules: the first module creates and fills
// a table, later ones (other instances, voice clones, other engines and runs for
// process-wide tables) get the same one. Tables live in one process-wide list,
// guarded by one mutex held only during set-up, and are freed at program exit.

#include <atomic>
#include <cstdint>
#include <string>

#include "engine/SharedLookupScope.h"

class IMvShellDsp;
class ug_base;

/// Storage of a shared table: 32-bit entries aligned to 32 bytes.
class LookupTable
{
public:
    /// No storage, not filled. // [thread that builds the graph]
    LookupTable() = default;
    LookupTable(const LookupTable&) = delete;
    LookupTable& operator=(const LookupTable&) = delete;
    /// Frees the storage (at program exit). // [any thread]
    virtual ~LookupTable();

    /// Frees the storage and allocates n entries; false (size kept, no storage) when n is not positive or memory runs out. // [thread that builds the graph]
    bool SetSize(int32_t n);
    /// Entries actually allocated; 0 until an allocation succeeds. // [any thread]
    int32_t GetSize() const noexcept { return size_; }
    /// True once a user has filled the table. // [any thread]
    bool IsFilled() const noexcept { return filled_.load(std::memory_order_acquire); }
    /// Marks the table filled; true for the one caller that marked it first. // [thread that builds the graph]
    bool MarkFilled() noexcept { return !filled_.exchange(true, std::memory_order_acq_rel); }
    /// The raw entries. // [any thread]
    void* RawData() const noexcept { return data_; }

private:
    void* data_ = nullptr;
    int32_t size_ = 0;
    std::atomic<bool> filled_{false};
};

/// A table of floats.
class ULookup : public LookupTable
{
public:
    /// The entries. // [any thread]
    float* GetData() const noexcept { return static_cast<float*>(RawData()); }
    /// Stores a value; magnitudes below 1e-20 become 0 (no denormals). Out-of-range indexes are ignored. // [thread that builds the graph]
    void SetValue(int index, float value) noexcept;
    /// The entry; 0 for an index outside the table. // [audio thread]
    float GetValueIndexed2(int index) const noexcept
    {
        return index >= 0 && index < GetSize() ? GetData()[index] : 0.0f;
    }
};

/// A table of int32 entries.
class ULookup_Integer : public LookupTable
{
public:
    /// The entries. // [any thread]
    int32_t* GetData() const noexcept { return static_cast<int32_t*>(RawData()); }
    /// Stores a value; out-of-range indexes are ignored. // [thread that builds the graph]
    void SetValue(int index, int32_t value) noexcept;
};

/// Finds or creates a shared table. The key is the name, the sample rate and the scope (the shell for scope 0,
/// none otherwise); the kind (integer or float) is not part of it. A found table whose size differs from `size`
/// while `create` is true posts "mbox" through the shell's queue and is still handed out. A missing table is
/// created when `create` is true and `size` is positive; `*table` is null when none results. // [thread that builds the graph]
void RequestSharedLookup(IMvShellDsp* shell, const std::wstring& name, LookupTable** table, int sampleRate, int size,
                         bool integer, bool create, SharedLookupScope scope);

/// The process-wide interpolation table "Sine-C Interpolation", made and filled (under the table lock) on first use. // [any thread]
class ULookup* SharedInterpolationTable(IMvShellDsp* shell);

/// The wave table of an oscillator: a process-wide float table of 517 entries per name and rate.
class SharedOscWaveTable
{
public:
    static constexpr int tableSize = 517;

    /// Asks for the table, creating it when missing; true when the caller is the first and must fill it now. // [thread that builds the graph]
    bool Create(ug_base* module, const std::wstring& name, float sampleRate);

    ULookup* table = nullptr;
    float sampleRate = -99.0f; ///< the rate the table was filled for; -99 until then
};
