/*
 * Exercises the callback objects that turn the end of a host dialog into calls to function
 * objects. TextEditCallback belongs to its declarer and holds the latest text until completion,
 * while the others are created with new and delete themselves at their last release. Where a
 * result code is passed, 0 leads to the success function and the negative codes used here lead to
 * the cancel function, if there is one. A small fake editor plays the host's part, including one
 * that still reports after its callback has been destroyed.
 */
#include "foundation/sdk_callbacks.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using vorn::api::StockDialogButton;
using vorn::drawing::Color;
using namespace vorn::sdk;

// Fixture of what the success and cancel functions saw.
struct Outcome {
    std::vector<std::string> completed;
    int cancelled = 0;

    // The lambdas from onText and onCancel capture `this`, so an Outcome must stay in place and
    // outlive the callbacks built from it. The tests declare it first for that reason.
    auto onText() {
        return [this](const std::string& text) { completed.push_back(text); };
    }
    auto onCancel() {
        return [this] { ++cancelled; };
    }
};

TEST(TextEditCallback, ActsOnceOnTheLatestText) {
    Outcome outcome;
    TextEditCallback callback(outcome.onText(), outcome.onCancel());
    callback.onChanged("a");
    callback.onChanged("ab");
    EXPECT_TRUE(outcome.completed.empty());
    callback.onComplete(0);
    EXPECT_EQ(outcome.completed, std::vector<std::string>{"ab"});
    EXPECT_EQ(outcome.cancelled, 0);
}

TEST(TextEditCallback, CancelPassesNoText) {
    Outcome outcome;
    TextEditCallback callback(outcome.onText(), outcome.onCancel());
    callback.onChanged("a");
    callback.onComplete(-1);
    EXPECT_TRUE(outcome.completed.empty());
    EXPECT_EQ(outcome.cancelled, 1);
}

TEST(TextEditCallback, IsNotCounted) {
    // The cancel function may be left out, as here.
    TextEditCallback callback([](const std::string&) {});
    EXPECT_EQ(callback.addRef(), 1);
    EXPECT_EQ(callback.release(), 1);
    EXPECT_EQ(callback.release(), 1);
}

// An editor that, like the front ends' editors, keeps a counted reference to
// the callback it was shown with and reports whenever it likes.
class Editor final : public vorn::api::ITextEdit {
public:
    // Gives back the reference that showAsync got from queryInterface. The pointer must still be
    // valid here, even when the TextEditCallback was destroyed earlier.
    ~Editor() {
        if (callback_ != nullptr)
            callback_->release();
    }
    vorn::ReturnCode queryInterface(const vorn::api::Guid*, void** out) override {
        *out = nullptr;
        return -2;
    }
    // The editor lives on a test's stack, so the count is a constant and release deletes nothing.
    std::int32_t addRef() override { return 1; }
    std::int32_t release() override { return 1; }
    vorn::ReturnCode setText(const char*) override { return 0; }
    vorn::ReturnCode setAlignment(std::int32_t) override { return 0; }
    vorn::ReturnCode setTextSize(float) override { return 0; }
    // The reference returned by queryInterface is kept as it is, with no further addRef, and the
    // destructor releases it. If the query finds nothing, `found` stays null and the call returns
    // -1.
    vorn::ReturnCode showAsync(vorn::api::IUnknown* callback) override {
        void* found = nullptr;
        callback->queryInterface(&vorn::api::ITextEditCallback::guid, &found);
        callback_ = static_cast<vorn::api::ITextEditCallback*>(found);
        return callback_ != nullptr ? 0 : -1;
    }

    // Usable only after a successful showAsync, since callback_ is null until then.
    void type(const char* text) { callback_->onChanged(text); }
    void finish(vorn::ReturnCode code) { callback_->onComplete(code); }

private:
    vorn::api::ITextEditCallback* callback_ = nullptr;
};

