// The older dialog, text-edit, file-dialog and menu interfaces on current
// dialogs: what reaches the current object, and what the older callback and
// getters see once the test completes the dialog.
#include "editor/LegacyDialogAdapters.h"
#include "fake_dialog_host.h"
#include "sdk/mp_string.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using dialogs::FakeDialogHost;
using dialogs::Log;

/// The older callback: notes each result; may raise instead.
class Completion final : public vorn_gui::ICompletionCallback {
public:
    // Refuses whatever id is asked for and nulls the out pointer. The getter test passes this
    // object where a string is wanted and expects the same -2 back from the adapter.
    vorn::ReturnCode queryInterface(const vorn::MpGuid&, void** out) override {
        *out = nullptr;
        return -2;
    }
    std::int32_t addRef() override { return ++references; }
    // Counts without deleting, because the object is a fixture member or a local and no release
    // may free it.
    std::int32_t release() override { return --references; }
    void OnComplete(std::int32_t result) override {
        // The result is noted before the throw, so a test with `raises` set can still see that the
        // call arrived.
        results.push_back(result);
        if (raises)
            throw std::runtime_error("broken callback");
    }

    std::vector<std::int32_t> results;
    // Starts at the owner's own reference: 2 means an adapter also holds the callback, and back to
    // 1 means it has let go.
    std::int32_t references = 1;
    bool raises = false;
};

class LegacyDialogs : public ::testing::Test {
protected:
    // Comes before `host`, which is constructed with it; members are built in order of
    // declaration.
    Log log;
    Completion completion;  // outlives the host, whose open dialogs still hold it
    FakeDialogHost host{log};

    // The adapter starts with one reference, which belongs to the test; it has to call release(),
    // since the fixture keeps no pointer to it.
    LegacyTextEditAdapter* textEdit() {
        vorn::api::IUnknown* made = nullptr;
        host.createTextEdit(nullptr, &made);
        return new LegacyTextEditAdapter(static_cast<vorn::api::ITextEdit*>(made));
    }
    LegacyFileDialogAdapter* fileDialog() {
        vorn::api::IUnknown* made = nullptr;
        host.createFileDialog(0, &made);
        // The IUnknown is taken as the ITextEdit base of FakeDialog, and that middle cast says
        // which base is meant. From FakeDialog the compiler converts to whatever interface the
        // adapter's constructor takes.
        return new LegacyFileDialogAdapter(static_cast<dialogs::FakeDialog*>(static_cast<vorn::api::ITextEdit*>(made)));
    }
    LegacyMenuAdapter* menu() {
        vorn::api::IUnknown* made = nullptr;
        host.createPopupMenu(nullptr, &made);
        return new LegacyMenuAdapter(static_cast<dialogs::FakeDialog*>(static_cast<vorn::api::ITextEdit*>(made)));
    }
    LegacyOkCancelDialogAdapter* okCancel() {
        // The adapter gets a maker instead of a finished dialog, so title and text can be
        // collected first. The lambda captures the fixture and must not be called after it is
        // gone.
        return new LegacyOkCancelDialogAdapter([this](std::int32_t kind, const char* title, const char* text) {
            vorn::api::IUnknown* made = nullptr;
            host.createStockDialog(kind, title, text, &made);
            // Takes over the reference that creation handed out, so it is given back when the
            // lambda returns and only the queried interface goes on to the adapter.
            auto raw = vorn_sdk::CountedPtr<vorn::api::IUnknown>::adopt(made);
            return MV2::queryFace<vorn::api::IStockDialog>(raw.get());
        });
    }
    /// The current dialog's calls, without the creation.
    Log calls() const { return Log(log.begin() + 1, log.end()); }
};

