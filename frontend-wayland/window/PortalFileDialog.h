#pragma once

#include "foundation/vorn_dialog_api.h"
#include "frontend-wayland/window/PortalBus.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vorn::wayland {

/// An open, save or folder chooser shown by the desktop portal; its answer arrives through
/// the window's portal bus from the event loop.
class PortalFileDialog final : public vorn::api::IFileDialog, public PortalBus::Waiter
{
public:
    struct FileFilter
    {
        std::string label;
        std::string extension; // without its dot
    };

    /// Type 1 saves, 2 chooses a folder, anything else opens; `parentWindow` is the window's
    /// exported handle as it is now. [GUI thread]
    PortalFileDialog(PortalBus& bus, int32_t dialogType, std::string parentWindow);

    ReturnCode queryInterface(const vorn::api::Guid* iid, void** returnInterface) override;
    int32_t addRef() override { return ++refCount; }
    /// At zero a chooser still shown is closed and its waiter removed. [GUI thread]
    int32_t release() override;
    ReturnCode addExtension(const char* extension, const char* description) override;
    ReturnCode setInitialFilename(const char* text) override;
    ReturnCode setInitialDirectory(const char* text) override;
    /// Asks the portal for the chooser; -1 when the request could not be sent, and then no
    /// callback ever comes. [GUI thread]
    ReturnCode showAsync(const vorn::drawing::Rect* anchor, vorn::api::IUnknown* callback) override;

    /// Completes the request once: 0 and the chosen path, or -3 and an empty one. [GUI thread]
    void onPortalResponse(uint32_t response, const std::vector<std::string>& uris) override;
    void onPortalRequestMoved(const std::string& path) override { requestPath = path; }

    /// The method call the request sends, with its options in the portal's order. [GUI thread]
    DBusMessage* makeRequest(const std::string& token) const;
    /// Appends the "filters" entry to an open "{sv}" array; nothing without filters. [GUI thread]
    void appendFilters(DBusMessageIter* options) const;

    int32_t refCount = 1;
    PortalBus& bus;
    bool isSave = false;
    bool choosesFolder = false;
    std::string parentWindow;
    std::string initialFilename;
    std::string initialDirectory;
    /// The request in flight; empty when none is pending.
    std::string requestPath;
    std::vector<FileFilter> filters;
    vorn::api::IUnknown* callback = nullptr; // counted while pending
};

} // namespace vorn::wayland
