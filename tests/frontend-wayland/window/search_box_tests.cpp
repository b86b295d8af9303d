/*
 * Tests a search box against a host double that stands in for the window. A press makes the box
 * ask the host for a text edit, and the tests then play that edit's part by calling its callback
 * with changed text and a final result. What the box reports through onTextChanged collects in a
 * vector, so both the text and the number of calls can be checked. The box has to be made before
 * use and an edit opened before anything is typed.
 */
#include "frontend-wayland/window/InputFlags.h"
#include "frontend-wayland/window/WaylandSearchBox.h"
#include "widget_fixture.h"

#include <algorithm>
#include <string>
#include <vector>

namespace vorn::wayland {
namespace {

using vorn::drawing::Rect;

// The box is built by make rather than the constructor, since only some tests need a text format.
// A test may release it early if it then clears the pointer.
class SearchBoxTest : public WidgetTest
{
protected:
    // 200 x 26 at (10, 20): the cross is centred at (197, 33), its hit area x 188 .. 206.
    void make(vorn::drawing::api::ITextFormat* format = nullptr)
    {
        box = new WaylandSearchBox(format);
        box->setHost(static_cast<vorn::api::IDrawingHost*>(&host));
        box->onTextChanged = [this](const std::string& t) { reports.push_back(t); };
        const Rect at{10, 20, 210, 46};
        box->arrange(&at);
    }
    ~SearchBoxTest() override
    {
        if (box != nullptr)
            box->release();
    }
    /// The callback the open text edit reports to.
    vorn::api::ITextEditCallback* edit()
    {
        vorn::api::ITextEditCallback* callback = nullptr;
        // Needs an edit that is already open: host.textEdit is dereferenced unchecked.
        host.textEdit->callback->queryInterface(&vorn::api::ITextEditCallback::guid,
                                                reinterpret_cast<void**>(&callback));
        callback->release();  // the text edit's own reference keeps it
        return callback;
    }
    // Each call passes the whole text so far, not just the new character. Starting from "x",
    // typing "abc" sends "xa", "xab" and "xabc".
    void type(const std::string& typed)
    {
        std::string sofar = box->text;
        for (char c : typed)
            edit()->onChanged((sofar += c).c_str());
    }

