#include "engine/EngineMessages.h"

#include "foundation/lock_free_fifo.h"

bool PostMessageBox(vorn::hosting::IWriteableQue* queue, std::initializer_list<std::wstring_view> parts,
                    int32_t type) noexcept
{
    if (!queue)
        return false;
    int64_t characters = 0;
    for (std::wstring_view part : parts)
        characters += static_cast<int64_t>(part.size());
    const int64_t payload = 8 + 4 * characters;
    if (12 + payload > queue->freeSpace())
        return false;

    const int32_t header[4] = {applicationHandle, mboxMessageId, static_cast<int32_t>(payload),
                               static_cast<int32_t>(characters)};
    queue->pushString(sizeof header, header);
    for (std::wstring_view part : parts)
    {
        if (!part.empty())
            queue->pushString(static_cast<int32_t>(part.size() * sizeof(wchar_t)), part.data());
    }
    queue->pushString(sizeof type, &type);
    queue->Send();
    return true;
}
