/*
 * Lays GUI records into a byte queue: a 12-byte header of handle, record id and payload size, then
 * the payload, then a send. Both posting functions add up the whole record before pushing
 * anything, so a record goes in complete or not at all, and the size in the header must match what
 * is pushed afterwards.
 */
#include "engine/EngineMessages.h"

#include "foundation/lock_free_fifo.h"

namespace
{
/// One record to the application: `before`, the wide text of `parts` (count, characters), `after`.
bool postText(vorn::hosting::IWriteableQue* queue, int32_t id, const int32_t* before, int beforeCount,
              std::initializer_list<std::wstring_view> parts, const int32_t* after, int afterCount) noexcept
{
    if (!queue)
        return false;
    int64_t characters = 0;
    for (std::wstring_view part : parts)
        characters += static_cast<int64_t>(part.size());
    // The middle 4 is the character count. A console line of 5 characters gives 4 + 4 + 20 = 28,
    // so 40 bytes must be free with the header.
    const int64_t payload = 4 * (beforeCount + afterCount) + 4 + 4 * characters;
    if (12 + payload > queue->freeSpace())
        return false;

    const int32_t header[3] = {applicationHandle, id, static_cast<int32_t>(payload)};
    queue->pushString(sizeof header, header);
    if (beforeCount > 0)
        queue->pushString(4 * beforeCount, before);
    const auto count = static_cast<int32_t>(characters);
    queue->pushString(sizeof count, &count);
    for (std::wstring_view part : parts)
    {
        // An empty view may hold a null pointer and adds nothing to the count.
        if (!part.empty())
            queue->pushString(static_cast<int32_t>(part.size() * sizeof(wchar_t)), part.data());
    }
    if (afterCount > 0)
        queue->pushString(4 * afterCount, after);
    queue->Send();
    return true;
}
} // namespace

bool PostConsoleLine(vorn::hosting::IWriteableQue* queue, int32_t stream,
                     std::initializer_list<std::wstring_view> parts) noexcept
{
    return postText(queue, consoleMessageId, &stream, 1, parts, nullptr, 0);
}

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

    // The fourth value is already payload, so the header proper is still 12 bytes: 2 characters
    // give a payload of 16 and a record of 28.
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
