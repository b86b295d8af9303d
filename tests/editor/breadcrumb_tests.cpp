/*
 * Tests a breadcrumb strip by building a small container tree, pointing the bar at it and reading
 * back what a recording context was asked to draw. A test sets the viewed container, which
 * rebuilds the trail of handles, then renders, which lays out the clickable zones; clicks and hit
 * tests depend on both steps having run in that order. Navigation is only recorded by a callback,
 * so the bar stays on its old view until the test moves it. The theme mode is shared storage
 * outside the fixture, so tests change it through a scoped guard.
 */
#include <gtest/gtest.h>

#include "document/document_fixture.h"
#include "editor/BreadcrumbBar.h"
#include "foundation/conversion.h"
#include "uikit/builders.h"
#include "uikit/host_doubles.h"
#include "uikit/recording_context.h"

#include <string>
#include <vector>

namespace {

using vorn::drawing::Rect;

// The UTF-8 bytes of U+203A, the form in which the recorded texts hold the separator.
const std::string kSeparator = "\xE2\x80\xBA";

// Sets the shared theme mode for one scope and puts the previous value back on exit. The object
// needs a name: an unnamed temporary would restore the mode at the end of its own statement.
struct ThemeMode {
    explicit ThemeMode(int mode) : saved(vorn::ui::themeModeStorage()) { vorn::ui::themeModeStorage() = mode; }
    ~ThemeMode() { vorn::ui::themeModeStorage() = saved; }
    int saved;
};

/// A picture of a fixed size that counts its references.
class Picture final : public vorn::drawing::api::IBitmap {
public:
    vorn::ReturnCode queryInterface(const vorn::api::Guid*, void** out) override {
        *out = nullptr;
        return -2;
    }
    std::int32_t addRef() override { return ++count; }
    // Never deletes, so a test can keep the picture on the stack and still read the count after
    // others have let go.
    std::int32_t release() override { return --count; }
    vorn::ReturnCode getFactory(vorn::drawing::api::IFactory**) override { return -2; }
    vorn::ReturnCode getSizeU(vorn::drawing::SizeU* size) override {
        *size = {160, 96};
        return 0;
    }
    vorn::ReturnCode lockPixels(vorn::drawing::api::IBitmapPixels**, std::int32_t) override { return -2; }
    int count = 1;
};

/// Root › Synth › {Voice, Filter}, a bar pointed at the document as the window does it.
class BreadcrumbTest : public DocumentTest {
protected:
    BreadcrumbTest() {
        root->SetName(L"Root");
        synth = add<CContainer>(L"Container", root);
        synth->SetName(L"Synth");
        voice = add<CContainer>(L"Container", synth);
        voice->SetName(L"Voice");
        filter = add<CContainer>(L"Container", synth);
        filter->SetName(L"Filter");
        bar->document = &doc;
        // This value is handed on to the thumbnail provider as its type argument.
        bar->viewType = 256;
        // Records the request without changing the view, so a test can tell what a click does from
        // what the window would do afterwards.
        bar->onNavigate = [this](CContainer* c) { navigations.push_back(c); };
        const Rect strip{0, 0, 800, 52};
        bar->arrange(&strip);
    }
    ~BreadcrumbTest() override {
        // The bar holds its host uncounted, so the pointer is cleared before the fixture gives up
        // the reference it has had since `new`.
        bar->setHost(nullptr);
        bar->release();
    }
    /// What the window does when it opens a view of `c`.
    void show(CContainer* c) {
        bar->currentHandle = c != nullptr ? c->handle : -1;
        bar->rebuildTrail();
    }
    void paint() {
        // Drops only the recorded calls. What the factory has recorded stays, so font lookups add
        // up over several renders.
        context.calls.clear();
        bar->render(&context);
    }
    std::vector<std::string> trailNames() {
        std::vector<std::string> names;
        for (int32_t h : bar->trail) {
            auto* c = dynamic_cast<CContainer*>(doc.handleOwner()->HandleToObjectWithNull(h));
            // A handle that no longer resolves to a container shows up as "?", so a stale crumb
            // fails the comparison instead of crashing the test.
            names.push_back(c ? WStringToUtf8(c->GetName()) : "?");
        }
        return names;
    }
    /// The colour each text was drawn with, by text.
    float alphaOf(const std::string& text) {
        // Returns at the first match, so for the separator, which is drawn several times, only the
        // first one is checked.
        for (const auto& call : context.of("drawTextU"))
            if (call.text == text)
                return call.colour.a;
        ADD_FAILURE() << "not drawn: " << text;
        // No real alpha is negative, so the caller's comparison fails as well.
        return -1;
    }

