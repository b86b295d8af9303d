#pragma once
// A session bus of the tests' own and the fake file chooser on it.

#include "../child_process.h"
#include "frontend-wayland/window/PortalBus.h"

#include <dbus/dbus.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace vorn::wayland {

/// Debian's interpreter: it has the D-Bus and GLib modules, whatever python3 comes first on PATH.
inline const char* kPortalPython = "/usr/bin/python3";

/// Why the fake chooser cannot run here; empty when it can.
inline std::string portalRigMissing()
{
    if (!have("dbus-daemon"))
        return "no dbus-daemon on PATH";
    const std::string probe = std::string(kPortalPython) + " -c 'import dbus, dbus.service, gi' >/dev/null 2>&1";
    if (std::system(probe.c_str()) != 0)
        return std::string(kPortalPython) + " lacks the dbus and gi modules (python3-dbus, python3-gi)";
    return {};
}

#define SKIP_WITHOUT_PORTAL_RIG()                                                                      \
    if (const std::string missing = portalRigMissing(); !missing.empty())                              \
    GTEST_SKIP() << "cannot run the fake file chooser: " << missing

/// A dbus-daemon of its own in a temporary folder, ended with the object.
class BusDaemon
{
public:
    BusDaemon()
    {
        char pattern[] = "/tmp/morvalent-bus-XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            return;
        folder_ = pattern;
        daemon_ = std::make_unique<Child>(std::vector<std::string>{"dbus-daemon", "--session", "--nofork",
                                                                   "--address=unix:path=" + folder_ + "/bus",
                                                                   "--print-address=1"});
        if (!daemon_->started() || !daemon_->waitForAnyLine(address_, 10))
            address_.clear();
    }
    ~BusDaemon()
    {
        stop();
        if (!folder_.empty())
            std::filesystem::remove_all(folder_);
    }
    void stop() { daemon_.reset(); }
    const std::string& address() const { return address_; }

private:
    std::string folder_;
    std::unique_ptr<Child> daemon_;
    std::string address_;
};

/// The session bus of this test program: libdbus reads the address once per process, so every
/// test shares one daemon, started before the first connection.
inline const std::string& sharedBusAddress()
{
    static BusDaemon daemon;
    static const bool exported = !daemon.address().empty() &&
                                 setenv("DBUS_SESSION_BUS_ADDRESS", daemon.address().c_str(), 1) == 0;
    static const std::string none;
    return exported ? daemon.address() : none;
}

/// The fake chooser started with `arguments`; owns the portal's name once ready.
class FakePortal
{
public:
    explicit FakePortal(const std::vector<std::string>& arguments, const std::string& address = sharedBusAddress())
        : address_(address)
    {
        std::vector<std::string> command{kPortalPython, MORVALENT_FAKE_PORTAL};
        command.insert(command.end(), arguments.begin(), arguments.end());
        child_ = std::make_unique<Child>(command, std::map<std::string, std::string>{{"DBUS_SESSION_BUS_ADDRESS", address}});
        ready_ = child_->started() && child_->waitForLine(R"({"ready":"org.freedesktop.portal.Desktop"})", 10);
    }
    ~FakePortal()
    {
        child_.reset();
        waitUntilNameFree();
    }
    bool ready() const { return ready_; }
    const std::string& errorText() { return child_->errorText(); }
    /// The next logged call, or empty after `seconds`.
    std::string nextLine(int seconds = 5)
    {
        std::string line;
        return child_->waitForAnyLine(line, seconds) ? line : std::string();
    }

private:
    // The next test's chooser can only own the name once the daemon has seen this one go.
    void waitUntilNameFree()
    {
        DBusConnection* probe = dbus_connection_open_private(address_.c_str(), nullptr);
        if (probe == nullptr)
            return;
        if (dbus_bus_register(probe, nullptr)) {
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (dbus_bus_name_has_owner(probe, PortalBus::kPortalName, nullptr) &&
                   std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        dbus_connection_close(probe);
        dbus_connection_unref(probe);
    }

    std::string address_;
    std::unique_ptr<Child> child_;
    bool ready_ = false;
};

/// Dispatches `bus` as the event loop would until `done` holds or `ms` pass.
inline bool pumpUntil(PortalBus& bus, const std::function<bool()>& done, int ms = 5000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        if (bus.connection() != nullptr)
            dbus_connection_read_write(bus.connection(), 20);
        bus.dispatch();
    }
    return true;
}

} // namespace vorn::wayland