TEST(TextEditCallback, ShownEditorReportsThroughIt) {
    Outcome outcome;
    Editor editor;
    TextEditCallback callback(outcome.onText(), outcome.onCancel());
    ASSERT_EQ(callback.show(&editor), 0);
    editor.type("hello");
    editor.finish(0);
    EXPECT_EQ(outcome.completed, std::vector<std::string>{"hello"});
}

TEST(TextEditCallback, EditorOutlivingItsOwnerReportsToNobody) {
    Outcome outcome;
    Editor editor;
    {
        // The unique_ptr ends the callback with this block, while the editor outside keeps its
        // reference and goes on reporting.
        auto callback = std::make_unique<TextEditCallback>(outcome.onText(), outcome.onCancel());
        ASSERT_EQ(callback->show(&editor), 0);
        editor.type("half");
    }
    // ASan reports a use after free if these reach the destroyed callback.
    editor.type("typed later");
    // Code 0 would normally deliver the text, but with the owner gone neither function may run.
    editor.finish(0);
    EXPECT_TRUE(outcome.completed.empty());
    EXPECT_EQ(outcome.cancelled, 0);
}

TEST(PopupMenuCallback, ChoiceOrCancel) {
    std::vector<int> chosen;
    int cancelled = 0;
    auto* callback = new PopupMenuCallback([&](std::int32_t id) { chosen.push_back(id); }, [&] { ++cancelled; });
    // Code 0 delivers item 7. The -1 counts as a cancel, so its item 9 is dropped.
    callback->onComplete(0, 7);
    callback->onComplete(-1, 9);
    EXPECT_EQ(chosen, std::vector<int>{7});
    EXPECT_EQ(cancelled, 1);
    // Drops the reference the object was created with, which deletes it.
    callback->release();
}

TEST(PopupMenuCallback, DeletedOnceAtTheSecondRelease) {
    // The function objects hold the token; it is back to one owner once they are destroyed.
    auto token = std::make_shared<int>(0);
    auto* callback = new PopupMenuCallback([token](std::int32_t) {}, [token] {});
    // Three owners: the local variable and the copy captured by each of the two lambdas.
    EXPECT_EQ(token.use_count(), 3);
    EXPECT_EQ(callback->addRef(), 2);  // the host's reference
    EXPECT_EQ(callback->release(), 1);
    EXPECT_EQ(token.use_count(), 3);
    EXPECT_EQ(callback->release(), 0);
    EXPECT_EQ(token.use_count(), 1);
}

TEST(FileDialogCallback, PathOrCancel) {
    Outcome outcome;
    auto* callback = new FileDialogCallback(outcome.onText(), outcome.onCancel());
    callback->onComplete(0, "/home/user/patch.morvalent");
    // Any text passed along with a failing code is ignored; -3 cancels just as -1 does elsewhere.
    callback->onComplete(-3, "");
    EXPECT_EQ(outcome.completed, std::vector<std::string>{"/home/user/patch.morvalent"});
    EXPECT_EQ(outcome.cancelled, 1);
    callback->release();
}

TEST(StockDialogCallback, PassesWhicheverButton) {
    std::vector<StockDialogButton> buttons;
    auto* callback = new StockDialogCallback([&](StockDialogButton button) { buttons.push_back(button); });
    // There is no result code here, so Cancel reaches the function like any other button.
    callback->onComplete(StockDialogButton::No);
    callback->onComplete(StockDialogButton::Cancel);
    EXPECT_EQ(buttons, (std::vector<StockDialogButton>{StockDialogButton::No, StockDialogButton::Cancel}));
    callback->release();
}

TEST(ColorDialogCallback, CancelCallsNothing) {
    // The optional tells "never called" apart from a call with some default colour.
    std::optional<Color> picked;
    auto* callback = new ColorDialogCallback([&](Color colour) { picked = colour; });
    callback->onComplete(-3, Color{1, 0, 0, 1});
    EXPECT_FALSE(picked.has_value());
    callback->onComplete(0, Color{0.25f, 0.5f, 0.75f, 1});
    ASSERT_TRUE(picked.has_value());
    EXPECT_EQ(picked->g, 0.5f);
    callback->release();
}

}  // namespace
