#include "engine/GuiQueRequest.h"

#include <climits>
#include <cstdint>

#include "engine/MessageIds.h"
#include "foundation/lock_free_fifo.h"
#include "foundation/my_streams.h"
#include "foundation/queued_users.h"

bool ServeGuiQueRequest(vorn::hosting::QueClient* client, bool immediate, vorn::hosting::IWriteableQue& toGui,
                        vorn::hosting::QueuedUsers& waiters)
{
    if (!client)
        return true;
    if (immediate)
    {
        // The queued flag is left as it is: it says whether the client is linked in the waiting list, and
        // clearing it for a linked client would let a later request link it a second time.
        const int32_t length = client->queryQueMessageLength(INT_MAX);
        if (length < 0)
            return false; // nothing sensible to write
        if (int64_t{toGui.freeSpace()} >= int64_t{length} + engine_messages::headerLength)
        {
            vorn::hosting::my_msg_que_output_stream stream(toGui);
            client->getQueMessage(stream, length);
            stream.Send();
            return true;
        }
    }
    client->pending = true;
    if (!client->queued)
        waiters.addWaiter(client);
    return true;
}
