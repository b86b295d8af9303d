/*
 * Runs a PortalBus against a real session bus to check which Response signals reach a waiter. Two
 * further clients share that bus: one owns the portal's name and the other sends the same signals
 * without owning it. The test watches a request path, lets both clients send to it, and pumps the
 * bus so that the waiter can record what gets through. The first response from the name's owner
 * ends the watch, so the order of the sends matters.
 */
#include "frontend-wayland/window/PortalBus.h"
#include "portal_fixture.h"

#include <dbus/dbus.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

namespace vorn::wayland {
namespace {

// Keeps the last response and counts all of them, so a second delivery shows up even if it carries
// the same values. The code starts at 99, which no response here uses, so it can't be mistaken for
// an answer.
struct RecordingWaiter final : PortalBus::Waiter
{
    void onPortalResponse(uint32_t response, const std::vector<std::string>& uris) override
    {
        ++calls;
        code = response;
        received = uris;
    }
    void onPortalRequestMoved(const std::string&) override {}
    int calls = 0;
    uint32_t code = 99;
    std::vector<std::string> received;
};

// A second client on the same bus: the portal when it owns the name, a forger when it doesn't.
class Peer
{
public:
    Peer()
    {
        DBusError error;
        dbus_error_init(&error);
        // A private connection gives each peer its own unique name. The shared one would be the
        // same connection for the whole process, and the sender could not be told apart.
        connection_ = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
        dbus_error_free(&error);
        if (connection_ != nullptr)
            dbus_connection_set_exit_on_disconnect(connection_, false);
    }
    ~Peer()
    {
        if (connection_ != nullptr)
        {
            // libdbus requires a private connection to be closed before its last reference is
            // dropped.
            dbus_connection_close(connection_);
            dbus_connection_unref(connection_);
        }
    }
    bool own(const char* name)
    {
        // Without queueing, a name that is already taken makes the request fail at once instead of
        // leaving this client waiting behind the owner.
        return dbus_bus_request_name(connection_, name, DBUS_NAME_FLAG_DO_NOT_QUEUE, nullptr)
               == DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER;
    }
    // Unicast when destination is set: such a signal reaches the client whatever its match rules.
    void respond(const std::string& path, dbus_uint32_t code, const char* uri, const char* destination)
    {
        DBusMessage* m = dbus_message_new_signal(path.c_str(), "org.freedesktop.portal.Request", "Response");
        if (destination != nullptr)
            dbus_message_set_destination(m, destination);
        // The body is a uint32 code followed by an a{sv} dictionary with the single entry uris, a
        // variant holding an array of strings. Each container must be closed before the one around
        // it.
        DBusMessageIter args, dict, entry, variant, array;
        dbus_message_iter_init_append(m, &args);
        dbus_message_iter_append_basic(&args, DBUS_TYPE_UINT32, &code);
        dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &dict);
        dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
        const char* key = "uris";
        dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
        dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "as", &variant);
        dbus_message_iter_open_container(&variant, DBUS_TYPE_ARRAY, "s", &array);
        dbus_message_iter_append_basic(&array, DBUS_TYPE_STRING, &uri);
        dbus_message_iter_close_container(&variant, &array);
        dbus_message_iter_close_container(&entry, &variant);
        dbus_message_iter_close_container(&dict, &entry);
        dbus_message_iter_close_container(&args, &dict);
        dbus_connection_send(connection_, m, nullptr);
        // Sending only queues the message. The peer has no loop of its own, so the flush is what
        // puts the signal on the bus before the test goes on.
        dbus_connection_flush(connection_);
        dbus_message_unref(m);
    }
    DBusConnection* connection_ = nullptr;
};

// Always runs for the full span, because it also serves to show that nothing arrives. Each turn
// waits up to 20 ms for traffic and then dispatches what was read.
void pumpFor(PortalBus& bus, std::chrono::milliseconds span)
{
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end)
    {
        dbus_connection_read_write(bus.connection(), 20);
        bus.dispatch();
    }
}

TEST(PortalBusSession, OnlyThePortalsOwnResponseIsAnsweredOnce)
{
    if (!have("dbus-daemon"))
        GTEST_SKIP() << "no dbus-daemon on PATH";
    ASSERT_FALSE(sharedBusAddress().empty()) << "the tests' dbus-daemon did not start";
    PortalBus bus;
    EXPECT_LT(bus.descriptor(), 0);
    ASSERT_TRUE(bus.ensureConnected());
    EXPECT_GE(bus.descriptor(), 0);
    Peer portal, forger;
    ASSERT_NE(portal.connection_, nullptr);
    ASSERT_TRUE(portal.own(PortalBus::kPortalName));

    std::string token;
    const std::string path = bus.nextRequestPath(token);
    EXPECT_EQ(token, "vorn1");
    // The path holds the client's unique name without its colon and with dots turned into
    // underscores: ":1.5" becomes "1_5".
    std::string sender = dbus_bus_get_unique_name(bus.connection()) + 1;
    for (char& c : sender)
        if (c == '.')
            c = '_';
    EXPECT_EQ(path, "/org/freedesktop/portal/desktop/request/" + sender + "/vorn1");

    RecordingWaiter waiter;
    ASSERT_TRUE(bus.watch(path, &waiter));
    const char* self = dbus_bus_get_unique_name(bus.connection());
    // The forged answer is sent both directly and as a broadcast. The direct one arrives whatever
    // the match rules say, so only a check of the sender can reject it.
    forger.respond(path, 0, "file:///tmp/forged", self);
    forger.respond(path, 0, "file:///tmp/forged", nullptr);
    pumpFor(bus, std::chrono::milliseconds(200));
    EXPECT_EQ(waiter.calls, 0);

    portal.respond(path, 0, "file:///tmp/chosen", nullptr);
    // The second answer differs in code and URI, so if it were delivered it would overwrite the
    // recorded values as well as raise the count.
    portal.respond(path, 1, "file:///tmp/again", self);
    pumpFor(bus, std::chrono::milliseconds(300));
    EXPECT_EQ(waiter.calls, 1);
    EXPECT_EQ(waiter.code, 0u);
    EXPECT_EQ(waiter.received, std::vector<std::string>{"file:///tmp/chosen"});
    EXPECT_FALSE(bus.isWatched(path));

    // The counter goes on after a finished request, so a late answer to the first path can't match
    // the second.
    bus.nextRequestPath(token);
    EXPECT_EQ(token, "vorn2");
}

} // namespace
} // namespace vorn::wayland