    CContainer* synth = nullptr;
    CContainer* voice = nullptr;
    CContainer* filter = nullptr;
    MV2::BreadcrumbBar* bar = new MV2::BreadcrumbBar;
    std::vector<CContainer*> navigations;
    recording::Context context;
};

TEST_F(BreadcrumbTest, ShowsThePathWithTheViewedCrumbInFullColour) {
    ThemeMode light(1);
    show(voice);
    paint();

    EXPECT_EQ(trailNames(), (std::vector<std::string>{"Root", "Synth", "Voice"}));
    EXPECT_EQ(context.texts(), (std::vector<std::string>{"Root", kSeparator, "Synth", kSeparator, "Voice"}));
    EXPECT_FLOAT_EQ(alphaOf("Voice"), 1.0f);
    EXPECT_FLOAT_EQ(alphaOf("Root"), 0.55f);
    EXPECT_FLOAT_EQ(alphaOf("Synth"), 0.55f);
    EXPECT_FLOAT_EQ(alphaOf(kSeparator), 0.55f);

    // Name crumbs are 104 wide; separators take 14 and belong to no crumb.
    ASSERT_EQ(bar->zones.size(), 3u);
    // Starting from the margin of 8: 8 + 104 + 14 = 126, and 126 + 104 + 14 = 244.
    const float starts[] = {8, 126, 244};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(bar->zones[i].x0, starts[i]);
        EXPECT_FLOAT_EQ(bar->zones[i].x1, starts[i] + 104);
        EXPECT_EQ(bar->zones[i].handle, bar->trail[i]);
    }
    const auto texts = context.of("drawTextU");
    const Rect name = texts[2].rect;  // Synth: 96 wide, the row 7 in from top and bottom
    EXPECT_FLOAT_EQ(name.left, 126);
    EXPECT_FLOAT_EQ(name.right, 222);
    EXPECT_FLOAT_EQ(name.top, 7);
    EXPECT_FLOAT_EQ(name.bottom, 45);
    // The separator fills the gap from 112 to 126 and reaches the bottom of the strip at 52,
    // unlike the names, which stop at 45.
    const Rect separator = texts[1].rect;
    EXPECT_FLOAT_EQ(separator.left, 112);
    EXPECT_FLOAT_EQ(separator.right, 126);
    EXPECT_FLOAT_EQ(separator.bottom, 52);
    for (const auto& t : texts)
        EXPECT_EQ(t.options, 2) << t.text;

    // The family list falls back to the factory's "Arial", centred and unwrapped.
    EXPECT_EQ(context.factory.familiesAsked, (std::vector<std::string>{"Selawik", "Segoe UI", "Arial"}));
    ASSERT_NE(context.factory.lastFormat, nullptr);
    EXPECT_FLOAT_EQ(context.factory.lastFormat->size, 8.67f);
    EXPECT_EQ(context.factory.lastFormat->alignment, 2);
    EXPECT_EQ(context.factory.lastFormat->wrapping, 1);
    // Three families were asked for by the first render; a count still at three after this one
    // means the format was reused.
    paint();
    EXPECT_EQ(context.factory.familiesAsked.size(), 3u) << "the format is made once";
}

