#pragma once

// Raw value storage of one parameter voice: one value per preset slot, with a
// "did this write change anything" answer so callers notify only on change.
// The engine makes every storage with one slot.

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/RawView.h"

namespace vorn::hosting
{
class my_input_stream;
}

class PatchStorageBase
{
public:
    /// [thread that builds the graph]
    explicit PatchStorageBase(int32_t slotCount) : dirty_(static_cast<size_t>(slotCount < 0 ? 0 : slotCount), false) {}
    virtual ~PatchStorageBase() = default;

    /// Copies a value into a slot; true when it changed. Slots outside the storage: false, nothing written. // [audio thread]
    virtual bool SetValue(RawView value, int32_t slot) noexcept = 0;
    /// Reads a value in the stream form into a slot; true when it changed. A refused value leaves the slot as it was. // [audio thread]
    virtual bool SetValue(vorn::hosting::my_input_stream& stream, int32_t slot) noexcept = 0;
    /// The slot's bytes, valid until the next write of that slot; empty outside the storage. // [audio thread]
    virtual RawView GetValueRaw(int32_t slot) const noexcept = 0;
    /// Resizes to n slots; new slots copy slot 0. // [thread that builds the graph]
    virtual void setPatchCount(int32_t count) = 0;

    /// [any thread that owns the graph]
    int32_t slotCount() const noexcept { return static_cast<int32_t>(dirty_.size()); }
    bool isDirty(int32_t slot) const noexcept { return inRange(slot) && dirty_[static_cast<size_t>(slot)]; }
    void setDirty(int32_t slot, bool dirty) noexcept
    {
        if (inRange(slot))
            dirty_[static_cast<size_t>(slot)] = dirty;
    }

protected:
    bool inRange(int32_t slot) const noexcept { return slot >= 0 && slot < slotCount(); }
    void resizeFlags(int32_t count) { dirty_.assign(static_cast<size_t>(count < 0 ? 0 : count), false); }

private:
    std::vector<bool> dirty_;
};

/// Values of one size (bool, int, float) in one flat array; a write of any other size is refused.
class PatchStorageFixedSize final : public PatchStorageBase
{
public:
    /// [thread that builds the graph]
    PatchStorageFixedSize(int32_t slotCount, int32_t valueSize);

    bool SetValue(RawView value, int32_t slot) noexcept override;
    bool SetValue(vorn::hosting::my_input_stream& stream, int32_t slot) noexcept override;
    RawView GetValueRaw(int32_t slot) const noexcept override;
    void setPatchCount(int32_t count) override;

private:
    int32_t valueSize_;
    std::vector<uint8_t> bytes_;
};

/// Values of any size (text, blobs), one block per slot.
class PatchStorageVariableSize final : public PatchStorageBase
{
public:
    /// [thread that builds the graph]
    explicit PatchStorageVariableSize(int32_t slotCount);

    bool SetValue(RawView value, int32_t slot) noexcept override;
    bool SetValue(vorn::hosting::my_input_stream& stream, int32_t slot) noexcept override;
    RawView GetValueRaw(int32_t slot) const noexcept override;
    void setPatchCount(int32_t count) override;

private:
    struct Slot
    {
        int32_t size = 0;
        std::vector<uint8_t> data; ///< capacity is kept when a value shrinks
        bool hasData = false;
    };
    std::vector<Slot> slots_;
};
