/*
 * Talks to the desktop portal over the session bus without blocking the event loop for the user's
 * answer. A request takes its path from nextRequestPath, is registered with watch and then goes
 * out through sendRequest; dispatch later pops the incoming messages and routes them to the
 * registered waiter. Two maps carry the state: waiters by request path, and request paths by the
 * serial of the sent call. The portal's current unique bus name is tracked alongside, because
 * replies and signals are checked against it. A waiter is taken out of the map before it is told
 * the outcome, so its callback may start or end other requests.
 */
#include "frontend-wayland/window/PortalBus.h"

#include "frontend-wayland/window/PortalResponse.h"

#include <dbus/dbus.h>

#include <cstring>

namespace vorn::wayland {

namespace {

// Only the portal's own connection may answer: any bus client could send a Response for the
// predictable path and choose the file that is opened or overwritten.
std::string responseRule(const std::string& requestPath)
{
    // Appended one by one: GCC 12 at -O2 takes the chain of temporaries for an overflow.
    std::string rule = "type='signal',sender='";
    rule += PortalBus::kPortalName;
    rule += "',interface='org.freedesktop.portal.Request',member='Response',path='";
    rule += requestPath;
    rule += "'";
    return rule;
}

// The arg0 filter has the bus deliver ownership changes of the portal's name alone, not those of
// every client that comes and goes.
std::string ownerRule()
{
    std::string rule = "type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',"
                       "member='NameOwnerChanged',arg0='";
    rule += PortalBus::kPortalName;
    rule += "'";
    return rule;
}

} // namespace

// Gives back just this object's reference: dbus_bus_get hands out a connection shared within the
// process, which must not be closed by one user.
PortalBus::~PortalBus()
{
    if (connection_ != nullptr)
        dbus_connection_unref(connection_);
}

bool PortalBus::ensureConnected()
{
    if (connection_ != nullptr)
        return true;
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* connection = dbus_bus_get(DBUS_BUS_SESSION, &error);
    if (dbus_error_is_set(&error))
    {
        dbus_error_free(&error);
        if (connection != nullptr)
            dbus_connection_unref(connection);
        return false;
    }
    if (connection == nullptr)
        return false;
    // libdbus ends the process by default when a bus connection drops. With this off, the loss
    // arrives as a Disconnected signal that handle() deals with.
    dbus_connection_set_exit_on_disconnect(connection, false);
    connection_ = connection;
    return true;
}

// The descriptor stays the connection's property, so callers may poll it but not close it. After a
// lost bus and a reconnect it has to be asked for again.
int PortalBus::descriptor() const
{
    int fd = -1;
    if (connection_ == nullptr || !dbus_connection_get_unix_fd(connection_, &fd))
        return -1;
    return fd;
}

// The counter goes up on each call, giving "vorn1", then "vorn2", so two requests of this object
// never share a token. The token is handed back because the portal needs it to build the same
// path.
std::string PortalBus::nextRequestPath(std::string& token)
{
    ++tokenCounter_;
    token = "vorn" + std::to_string(tokenCounter_);
    return portalRequestPath(connection_ != nullptr ? dbus_bus_get_unique_name(connection_) : nullptr, token);
}

// Returns false only when the subscription fails. A missing owner is still success, since the
// portal may start later and announce itself.
bool PortalBus::followPortalOwner()
{
    if (followingOwner_)
        return true;
    DBusError error;
    dbus_error_init(&error);
    dbus_bus_add_match(connection_, ownerRule().c_str(), &error);
    if (dbus_error_is_set(&error))
    {
        dbus_error_free(&error);
        return false;
    }
    followingOwner_ = true;

    // Asked after subscribing, so a change in between is not missed.
    DBusMessage* call = dbus_message_new_method_call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                     "org.freedesktop.DBus", "GetNameOwner");
    if (call == nullptr)
        return true;
    const char* name = kPortalName;
    dbus_message_append_args(call, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
    // Blocks for up to five seconds. Signals arriving meanwhile stay queued in libdbus until
    // dispatch pops them.
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(connection_, call, 5000, &error);
    dbus_message_unref(call);
    const char* owner = nullptr;
    if (reply != nullptr && dbus_message_get_args(reply, &error, DBUS_TYPE_STRING, &owner, DBUS_TYPE_INVALID))
        portalOwner_ = owner;
    if (dbus_error_is_set(&error))
        dbus_error_free(&error); // no owner yet: NameOwnerChanged will say when one comes
    if (reply != nullptr)
        dbus_message_unref(reply);
    return true;
}

// Call this before sendRequest. Passing an error object makes adding the match wait for the bus's
// answer, so the rule is active before the portal can respond. A failure leaves no waiter stored,
// and a second call for the same path replaces the first waiter.
bool PortalBus::watch(const std::string& requestPath, Waiter* waiter)
{
    if (connection_ == nullptr || requestPath.empty() || !followPortalOwner())
        return false;
    DBusError error;
    dbus_error_init(&error);
    dbus_bus_add_match(connection_, responseRule(requestPath).c_str(), &error);
    if (dbus_error_is_set(&error))
    {
        dbus_error_free(&error);
        return false;
    }
    waiters_[requestPath] = waiter;
    return true;
}

void PortalBus::unwatch(const std::string& requestPath)
{
    if (requestPath.empty())
        return;
    waiters_.erase(requestPath);
    // Forgets the pending call too, so a late method reply for this path finds no entry and is
    // ignored.
    std::erase_if(replies_, [&](const auto& reply) { return reply.second == requestPath; });
    if (connection_ != nullptr)
        dbus_bus_remove_match(connection_, responseRule(requestPath).c_str(), nullptr);
}

// Appends one {key: variant string} entry; `options` must be an open iterator over an array of
// such entries. Containers close innermost first, and D-Bus requires both strings to be valid
// UTF-8.
void PortalBus::appendStringOption(DBusMessageIter* options, const char* key, const std::string& value)
{
    DBusMessageIter entry, variant;
    const char* text = value.c_str();
    dbus_message_iter_open_container(options, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
    dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
    dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, DBUS_TYPE_STRING_AS_STRING, &variant);
    dbus_message_iter_append_basic(&variant, DBUS_TYPE_STRING, &text);
    dbus_message_iter_close_container(&entry, &variant);
    dbus_message_iter_close_container(options, &entry);
}

// The caller keeps its reference to `call`. True means the call was queued and flushed, not that
// the portal accepted it.
bool PortalBus::sendRequest(DBusMessage* call, const std::string& requestPath)
{
    dbus_uint32_t serial = 0;
    if (connection_ == nullptr || call == nullptr || !dbus_connection_send(connection_, call, &serial))
        return false;
    // The reply names the call it answers by this serial, which is how handleReply gets back to
    // the request path.
    replies_[serial] = requestPath;
    dbus_connection_flush(connection_);
    return true;
}

// Asks the portal to dismiss the request but leaves the waiter registered; unwatch is what removes
// it.
void PortalBus::closeRequest(const std::string& requestPath)
{
    if (connection_ == nullptr || requestPath.empty())
        return;
    DBusMessage* call = dbus_message_new_method_call(kPortalName, requestPath.c_str(),
                                                     "org.freedesktop.portal.Request", "Close");
    if (call == nullptr)
        return;
    dbus_message_set_no_reply(call, true);
    dbus_connection_send(connection_, call, nullptr);
    dbus_connection_flush(connection_);
    dbus_message_unref(call);
}

void PortalBus::handleReply(DBusMessage* message)
{
    const auto found = replies_.find(dbus_message_get_reply_serial(message));
    if (found == replies_.end())
        return;
    const bool isError = dbus_message_get_type(message) == DBUS_MESSAGE_TYPE_ERROR;
    const char* sender = dbus_message_get_sender(message);
    const bool fromPortal = sender != nullptr && !portalOwner_.empty() && portalOwner_ == sender;
    // The bus itself answers for a portal that is missing.
    const bool fromBus = sender != nullptr && std::strcmp(sender, DBUS_SERVICE_DBUS) == 0;
    // A normal return must come from the portal itself, while an error may also come from the bus.
    // Other senders are ignored and the entry stays for the real reply.
    if (!fromPortal && !(isError && fromBus))
        return;
    // Copied because the erase below destroys the string in the map.
    const std::string requestPath = found->second;
    replies_.erase(found);
    const auto waiting = waiters_.find(requestPath);
    if (waiting == waiters_.end())
        return;
    Waiter* waiter = waiting->second;
    if (isError) {
        unwatch(requestPath);
        waiter->onPortalResponse(2, {});
        return;
    }
    const char* handle = nullptr;
    // The returned handle normally equals the predicted path and there is nothing to do but wait
    // for the Response. A portal that chose another path makes the wait move there, and the waiter
    // learns the new path so that it can close or unwatch it later.
    if (!dbus_message_get_args(message, nullptr, DBUS_TYPE_OBJECT_PATH, &handle, DBUS_TYPE_INVALID)
        || requestPath == handle)
        return;
    unwatch(requestPath);
    const std::string moved = handle;
    if (watch(moved, waiter))
        waiter->onPortalRequestMoved(moved);
    else
        waiter->onPortalResponse(2, {});
}

// Resets everything tied to the old connection before telling the waiters. Clearing
// followingOwner_ matters most: the match rule died with the connection, so the next watch must
// subscribe again.
void PortalBus::dropLostConnection()
{
    dbus_connection_unref(connection_);
    connection_ = nullptr;
    followingOwner_ = false;
    portalOwner_.clear();
    replies_.clear();
    // Every chooser went with the bus. One at a time: an answer may end other dialogs.
    while (!waiters_.empty()) {
        const auto first = waiters_.begin();
        Waiter* waiter = first->second;
        // Erased before the callback, and the loop starts again from begin(), so no iterator is
        // held while the callback changes the map.
        waiters_.erase(first);
        waiter->onPortalResponse(2, {});
    }
}

void PortalBus::handle(DBusMessage* message)
{
    if (dbus_message_is_signal(message, DBUS_INTERFACE_LOCAL, "Disconnected")) {
        dropLostConnection();
        return;
    }
    const int type = dbus_message_get_type(message);
    if (type == DBUS_MESSAGE_TYPE_METHOD_RETURN || type == DBUS_MESSAGE_TYPE_ERROR) {
        handleReply(message);
        return;
    }
    if (dbus_message_is_signal(message, "org.freedesktop.DBus", "NameOwnerChanged"))
    {
        const char* sender = dbus_message_get_sender(message);
        const char* name = nullptr;
        const char* oldOwner = nullptr;
        const char* newOwner = nullptr;
        // When the portal leaves the bus, the new owner is an empty string; portalOwner_ then
        // becomes empty and Responses are refused until another owner appears.
        if (sender != nullptr && std::strcmp(sender, "org.freedesktop.DBus") == 0
            && dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_STRING, &oldOwner,
                                     DBUS_TYPE_STRING, &newOwner, DBUS_TYPE_INVALID)
            && std::strcmp(name, kPortalName) == 0)
            portalOwner_ = newOwner;
        return;
    }
    if (!dbus_message_is_signal(message, "org.freedesktop.portal.Request", "Response"))
        return;
    const char* path = dbus_message_get_path(message);
    const char* sender = dbus_message_get_sender(message);
    // Messages carry the sender's unique name, such as ":1.42", so the comparison is with the
    // tracked owner and not with kPortalName.
    if (path == nullptr || sender == nullptr || portalOwner_.empty() || portalOwner_ != sender)
        return;
    const auto found = waiters_.find(path);
    if (found == waiters_.end())
        return;
    Waiter* waiter = found->second;
    // A copy, because unwatch still uses the path after erasing the map entry that holds it.
    const std::string requestPath = found->first;
    const PortalResponse response = parsePortalResponse(message);
    unwatch(requestPath);
    waiter->onPortalResponse(response.code, response.uris);
}

void PortalBus::dispatch()
{
    if (connection_ == nullptr)
        return;
    // A zero timeout transfers whatever is ready and returns at once, so the GUI thread does not
    // wait here.
    dbus_connection_read_write(connection_, 0);
    // A lost bus drops the connection while its messages are handled.
    while (connection_ != nullptr) {
        // The queue is drained completely: messages already read into memory no longer make the
        // descriptor readable, so one left behind could sit until more traffic arrives.
        DBusMessage* message = dbus_connection_pop_message(connection_);
        if (message == nullptr)
            break;
        handle(message);
        dbus_message_unref(message);
    }
}

} // namespace vorn::wayland
