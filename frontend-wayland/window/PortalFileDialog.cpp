/*
 * Shows the desktop portal's file chooser over D-Bus and hands the chosen path to a callback.
 * Filters, file name and folder are gathered first; showAsync then reserves a request path,
 * watches it, sends the message makeRequest builds and returns without waiting for an answer. That
 * answer comes later as onPortalResponse, which turns the first URI into a path and completes the
 * callback. requestPath marks the request in flight and allows one at a time, while the dialog
 * holds a reference to itself from a successful showAsync until the answer.
 */
#include "frontend-wayland/window/PortalFileDialog.h"

#include "frontend-wayland/window/PortalResponse.h"

#include <dbus/dbus.h>

namespace vorn::wayland {

PortalFileDialog::PortalFileDialog(PortalBus& portalBus, int32_t dialogType, std::string parent)
    : bus(portalBus), isSave(dialogType == 1), choosesFolder(dialogType == 2), parentWindow(std::move(parent))
{
}

ReturnCode PortalFileDialog::queryInterface(const vorn::api::Guid* iid, void** returnInterface)
{
    if (*iid == vorn::api::IFileDialog::guid || *iid == vorn::api::IUnknown::guid) {
        *returnInterface = static_cast<vorn::api::IFileDialog*>(this);
        addRef();
        return ReturnCodes::Ok;
    }
    *returnInterface = nullptr;
    return ReturnCodes::NoSupport;
}

int32_t PortalFileDialog::release()
{
    const int32_t left = --refCount;
    if (left != 0)
        return left;
    // Zero with a path still set means the chooser is unanswered. The bus keeps a bare pointer to
    // this dialog, so the watch has to go before the delete, or a late answer would reach freed
    // memory.
    if (!requestPath.empty()) {
        bus.closeRequest(requestPath);
        bus.unwatch(requestPath);
    }
    if (callback != nullptr)
        callback->release();
    delete this;
    return 0;
}

ReturnCode PortalFileDialog::addExtension(const char* extension, const char* description)
{
    if (extension == nullptr || *extension == '\0')
        return ReturnCodes::Ok;
    // The extension is expected without its dot: "png" becomes the pattern "*.png" in
    // appendFilters, while ".png" would become "*..png".
    filters.push_back({description != nullptr && *description != '\0' ? description : extension, extension});
    return ReturnCodes::Ok;
}

ReturnCode PortalFileDialog::setInitialFilename(const char* text)
{
    initialFilename = text != nullptr ? text : "";
    return ReturnCodes::Ok;
}

ReturnCode PortalFileDialog::setInitialDirectory(const char* text)
{
    initialDirectory = text != nullptr ? text : "";
    return ReturnCodes::Ok;
}

void PortalFileDialog::appendFilters(DBusMessageIter* options) const
{
    if (filters.empty())
        return;
    DBusMessageIter entry, variant, list;
    const char* key = "filters";
    dbus_message_iter_open_container(options, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
    dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
    // The nesting follows the signature a(sa(us)): a filter is a label and a list of (kind,
    // pattern) pairs, where kind 0 is a glob. Label "Images" with extension "png" is sent as
    // ("Images (*.png)", [(0, "*.png")]).
    dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "a(sa(us))", &variant);
    dbus_message_iter_open_container(&variant, DBUS_TYPE_ARRAY, "(sa(us))", &list);
    for (const FileFilter& filter : filters) {
        const std::string name = portalFilterLabel(filter.extension, filter.label);
        const std::string pattern = "*." + filter.extension;
        const char* nameText = name.c_str();
        const char* patternText = pattern.c_str();
        const dbus_uint32_t glob = 0;
        DBusMessageIter item, patterns, one;
        dbus_message_iter_open_container(&list, DBUS_TYPE_STRUCT, nullptr, &item);
        dbus_message_iter_append_basic(&item, DBUS_TYPE_STRING, &nameText);
        dbus_message_iter_open_container(&item, DBUS_TYPE_ARRAY, "(us)", &patterns);
        dbus_message_iter_open_container(&patterns, DBUS_TYPE_STRUCT, nullptr, &one);
        dbus_message_iter_append_basic(&one, DBUS_TYPE_UINT32, &glob);
        dbus_message_iter_append_basic(&one, DBUS_TYPE_STRING, &patternText);
        // libdbus needs containers closed from the innermost outwards, each against the parent it
        // was opened on.
        dbus_message_iter_close_container(&patterns, &one);
        dbus_message_iter_close_container(&item, &patterns);
        dbus_message_iter_close_container(&list, &item);
    }
    dbus_message_iter_close_container(&variant, &list);
    dbus_message_iter_close_container(&entry, &variant);
    dbus_message_iter_close_container(options, &entry);
}

DBusMessage* PortalFileDialog::makeRequest(const std::string& token) const
{
    DBusMessage* call = dbus_message_new_method_call(PortalBus::kPortalName, "/org/freedesktop/portal/desktop",
                                                     "org.freedesktop.portal.FileChooser",
                                                     isSave ? "SaveFile" : "OpenFile");
    // Null means libdbus ran out of memory; otherwise the caller owns the message and must unref
    // it, as showAsync does.
    if (call == nullptr)
        return nullptr;
    const char* parent = parentWindow.c_str();
    const char* title = isSave ? "Save File" : "Open File";
    DBusMessageIter args, options;
    dbus_message_iter_init_append(call, &args);
    dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &parent);
    dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &title);
    dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &options);
    PortalBus::appendStringOption(&options, "handle_token", token);
    if (!initialFilename.empty())
        PortalBus::appendStringOption(&options, "current_name", initialFilename);
    if (!initialDirectory.empty()) {
        // The portal reads the folder as bytes ending in a zero byte.
        DBusMessageIter entry, variant, bytes;
        const char* key = "current_folder";
        const char* data = initialDirectory.c_str();
        dbus_message_iter_open_container(&options, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
        dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
        dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "ay", &variant);
        dbus_message_iter_open_container(&variant, DBUS_TYPE_ARRAY, DBUS_TYPE_BYTE_AS_STRING, &bytes);
        // The count includes the terminator that c_str() supplies, so "/tmp" goes out as 5 bytes.
        // A D-Bus string would have to be valid UTF-8, which a folder name need not be.
        dbus_message_iter_append_fixed_array(&bytes, DBUS_TYPE_BYTE, &data,
                                             static_cast<int>(initialDirectory.size() + 1));
        dbus_message_iter_close_container(&variant, &bytes);
        dbus_message_iter_close_container(&entry, &variant);
        dbus_message_iter_close_container(&options, &entry);
    }
    appendFilters(&options);
    if (choosesFolder) {
        // Without it the chooser offers files only and no folder can be picked.
        DBusMessageIter entry, variant;
        const char* key = "directory";
        // libdbus reads a dbus_bool_t, four bytes wide, through the pointer it is given, so a
        // one-byte bool would not do.
        const dbus_bool_t yes = true;
        dbus_message_iter_open_container(&options, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
        dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
        dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, DBUS_TYPE_BOOLEAN_AS_STRING, &variant);
        dbus_message_iter_append_basic(&variant, DBUS_TYPE_BOOLEAN, &yes);
        dbus_message_iter_close_container(&entry, &variant);
        dbus_message_iter_close_container(&options, &entry);
    }
    dbus_message_iter_close_container(&args, &options);
    return call;
}

