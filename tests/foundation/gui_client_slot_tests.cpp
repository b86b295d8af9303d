// The table slots of the GUI client and host interfaces, seen the way a
// plug-in file compiled on its own sees them (slot_walk.h).

#include "foundation/vorn_client_api.h"
#include "foundation/vorn_host_api.h"
#include "slot_walk.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace {

namespace api = vorn::api;
using slot_walk::note;
using slot_walk::rootThen;
using slot_walk::slotNames;
using vorn::ReturnCode;
using vorn::drawing::Point;

// An interface of pointer size holds its table pointer and no data, which is the layout a
// separately built plug-in relies on. A virtual destructor would take up table entries of its own
// and shift the methods declared after it.
static_assert(sizeof(api::IDrawingClient) == sizeof(void*) && !std::has_virtual_destructor_v<api::IInputClient> &&
              sizeof(api::IEditor) == sizeof(void*) && sizeof(api::IDrawingHost) == sizeof(void*) &&
              sizeof(api::IInputHost) == sizeof(void*));

// The root methods come first in the table of each interface. One set of overrides in a class
// serves all its interface bases, which is why both classes below can take them from one macro.
#define RECORDING_ROOT                                                                        \
    ReturnCode queryInterface(const api::Guid*, void**) override { return note("queryInterface"); } \
    std::int32_t addRef() override { return note("addRef"); }                                 \
    std::int32_t release() override { return note("release"); }

// Three interfaces give the object three table pointers. setHost appears in each of them, and its
// single body overrides all three. The order of the overrides here does not matter, as the slots
// follow the interface declarations.
class Client final : public api::IDrawingClient, public api::IInputClient, public api::IEditor {
public:
    RECORDING_ROOT
    ReturnCode setHost(api::IUnknown*) override { return note("setHost"); }
    ReturnCode measure(const vorn::drawing::Size*, vorn::drawing::Size*) override { return note("measure"); }
    ReturnCode arrange(const vorn::drawing::Rect*) override { return note("arrange"); }
    ReturnCode render(vorn::drawing::api::IDeviceContext*) override { return note("render"); }
    ReturnCode getClipArea(vorn::drawing::Rect*) override { return note("getClipArea"); }
    ReturnCode setHover(bool) override { return note("setHover"); }
    ReturnCode hitTest(Point, std::int32_t) override { return note("hitTest"); }
    ReturnCode onPointerDown(Point, std::int32_t) override { return note("onPointerDown"); }
    ReturnCode onPointerMove(Point, std::int32_t) override { return note("onPointerMove"); }
    ReturnCode onPointerUp(Point, std::int32_t) override { return note("onPointerUp"); }
    ReturnCode onMouseWheel(Point, std::int32_t, std::int32_t) override { return note("onMouseWheel"); }
    ReturnCode populateContextMenu(Point, api::IUnknown*) override { return note("populateContextMenu"); }
    ReturnCode onKeyPress(wchar_t) override { return note("onKeyPress"); }
    ReturnCode getToolTip(Point, api::IString*) override { return note("getToolTip"); }
    ReturnCode initialize() override { return note("initialize"); }
    ReturnCode setPin(std::int32_t, std::int32_t, std::int32_t, const std::uint8_t*) override { return note("setPin"); }
    ReturnCode notifyPin(std::int32_t, std::int32_t) override { return note("notifyPin"); }
};

class Host final : public api::IDrawingHost, public api::IInputHost {
public:
    RECORDING_ROOT
    ReturnCode getDrawingFactory(api::IUnknown**) override { return note("getDrawingFactory"); }
    ReturnCode invalidateRect(const vorn::drawing::Rect*) override { return note("invalidateRect"); }
    ReturnCode invalidateMeasure() override { return note("invalidateMeasure"); }
    // Returns a float where its neighbours return a ReturnCode, so the result of note is
    // converted; the slot is listed like the others.
    float getRasterizationScale() override { return static_cast<float>(note("getRasterizationScale")); }
    ReturnCode setCapture() override { return note("setCapture"); }
    ReturnCode getCapture(bool&) override { return note("getCapture"); }
    ReturnCode releaseCapture() override { return note("releaseCapture"); }
};

#undef RECORDING_ROOT

TEST(GuiClientSlots, EachFaceInItsOrder) {
    Client client;
    // The cast selects the part of the object that belongs to this interface, with its own table
    // pointer. The number is how many slots to walk: 3 root methods and 5 of its own make 8.
    EXPECT_EQ(slotNames(static_cast<api::IDrawingClient*>(&client), 8),
              rootThen({"setHost", "measure", "arrange", "render", "getClipArea"}));
    // Here 3 + 10 = 13. Moving a method within the interface would change this order, and with it
    // the calls made by plug-ins that are already built.
    EXPECT_EQ(slotNames(static_cast<api::IInputClient*>(&client), 13),
              rootThen({"setHost", "setHover", "hitTest", "onPointerDown", "onPointerMove", "onPointerUp",
                        "onMouseWheel", "populateContextMenu", "onKeyPress", "getToolTip"}));
    EXPECT_EQ(slotNames(static_cast<api::IEditor*>(&client), 7),
              rootThen({"setHost", "initialize", "setPin", "notifyPin"}));
    Host host;
    EXPECT_EQ(slotNames(static_cast<api::IDrawingHost*>(&host), 7),
              rootThen({"getDrawingFactory", "invalidateRect", "invalidateMeasure", "getRasterizationScale"}));
    EXPECT_EQ(slotNames(static_cast<api::IInputHost*>(&host), 6),
              rootThen({"setCapture", "getCapture", "releaseCapture"}));
}

TEST(GuiClientSlots, IdsAreTheRegisteredOnes) {
    // The id carried by the interface type must equal the one in the iid namespace, otherwise code
    // asking with one would not be recognised by code comparing against the other.
    EXPECT_EQ(api::IDrawingClient::guid, api::iid::IDrawingClient);
    EXPECT_EQ(api::IInputClient::guid, api::iid::IInputClient);
    EXPECT_EQ(api::IEditor::guid, api::iid::IEditor);
    EXPECT_EQ(api::IDrawingHost::guid, api::iid::IDrawingHost);
    EXPECT_EQ(api::IInputHost::guid, api::iid::IInputHost);
}

}  // namespace