TEST_F(BreadcrumbTest, ThemeIsReadAtEveryRender) {
    show(voice);
    struct Case {
        int mode;
        float background;
        float text;
    };
    // Going light, dark and light again on one bar would expose colours kept from an earlier
    // render.
    for (const Case& c : {Case{1, 0.745404f, 0.005605f}, Case{0, 0.039546f, 0.854993f}, Case{1, 0.745404f, 0.005605f}}) {
        SCOPED_TRACE(c.mode);
        ThemeMode mode(c.mode);
        paint();
        const auto fills = context.of("fillRectangle");
        ASSERT_EQ(fills.size(), 1u);
        EXPECT_NEAR(fills[0].colour.r, c.background, 1e-5);
        EXPECT_NEAR(fills[0].colour.b, c.background, 1e-5);
        EXPECT_FLOAT_EQ(fills[0].rect.right, 800);
        EXPECT_FLOAT_EQ(fills[0].rect.bottom, 52);
        const auto texts = context.of("drawTextU");
        ASSERT_EQ(texts.back().text, "Voice");
        EXPECT_NEAR(texts.back().colour.g, c.text, 1e-5);
        EXPECT_FLOAT_EQ(texts.back().colour.a, 1.0f);
    }
}

TEST_F(BreadcrumbTest, SteppingUpKeepsTheDeeperCrumbsUntilAnotherBranchIsOpened) {
    show(voice);
    paint();
    // 130 falls in the Synth crumb, which spans 126 to 230.
    EXPECT_EQ(bar->onPointerDown({130, 20}, 0x10), 0);
    ASSERT_EQ(navigations, std::vector<CContainer*>{synth});
    EXPECT_EQ(bar->currentHandle, voice->handle) << "the window re-points the bar, not the click";

    // Synth is an ancestor of the deepest container visited, so the trail still runs down to Voice
    // and only the highlight moves.
    show(synth);
    paint();
    EXPECT_EQ(trailNames(), (std::vector<std::string>{"Root", "Synth", "Voice"}));
    EXPECT_FLOAT_EQ(alphaOf("Synth"), 1.0f);
    EXPECT_FLOAT_EQ(alphaOf("Voice"), 0.55f);
    EXPECT_EQ(bar->onPointerDown({250, 20}, 0x10), 0);
    EXPECT_EQ(navigations.back(), voice);

    // Filter is not on the path to Voice, so it becomes the new deepest end and replaces Voice in
    // the trail.
    show(filter);
    EXPECT_EQ(trailNames(), (std::vector<std::string>{"Root", "Synth", "Filter"}));
    show(root);
    EXPECT_EQ(trailNames(), (std::vector<std::string>{"Root", "Synth", "Filter"}));
}

TEST_F(BreadcrumbTest, ClicksHitCrumbsFromTheirLeftEndUpToButNotIncludingTheirRightEnd) {
    show(voice);
    EXPECT_EQ(bar->onPointerDown({50, 20}, 0x10), -1) << "before the first render there are no zones";
    paint();
    struct Case {
        float x;
        int result;
        CContainer* navigatesTo;
    };
    for (const Case& c : {Case{4, -1, nullptr},      // the left margin
                          Case{8, 0, root},          // a crumb's x0
                          Case{112, -1, nullptr},    // its x1: the separator
                          Case{120, -1, nullptr},    // inside the separator
                          Case{229.9f, 0, synth},
                          Case{300, 0, nullptr},     // the viewed crumb
                          Case{348, -1, nullptr}}) { // past the last crumb
        SCOPED_TRACE(c.x);
        navigations.clear();
        EXPECT_EQ(bar->hitTest({c.x, 500}, 0), c.result) << "the height is not tested";
        EXPECT_EQ(bar->onPointerDown({c.x, 20}, 0x10), c.result);
        EXPECT_EQ(navigations, c.navigatesTo ? std::vector<CContainer*>{c.navigatesTo} : std::vector<CContainer*>{});
    }
    EXPECT_EQ(bar->currentHandle, voice->handle);
}