ReturnCode PortalFileDialog::showAsync(const vorn::drawing::Rect*, vorn::api::IUnknown* newCallback)
{
    // A second call while a request is pending fails and leaves that request and its callback
    // untouched.
    if (!requestPath.empty() || !bus.ensureConnected())
        return ReturnCodes::Fail;
    std::string token;
    const std::string path = bus.nextRequestPath(token);
    // Subscribed before the call, so an answer that comes at once is not missed.
    if (!bus.watch(path, this))
        return ReturnCodes::Fail;
    requestPath = path;
    DBusMessage* call = makeRequest(token);
    const bool sent = bus.sendRequest(call, path);
    if (call != nullptr)
        dbus_message_unref(call);
    // Neither the callback nor this dialog has been counted yet, so dropping the watch and the
    // path is enough to let showAsync be called again.
    if (!sent) {
        bus.unwatch(path);
        requestPath.clear();
        return ReturnCodes::Fail;
    }
    // The new callback is counted before the old one is released, so passing the same object again
    // cannot destroy it in between.
    if (newCallback != nullptr)
        newCallback->addRef();
    if (callback != nullptr)
        callback->release();
    callback = newCallback;
    // The bus does not count its waiters, so this reference keeps the dialog alive for the answer
    // even if the caller releases its own right after this call.
    addRef(); // dropped on completion
    return ReturnCodes::Ok;
}

void PortalFileDialog::onPortalResponse(uint32_t response, const std::vector<std::string>& uris)
{
    // Cleared first, so the release at the end does not close and unwatch a request that is
    // already answered.
    requestPath.clear();
    std::string path;
    // Only the first URI counts. A nonzero code, an empty list or a URI that pathFromFileUri
    // refuses leaves the path empty, which is reported as Cancel.
    if (response == 0 && !uris.empty())
        path = pathFromFileUri(uris.front()).value_or("");
    const ReturnCode result = path.empty() ? ReturnCodes::Cancel : ReturnCodes::Ok;
    if (callback != nullptr) {
        void* face = nullptr;
        if (callback->queryInterface(&vorn::api::IFileDialogCallback::guid, &face) == ReturnCodes::Ok &&
            face != nullptr) {
            auto* answer = static_cast<vorn::api::IFileDialogCallback*>(face);
            answer->onComplete(result, path.c_str());
            answer->release();
        }
        // Detached before it is released, so the dialog's own release below cannot drop the same
        // reference twice.
        vorn::api::IUnknown* done = callback;
        callback = nullptr;
        done->release();
    }
    release(); // the reference showAsync took
}

} // namespace vorn::wayland
