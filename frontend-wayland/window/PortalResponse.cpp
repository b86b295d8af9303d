/*
 * Translates between the portal's D-Bus conventions and plain strings, keeping no state between
 * calls. Before a request, portalRequestPath predicts the object path to watch and
 * portalFilterLabel words the filter entries. Afterwards parsePortalResponse reads the code and
 * URIs from the signal, and pathFromFileUri turns a URI into a local path. Input of an unexpected
 * shape gives a default or empty result rather than an error.
 */
#include "frontend-wayland/window/PortalResponse.h"

#include <dbus/dbus.h>

#include <cstring>

namespace vorn::wayland {

std::string portalRequestPath(const char* uniqueName, const std::string& token)
{
    std::string sender = uniqueName != nullptr ? uniqueName : "";
    // Object path elements allow only letters, digits and underscores, so the colon goes and dots
    // are replaced: ":1.42" with token "vorn1" ends in "/1_42/vorn1".
    if (!sender.empty() && sender.front() == ':')
        sender.erase(0, 1);
    for (char& c : sender)
        if (c == '.')
            c = '_';
    return "/org/freedesktop/portal/desktop/request/" + sender + "/" + token;
}

std::string portalFilterLabel(const std::string& extension, const std::string& description)
{
    const std::string& label = description.empty() ? extension : description;
    return label + " (*." + extension + ")";
}

namespace {

void collectUris(DBusMessageIter* variant, std::vector<std::string>& uris)
{
    if (dbus_message_iter_get_arg_type(variant) != DBUS_TYPE_ARRAY)
        return;
    DBusMessageIter items;
    dbus_message_iter_recurse(variant, &items);
    while (dbus_message_iter_get_arg_type(&items) == DBUS_TYPE_STRING)
    {
        const char* uri = nullptr;
        dbus_message_iter_get_basic(&items, &uri);
        // libdbus hands out a pointer into the message, so the text is copied to outlive it.
        uris.emplace_back(uri != nullptr ? uri : "");
        dbus_message_iter_next(&items);
    }
}

} // namespace

PortalResponse parsePortalResponse(DBusMessage* message)
{
    PortalResponse response;
    DBusMessageIter args;
    if (message == nullptr || !dbus_message_iter_init(message, &args))
        return response;
    if (dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_UINT32)
        return response;
    dbus_uint32_t code = 1;
    dbus_message_iter_get_basic(&args, &code);
    response.code = code;
    if (code != 0 || !dbus_message_iter_next(&args) || dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_ARRAY)
        return response;

    DBusMessageIter entries;
    dbus_message_iter_recurse(&args, &entries);
    while (dbus_message_iter_get_arg_type(&entries) == DBUS_TYPE_DICT_ENTRY)
    {
        DBusMessageIter entry;
        dbus_message_iter_recurse(&entries, &entry);
        const char* key = nullptr;
        if (dbus_message_iter_get_arg_type(&entry) == DBUS_TYPE_STRING)
            dbus_message_iter_get_basic(&entry, &key);
        // Stepping the entry moves it from key to value and happens only once the key matches; the
        // outer iterator is advanced separately below.
        if (key != nullptr && std::strcmp(key, "uris") == 0 && dbus_message_iter_next(&entry)
            && dbus_message_iter_get_arg_type(&entry) == DBUS_TYPE_VARIANT)
        {
            DBusMessageIter variant;
            dbus_message_iter_recurse(&entry, &variant);
            collectUris(&variant, response.uris);
        }
        dbus_message_iter_next(&entries);
    }
    return response;
}

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::optional<std::string> pathFromFileUri(const std::string& uri)
{
    static constexpr std::string_view scheme = "file://";
    if (uri.compare(0, scheme.size(), scheme) != 0)
        return std::nullopt;
    std::string path;
    for (size_t i = scheme.size(); i < uri.size(); ++i)
    {
        // "%20" gives 2 and 0, so byte 32, a space. An escape cut off at the end, such as "%4", or
        // one with a non-hex digit is kept literally.
        const int high = i + 2 < uri.size() && uri[i] == '%' ? hexValue(uri[i + 1]) : -1;
        const int low = high >= 0 ? hexValue(uri[i + 2]) : -1;
        if (low < 0)
        {
            if (uri[i] == '\0')
                return std::nullopt;
            path += uri[i];
            continue;
        }
        const int byte = high * 16 + low;
        if (byte == 0)
            return std::nullopt;
        path += static_cast<char>(byte);
        // Skips the two digits; the loop's own step passes the percent sign.
        i += 2;
    }
    if (path.empty())
        return std::nullopt;
    return path;
}

} // namespace vorn::wayland