TEST_F(BreadcrumbTest, StaleCrumbsRebuildTheTrailInsteadOfNavigating) {
    host_doubles::Host window;
    bar->setHost(static_cast<vorn::api::IDrawingHost*>(&window));
    EXPECT_EQ(window.count, 1) << "the bar holds its host without a reference";

    // A deeper crumb that went away disappears at the next render.
    show(voice);
    // Stepping up leaves Voice as a deeper crumb, so deleting it does not touch the viewed
    // container.
    show(synth);
    voice->OnDelete();
    paint();
    EXPECT_EQ(trailNames(), (std::vector<std::string>{"Root", "Synth"}));
    EXPECT_EQ(context.texts(), (std::vector<std::string>{"Root", kSeparator, "Synth"}));

    // Clicked before a render noticed it, a gone crumb repaints the bar.
    show(filter);
    paint();
    // Taken while the zones are fresh; the click below relies on them still describing the deleted
    // crumb.
    const float x = bar->zones.at(2).x0;
    filter->OnDelete();
    // Here the viewed container itself is gone, so the rebuild finds nothing to show: the trail
    // empties and both handles fall back to -1.
    EXPECT_EQ(bar->onPointerDown({x, 20}, 0x10), 0);
    EXPECT_TRUE(navigations.empty());
    EXPECT_TRUE(bar->trail.empty());
    EXPECT_EQ(bar->currentHandle, -1);
    EXPECT_EQ(bar->deepestHandle, -1);
    ASSERT_EQ(window.invalidated.size(), 1u);
    EXPECT_FLOAT_EQ(window.invalidated[0].left, -1);  // the double's mark for null

    paint();
    EXPECT_EQ(context.of("fillRectangle").size(), 1u);
    EXPECT_TRUE(context.texts().empty());
}

TEST_F(BreadcrumbTest, WithoutADocumentOrAResolvableViewOnlyTheBackgroundIsDrawn) {
    // -1 means no view, while 987654 is a handle that resolves to nothing. Both must also reset
    // the deepest handle, although that one still points at a live container.
    for (int32_t handle : {-1, 987654}) {
        SCOPED_TRACE(handle);
        bar->currentHandle = handle;
        bar->deepestHandle = voice->handle;
        bar->rebuildTrail();
        EXPECT_TRUE(bar->trail.empty());
        EXPECT_EQ(bar->currentHandle, -1);
        EXPECT_EQ(bar->deepestHandle, -1);
    }
    show(voice);
    // Removed after a valid trail was built, so it is the render that has to clear it.
    bar->document = nullptr;
    paint();
    EXPECT_TRUE(bar->trail.empty());
    EXPECT_EQ(context.of("fillRectangle").size(), 1u);
    EXPECT_TRUE(context.texts().empty());
    // 10 would lie in the Root crumb if its zone had survived.
    EXPECT_EQ(bar->onPointerDown({10, 20}, 0x10), -1);
}

TEST_F(BreadcrumbTest, WithoutAnyTextFormatOnlyTheBackgroundIsDrawn) {
    // Must come before the first render, because a format once made is kept and the families are
    // not asked for again.
    context.factory.families.clear();
    show(voice);
    paint();
    // Renders again after a failed attempt; the counts below cover this second render alone.
    paint();
    EXPECT_EQ(context.of("fillRectangle").size(), 1u);
    EXPECT_TRUE(context.texts().empty());
    EXPECT_TRUE(bar->zones.empty());
    EXPECT_EQ(bar->onPointerDown({10, 20}, 0x10), -1);
}

