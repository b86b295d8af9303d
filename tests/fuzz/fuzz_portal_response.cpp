// fuzz-links: frontend-wayland-window
// Portal answers are outside input. The whole input is read as a file URI and as a wire
// message; it is also read as [signature length][signature][body] of a "Response" whose
// header is put together here, so the fuzzer spends its time on the body. Each answer then
// completes a file dialog, which must call back once: 0 with a path, or -3 without one.

#include "frontend-wayland/window/PortalBus.h"
#include "frontend-wayland/window/PortalFileDialog.h"
#include "frontend-wayland/window/PortalResponse.h"
#include "fuzz/FuzzStartup.h"

#include <dbus/dbus.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace vorn;

class Answers final : public api::IFileDialogCallback
{
public:
    ReturnCode queryInterface(const api::Guid*, void** out) override
    {
        *out = static_cast<api::IFileDialogCallback*>(this);
        return ReturnCodes::Ok;
    }
    int32_t addRef() override { return 1; }
    int32_t release() override { return 1; }
    ReturnCode onComplete(ReturnCode result, const char* path) override
    {
        ++calls;
        // Chosen means a path; anything else means none.
        if ((result == ReturnCodes::Ok) != (*path != '\0') || (result != ReturnCodes::Ok && result != ReturnCodes::Cancel))
            __builtin_trap();
        return ReturnCodes::Ok;
    }
    int calls = 0;
};

// A little-endian signal header with the given body signature, then the body.
class WireMessage
{
public:
    std::vector<char> bytes;

    void pad(size_t alignment)
    {
        while (bytes.size() % alignment != 0)
            bytes.push_back(0);
    }
    void u32(uint32_t value, size_t at)
    {
        std::memcpy(bytes.data() + at, &value, 4);
    }
    void u32(uint32_t value)
    {
        pad(4);
        bytes.resize(bytes.size() + 4);
        u32(value, bytes.size() - 4);
    }
    void text(const std::string& value) // "s" and "o"
    {
        u32(static_cast<uint32_t>(value.size()));
        bytes.insert(bytes.end(), value.begin(), value.end());
        bytes.push_back(0);
    }
    void signature(const std::string& value) // "g"
    {
        bytes.push_back(static_cast<char>(value.size()));
        bytes.insert(bytes.end(), value.begin(), value.end());
        bytes.push_back(0);
    }
    void field(char code, const char* type, const std::string& value)
    {
        pad(8);
        bytes.push_back(code);
        signature(type);
        if (type[0] == 'g')
            signature(value);
        else
            text(value);
    }

    WireMessage(const std::string& bodySignature, const uint8_t* body, size_t bodySize)
    {
        bytes = {'l', 4, 0, 1};
        u32(static_cast<uint32_t>(bodySize));
        u32(1);
        u32(0); // header fields' length, known below
        const size_t fieldsStart = bytes.size();
        field(1, "o", "/org/freedesktop/portal/desktop/request/1_42/vorn1");
        field(2, "s", "org.freedesktop.portal.Request");
        field(3, "s", "Response");
        if (!bodySignature.empty())
            field(8, "g", bodySignature);
        u32(static_cast<uint32_t>(bytes.size() - fieldsStart), 12);
        pad(8);
        bytes.insert(bytes.end(), body, body + bodySize);
    }
};

void complete(uint32_t code, const std::vector<std::string>& uris)
{
    wayland::PortalBus bus; // never connected: completion needs no bus
    auto* dialog = new wayland::PortalFileDialog(bus, 0, "");
    Answers answers;
    dialog->callback = &answers;
    dialog->requestPath = "/org/freedesktop/portal/desktop/request/1_42/vorn1";
    dialog->addRef(); // as a sent request holds it
    dialog->onPortalResponse(code, uris);
    if (answers.calls != 1 || dialog->release() != 0)
        __builtin_trap();
}

void readMessage(DBusMessage* message)
{
    if (message == nullptr)
        return;
    const wayland::PortalResponse response = wayland::parsePortalResponse(message);
    dbus_message_unref(message);
    complete(response.code, response.uris);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::startAsThePrograms();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (const auto path = wayland::pathFromFileUri(text); path && (path->empty() || path->find('\0') != std::string::npos))
        __builtin_trap();
    complete(0, {text});
    readMessage(dbus_message_demarshal(text.data(), static_cast<int>(text.size()), nullptr));

    if (size == 0 || size < 1 + static_cast<size_t>(data[0]))
        return 0;
    const std::string signature(text, 1, data[0]);
    const WireMessage wire(signature, data + 1 + data[0], size - 1 - data[0]);
    readMessage(dbus_message_demarshal(wire.bytes.data(), static_cast<int>(wire.bytes.size()), nullptr));
    return 0;
}
