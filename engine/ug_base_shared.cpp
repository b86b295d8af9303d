// Module base: the shared tables, shared memory and the interpolation table.

#include <climits>
#include <cmath>

#include "engine/IMvAudioMaster.h"
#include "engine/SharedTables.h"
#include "engine/ug_base.h"

std::atomic<ULookup*> ug_base::m_shared_interpolation_table{nullptr};

namespace
{
int rateKey(float sampleRate) noexcept
{
    if (!std::isfinite(sampleRate))
        return 0;
    return static_cast<int>(std::fmax(std::fmin(static_cast<double>(sampleRate), INT_MAX), INT_MIN));
}
} // namespace

void ug_base::CreateSharedLookup2(const std::wstring& name, ULookup*& table, int sampleRate, int size, bool create,
                                  SharedLookupScope scope)
{
    LookupTable* found = nullptr;
    if (audioMaster)
        audioMaster->ugCreateSharedLookup(name, &found, sampleRate, size, false, create, scope);
    // A table of the other kind under the same key holds no floats.
    table = dynamic_cast<ULookup*>(found);
}

void ug_base::CreateSharedLookup2(const std::wstring& name, ULookup_Integer*& table, int sampleRate, int size,
                                  bool create, SharedLookupScope scope)
{
    LookupTable* found = nullptr;
    if (audioMaster)
        audioMaster->ugCreateSharedLookup(name, &found, sampleRate, size, true, create, scope);
    table = dynamic_cast<ULookup_Integer*>(found);
}

int ug_base::allocateSharedMemory(const wchar_t* name, void** memory, float sampleRate, int sizeBytes,
                                  int& needsInitialise, int scope)
{
    needsInitialise = 0;
    if (memory)
        *memory = nullptr;
    if (!name || !memory || !audioMaster)
        return -1;

    // A negative size asks for an existing block only.
    const int words = sizeBytes < 0 ? -1 : static_cast<int>((static_cast<int64_t>(sizeBytes) + 3) / 4);
    LookupTable* table = nullptr;
    audioMaster->ugCreateSharedLookup(name, &table, rateKey(sampleRate), words, false, sizeBytes > 0,
                                      scope == 0 ? SLS_ONE_HOST : SLS_ALL_MODULES);
    if (!table)
        return words == -1 ? 0 : -1;
    // The caller knows only the size it asked for: a smaller block would be overrun.
    if (words > 0 && table->GetSize() < words)
        return -1;
    if (table->MarkFilled())
        needsInitialise = 1;
    *memory = table->RawData();
    return 0;
}

float* ug_base::GetInterpolationtable()
{
    ULookup* table = m_shared_interpolation_table.load(std::memory_order_acquire);
    if (!table)
    {
        table = SharedInterpolationTable(audioMaster ? audioMaster->getShell() : nullptr);
        if (table)
            m_shared_interpolation_table.store(table, std::memory_order_release);
    }
    return table ? table->GetData() : nullptr;
}
