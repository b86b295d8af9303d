#pragma once
// String result: the caller passes one in, the callee fills it with text
// (UTF-8, or whatever bytes the call names). Both generations share one id and
// one slot order, so either form may be handed to a callee of the other.

#include "foundation/vorn_api.h"

#include <cstdint>

namespace vorn::api {

/// A string result object. Slots after the root: setData, getSize, getData.
/// The older interfaces ask for it as vorn::MP_IID_RETURNSTRING (same id).
class IString : public IUnknown {
public:
    /// Replaces the text with `size` bytes from `data`.
    virtual ReturnCode setData(const char* data, std::int32_t size) = 0;
    /// Byte length of the text.
    virtual std::int32_t getSize() = 0;
    /// The text, terminated.
    virtual const char* getData() = 0;

    /// {AB8FFB21-44FF-42B7-8885-29431399E7E4}
    static constexpr Guid guid{0xAB8FFB21, 0x44FF, 0x42B7, {0x88, 0x85, 0x29, 0x43, 0x13, 0x99, 0xE7, 0xE4}};

protected:
    ~IString() = default;
};

}  // namespace vorn::api

namespace vorn {

/// The string result of the older interfaces: the slots of api::IString behind
/// the older root. Asked for as MP_IID_RETURNSTRING.
class IString : public IMpUnknown {
public:
    /// Replaces the text with `size` bytes from `data`; 0.
    virtual ReturnCode setData(const char* data, std::int32_t size) = 0;
    /// Byte length of the text.
    virtual std::int32_t getSize() = 0;
    /// The text, terminated.
    virtual const char* getData() = 0;

    /// The id of api::IString.
    static constexpr MpGuid guid = api::IString::guid;

protected:
    ~IString() = default;
};

}  // namespace vorn
