#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct DBusMessage;

namespace vorn::wayland {

/// What a FileChooser request's "Response" signal carries.
struct PortalResponse
{
    uint32_t code = 1; // 0 chosen, 1 cancelled, 2 ended otherwise
    std::vector<std::string> uris;
};

/// The object path the portal gives a request: derived from the connection's unique name
/// (":1.42" → "1_42") and the handle token, so its Response can be subscribed to before the call.
/// [GUI thread]
std::string portalRequestPath(const char* uniqueName, const std::string& token);

/// The chooser's filter-list text: "label (*.ext)"; the extension stands in for a missing label.
/// [GUI thread]
std::string portalFilterLabel(const std::string& extension, const std::string& description);

/// Reads a "Response" body: the code when the first argument is a uint32 (else 1); the "uris"
/// strings only when the code is 0 and a results dictionary follows. Any other shape gives no URIs.
/// [GUI thread]
PortalResponse parsePortalResponse(DBusMessage* message);

/// The local path a "file://" URI names, percent-decoded ("+" stays). Other schemes, an empty path
/// and a NUL, raw or as "%00" (which would cut the path short and name another file) give nothing. [GUI thread]
std::optional<std::string> pathFromFileUri(const std::string& uri);

} // namespace vorn::wayland
