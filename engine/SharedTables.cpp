#include "engine/SharedTables.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <numbers>
#include <vector>

#include "engine/EngineMessages.h"
#include "engine/IMvShellDsp.h"
#include "engine/ug_base.h"

namespace
{
constexpr std::align_val_t tableAlignment{32};
constexpr const wchar_t* interpolationTableName = L"Sine-C Interpolation";
constexpr int interpolationTableSize = 320;
constexpr int interpolationTableRate = 0; // the table does not depend on the rate

struct lookup_table_entry
{
    std::unique_ptr<LookupTable> table;
    int32_t sampleRate = 0;
    const void* scopeKey = nullptr; ///< the requesting master's shell for per-host tables, null for process-wide ones
    std::wstring name;
};

struct LookupTables
{
    std::mutex lock; ///< held only while tables are looked up or made (set-up)
    std::vector<std::unique_ptr<lookup_table_entry>> entries;
};

// Made on first use, so that modules registered by other files' static
// initialisers may ask for tables at any time.
LookupTables& lookupTables()
{
    static LookupTables tables;
    return tables;
}

/// The algorithm of a request; the caller holds the lock.
LookupTable* findOrCreateLocked(LookupTables& tables, IMvShellDsp* shell, const std::wstring& name, int sampleRate,
                                int size, bool integer, bool create, SharedLookupScope scope)
{
    const void* key = scope == SLS_ONE_HOST ? shell : nullptr;
    for (const auto& entry : tables.entries)
    {
        if (entry->sampleRate != sampleRate || entry->scopeKey != key || entry->name != name)
            continue;
        if (entry->table->GetSize() != size && create && shell)
        {
            PostMessageBox(shell->MessageQueToGui(),
                           {L"MODULE ERROR: Shared Memory allocation: Existing table wrong size for new allocation. "
                            L"Mem ID: ",
                            name},
                           0);
        }
        return entry->table.get();
    }
    if (!create || size <= 0)
        return nullptr;

    auto entry = std::make_unique<lookup_table_entry>();
    if (integer)
        entry->table = std::make_unique<ULookup_Integer>();
    else
        entry->table = std::make_unique<ULookup>();
    if (!entry->table->SetSize(size))
        return nullptr;
    entry->sampleRate = sampleRate;
    entry->scopeKey = key;
    entry->name = name;
    LookupTable* table = entry->table.get();
    tables.entries.push_back(std::move(entry));
    return table;
}

/// 33 rows of 8 windowed-sinc weights at 32 fractional positions, then row 0's last weight.
void fillInterpolationTable(float* table)
{
    constexpr int rows = 32;
    constexpr int taps = 8;
    double weights[(rows + 1) * taps + 1] = {};
    for (int j = 0; j < rows; ++j)
    {
        for (int t = 0; t < taps; ++t)
        {
            const int x = j + 32 * (3 - t); // distance in 1/32 samples
            double weight = 1.0;
            if (x % 32 == 0 && x != 0)
            {
                // The sinc is zero at whole samples; sin(pi k) in doubles is not, and would
                // leave row 0 an impulse with a faint echo of the neighbouring samples.
                weight = 0.0;
            }
            else if (x != 0)
            {
                const double u = std::numbers::pi * x / 32.0;
                const double window = std::cos(std::numbers::pi * x / 256.0);
                weight = std::sin(u) / u * window * window;
            }
            weights[j * taps + t] = weight;
        }
    }
    // Fraction 1 is fraction 0 moved one sample on.
    weights[rows * taps] = 0.0;
    for (int t = 1; t < taps; ++t)
        weights[rows * taps + t] = weights[t - 1];
    weights[(rows + 1) * taps] = weights[taps - 1];

    for (int row = 0; row <= rows; ++row)
    {
        double sum = 0.0;
        for (int t = 0; t < taps; ++t)
            sum += weights[row * taps + t];
        for (int t = 0; t < taps; ++t)
            weights[row * taps + t] /= sum;
    }
    for (int i = 0; i <= (rows + 1) * taps; ++i)
    {
        const auto value = static_cast<float>(weights[i]);
        table[i] = std::fabs(value) < FLT_MIN ? 0.0f : value;
    }
}
} // namespace

// ---------------------------------------------------------------------------

LookupTable::~LookupTable()
{
    ::operator delete(data_, tableAlignment, std::nothrow);
}

bool LookupTable::SetSize(int32_t n)
{
    ::operator delete(data_, tableAlignment, std::nothrow);
    data_ = nullptr;
    size_ = 0; // never claims entries it does not hold
    if (n <= 0)
        return false;
    const size_t bytes = static_cast<size_t>(n) * 4;
    data_ = ::operator new(bytes, tableAlignment, std::nothrow);
    if (!data_)
        return false;
    std::memset(data_, 0, bytes);
    size_ = n;
    return true;
}

void ULookup::SetValue(int index, float value) noexcept
{
    if (index < 0 || index >= GetSize())
        return;
    GetData()[index] = value != 0.0f && std::fabs(value) < 1e-20f ? 0.0f : value;
}

void ULookup_Integer::SetValue(int index, int32_t value) noexcept
{
    if (index >= 0 && index < GetSize())
        GetData()[index] = value;
}

void RequestSharedLookup(IMvShellDsp* shell, const std::wstring& name, LookupTable** table, int sampleRate, int size,
                         bool integer, bool create, SharedLookupScope scope)
{
    if (!table)
        return;
    LookupTables& tables = lookupTables();
    std::lock_guard<std::mutex> guard(tables.lock);
    *table = findOrCreateLocked(tables, shell, name, sampleRate, size, integer, create, scope);
}

ULookup* SharedInterpolationTable(IMvShellDsp* shell)
{
    LookupTables& tables = lookupTables();
    std::lock_guard<std::mutex> guard(tables.lock);
    auto* table = dynamic_cast<ULookup*>(findOrCreateLocked(tables, shell, interpolationTableName,
                                                            interpolationTableRate, interpolationTableSize, false,
                                                            true, SLS_ALL_MODULES));
    // A table of that name made by someone else with too few entries would be overrun.
    if (!table || table->GetSize() < interpolationTableSize)
        return nullptr;
    // Filled under the lock, so that a second engine being built never reads a half-filled table.
    if (!table->IsFilled())
    {
        fillInterpolationTable(table->GetData());
        table->MarkFilled();
    }
    return table;
}

bool SharedOscWaveTable::Create(ug_base* module, const std::wstring& name, float rate)
{
    // -1 is the key of tables that do not depend on the rate.
    const int key = std::isfinite(rate) ? static_cast<int>(std::fmax(std::fmin(rate, 1e9f), -1e9f)) : 0;
    module->CreateSharedLookup2(name, table, key, tableSize, true, SLS_ALL_MODULES);
    if (table && table->GetSize() < tableSize)
        table = nullptr; // another module's smaller table of that name would be overrun
    if (!table || !table->MarkFilled())
        return false;
    sampleRate = rate;
    return true;
}