    WaylandSearchBox* box = nullptr;
    std::vector<std::string> reports;
};

TEST_F(SearchBoxTest, APressOpensTheEditOverTheFieldWithTheText)
{
    make();
    box->text = "osc";
    box->onPointerDown({50, 30}, flagRight);
    ASSERT_NE(host.textEdit, nullptr);
    // The edit covers the field, which is inset by 4 at the sides and 3 above and below: 10 + 4,
    // 20 + 3, 210 - 4, 46 - 3.
    EXPECT_EQ(host.lastRect.left, 14.0f);
    EXPECT_EQ(host.lastRect.top, 23.0f);
    EXPECT_EQ(host.lastRect.right, 206.0f);
    EXPECT_EQ(host.lastRect.bottom, 43.0f);
    EXPECT_EQ(host.textEdit->text, "osc");
    EXPECT_TRUE(box->editing);

    auto* first = host.textEdit;
    // A second press must not replace the open edit, or text typed into it could be lost.
    box->onPointerDown({50, 30}, flagLeft);  // already editing
    EXPECT_EQ(host.textEdit, first);
}

TEST_F(SearchBoxTest, TypingReportsEveryChangeAndCancellingPutsTheTextBack)
{
    make();
    box->text = "x";
    box->onPointerDown({50, 30}, flagLeft);
    type("abc");
    EXPECT_EQ(reports, (std::vector<std::string>{"xa", "xab", "xabc"}));
    // A negative result cancels: the text from before the edit returns and is reported as a fourth
    // change, so listeners don't keep filtering by "xabc".
    edit()->onComplete(-1);
    EXPECT_EQ(box->text, "x");
    EXPECT_EQ(reports.back(), "x");
    EXPECT_EQ(reports.size(), 4u);
    EXPECT_FALSE(box->editing);

    box->onPointerDown({50, 30}, flagLeft);  // a new edit may open now
    type("y");
    edit()->onComplete(0);
    EXPECT_EQ(box->text, "xy");
    EXPECT_EQ(reports.size(), 5u);  // confirming adds no call

    box->onPointerDown({50, 30}, flagLeft);
    // A null text counts as an empty one.
    edit()->onChanged(nullptr);
    EXPECT_EQ(box->text, "");
}

TEST_F(SearchBoxTest, TheCrossClearsAtOnceButOnAnEmptyBoxOpensTheEdit)
{
    make();
    box->text = "filter";
    // x 195 lies in the cross's hit area. With text there the press clears it, reports once and
    // opens no edit; the same press on the empty box opens the edit and reports nothing.
    box->onPointerDown({195, 33}, flagLeft);
    EXPECT_EQ(box->text, "");
    EXPECT_EQ(reports, std::vector<std::string>{""});
    EXPECT_EQ(host.textEdit, nullptr);
    EXPECT_FALSE(host.invalidated.empty());

    box->onPointerDown({195, 33}, flagLeft);
    EXPECT_NE(host.textEdit, nullptr);
    EXPECT_EQ(reports.size(), 1u);
}

TEST_F(SearchBoxTest, WithoutADialogHostAPressDoesNothing)
{
    make();
    // The host now offers no dialogs, so the box can't get an edit and must not be left marked as
    // editing.
    host.offersDialogs = false;
    box->onPointerDown({50, 30}, flagLeft);
    EXPECT_FALSE(box->editing);
    EXPECT_EQ(host.textEdit, nullptr);
}

TEST_F(SearchBoxTest, AnEditOutlivingItsBoxCallsNothing)
{
    make();
    box->onPointerDown({50, 30}, flagLeft);
    auto* callback = edit();
    // The host's edit still holds the callback, which therefore outlives the box. Late calls must
    // return 0 without reaching the freed box or its listener.
    box->release();
    // Cleared so that the destructor doesn't release the box a second time.
    box = nullptr;
    EXPECT_EQ(callback->onChanged("late"), 0);
    EXPECT_EQ(callback->onComplete(-1), 0);
    EXPECT_TRUE(reports.empty());
}

TEST_F(SearchBoxTest, DrawsFieldPlaceholderTextAndCross)
{
    ASSERT_NE(textFormat(), nullptr);
    make(textFormat());
    // Glyph edges blend into the field, but the brightest green found tells which colour the text
    // was drawn in. The scan stops at x 185, short of the cross.
    auto brightestInText = [&] {
        float best = 0;
        for (int y = 24; y < 43; ++y)
            for (int x = 20; x < 186; ++x)
                best = std::max(best, pixel(x, y).g);
        return best;
    };
    draw(*box, 220, 50);
    EXPECT_TRUE(hasColor(11, 21, WaylandSearchBox::backgroundColor));
    EXPECT_TRUE(hasColor(15, 24, WaylandSearchBox::fieldColor));
    EXPECT_NEAR(brightestInText(), WaylandSearchBox::dimColor.g, 0.02f);
    EXPECT_TRUE(hasColor(197, 33, WaylandSearchBox::fieldColor));  // no cross on an empty box

    box->text = "osc";
    // A move over the box is enough to turn on the hover colour; no button is needed.
    box->onPointerMove({50, 30}, 0);
    draw(*box, 220, 50);
    EXPECT_TRUE(hasColor(15, 24, WaylandSearchBox::hoverFieldColor));
    EXPECT_NEAR(brightestInText(), WaylandSearchBox::textColor.g, 0.02f);
    EXPECT_TRUE(hasColor(197, 33, WaylandSearchBox::dimColor));
    EXPECT_TRUE(hasColor(197, 29, WaylandSearchBox::hoverFieldColor));  // between the strokes

    // Hover is switched off first, so that the plain field colour is expected again below.
    box->setHover(false);
    box->text.clear();
    box->onPointerDown({50, 30}, flagLeft);
    draw(*box, 220, 50);
    EXPECT_TRUE(hasColor(15, 24, WaylandSearchBox::fieldColor));
    EXPECT_LT(brightestInText(), WaylandSearchBox::fieldColor.g + 0.01f);  // editing an empty text shows nothing
}

} // namespace
} // namespace vorn::wayland
