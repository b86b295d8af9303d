#pragma once

// How a host of the engine serves a client that asks to write a record into the
// engine-to-GUI queue.

namespace vorn::hosting
{
class IWriteableQue;
class QueClient;
class QueuedUsers;
} // namespace vorn::hosting

/// Serves a client's request for the engine-to-GUI queue `toGui`. With `immediate` its record is
/// written now when the whole of it fits (records the GUI has not read are never overwritten);
/// otherwise the client is marked pending and waits in `waiters`, listed once. False, with nothing
/// written or queued, when the client reports a negative length; a null client is ignored (true).
// [audio thread]
bool ServeGuiQueRequest(vorn::hosting::QueClient* client, bool immediate, vorn::hosting::IWriteableQue& toGui,
                        vorn::hosting::QueuedUsers& waiters);
