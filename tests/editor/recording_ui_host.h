#pragma once
// The host object a module view gives a version-2 GUI part, reduced to what
// the tests look at: the values the part transmits on its pins.

#include "foundation/vorn_gui_module_api.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace stub {

/// The view's host object as the automator sees it: keeps what it transmits.
class RecordingUiHost final : public vorn::IMpUserInterfaceHost2 {
public:
    struct Sent {
        int32_t pin, voice;
        std::vector<uint8_t> bytes;
    };

    vorn::ReturnCode queryInterface(const vorn::MpGuid& iid, void** out) override {
        *out = nullptr;
        if (iid != vorn::MP_IID_UI_HOST2 && iid != vorn::api::IUnknown::guid)
            return vorn::ReturnCodes::NoSupport;
        *out = static_cast<vorn::IMpUserInterfaceHost2*>(this);
        return vorn::ReturnCodes::Ok;
    }
    int32_t addRef() override { return 1; }
    int32_t release() override { return 1; }
    vorn::ReturnCode pinTransmit(int32_t pin, int32_t size, const void* data, int32_t voice) override {
        const auto* bytes = static_cast<const uint8_t*>(data);
        sent.push_back({pin, voice, std::vector<uint8_t>(bytes, bytes + size)});
        return vorn::ReturnCodes::Ok;
    }
    vorn::ReturnCode createPinIterator(vorn::IMpPinIterator**) override { return vorn::ReturnCodes::NoSupport; }
    vorn::ReturnCode getHandle(int32_t& handle) override {
        handle = -100;
        return vorn::ReturnCodes::Ok;
    }
    vorn::ReturnCode sendMessageToAudio(int32_t, int32_t, const void*) override { return vorn::ReturnCodes::Fail; }
    vorn::ReturnCode ClearResourceUris() override { return vorn::ReturnCodes::Ok; }
    vorn::ReturnCode RegisterResourceUri(const char*, const char*, vorn::IString*) override {
        return vorn::ReturnCodes::Fail;
    }
    vorn::ReturnCode OpenUri(const char*, vorn::IProtectedFile2**) override { return vorn::ReturnCodes::Fail; }
    vorn::ReturnCode FindResourceU(const char*, const char*, vorn::IString*) override {
        return vorn::ReturnCodes::Fail;
    }
    vorn::ReturnCode LoadPresetFile_DEPRECATED(const char*) override { return vorn::ReturnCodes::Fail; }

    std::vector<Sent> sent;
};

/// The bytes as a float; 0 when they are not four.
inline float floatOf(const std::vector<uint8_t>& bytes) {
    float value = 0;
    if (bytes.size() == sizeof value)
        std::memcpy(&value, bytes.data(), sizeof value);
    return value;
}

}  // namespace stub
