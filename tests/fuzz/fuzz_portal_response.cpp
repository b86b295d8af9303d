// fuzz-links: frontend-wayland-window
// Portal answers are outside input: any wire message read as a "Response", and any text read as
// a file URI, must give a code and a list (or a path without NUL) and never read out of bounds.
#include "frontend-wayland/window/PortalResponse.h"

#include <dbus/dbus.h>

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (const auto path = vorn::wayland::pathFromFileUri(text))
        if (path->empty() || path->find('\0') != std::string::npos)
            std::abort();

    DBusError error;
    dbus_error_init(&error);
    DBusMessage* message = dbus_message_demarshal(text.data(), static_cast<int>(text.size()), &error);
    dbus_error_free(&error);
    if (message == nullptr)
        return 0;
    const vorn::wayland::PortalResponse response = vorn::wayland::parsePortalResponse(message);
    for (const std::string& uri : response.uris)
        (void)vorn::wayland::pathFromFileUri(uri);
    dbus_message_unref(message);
    return 0;
}
