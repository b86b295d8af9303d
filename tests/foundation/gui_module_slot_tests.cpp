// The table slots of the older GUI-module interfaces, seen the way a GUI part
// compiled on its own sees them (slot_walk.h), and their ids as bytes in memory.

#include "foundation/vorn_gui_module_api.h"
#include "slot_walk.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using slot_walk::note;
using slot_walk::rootThen;
using slot_walk::slotNames;
using vorn::ReturnCode;

using slot_walk::pureInterfaces;
// Checks the table order of the older GUI-module interfaces and the memory bytes of their ids.
// GuiPart, GuiHost and ItemSink note the name of each method that is called; faceSlots converts
// such an object to one of its interfaces and collects the names by slot, which the tests compare
// with fixed lists. Where two interfaces of one object have methods that differ only in a const
// pointer, the noted names carry the parameter type to tell them apart. The last test needs no
// object and compares raw id bytes.
static_assert(pureInterfaces<vorn::IMpUserInterface, vorn::IMpUserInterface2, vorn::IMpUserInterface2B,
                             vorn::IMpUserInterfaceHost, vorn::IMpUserInterfaceHost2, vorn::IMpContextItemSink>);

// One definition of each root method overrides it in both bases of GuiPart and GuiHost, so the
// first three names are the same whichever interface is walked.
#define RECORDING_ROOT                                                                                   \
    ReturnCode queryInterface(const vorn::MpGuid&, void**) override { return note("queryInterface"); } \
    std::int32_t addRef() override { return note("addRef"); }                                          \
    std::int32_t release() override { return note("release"); }

// The two bases overlap without agreeing on order. initialize, notifyPin and onContextMenu have
// the same signature in both, so one override fills a slot in each table; notifyPin, for instance,
// is slot 5 counted from zero in IMpUserInterface but slot 10 in IMpUserInterface2B.
class GuiPart final : public vorn::IMpUserInterface, public vorn::IMpUserInterface2B {
public:
    RECORDING_ROOT
    ReturnCode initialize() override { return note("initialize"); }
    // Overloads the const void* version below. The name includes the parameter type because a
    // plain "setPin" could not show which of the two a slot led to.
    ReturnCode setPin(std::int32_t, std::int32_t, std::int32_t, void*) override { return note("setPin(void*)"); }
    ReturnCode notifyPin(std::int32_t, std::int32_t) override { return note("notifyPin"); }
    ReturnCode receiveMessageFromAudio(std::int32_t, std::int32_t, void*) override { return note("receiveMessageFromAudio(void*)"); }
    ReturnCode onCreateContextMenu() override { return note("onCreateContextMenu"); }
    ReturnCode onContextMenu(std::int32_t) override { return note("onContextMenu"); }
    ReturnCode setHost(vorn::IMpUnknown*) override { return note("setHost"); }
    ReturnCode setPin(std::int32_t, std::int32_t, std::int32_t, const void*) override { return note("setPin(const void*)"); }
    // Fills the IMpUserInterface2B slot only; the void* version above belongs to IMpUserInterface.
    // Changing the constness here would stop it overriding, and the compiler would reject the
    // override.
    ReturnCode receiveMessageFromAudio(std::int32_t, std::int32_t, const void*) override { return note("receiveMessageFromAudio(const void*)"); }
    ReturnCode populateContextMenu(float, float, vorn::IMpUnknown*) override { return note("populateContextMenu"); }
    ReturnCode getToolTip(float, float, vorn::IMpUnknown*) override { return note("getToolTip"); }
};

// getHandle and createPinIterator are each written once but appear in both tables, in opposite
// order: getHandle comes first in IMpUserInterfaceHost, createPinIterator first in
// IMpUserInterfaceHost2. The pinTransmit and sendMessageToAudio pairs differ by const, as in
// GuiPart.
class GuiHost final : public vorn::IMpUserInterfaceHost, public vorn::IMpUserInterfaceHost2 {
public:
    RECORDING_ROOT
    ReturnCode pinTransmit(std::int32_t, std::int32_t, void*, std::int32_t) override { return note("pinTransmit(void*)"); }
    ReturnCode sendMessageToAudio(std::int32_t, std::int32_t, void*) override { return note("sendMessageToAudio(void*)"); }
    ReturnCode setIdleTimer(std::int32_t) override { return note("setIdleTimer"); }
    ReturnCode getHandle(std::int32_t&) override { return note("getHandle"); }
    ReturnCode getHostId(std::int32_t, wchar_t*) override { return note("getHostId"); }
    ReturnCode getHostVersion(std::int32_t&) override { return note("getHostVersion"); }
    ReturnCode createPinIterator(vorn::IMpPinIterator**) override { return note("createPinIterator"); }
    ReturnCode resolveFilename(const wchar_t*, std::int32_t, wchar_t*) override { return note("resolveFilename"); }
    ReturnCode addContextMenuItem(wchar_t*, std::int32_t, std::int32_t) override { return note("addContextMenuItem"); }
    ReturnCode getPinCount(std::int32_t&) override { return note("getPinCount"); }
    ReturnCode openProtectedFile(const wchar_t*, vorn::IProtectedFile**) override { return note("openProtectedFile"); }
    ReturnCode pinTransmit(std::int32_t, std::int32_t, const void*, std::int32_t) override { return note("pinTransmit(const void*)"); }
    ReturnCode sendMessageToAudio(std::int32_t, std::int32_t, const void*) override { return note("sendMessageToAudio(const void*)"); }
    ReturnCode ClearResourceUris() override { return note("ClearResourceUris"); }
    ReturnCode RegisterResourceUri(const char*, const char*, vorn::IString*) override { return note("RegisterResourceUri"); }
    ReturnCode OpenUri(const char*, vorn::IProtectedFile2**) override { return note("OpenUri"); }
    ReturnCode FindResourceU(const char*, const char*, vorn::IString*) override { return note("FindResourceU"); }
    ReturnCode LoadPresetFile_DEPRECATED(const char*) override { return note("LoadPresetFile_DEPRECATED"); }
};

