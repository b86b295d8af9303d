// The table slots of the older drawing-GUI interfaces and their graphics host,
// seen the way a GUI object compiled on its own sees them (slot_walk.h).

#include "foundation/vorn_gui_legacy_api.h"
#include "slot_walk.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using slot_walk::note;
using slot_walk::rootThen;
using slot_walk::slotNames;
using vorn::ReturnCode;
namespace d = VornDrawing_API;

using slot_walk::pureInterfaces;
// Checked while compiling, so an interface that stops meeting pureInterfaces breaks the build
// before a slot is walked.
static_assert(pureInterfaces<vorn_gui_api::IMpGraphics, vorn_gui_api::IMpGraphics2, vorn_gui_api::IMpGraphics3,
                             vorn_gui_api::IMpGraphics4, vorn_gui::IMpGraphicsHost>);

// Here the id is passed by reference, not by pointer as in the api::IDrawingClient family;
// override makes the build fail if a signature drifts from the interface.
#define RECORDING_ROOT                                                                                   \
    ReturnCode queryInterface(const vorn::MpGuid&, void**) override { return note("queryInterface"); } \
    std::int32_t addRef() override { return note("addRef"); }                                          \
    std::int32_t release() override { return note("release"); }

// Deriving from the last version alone is enough, since it brings in the methods of the three
// before it. One object can thus be viewed as any of the four versions below.
class Graphics final : public vorn_gui_api::IMpGraphics4 {
public:
    RECORDING_ROOT
    ReturnCode measure(d::MP1_SIZE, d::MP1_SIZE*) override { return note("measure"); }
    ReturnCode arrange(d::MP1_RECT) override { return note("arrange"); }
    ReturnCode OnRender(d::IMpDeviceContext*) override { return note("OnRender"); }
    ReturnCode onPointerDown(std::int32_t, d::MP1_POINT) override { return note("onPointerDown"); }
    ReturnCode onPointerMove(std::int32_t, d::MP1_POINT) override { return note("onPointerMove"); }
    ReturnCode onPointerUp(std::int32_t, d::MP1_POINT) override { return note("onPointerUp"); }
    ReturnCode hitTest(d::MP1_POINT) override { return note("hitTest"); }
    ReturnCode getToolTip(d::MP1_POINT, vorn::IString*) override { return note("getToolTip"); }
    // Takes an extra integer before the point and has a slot of its own; hitTest keeps its place
    // for callers that know only an earlier version.
    ReturnCode hitTest2(std::int32_t, d::MP1_POINT) override { return note("hitTest2"); }
    ReturnCode onMouseWheel(std::int32_t, std::int32_t, d::MP1_POINT) override { return note("onMouseWheel"); }
    ReturnCode setHover(bool) override { return note("setHover"); }
    ReturnCode getClipArea(d::MP1_RECT*) override { return note("getClipArea"); }
};

class GraphicsHost final : public vorn_gui::IMpGraphicsHost {
public:
    RECORDING_ROOT
    ReturnCode createFileDialog(std::int32_t, vorn_gui::legacy::IMpFileDialog**) override { return note("createFileDialog"); }
    ReturnCode GetDrawingFactory(d::IMpFactory**) override { return note("GetDrawingFactory"); }
    ReturnCode invalidateRect(const d::MP1_RECT*) override { return note("invalidateRect"); }
    ReturnCode invalidateMeasure() override { return note("invalidateMeasure"); }
    ReturnCode setCapture() override { return note("setCapture"); }
    // Takes a 32-bit integer by reference, unlike the bool of api::IInputHost, so one override
    // could not serve both host interfaces.
    ReturnCode getCapture(std::int32_t&) override { return note("getCapture"); }
    ReturnCode releaseCapture() override { return note("releaseCapture"); }
    ReturnCode createPlatformMenu(d::MP1_RECT*, vorn_gui::legacy::IMpPlatformMenu**) override { return note("createPlatformMenu"); }
    ReturnCode createPlatformTextEdit(d::MP1_RECT*, vorn_gui::legacy::IMpPlatformText**) override { return note("createPlatformTextEdit"); }
    ReturnCode createOkCancelDialog(std::int32_t, vorn_gui::legacy::IMpOkCancelDialog**) override { return note("createOkCancelDialog"); }
};

TEST(GuiGraphicsSlots, EachVersionExtendsTheOneBefore) {
    Graphics graphics;
    // The full table in slot order: 3 root methods plus 12. A later version may add only at the
    // end, because a caller built against an earlier one calls by position; a method put in the
    // middle would send those calls to the wrong slot.
    const std::vector<std::string> all = rootThen({"measure", "arrange", "OnRender", "onPointerDown", "onPointerMove",
                                                   "onPointerUp", "hitTest", "getToolTip", "hitTest2", "onMouseWheel",
                                                   "setHover", "getClipArea"});
    // The explicit template argument turns the pointer into the chosen version. Each version must
    // show the start of the full list: 3 + 6 = 9 slots, then 2 more make 11, 3 more make 14 and 1
    // more makes 15.
    EXPECT_EQ(slotNames<vorn_gui_api::IMpGraphics>(&graphics, 9), std::vector(all.begin(), all.begin() + 9));
    EXPECT_EQ(slotNames<vorn_gui_api::IMpGraphics2>(&graphics, 11), std::vector(all.begin(), all.begin() + 11));
    EXPECT_EQ(slotNames<vorn_gui_api::IMpGraphics3>(&graphics, 14), std::vector(all.begin(), all.begin() + 14));
    EXPECT_EQ(slotNames<vorn_gui_api::IMpGraphics4>(&graphics, 15), all);
}

TEST(GuiGraphicsSlots, GraphicsHostFace) {
    GraphicsHost host;
    // 3 root methods and 10 of the host give 13 slots.
    EXPECT_EQ(slotNames<vorn_gui::IMpGraphicsHost>(&host, 13),
              rootThen({"createFileDialog", "GetDrawingFactory", "invalidateRect", "invalidateMeasure", "setCapture",
                        "getCapture", "releaseCapture", "createPlatformMenu", "createPlatformTextEdit",
                        "createOkCancelDialog"}));
}

TEST(GuiGraphicsSlots, VersionsCarryTheirOwnIds) {
    EXPECT_TRUE(vorn_gui_api::IMpGraphics::guid == vorn_gui_api::MV_IID_GRAPHICS_MPGUI);
    EXPECT_TRUE(vorn_gui_api::IMpGraphics2::guid == vorn_gui_api::MV_IID_GRAPHICS_MPGUI2);
    EXPECT_TRUE(vorn_gui_api::IMpGraphics3::guid == vorn_gui_api::iid::IMpGraphics3);
    EXPECT_TRUE(vorn_gui_api::IMpGraphics4::guid == vorn_gui_api::iid::IMpGraphics4);
    EXPECT_TRUE(vorn_gui::IMpGraphicsHost::guid == vorn_gui::MV_IID_GRAPHICS_HOST);
    // The base id and the host id must stay distinct, so that a query for one is not taken for the
    // other.
    EXPECT_FALSE(vorn_gui::MV_IID_GRAPHICS_HOST_BASE == vorn_gui::MV_IID_GRAPHICS_HOST);
}

}  // namespace