TEST_F(BreadcrumbTest, NamesBeyondTheBasicPlaneAreDrawnAsFourByteUtf8) {
    // U+1F3B9 takes two units where wchar_t is 16 bits wide, and the pair has to become one
    // four-byte sequence, not two of three bytes.
    synth->SetName(L"Keys \U0001F3B9");
    show(synth);
    paint();
    EXPECT_EQ(context.texts().back(), "Keys \xF0\x9F\x8E\xB9");
}

TEST_F(BreadcrumbTest, AsksForTheWholeWidthAndFiftyTwoUnits) {
    const vorn::drawing::Size available{640, 480};
    vorn::drawing::Size desired{};
    bar->measure(&available, &desired);
    EXPECT_FLOAT_EQ(desired.width, 640);
    EXPECT_FLOAT_EQ(desired.height, 52);
    void* face = nullptr;
    EXPECT_EQ(bar->queryInterface(&vorn::api::IUnknown::guid, &face), 0);
    // The cast matters: with several interface bases, a pointer to the bar and one to a base may
    // differ in address.
    EXPECT_EQ(face, static_cast<vorn::api::IInputClient*>(bar));
    // Gives back the reference added by the successful query; the refused one below adds none and
    // nulls the output.
    bar->release();
    EXPECT_EQ(bar->queryInterface(&vorn::api::IDrawingHost::guid, &face), -2);
    EXPECT_EQ(face, nullptr);
}

TEST_F(BreadcrumbTest, ThumbnailsAreCachedOnlyWhenTheProviderGivesOne) {
    Picture picture;
    int asked = 0;
    bool give = false;
    bar->thumbnailProvider = [&](CContainer*, int32_t type) {
        ++asked;
        EXPECT_EQ(type, 256);
        if (!give)
            return MV2::BreadcrumbBar::Bitmap();
        // The returned Bitmap takes over this reference without adding its own, which is why the
        // count ends at 2: the picture's initial one and the cache's.
        picture.addRef();
        return MV2::BreadcrumbBar::Bitmap(&picture);
    };
    show(synth);
    EXPECT_TRUE(bar->thumbnailFor(synth).isNull());
    EXPECT_TRUE(bar->thumbnailFor(synth).isNull());
    // An empty answer is not remembered, so both calls reached the provider. With a picture, only
    // the first of two calls does, giving 3 in all.
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(bar->thumbnails.empty());

    give = true;
    EXPECT_FALSE(bar->thumbnailFor(synth).isNull());
    EXPECT_FALSE(bar->thumbnailFor(synth).isNull());
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(picture.count, 2) << "the cache keeps one reference";

    // A picture crumb is five thirds of the row height wide, its name in white on a band.
    give = false;
    paint();
    ASSERT_EQ(bar->zones.size(), 2u);
    // The row height is 52 less 7 above and below, or 38, giving about 63.33; with 8 more, the
    // crumb ends near 197.33.
    const float width = 38 * 1.6666666f;
    EXPECT_FLOAT_EQ(bar->zones[0].x1, 8 + 104);
    EXPECT_FLOAT_EQ(bar->zones[1].x0, 126);
    EXPECT_FLOAT_EQ(bar->zones[1].x1, 126 + width + 8);
    const auto band = context.of("fillRectangle").back();
    EXPECT_FLOAT_EQ(band.colour.a, 0.5f);
    EXPECT_NEAR(band.rect.top, 45 - 11.67f, 1e-4);
    const auto label = context.of("drawTextU").back();
    EXPECT_EQ(label.text, "Synth");
    EXPECT_FLOAT_EQ(label.colour.r, 1.0f);
    EXPECT_FLOAT_EQ(label.colour.a, 1.0f);

    // Released here because the picture and the variables captured by the provider are locals,
    // gone before the fixture's destructor runs. The new bar gives that destructor something to
    // release.
    bar->release();
    bar = new MV2::BreadcrumbBar;
    EXPECT_EQ(picture.count, 1) << "the cache goes with the bar";
}

}  // namespace
