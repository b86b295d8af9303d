// The table slots of the older dialog interfaces, the completion callback and
// the key and redraw faces, seen the way a GUI object compiled on its own sees
// them (slot_walk.h).

#include "foundation/vorn_gui_legacy_client_api.h"
#include "foundation/vorn_gui_legacy_dialogs.h"
#include "slot_walk.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using slot_walk::note;
using slot_walk::rootThen;
using slot_walk::slotNames;
using vorn::ReturnCode;
namespace legacy_dialogs = vorn_gui::legacy;

// Checks that the dialog, callback, key and redraw interfaces keep their virtual methods in a
// fixed table order. Small final classes override every method with a body that notes its own
// name, and the test compares the names that slotNames gives for one interface with the expected
// list. A separately compiled GUI object picks a method by its position in the table, so a moved,
// inserted or dropped method would send its calls elsewhere. The static_assert applies
// pureInterfaces to the same seven interfaces while compiling.
static_assert(slot_walk::pureInterfaces<vorn_gui::ICompletionCallback, legacy_dialogs::IMpOkCancelDialog,
                                        legacy_dialogs::IMpPlatformText, legacy_dialogs::IMpFileDialog,
                                        legacy_dialogs::IMpPlatformMenu, vorn_gui_api::IMpKeyClient,
                                        legacy::IGraphicsRedrawClient>);

// The three root methods fill the first slots of every interface here, so each recorder needs
// them. The result of note serves both as a ReturnCode and as a std::int32_t, which lets the
// bodies stay alike.
#define RECORDING_ROOT                                                                                   \
    ReturnCode queryInterface(const vorn::MpGuid&, void**) override { return note("queryInterface"); } \
    std::int32_t addRef() override { return note("addRef"); }                                          \
    std::int32_t release() override { return note("release"); }

class OkCancel final : public legacy_dialogs::IMpOkCancelDialog {
public:
    RECORDING_ROOT
    ReturnCode SetTitle(const char*) override { return note("SetTitle"); }
    ReturnCode SetText(const char*) override { return note("SetText"); }
    ReturnCode ShowAsync(vorn_gui::ICompletionCallback*) override { return note("ShowAsync"); }
};

// SetText and ShowAsync also exist in OkCancel, but here GetText stands between them, so the two
// interfaces cannot share one expected list.
class Text final : public legacy_dialogs::IMpPlatformText {
public:
    RECORDING_ROOT
    ReturnCode SetText(const char*) override { return note("SetText"); }
    ReturnCode GetText(vorn::IMpUnknown*) override { return note("GetText"); }
    ReturnCode ShowAsync(vorn_gui::ICompletionCallback*) override { return note("ShowAsync"); }
    ReturnCode SetAlignment(std::int32_t) override { return note("SetAlignment"); }
    ReturnCode SetTextSize(float) override { return note("SetTextSize"); }
};

class File final : public legacy_dialogs::IMpFileDialog {
public:
    RECORDING_ROOT
    ReturnCode AddExtension(const char*, const char*) override { return note("AddExtension"); }
    ReturnCode SetInitialFilename(const char*) override { return note("SetInitialFilename"); }
    ReturnCode SetInitialDirectory(const char*) override { return note("SetInitialDirectory"); }
    ReturnCode ShowAsync(vorn_gui::ICompletionCallback*) override { return note("ShowAsync"); }
    ReturnCode GetSelectedFilename(vorn::IMpUnknown*) override { return note("GetSelectedFilename"); }
};

class Menu final : public legacy_dialogs::IMpPlatformMenu {
public:
    RECORDING_ROOT
    ReturnCode AddItem(const char*, std::int32_t, std::int32_t) override { return note("AddItem"); }
    ReturnCode SetAlignment(std::int32_t) override { return note("SetAlignment"); }
    ReturnCode ShowAsync(vorn_gui::ICompletionCallback*) override { return note("ShowAsync"); }
    std::int32_t GetSelectedId() override { return note("GetSelectedId"); }
};

// One object implements three unrelated interfaces, and a single override of each root method
// serves all three. Each interface still has its own table, so the test walks the same object once
// per interface.
class Completion final : public vorn_gui::ICompletionCallback, public vorn_gui_api::IMpKeyClient,
                         public legacy::IGraphicsRedrawClient {
public:
    RECORDING_ROOT
    void OnComplete(std::int32_t) override { note("OnComplete"); }
    ReturnCode OnKeyPress(wchar_t) override { return note("OnKeyPress"); }
    // The interface method returns void, so the result of note is dropped; only the recorded name
    // matters.
    void preGraphicsRedraw() override { note("preGraphicsRedraw"); }
};

TEST(GuiLegacyDialogSlots, EachInterfaceKeepsItsSlotOrder) {
    OkCancel box;
    Text text;
    File file;
    Menu menu;
    Completion other;
    // The count is the three root slots plus the interface's own methods: 3 + 3 = 6 here, 3 + 5 =
    // 8 for the text and file dialogs, 3 + 4 = 7 for the menu. Adding a method means raising the
    // count and extending the list together.
    EXPECT_EQ(slotNames<legacy_dialogs::IMpOkCancelDialog>(&box, 6), rootThen({"SetTitle", "SetText", "ShowAsync"}));
    EXPECT_EQ(slotNames<legacy_dialogs::IMpPlatformText>(&text, 8),
              rootThen({"SetText", "GetText", "ShowAsync", "SetAlignment", "SetTextSize"}));
    EXPECT_EQ(slotNames<legacy_dialogs::IMpFileDialog>(&file, 8),
              rootThen({"AddExtension", "SetInitialFilename", "SetInitialDirectory", "ShowAsync", "GetSelectedFilename"}));
    EXPECT_EQ(slotNames<legacy_dialogs::IMpPlatformMenu>(&menu, 7),
              rootThen({"AddItem", "SetAlignment", "ShowAsync", "GetSelectedId"}));
    // The template argument selects which of the three tables is walked. Each has one method after
    // the root, hence 4.
    EXPECT_EQ(slotNames<vorn_gui::ICompletionCallback>(&other, 4), rootThen({"OnComplete"}));
    EXPECT_EQ(slotNames<vorn_gui_api::IMpKeyClient>(&other, 4), rootThen({"OnKeyPress"}));
    EXPECT_EQ(slotNames<legacy::IGraphicsRedrawClient>(&other, 4), rootThen({"preGraphicsRedraw"}));
}

}  // namespace
