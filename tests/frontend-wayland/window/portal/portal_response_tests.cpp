/*
 * Builds D-Bus messages in memory and checks the plain functions that handle a portal request: its
 * object path and filter label, the parsing of its Response signal, and the decoding of file URIs.
 * No bus is needed, because the messages go straight to parsePortalResponse and are not sent. An
 * empty signal is made first, then the code and a results dictionary are appended, with callbacks
 * writing the content of each entry. Containers opened on an iterator must be closed innermost
 * first, before their parent is used again.
 */
#include "frontend-wayland/window/PortalResponse.h"

#include <dbus/dbus.h>
#include <gtest/gtest.h>

#include <memory>

namespace vorn::wayland {
namespace {

using MessagePtr = std::unique_ptr<DBusMessage, decltype(&dbus_message_unref)>;

// The pointer returned holds the only reference and drops it with dbus_message_unref. The body
// starts empty, so a caller that appends nothing gets a Response without arguments.
MessagePtr responseSignal()
{
    return MessagePtr(dbus_message_new_signal("/org/freedesktop/portal/desktop/request/1_42/vorn1",
                                              "org.freedesktop.portal.Request", "Response"),
                      &dbus_message_unref);
}

// Appends {key: variant} with the variant's content written by fill.
template <typename Fill>
void appendEntry(DBusMessageIter* dict, const char* key, const char* signature, Fill fill)
{
    DBusMessageIter entry, variant;
    dbus_message_iter_open_container(dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
    // libdbus takes the address of the value, so a string is passed as a pointer to its char
    // pointer.
    dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
    // A variant carries its own type, so fill must append exactly one complete value that matches
    // this signature, such as one array for "as".
    dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, signature, &variant);
    fill(&variant);
    dbus_message_iter_close_container(&entry, &variant);
    dbus_message_iter_close_container(dict, &entry);
}

// Needs a variant opened with the signature "as". An empty list would still write a valid, empty
// array.
void appendStrings(DBusMessageIter* variant, std::initializer_list<const char*> strings)
{
    DBusMessageIter array;
    dbus_message_iter_open_container(variant, DBUS_TYPE_ARRAY, "s", &array);
    for (const char* s : strings)
        dbus_message_iter_append_basic(&array, DBUS_TYPE_STRING, &s);
    dbus_message_iter_close_container(variant, &array);
}

// A Response with the given code and a results dictionary that the caller fills.
template <typename Fill>
MessagePtr response(dbus_uint32_t code, Fill fillResults)
{
    MessagePtr message = responseSignal();
    DBusMessageIter args, dict;
    dbus_message_iter_init_append(message.get(), &args);
    dbus_message_iter_append_basic(&args, DBUS_TYPE_UINT32, &code);
    // D-Bus spells a dictionary as an array of entries, so the whole body has the signature
    // "ua{sv}".
    dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &dict);
    fillResults(&dict);
    dbus_message_iter_close_container(&args, &dict);
    return message;
}

TEST(PortalRequest, PathFollowsUniqueNameAndToken)
{
    // The leading colon goes and dots become underscores, so ":1.42" turns into "1_42".
    EXPECT_EQ(portalRequestPath(":1.42", "vorn1"), "/org/freedesktop/portal/desktop/request/1_42/vorn1");
    EXPECT_EQ(portalRequestPath(":1.2.3", "vorn2"), "/org/freedesktop/portal/desktop/request/1_2_3/vorn2");
    // Just the first colon is dropped: "::1" leaves ":1".
    EXPECT_EQ(portalRequestPath("::1", "vorn1"), "/org/freedesktop/portal/desktop/request/:1/vorn1");
    // A null name counts as an empty one, which leaves two slashes in a row.
    EXPECT_EQ(portalRequestPath(nullptr, "vorn1"), "/org/freedesktop/portal/desktop/request//vorn1");
}

TEST(PortalRequest, FilterLabelFallsBackToExtension)
{
    EXPECT_EQ(portalFilterLabel("xmlpreset", ""), "xmlpreset (*.xmlpreset)");
    EXPECT_EQ(portalFilterLabel("xmlpreset", "Preset"), "Preset (*.xmlpreset)");
}

TEST(PortalResponseParse, ReadsCodeAndUrisInOrder)
{
    const MessagePtr message = response(0, [](DBusMessageIter* dict) {
        appendEntry(dict, "choices", "s", [](DBusMessageIter* v) {
            const char* s = "ignored";
            dbus_message_iter_append_basic(v, DBUS_TYPE_STRING, &s);
        });
        // This entry comes second, so the parser has to step over "choices" to find it.
        appendEntry(dict, "uris", "as", [](DBusMessageIter* v) {
            appendStrings(v, {"file:///tmp/a%20b%zz.txt", "file:///tmp/other"});
        });
    });
    const PortalResponse parsed = parsePortalResponse(message.get());
    EXPECT_EQ(parsed.code, 0u);
    // The URIs come back still encoded, %20 and %zz included; decoding is left to pathFromFileUri.
    EXPECT_EQ(parsed.uris, (std::vector<std::string>{"file:///tmp/a%20b%zz.txt", "file:///tmp/other"}));
}

TEST(PortalResponseParse, OtherShapesGiveNoUris)
{
    const auto withUris = [](DBusMessageIter* dict) {
        appendEntry(dict, "uris", "as", [](DBusMessageIter* v) { appendStrings(v, {"file:///x"}); });
    };
    // A cancelled answer's URIs are not read.
    const PortalResponse cancelled = parsePortalResponse(response(1, withUris).get());
    // The message was a temporary and is already freed, so the result must own its strings.
    EXPECT_EQ(cancelled.code, 1u);
    EXPECT_TRUE(cancelled.uris.empty());

    // "uris" holding a single string, or an array of numbers, is not a URI list.
    const PortalResponse plainString = parsePortalResponse(response(0, [](DBusMessageIter* dict) {
                                                               appendEntry(dict, "uris", "s", [](DBusMessageIter* v) {
                                                                   const char* s = "file:///x";
                                                                   dbus_message_iter_append_basic(v, DBUS_TYPE_STRING, &s);
                                                               });
                                                           }).get());
    // A "uris" entry of the wrong type costs only the list; the code is kept.
    EXPECT_EQ(plainString.code, 0u);
    EXPECT_TRUE(plainString.uris.empty());
    const PortalResponse numbers = parsePortalResponse(response(0, [](DBusMessageIter* dict) {
                                                           // The outer type is an array as expected, so the
                                                           // parser must check the element type too.
                                                           appendEntry(dict, "uris", "au", [](DBusMessageIter* v) {
                                                               DBusMessageIter array;
                                                               dbus_uint32_t n = 7;
                                                               dbus_message_iter_open_container(v, DBUS_TYPE_ARRAY, "u", &array);
                                                               dbus_message_iter_append_basic(&array, DBUS_TYPE_UINT32, &n);
                                                               dbus_message_iter_close_container(v, &array);
                                                           });
                                                       }).get());
    EXPECT_TRUE(numbers.uris.empty());

    // No results dictionary at all, a first argument that is no uint32, an empty body.
    MessagePtr codeOnly = responseSignal();
    dbus_uint32_t zero = 0;
    // The arguments are pairs of a type and an address, and DBUS_TYPE_INVALID ends the list.
    dbus_message_append_args(codeOnly.get(), DBUS_TYPE_UINT32, &zero, DBUS_TYPE_INVALID);
    EXPECT_EQ(parsePortalResponse(codeOnly.get()).code, 0u);
    EXPECT_TRUE(parsePortalResponse(codeOnly.get()).uris.empty());

    MessagePtr wrongCode = responseSignal();
    const char* text = "0";
    dbus_message_append_args(wrongCode.get(), DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID);
    // A code that cannot be read gives 1, as a cancelled answer does, so a malformed message does
    // not pass for success. The string "0" is not converted.
    EXPECT_EQ(parsePortalResponse(wrongCode.get()).code, 1u);
    EXPECT_EQ(parsePortalResponse(responseSignal().get()).code, 1u);
}

TEST(PortalResponseParse, FileUriDecoding)
{
    struct Case
    {
        const char* uri;
        // Empty when the URI must be refused.
        std::optional<std::string> path;
    };
    // An escape is decoded only when two hex digits follow, in either case: "%20" becomes a space,
    // while "%zz", "%4" and a lone "%" stay as written. A plus sign is not a space here.
    const Case cases[] = {
        {"file:///tmp/a%20b%zz.txt", "/tmp/a b%zz.txt"},
        {"file:///x%4", "/x%4"},
        {"file:///x%", "/x%"},
        {"file:///a+b", "/a+b"},
        {"file:///%C3%A9t%c3%a9", "/\xC3\xA9t\xC3\xA9"},
        {"file:///tmp/a%00.txt", std::nullopt}, // would name /tmp/a
        {"file://", std::nullopt},
        {"smb://host/share/x", std::nullopt},
        {"/tmp/plain", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pathFromFileUri(c.uri), c.path) << c.uri;
    // The length is given because the literal would otherwise end at its zero byte: 13 characters,
    // the zero and "b" make 15.
    EXPECT_EQ(pathFromFileUri(std::string("file:///tmp/a\0b", 15)), std::nullopt);
}

} // namespace
} // namespace vorn::wayland
