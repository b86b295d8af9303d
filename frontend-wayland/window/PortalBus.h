#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct DBusConnection;
struct DBusMessage;
struct DBusMessageIter;

namespace vorn::wayland {

/// The window's session-bus link to the desktop portal: one waiter per outstanding request,
/// keyed by the request's object path, answered from the event loop.
class PortalBus
{
public:
    static constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";

    /// Awaits one request's "Response".
    class Waiter
    {
    public:
        virtual void onPortalResponse(uint32_t response, const std::vector<std::string>& uris) = 0;
        /// The portal's reply named another request path than predicted; the watch moved there.
        virtual void onPortalRequestMoved(const std::string& requestPath) = 0;

    protected:
        ~Waiter() = default;
    };

    PortalBus() = default;
    PortalBus(const PortalBus&) = delete;
    PortalBus& operator=(const PortalBus&) = delete;
    /// Drops the connection (one unref, no close); waiters are not told. [GUI thread]
    ~PortalBus();

    /// Opens the session bus once; losing it later never ends the program. [GUI thread]
    bool ensureConnected();
    /// The connection, null until ensureConnected succeeded. [GUI thread]
    DBusConnection* connection() const { return connection_; }
    /// The connection's socket for the event loop's poll set; negative without one. [GUI thread]
    int descriptor() const;
    /// The next request's token ("vorn1", "vorn2", …) and the path the portal will give it. [GUI thread]
    std::string nextRequestPath(std::string& token);
    /// Subscribes to the path's Response from the portal's owner only; false records nothing. [GUI thread]
    bool watch(const std::string& requestPath, Waiter* waiter);
    /// Forgets the path and removes its subscription, without waiting for the bus. [GUI thread]
    void unwatch(const std::string& requestPath);
    /// Sends a request's method call and awaits its reply: an error reply answers the path's
    /// waiter once with code 2, a reply naming another path moves the watch. [GUI thread]
    bool sendRequest(DBusMessage* call, const std::string& requestPath);
    /// Appends {key: string variant} to an open "{sv}" options array. [GUI thread]
    static void appendStringOption(DBusMessageIter* options, const char* key, const std::string& value);
    /// Asks the portal to close the request's chooser, without awaiting a reply. [GUI thread]
    void closeRequest(const std::string& requestPath);
    /// Reads and writes without blocking, then answers each queued Response once. [GUI thread]
    void dispatch();

    /// Whether a waiter awaits the path. [GUI thread]
    bool isWatched(const std::string& requestPath) const { return waiters_.count(requestPath) != 0; }

private:
    bool followPortalOwner();
    void handle(DBusMessage* message);
    void handleReply(DBusMessage* message);
    void dropLostConnection();

    DBusConnection* connection_ = nullptr;
    std::map<std::string, Waiter*> waiters_;
    std::map<uint32_t, std::string> replies_; // request call serial → its request path
    int32_t tokenCounter_ = 0;
    bool followingOwner_ = false;
    std::string portalOwner_; // unique name now owning kPortalName; empty while none
};

} // namespace vorn::wayland