// The text after the bar falls back to the extension plus " Files", so "wav" gives "wav|wav
// Files". Just the exact "*" becomes "All Files"; "**" does not. A null extension counts as empty
// and leaves "| Files".
TEST_F(LegacyDialogs, AddExtensionDescribesAnEmptyOrNullDescriptionFromTheExtension) {
    struct Case {
        const char* extension;
        const char* description;
        const char* reaches;
    } cases[] = {
        {"*", "", "*|All Files"},      {"*", nullptr, "*|All Files"}, {"wav", "", "wav|wav Files"},
        {"**", "", "**|** Files"},     {".wav", "", ".wav|.wav Files"}, {"wav", "Wave audio", "wav|Wave audio"},
        {nullptr, nullptr, "| Files"},
    };
    for (const Case& c : cases) {
        // Each round starts afresh, so entry 0 is the creation and entry 1 the call under test.
        log.clear();
        LegacyFileDialogAdapter* dialog = fileDialog();
        EXPECT_EQ(dialog->AddExtension(c.extension, c.description), 0);
        ASSERT_GE(log.size(), 2u);
        EXPECT_EQ(log[1], layers::join("host.file.addExtension ", c.reaches))
            << (c.extension ? c.extension : "null") << " / " << (c.description ? c.description : "null");
        dialog->release();
    }
}

TEST_F(LegacyDialogs, OkCancelMakesAnOkAndCancelBoxAtShowTimeAndReportsOkAsZeroAndCancelAsMinusThree) {
    for (auto [button, expected] : {std::pair{vorn::api::StockDialogButton::Ok, 0},
                                    std::pair{vorn::api::StockDialogButton::Cancel, -3}}) {
        log.clear();
        completion.results.clear();
        LegacyOkCancelDialogAdapter* box = okCancel();
        box->SetTitle("Save?");
        // A null text arrives as an empty one, which is why the creation entry ends right after
        // the bar.
        box->SetText(nullptr);
        // Title and text are only stored so far; the host hears nothing until ShowAsync.
        EXPECT_TRUE(log.empty());
        ASSERT_EQ(box->ShowAsync(&completion), 0);
        EXPECT_EQ(log, (Log{"host.create stock 1 Save?|", "host.stock.showAsync"}));
        box->release();  // the older object lets go while the box is open

        host.last().callback<vorn::api::IStockDialogCallback>()->onComplete(button);
        EXPECT_EQ(completion.results, std::vector<std::int32_t>{expected});
        // Completion alone does not end the adapter here; the dialog's callback references must go
        // too. Then the older callback is back at 1 and the dialog at the host's own reference.
        host.last().dropCallbacks();
        EXPECT_EQ(completion.references, 1);
        EXPECT_EQ(host.last().references, 1) << "the adapter let its dialog go";
    }
}

// A failed show is told by its return value alone. The following release() reaches 0, which proves
// that no reference was taken for a dialog that never opened.
TEST_F(LegacyDialogs, OkCancelWithoutAStockDialogFailsAndKeepsNoReference) {
    host.makes = false;
    LegacyOkCancelDialogAdapter* box = okCancel();
    EXPECT_EQ(box->ShowAsync(&completion), -1);
    EXPECT_EQ(box->release(), 0);
    EXPECT_TRUE(completion.results.empty());
}

TEST_F(LegacyDialogs, TypingUpdatesGetTextBeforeTheEditorCompletes) {
    LegacyTextEditAdapter* edit = textEdit();
    edit->SetText("12");
    edit->SetAlignment(2);
    edit->SetTextSize(14.0f);
    ASSERT_EQ(edit->ShowAsync(&completion), 0);
    EXPECT_EQ(calls(), (Log{"host.textEdit.setText 12", "host.textEdit.setAlignment 2", "host.textEdit.setTextSize 14",
                            "host.textEdit.showAsync"}));

    auto bridge = host.last().callback<vorn::api::ITextEditCallback>();
    // The typed text replaces the "12" from SetText at once, so GetText does not have to wait for
    // completion.
    bridge->onChanged("123");
    vorn_sdk::MpString text;
    EXPECT_EQ(edit->GetText(&text), 0);
    EXPECT_EQ(text.str(), "123");
    EXPECT_TRUE(completion.results.empty()) << "typing is not told to the older callback";

    bridge->onComplete(0);
    EXPECT_EQ(completion.results, std::vector<std::int32_t>{0});
    edit->release();
}

