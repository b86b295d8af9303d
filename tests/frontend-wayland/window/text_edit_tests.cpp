// The in-place text edit and the key listener, driven with keysyms and modifier flags
// as the dispatcher hands them over; the frame's side without a compositor.
#include "window_fixture.h"

#include "frontend-wayland/window/Connection.h"
#include "frontend-wayland/window/InputFlags.h"
#include "frontend-wayland/window/Main.h"
#include "frontend-wayland/window/WaylandKeyListener.h"
#include "frontend-wayland/window/WaylandTextEdit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorn::wayland {
namespace {

constexpr uint32_t BackSpace = 0xff08, Delete = 0xffff, Return = 0xff0d, KPEnter = 0xff8d, Escape = 0xff1b,
                   Home = 0xff50, End = 0xff57, Left = 0xff51, Right = 0xff53;

// Answers both dialog callbacks; lives on the stack and counts its references.
struct EditCallback final : vorn::api::ITextEditCallback, vorn::api::IKeyListenerCallback
{
    // The count starts at 1 for the test that owns the object, and release only decrements. A
    // count of 1 at the end therefore shows that the edit or listener gave back what it took.
    int32_t references = 1;
    // One string per callback, so a single vector comparison checks the order, the arguments and
    // the absence of extra calls.
    std::vector<std::string> calls;
    std::string selection = "picked";

    ReturnCode queryInterface(const vorn::api::Guid* iid, void** out) override
    {
        *out = nullptr;
        // IUnknown is answered through the text edit base. Each interface gets its own cast
        // because the two bases sit at different addresses within the object.
        if (*iid == vorn::api::ITextEditCallback::guid || *iid == vorn::api::IUnknown::guid)
            *out = static_cast<vorn::api::ITextEditCallback*>(this);
        else if (*iid == vorn::api::IKeyListenerCallback::guid)
            *out = static_cast<vorn::api::IKeyListenerCallback*>(this);
        else
            return ReturnCodes::NoSupport;
        // A successful query hands out a reference that the asker has to release.
        ++references;
        return ReturnCodes::Ok;
    }
    int32_t addRef() override { return ++references; }
    int32_t release() override { return --references; }
    ReturnCode onChanged(const char* text) override { return record("changed " + std::string(text)); }
    ReturnCode onComplete(ReturnCode result) override { return record("complete " + std::to_string(result)); }
    ReturnCode onKeyDown(int32_t key, int32_t flags) override
    {
        return record("down " + std::to_string(key) + " " + std::to_string(flags));
    }
    ReturnCode onKeyUp(int32_t key, int32_t) override { return record("up " + std::to_string(key)); }
    ReturnCode onLostFocus(ReturnCode result) override { return record("lost " + std::to_string(result)); }
    ReturnCode cut(vorn::api::IString* out) override
    {
        out->setData(selection.data(), static_cast<int32_t>(selection.size()));
        return record("cut");
    }
    ReturnCode copy(vorn::api::IString* out) override
    {
        out->setData(selection.data(), static_cast<int32_t>(selection.size()));
        return record("copy");
    }
    // Logs only that a paste came, so a test that expects no "paste" entry also covers empty text.
    ReturnCode paste(const char*, size_t) override { return record("paste"); }

private:
    ReturnCode record(std::string call)
    {
        calls.push_back(std::move(call));
        return ReturnCodes::Ok;
    }
};

class WaylandTextEditKeys : public testing::Test
{
protected:
    void SetUp() override
    {
        edit = new WaylandTextEdit(nullptr, &input, nullptr, {10, 10, 210, 34});
        edit->showAsync(static_cast<vorn::api::ITextEditCallback*>(&callback));
        ASSERT_EQ(input.keySink, edit);
    }
    void TearDown() override
    {
        // A test may already have ended the edit, so finish has to bear a second call. It comes
        // before the reference check because the edit holds on to the callback until it ends.
        edit->finish(ReturnCodes::Ok);
        edit->release();
        EXPECT_EQ(callback.references, 1);
    }
    void press(uint32_t keysym, uint32_t codepoint = 0, int32_t modifiers = 0)
    {
        // Goes straight to the edit, not through the dispatcher, and sends the release too, so a
        // release that changed the text or reported something would make a test fail.
        edit->onRawKey(keysym, codepoint, modifiers, true);
        edit->onRawKey(keysym, codepoint, modifiers, false);
    }
    void type(const char* letters)
    {
        // Works for ASCII only, where one byte serves as both keysym and code point.
        for (const char* c = letters; *c != 0; ++c)
            press(static_cast<uint32_t>(*c), static_cast<uint32_t>(*c));
    }
    // The anchor is the end that stays put and the caret the end that moves, so the first number
    // can be the larger one, as in (3, 1).
    std::pair<int32_t, int32_t> selection() const { return {edit->anchor, edit->caret}; }

