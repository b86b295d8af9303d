#pragma once

// Reading and filling the shared curve tables of the filters and level modules.
// A table position that comes from a pin value is clamped as a float before it
// becomes an index, so NaN and infinities never index outside a table.

#include <mutex>
#include <string>

#include "engine/SharedTables.h"
#include "engine/ug_base.h"

namespace shared_curves
{

/// `x` held to [0, top]; NaN gives 0. // [any thread]
inline float clampPosition(float x, float top) noexcept
{
    // Written as selects, not branches: positions swept by a control are not predictable.
    const float low = x > 0.0f ? x : 0.0f;
    return low < top ? low : top;
}

/// Linear interpolation of `table` at a position in [0, size - 2]. // [audio thread]
inline float readLinear(const float* table, float x) noexcept
{
    const auto i = static_cast<int>(x);
    return table[i] + (x - static_cast<float>(i)) * (table[i + 1] - table[i]);
}

/// Interpolated read of a 514-entry table at a position clamped to [0, 512]: NaN reads entry 0. // [audio thread]
inline float readClamped512(const float* table, float x) noexcept
{
    const float position = clampPosition(x, 512.0f);
    const auto i = static_cast<int>(position);
    if (i >= 512)
        return table[512];
    return table[i] + (position - static_cast<float>(i)) * (table[i + 1] - table[i]);
}

/// The sample rate as a table key. // [any thread]
int rateKey(float sampleRate) noexcept;

/// Gets or creates the float table (name, key, size; process-wide) and, when nobody has filled it yet,
/// stores fill(i) for every entry and marks it filled. Null when no table of at least `size` entries can
/// be had. Call it under the module class's own lock. // [thread that builds the graph]
template <class Fill>
ULookup* sharedTable(ug_base* module, const std::wstring& name, int key, int size, Fill fill)
{
    ULookup* table = nullptr;
    module->CreateSharedLookup2(name, table, key, size, true, SLS_ALL_MODULES);
    if (!table || table->GetSize() < size || !table->GetData())
        return nullptr; // someone else's smaller table of that name would be read past its end
    if (!table->IsFilled())
    {
        for (int i = 0; i < size; ++i)
            table->SetValue(i, fill(i));
        table->MarkFilled();
    }
    return table;
}

/// 440 x 2^(10 p - 5): the frequency of a pitch value in 1 V per octave. // [any thread]
double octavePitchToHz(double pitch) noexcept;

} // namespace shared_curves