// An object that refuses the string id and a null pointer give the same -2.
TEST_F(LegacyDialogs, GettersWriteNothingIntoAnObjectThatIsNoString) {
    Completion notAString;
    LegacyTextEditAdapter* edit = textEdit();
    LegacyFileDialogAdapter* file = fileDialog();
    EXPECT_EQ(edit->GetText(&notAString), -2);
    EXPECT_EQ(file->GetSelectedFilename(&notAString), -2);
    EXPECT_EQ(edit->GetText(nullptr), -2);
    edit->release();
    file->release();
}

// The path is stored whatever the result, with null stored as empty. The result itself is
// narrowed: a 1 from the dialog is told to the older callback as -3.
TEST_F(LegacyDialogs, FileDialogKeepsThePathItsCompletionCarriedCancelledOrNot) {
    struct Case {
        vorn::ReturnCode result;
        const char* path;
        std::int32_t told;
        const char* selected;
    } cases[] = {
        {0, "/tmp/a.wav", 0, "/tmp/a.wav"},
        {-3, "/tmp/typed", -3, "/tmp/typed"},
        {-3, nullptr, -3, ""},
        {1, "", -3, ""},
    };
    for (const Case& c : cases) {
        completion.results.clear();
        LegacyFileDialogAdapter* file = fileDialog();
        file->SetInitialFilename(nullptr);
        file->SetInitialDirectory("/home");
        ASSERT_EQ(file->ShowAsync(&completion), 0);
        EXPECT_EQ(log.back(), "host.file.showAsync no rect");
        host.last().callback<vorn::api::IFileDialogCallback>()->onComplete(c.result, c.path);

        vorn_sdk::MpString name;
        // Old content shows that the getter overwrites the string even when the selected path is
        // empty.
        name.setData("stale", 5);
        EXPECT_EQ(file->GetSelectedFilename(&name), 0);
        EXPECT_EQ(name.str(), c.selected);
        EXPECT_EQ(completion.results, std::vector<std::int32_t>{c.told});
        file->release();
    }
}

TEST_F(LegacyDialogs, MenuHandsItsItemsOverInOrderOnlyWhenShownAndReportsTheChoice) {
    LegacyMenuAdapter* popup = menu();
    popup->AddItem("One", 10, 0);
    popup->AddItem(nullptr, 11, 8);
    popup->SetAlignment(1);
    // Alignment goes through at once, while the two items wait in the adapter until ShowAsync.
    EXPECT_EQ(calls(), (Log{"host.menu.setAlignment 1"}));
    ASSERT_EQ(popup->ShowAsync(&completion), 0);
    // The null item text arrives as an empty string, hence the two spaces before 11.
    EXPECT_EQ(calls(), (Log{"host.menu.setAlignment 1", "host.menu.addItem One 10 0", "host.menu.addItem  11 8",
                            "host.menu.showAsync"}));
    EXPECT_EQ(popup->GetSelectedId(), -1);

    // Callbacks are registered per item, so index 1 is the one given with the second item, whose
    // id is 11.
    host.last().callback<vorn::api::IPopupMenuCallback>(1)->onComplete(0, 11);
    EXPECT_EQ(popup->GetSelectedId(), 11);
    EXPECT_EQ(completion.results, std::vector<std::int32_t>{0});
    popup->release();
}

TEST_F(LegacyDialogs, AnEmptyMenuIsStillShownAndNothingIsSelected) {
    LegacyMenuAdapter* popup = menu();
    ASSERT_EQ(popup->ShowAsync(&completion), 0);
    EXPECT_EQ(calls(), (Log{"host.menu.showAsync"}));
    EXPECT_EQ(popup->GetSelectedId(), -1);
    // Bridges are handed over with the items, so a menu without items has nothing to hold the
    // adapter and this release is the last.
    EXPECT_EQ(popup->release(), 0) << "no bridge is left holding the adapter";
}