    InputDispatch input;
    EditCallback callback;
    WaylandTextEdit* edit = nullptr;
};

TEST_F(WaylandTextEditKeys, ATwoByteCharacterIsStoredDeletedAndSteppedOverWhole)
{
    press(0xe9, 0xe9); // é
    EXPECT_EQ(edit->text, "\xC3\xA9");
    // Caret and anchor count bytes, not characters: one é puts the caret at 2, and Left must go to
    // 0, never to 1 in the middle of the sequence.
    EXPECT_EQ(edit->caret, 2);
    press(Left);
    EXPECT_EQ(selection(), std::make_pair(0, 0));
    press(Right);
    EXPECT_EQ(selection(), std::make_pair(2, 2));
    press(BackSpace);
    EXPECT_EQ(edit->text, "");
    // Moving the caret reports nothing; only the insertion and the deletion do.
    EXPECT_EQ(callback.calls, (std::vector<std::string>{"changed \xC3\xA9", "changed "}));
    press(0x20ac, 0x20ac); // €, three bytes
    press(Home);
    press(Delete);
    EXPECT_EQ(edit->text, "");
}

TEST_F(WaylandTextEditKeys, SetTextSelectsItAllAndTypingReplacesTheSelection)
{
    edit->setText("abc");
    EXPECT_EQ(selection(), std::make_pair(0, 3));
    // Text set by the program is not reported through onChanged; only edits by the user are.
    EXPECT_TRUE(callback.calls.empty());
    type("x");
    EXPECT_EQ(edit->text, "x");
    EXPECT_EQ(selection(), std::make_pair(1, 1));
}

TEST_F(WaylandTextEditKeys, ShiftExtendsTheSelectionAndPlainArrowsCollapseItToItsEnds)
{
    struct Case
    {
        std::vector<std::pair<uint32_t, int32_t>> keys;
        std::pair<int32_t, int32_t> selection; // anchor, caret
    };
    // Every case starts at (3, 3). Two shifted Lefts give (3, 1), and a plain Left then collapses
    // to the lower end, 1, without stepping on to 0. After a shifted Home, (3, 0), a plain Right
    // collapses to the upper end, 3. The last two cases push against the ends of the text and stay
    // there.
    const Case cases[] = {
        {{{Left, flagShift}, {Left, flagShift}}, {3, 1}},
        {{{Left, flagShift}, {Left, flagShift}, {Left, 0}}, {1, 1}},
        {{{Home, flagShift}, {Right, 0}}, {3, 3}},
        {{{Home, 0}, {Right, flagShift}, {End, flagShift}}, {0, 3}},
        {{{Home, 0}, {Left, flagShift}}, {0, 0}},
        {{{Right, flagShift}}, {3, 3}},
    };
    for (const Case& c : cases) {
        edit->setText("abc");
        // setText leaves everything selected, so End is needed to begin with an empty selection
        // behind the c.
        press(End);
        for (const auto& [key, modifiers] : c.keys)
            press(key, 0, modifiers);
        EXPECT_EQ(selection(), c.selection) << c.keys.size() << " keys, first " << std::hex << c.keys[0].first;
    }
    edit->setText("abc");
    press(End);
    press(Left, 0, flagShift);
    press(Left, 0, flagShift);
    // With (3, 1) selected, BackSpace removes "bc" as a whole and not just one character.
    press(BackSpace);
    EXPECT_EQ(edit->text, "a");
}

TEST_F(WaylandTextEditKeys, PastedTextStopsAtANulAndLosesItsControlBytes)
{
    // The explicit length 5 keeps the NUL inside the string; built from the literal alone it would
    // end at "ab" and the case would test nothing.
    const std::pair<std::string, std::string> cases[] = {
        {"one\ntwo", "onetwo"},
        {std::string("ab\0cd", 5), "ab"},
        {"\x01tab\there\x7f\x1f", "tabhere"},
        {"\xC3\xA9\xFF", "\xC3\xA9\xFF"}, // bytes from outside are kept as they came
    };
    for (const auto& [clipboard, inserted] : cases) {
        edit->setText("[]");
        press(End);
        // Puts the caret between the brackets, at 1, so the test also sees that the text on both
        // sides survives. "onetwo" then leaves the caret at 1 + 6 = 7.
        press(Left);
        edit->paste(clipboard);
        EXPECT_EQ(edit->text, "[" + inserted + "]");
        EXPECT_EQ(edit->caret, static_cast<int32_t>(1 + inserted.size()));
    }
    // The pastes above were reported, so the log is emptied before checking that the next two stay
    // silent.
    callback.calls.clear();
    edit->paste("\n\r\t");
    edit->paste(std::string("\0abc", 4));
    EXPECT_TRUE(callback.calls.empty()) << "nothing left to insert changes nothing";
}

TEST_F(WaylandTextEditKeys, ControlSelectsAllCutsAndIgnoresEverythingElse)
{
    edit->setText("abc");
    press(End);
    press('a', 'a', flagControl);
    EXPECT_EQ(selection(), std::make_pair(0, 3));
    // With Control held the code point arrives as a control character, here 2, which must not end
    // up in the text.
    press('b', 2, flagControl);
    // Everything is selected at this point, so a BackSpace that ignored the modifier would empty
    // the text.
    press(BackSpace, 0, flagControl);
    press(Left, 0, flagControl);
    EXPECT_EQ(edit->text, "abc");
    EXPECT_EQ(selection(), std::make_pair(0, 3));
    EXPECT_TRUE(callback.calls.empty());
    // The capital keysym with Shift held must cut just like the small one, and the cut is reported
    // as a change to empty text.
    press('X', 0x18, flagControl | flagShift);
    EXPECT_EQ(edit->text, "");
    EXPECT_EQ(callback.calls, std::vector<std::string>{"changed "});
    press('x', 0x18, flagControl); // nothing selected: nothing cut
    EXPECT_EQ(callback.calls.size(), 1u);
}

TEST_F(WaylandTextEditKeys, EnterAcceptsEscapeCancelsAndNothingFollowsTheEnd)
{
    // Both Enter keys complete with 0 and Escape with -3. The fixture's edit is displaced in the
    // first round, and its log must still hold a single "complete 0" in the later rounds.
    for (const auto& [key, result] : {std::pair{Return, 0}, std::pair{KPEnter, 0}, std::pair{Escape, -3}}) {
        EditCallback told;
        auto* other = new WaylandTextEdit(nullptr, &input, nullptr, {});
        other->showAsync(static_cast<vorn::api::ITextEditCallback*>(&told));
        EXPECT_EQ(callback.calls, std::vector<std::string>{"complete 0"}) << "the new key sink ended the first edit";
        other->onRawKey('a', 'a', 0, true);
        other->onRawKey(key, 0, 0, true);
        // The edit has ended but still exists through the caller's reference, so a late key must
        // neither change it nor reach the callback.
        other->onRawKey('b', 'b', 0, true);
        EXPECT_EQ(told.calls, (std::vector<std::string>{"changed a", "complete " + std::to_string(result)}));
        EXPECT_EQ(input.keySink, nullptr);
        EXPECT_EQ(told.references, 1) << "the callback was let go";
        EXPECT_EQ(other->referenceCount, 1) << "only the caller's reference is left";
        other->release();
    }
}

TEST(WaylandKeyListener, KeysGoToTheCallbackUntilEscapeAndCopyIsNoKey)
{
    InputDispatch input;
    EditCallback callback;
    auto* listener = new WaylandKeyListener(nullptr, &input);
    listener->showAsync(static_cast<vorn::api::IKeyListenerCallback*>(&callback));
    ASSERT_EQ(input.keySink, listener);
    listener->onRawKey('a', 'a', 0, true);
    listener->onRawKey('a', 'a', 0, false);
    listener->onRawKey(Left, 0, flagShift, true);
    // Control with c calls copy in place of onKeyDown, and its release is swallowed as well: the
    // expected log has no "up 99".
    listener->onRawKey('c', 3, flagControl, true);
    listener->onRawKey('c', 3, flagControl, false);
    listener->onRawKey('X', 0x18, flagControl, true);
    listener->onRawKey('v', 0x16, flagControl, true); // an empty clipboard pastes nothing
    // Escape is not passed on as a key; it ends the listener with -3, and the b after it goes
    // nowhere.
    listener->onRawKey(Escape, 0x1b, 0, true);
    listener->onRawKey('b', 'b', 0, true);
    // 65361 is the Left keysym 0xff51 in decimal, and 65536 is the shift flag handed through
    // unchanged.
    EXPECT_EQ(callback.calls, (std::vector<std::string>{"down 97 0", "up 97", "down 65361 65536", "copy", "cut",
                                                        "lost -3"}));
    EXPECT_EQ(input.keySink, nullptr);
    EXPECT_EQ(callback.references, 1);
    EXPECT_EQ(listener->referenceCount, 1);
    listener->release();
}

// The frame's side, offline: a window object that was never made, with a text format.
class WaylandFrameTextEdit : public testing::Test
{
protected:
    void SetUp() override
    {
        wireTextStack(frame);
        format = createDefaultTextFormat(frame.factory);
        // Without a font there is no text format, and createTextEdit would refuse to make the edit
        // that the tests need.
        if (format.isNull())
            GTEST_SKIP() << "no font";
        frame.textFormat = format.get();
        // There is no real surface here. The address of a plain int gives both fields the same
        // non-null value, so the pointer counts as being over the frame's own surface.
        frame.input.mainSurface = frame.input.pointerFocus = reinterpret_cast<wl_surface*>(&surfaceStorage);
        frame.input.inputClient = &client;
    }
    // The frame only borrows the format. Members are destroyed in reverse order, so format goes
    // before frame, which must not be left with a dangling pointer.
    void TearDown() override { frame.textFormat = nullptr; }