class ItemSink final : public vorn::IMpContextItemSink {
public:
    RECORDING_ROOT
    ReturnCode AddItem(const char*, std::int32_t, std::int32_t) override { return note("AddItem"); }
};

// Face is named by the caller and Object is deduced, so a test writes only the interface it wants
// to walk.
template <class Face, class Object>
std::vector<std::string> faceSlots(Object& object, std::size_t count) {
    // The conversion must be a static_cast on the real object type: with two bases, the second
    // interface lies at another address inside the object, and the cast adjusts the pointer to it.
    // Reinterpreting the address would walk the first table instead.
    return slotNames<Face>(static_cast<Face*>(&object), count);
}

TEST(GuiModuleSlots, GuiPartFaces) {
    GuiPart part;
    EXPECT_EQ(faceSlots<vorn::IMpUserInterface>(part, 9),
              rootThen({"initialize", "setPin(void*)", "notifyPin", "receiveMessageFromAudio(void*)",
                        "onCreateContextMenu", "onContextMenu"}));
    // Eleven slots: the three root methods and the eight listed. setHost comes before initialize,
    // and the const void* names show that the walk used this interface's table and not the one
    // checked above.
    EXPECT_EQ(faceSlots<vorn::IMpUserInterface2B>(part, 11),
              rootThen({"setHost", "initialize", "setPin(const void*)", "receiveMessageFromAudio(const void*)",
                        "populateContextMenu", "onContextMenu", "getToolTip", "notifyPin"}));
}

TEST(GuiModuleSlots, HostFaces) {
    GuiHost host;
    EXPECT_EQ(faceSlots<vorn::IMpUserInterfaceHost>(host, 14),
              rootThen({"pinTransmit(void*)", "sendMessageToAudio(void*)", "setIdleTimer", "getHandle", "getHostId",
                        "getHostVersion", "createPinIterator", "resolveFilename", "addContextMenuItem", "getPinCount",
                        "openProtectedFile"}));
    // Twelve slots, 3 + 9. Only the const void* overloads may appear here; a void* name would mean
    // that a slot reached the method of the other host interface.
    EXPECT_EQ(faceSlots<vorn::IMpUserInterfaceHost2>(host, 12),
              rootThen({"pinTransmit(const void*)", "createPinIterator", "getHandle", "sendMessageToAudio(const void*)",
                        "ClearResourceUris", "RegisterResourceUri", "OpenUri", "FindResourceU",
                        "LoadPresetFile_DEPRECATED"}));
}

TEST(GuiModuleSlots, ContextItemSink) {
    ItemSink sink;
    EXPECT_EQ(faceSlots<vorn::IMpContextItemSink>(sink, 4), rootThen({"AddItem"}));
}

TEST(GuiModuleSlots, IdsAreTheseBytesInMemory) {
    struct Case {
        vorn::MpGuid id;
        // The 16 bytes in the order they lie in memory, which is not the order of the written form
        // of an id.
        std::uint8_t bytes[16];
    };
    const Case cases[] = {
        {vorn::IMpUserInterface::guid, {0x03, 0x32, 0xcb, 0xca, 0x57, 0x4a, 0x09, 0x42, 0x9e, 0x00, 0x0c, 0x4b, 0x95, 0x04, 0x57, 0xf6}},
        {vorn::IMpUserInterface2::guid, {0x75, 0x67, 0xd0, 0x9c, 0xc2, 0xf5, 0x21, 0x43, 0x81, 0x2d, 0x09, 0x58, 0x15, 0x32, 0x94, 0xb8}},
        {vorn::IMpUserInterface2B::guid, {0x11, 0xec, 0xb0, 0x21, 0x66, 0x6b, 0x72, 0x4b, 0x92, 0x8e, 0x77, 0xe9, 0x3a, 0x31, 0xa6, 0x28}},
        {vorn::MP_IID_LEGACY_INITIALIZATION, {0x02, 0x10, 0x47, 0x0b, 0x27, 0x56, 0x46, 0x4d, 0x98, 0x4e, 0xc0, 0xdc, 0x79, 0xd0, 0xad, 0x35}},
        {vorn::IMpUserInterfaceHost::guid, {0xdc, 0x9d, 0x4f, 0x17, 0x50, 0x18, 0xdb, 0x40, 0xba, 0xf0, 0xe0, 0xb4, 0x1d, 0x07, 0x96, 0x45}},
        {vorn::IMpUserInterfaceHost2::guid, {0x92, 0x9d, 0x00, 0xde, 0x81, 0xe2, 0x92, 0x4f, 0x99, 0x96, 0x20, 0x0f, 0x49, 0x69, 0x00, 0x28}},
    };
    // The comparison uses memcmp on the object itself, so it depends on neither the id type's
    // fields nor its equality operator. A mismatch is reported and the remaining rows are still
    // checked.
    for (const Case& c : cases)
        EXPECT_EQ(std::memcmp(&c.id, c.bytes, 16), 0);
}

}  // namespace
