#pragma once
// Root of the plug-in and drawing interfaces: interface ids, result codes and
// the two root interfaces. Module plug-in files are compiled apart from the
// program, so the layouts and slot orders here are a binary contract.

#include <array>
#include <bit>
#include <cstdint>

namespace vorn {

/// Result of interface calls: 0 success (also "handled" for input events),
/// -1 failure (also "not handled"), -2 interface not supported.
using ReturnCode = std::int32_t;

/// Named values of ReturnCode.
namespace ReturnCodes {
inline constexpr ReturnCode Ok = 0;          ///< success, handled
inline constexpr ReturnCode Fail = -1;       ///< failure, not handled
inline constexpr ReturnCode NoSupport = -2;  ///< interface not supported
inline constexpr ReturnCode Cancel = -3;     ///< the user cancelled a dialog
}  // namespace ReturnCodes

namespace api {

/// 16-byte interface id: a 32-bit number, two 16-bit numbers and eight bytes,
/// numbers little-endian. {AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE} is
/// {0xAAAAAAAA, 0xBBBB, 0xCCCC, {0xDD, 0xDD, 0xEE, ...}}.
struct Guid {
    std::uint32_t data1;
    std::uint16_t data2;
    std::uint16_t data3;
    std::uint8_t data4[8];
};

static_assert(sizeof(Guid) == 16);

/// Two ids are equal when all 16 bytes are; compared as two 64-bit words.
constexpr bool operator==(const Guid& a, const Guid& b) noexcept {
    using Words = std::array<std::uint64_t, 2>;
    return std::bit_cast<Words>(a) == std::bit_cast<Words>(b);
}

/// Root of the current interfaces. Slots: queryInterface, addRef, release.
/// No virtual destructor: it would take table slots; objects end through release().
class IUnknown {
public:
    /// Sets *returnInterface to null, then to the asked interface with one
    /// reference added (0), or leaves it null (-2).
    virtual ReturnCode queryInterface(const Guid* iid, void** returnInterface) = 0;
    /// Adds one reference; returns the new count.
    virtual std::int32_t addRef() = 0;
    /// Drops one reference; returns the new count and ends the object at 0.
    virtual std::int32_t release() = 0;

    /// {00000000-0000-C000-0000-000000000046}, shared with the older root.
    static constexpr Guid guid{0x00000000, 0x0000, 0xC000, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

protected:
    ~IUnknown() = default;
};

}  // namespace api

/// Interface id of the older interfaces; the same 16-byte layout and values.
using MpGuid = api::Guid;

/// Root of the older interfaces. Slots: queryInterface, addRef, release.
class IMpUnknown {
public:
    /// As api::IUnknown::queryInterface, with the id by reference.
    virtual std::int32_t queryInterface(const MpGuid& iid, void** returnInterface) = 0;
    /// Adds one reference; returns the new count.
    virtual std::int32_t addRef() = 0;
    /// Drops one reference; returns the new count and ends the object at 0.
    virtual std::int32_t release() = 0;

protected:
    ~IMpUnknown() = default;
};

}  // namespace vorn