    WaylandTextEdit* createEdit(const vorn::drawing::Rect& rect)
    {
        vorn::api::IUnknown* made = nullptr;
        EXPECT_EQ(frame.createTextEdit(&rect, &made), ReturnCodes::Ok);
        // The cast goes back down through ITextEdit, the branch the returned IUnknown is taken to
        // belong to, before it reaches the concrete class. The caller owns the reference and has
        // to release it.
        return static_cast<WaylandTextEdit*>(static_cast<vorn::api::ITextEdit*>(made));
    }
    void pointer(double x, double y, bool pressed)
    {
        // The position is set directly because the button handler gets no coordinates of its own
        // and has to use the last known ones.
        frame.input.pointerX = x;
        frame.input.pointerY = y;
        InputDispatch::pointerButton(&frame.input, nullptr, 5, 0, 0x110,
                                     pressed ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
    }

    // Declared before frame, which is constructed with it and must be destroyed first.
    Connection offline;
    WaylandToplevel frame{offline};
    vorn::drawing::TextFormat format;
    TestClient client;
    int surfaceStorage = 0;
};

TEST_F(WaylandFrameTextEdit, WithoutATextFormatThereIsNoEdit)
{
    frame.textFormat = nullptr;
    // Starts out non-null so that the check below proves the failing call clears the out pointer.
    vorn::api::IUnknown* made = static_cast<vorn::api::IDrawingClient*>(&client);
    EXPECT_EQ(frame.createTextEdit(nullptr, &made), ReturnCodes::NoSupport);
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(frame.activeTextEdit, nullptr);
}

TEST_F(WaylandFrameTextEdit, APressInsideMovesTheCaretAndAPressOutsideAcceptsAndReachesTheClient)
{
    EditCallback callback;
    WaylandTextEdit* edit = createEdit({100, 50, 300, 74});
    edit->setText("wide words");
    edit->showAsync(static_cast<vorn::api::ITextEditCallback*>(&callback));
    const float upToW = edit->widthOf(6); // "wide w"
    // The text starts 3 to the right of the edit's left edge. One more unit lands just behind the
    // sixth character, so the nearest caret position is 6.
    pointer(100 + 3 + upToW + 1, 60, true);
    pointer(100 + 3 + upToW + 1, 60, false);
    EXPECT_EQ(edit->caret, 6);
    EXPECT_EQ(edit->anchor, 6);
    // One unit outside the left edge at 100. The same press has to end the edit with 0 and then go
    // on to the client.
    pointer(99, 60, true); // left of the edit
    EXPECT_EQ(edit->caret, 6);
    EXPECT_EQ(client.count("down"), 1u) << "the press outside still reaches the client";
    EXPECT_EQ(callback.calls, std::vector<std::string>{"complete 0"});
    EXPECT_EQ(frame.activeTextEdit, nullptr);
    // The hook is what steers presses to the edit; left in place after the end, it would keep
    // catching events meant for the client.
    EXPECT_FALSE(frame.input.pointerHook);
    EXPECT_EQ(client.count("up"), 0u) << "the release inside went to the edit";
    EXPECT_EQ(edit->referenceCount, 1);
    edit->release();
}

TEST_F(WaylandFrameTextEdit, ANewEditOrAKeyListenerEndsTheShownEditAndAnEditStopsAListener)
{
    EditCallback first, second, listening;
    WaylandTextEdit* one = createEdit({0, 0, 100, 20});
    one->showAsync(static_cast<vorn::api::ITextEditCallback*>(&first));
    // Creating the second edit is enough to end the first; the check comes before the second one
    // is shown.
    WaylandTextEdit* two = createEdit({0, 0, 100, 20});
    EXPECT_EQ(first.calls, std::vector<std::string>{"complete 0"});
    EXPECT_EQ(frame.activeTextEdit, two);
    two->showAsync(static_cast<vorn::api::ITextEditCallback*>(&second));

    vorn::api::IUnknown* made = nullptr;
    ASSERT_EQ(frame.createKeyListener(nullptr, &made), ReturnCodes::Ok);
    auto* listener = static_cast<vorn::api::IKeyListener*>(made);
    listener->showAsync(static_cast<vorn::api::IKeyListenerCallback*>(&listening));
    EXPECT_EQ(second.calls, std::vector<std::string>{"complete 0"});
    EXPECT_EQ(frame.activeTextEdit, nullptr);

    WaylandTextEdit* three = createEdit({0, 0, 100, 20});
    three->showAsync(static_cast<vorn::api::ITextEditCallback*>(&second));
    // A listener that is pushed aside reports the same -3 as one left by Escape, whereas a
    // displaced edit completes with 0.
    EXPECT_EQ(listening.calls, std::vector<std::string>{"lost -3"});
    for (vorn::api::IUnknown* object : std::initializer_list<vorn::api::IUnknown*>{
             static_cast<vorn::api::ITextEdit*>(one), static_cast<vorn::api::ITextEdit*>(two), listener})
        object->release();
    // The third edit still holds the second callback, so it has to end before the references are
    // counted.
    three->onRawKey(Escape, 0, 0, true);
    three->release();
    EXPECT_EQ(first.references, 1);
    EXPECT_EQ(second.references, 1);
    EXPECT_EQ(listening.references, 1);
}

TEST_F(WaylandFrameTextEdit, IsDrawnOverTheClientInItsColoursWithTheCaretAtTheTextOrigin)
{
    WaylandTextEdit* edit = createEdit({20, 10, 220, 40});
    edit->setText("abc");
    const vorn::drawing::SizeL pixels{240, 50};
    std::vector<uint8_t> bytes(static_cast<size_t>(pixels.width * pixels.height * 4));
    // Renders straight into memory with 4 bytes per pixel and rows of 240 * 4 = 960 bytes. The
    // edit is passed in explicitly, so it need not have been shown.
    ASSERT_TRUE(WaylandFrameBase::renderFrame(frame.factory, client, 1.0f, pixels, bytes.data(), pixels.width * 4,
                                              {0, 0, pixels.width, pixels.height}, edit));
    auto at = [&](int x, int y) {
        const uint8_t* p = bytes.data() + (y * pixels.width + x) * 4;
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    // Draws the colour through the same renderer and reads it back, so the comparison holds
    // whatever conversion or channel order the frame applies.
    auto screen = [&](const vorn::drawing::Color& c) {
        std::vector<uint8_t> one(8 * 8 * 4);
        struct Fill final : vorn::api::IDrawingClient
        {
            vorn::drawing::Color color;
            ReturnCode queryInterface(const vorn::api::Guid*, void**) override { return ReturnCodes::NoSupport; }
            // The object lives on the stack, so counting is pointless and the count stays at 1.
            int32_t addRef() override { return 1; }
            int32_t release() override { return 1; }
            ReturnCode setHost(vorn::api::IUnknown*) override { return 0; }
            ReturnCode measure(const vorn::drawing::Size*, vorn::drawing::Size*) override { return 0; }
            ReturnCode arrange(const vorn::drawing::Rect*) override { return 0; }
            ReturnCode render(vorn::drawing::api::IDeviceContext* context) override { return context->clear(&color); }
            ReturnCode getClipArea(vorn::drawing::Rect*) override { return 0; }
        } fill;
        fill.color = c;
        WaylandFrameBase::renderFrame(frame.factory, fill, 1.0f, {8, 8}, one.data(), 32, {0, 0, 8, 8});
        // Pixel 36 is row 4, column 4 of the 8 by 8 image, well away from its borders.
        return std::array<int, 3>{one[4 * 36], one[4 * 36 + 1], one[4 * 36 + 2]};
    };
    // Allows a difference of 1 per channel for rounding.
    auto near = [](std::array<int, 3> got, std::array<int, 3> want) {
        for (int i = 0; i < 3; ++i)
            if (std::abs(got[i] - want[i]) > 1)
                return false;
        return true;
    };
    EXPECT_TRUE(near(at(5, 5), screen(client.fill))) << "the client is drawn below";
    EXPECT_TRUE(near(at(210, 35), screen(WaylandTextEdit::backgroundColor)));
    // The outline straddles the edge: half border over the background.
    const auto background = screen(WaylandTextEdit::backgroundColor), border = screen(WaylandTextEdit::borderColor);
    // One point on each side. Right and bottom are exclusive, so the last column inside the edit
    // is 219 and the last row is 39.
    for (const auto& [x, y] : {std::pair{20, 25}, std::pair{219, 25}, std::pair{100, 10}, std::pair{100, 39}})
        for (int i = 0; i < 3; ++i) {
            EXPECT_GT(at(x, y)[i], std::min(background[i], border[i])) << x << "," << y;
            EXPECT_LT(at(x, y)[i], std::max(background[i], border[i])) << x << "," << y;
        }
    // The samples below sit close to both ends of the selection, which needs text of some width to
    // be meaningful.
    const float all = edit->widthOf(3);
    ASSERT_GT(all, 10.0f);
    EXPECT_TRUE(near(at(23, 12), screen(WaylandTextEdit::selectionColor))) << "the whole text is selected";
    EXPECT_TRUE(near(at(static_cast<int>(23 + all) - 1, 38), screen(WaylandTextEdit::selectionColor)));
    // Three past the end of the text also clears the caret, which is 1.5 wide and stands there
    // after setText.
    EXPECT_TRUE(near(at(static_cast<int>(23 + all) + 3, 20), background));

    // The caret: 1.5 wide at the text origin (left + 3), from top + 2 to bottom - 2.
    edit->setText("");
    // Empty text has no selection, so the caret is all that is drawn over the background.
    ASSERT_TRUE(WaylandFrameBase::renderFrame(frame.factory, client, 1.0f, pixels, bytes.data(), pixels.width * 4,
                                              {0, 0, pixels.width, pixels.height}, edit));
    // From 23 to 24.5 the caret fills column 23 and half of column 24, so the checks take 23 as
    // solid and 22 and 25 as background. Its rows run from 12 to 37, which leaves 11 and 38 clear.
    EXPECT_TRUE(near(at(23, 20), screen(WaylandTextEdit::textColor)));
    EXPECT_TRUE(near(at(23, 12), screen(WaylandTextEdit::textColor)));
    EXPECT_TRUE(near(at(23, 11), background));
    EXPECT_TRUE(near(at(23, 38), background));
    EXPECT_TRUE(near(at(22, 20), background));
    EXPECT_TRUE(near(at(25, 20), background));
    // The edit was never shown and has no callback, yet it still has to be ended before the test
    // drops its own reference.
    edit->finish(ReturnCodes::Ok);
    edit->release();
}

} // namespace
} // namespace vorn::wayland