TEST_F(LegacyDialogs, ADismissedMenuReportedOncePerItemTellsTheOlderCallbackOnceAndSelectsNothing) {
    LegacyMenuAdapter* popup = menu();
    popup->AddItem("One", 10, 0);
    popup->AddItem("Two", 20, 0);
    popup->ShowAsync(&completion);
    // Both items report the same dismissal. The first report tells the callback and drops the open
    // menu's reference; the second must do neither, or the count would fall too low.
    for (std::size_t item : {0u, 1u})
        host.last().callback<vorn::api::IPopupMenuCallback>(item)->onComplete(-3, 0);
    EXPECT_EQ(completion.results, std::vector<std::int32_t>{-3});
    EXPECT_EQ(popup->GetSelectedId(), -1);
    EXPECT_EQ(popup->release(), 0) << "the adapter reference of the open menu went once";
}

TEST_F(LegacyDialogs, ANullCallbackStillStoresTheResultAndAnAbandonedDialogFreesItsAdapter) {
    LegacyFileDialogAdapter* file = fileDialog();
    file->ShowAsync(nullptr);
    host.last().callback<vorn::api::IFileDialogCallback>()->onComplete(0, "/x");
    vorn_sdk::MpString name;
    file->GetSelectedFilename(&name);
    EXPECT_EQ(name.str(), "/x");
    file->release();

    LegacyTextEditAdapter* edit = textEdit();
    edit->ShowAsync(&completion);
    // The 1 left over is the reference held through the open editor's callback.
    EXPECT_EQ(edit->release(), 1) << "the open editor keeps its adapter";
    // One reference is the fixture's, the other the adapter's while the editor is open.
    EXPECT_EQ(completion.references, 2);
    host.last().dropCallbacks();  // closed without ever completing
    EXPECT_EQ(completion.references, 1);
    EXPECT_EQ(host.last().references, 1) << "the adapter is gone";
}

TEST_F(LegacyDialogs, ACallbackThatRaisesIsCaughtAndTheAdapterStillLetsGo) {
    completion.raises = true;
    LegacyOkCancelDialogAdapter* box = okCancel();
    box->ShowAsync(&completion);
    EXPECT_EQ(box->release(), 1);
    // The exception has to be stopped inside the adapter; if it came through here, it would fail
    // the test.
    host.last().callback<vorn::api::IStockDialogCallback>()->onComplete(vorn::api::StockDialogButton::Ok);
    EXPECT_EQ(completion.results, std::vector<std::int32_t>{0});
    host.last().dropCallbacks();
    EXPECT_EQ(host.last().references, 1) << "the adapter is gone";
}

TEST_F(LegacyDialogs, EachAdapterAnswersItsOlderIdAndTheRootOnly) {
    LegacyMenuAdapter* popup = menu();
    LegacyTextEditAdapter* edit = textEdit();
    LegacyFileDialogAdapter* file = fileDialog();
    LegacyOkCancelDialogAdapter* box = okCancel();
    vorn::IMpUnknown* objects[] = {popup, edit, file, box};
    const vorn::MpGuid ids[] = {vorn_gui::legacy::IMpPlatformMenu::guid, vorn_gui::legacy::IMpPlatformText::guid,
                                vorn_gui::legacy::IMpFileDialog::guid, vorn_gui::legacy::IMpOkCancelDialog::guid};
    for (std::size_t i = 0; i < 4; ++i) {
        for (std::size_t j = 0; j < 4; ++j) {
            // Starts non-null, so the null expected after a refusal must have been written by
            // queryInterface.
            void* face = objects[i];
            EXPECT_EQ(objects[i]->queryInterface(ids[j], &face), i == j ? 0 : -2);
            EXPECT_EQ(face, i == j ? static_cast<void*>(objects[i]) : nullptr);
        }
        void* face = nullptr;
        EXPECT_EQ(objects[i]->queryInterface(vorn::api::IUnknown::guid, &face), 0);
        // Three references exist by now: the first one, one from the matching older id and one
        // from the root id. The releases therefore count 2, 1, 0, and the refused ids added none.
        EXPECT_EQ(objects[i]->release(), 2);
        EXPECT_EQ(objects[i]->release(), 1);
        EXPECT_EQ(objects[i]->release(), 0);
    }
}

}  // namespace
