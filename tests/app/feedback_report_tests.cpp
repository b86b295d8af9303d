/*
 * Checks how the application reports a feedback path: the text on stdout, the flags on the modules
 * and the kept list of handles. The fixture opens a document whose modules 8, 9 and 10 are wired
 * in a ring. One test lets a run find that loop, while the others pass a trace or a list of pin
 * pairs straight to the reporting calls.
 */
#include <gtest/gtest.h>

#include "app_fixture.h"
#include "document/CLine2.h"
#include "document/CUG.h"
#include "engine/FeedbackTrace.h"

namespace
{
constexpr const char* kHelpLine = "\nSee 'Tutorials - Tricks and Traps' in the Help File <F1>.\n";

class FeedbackReport : public AppTest
{
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        app->headless = true;
        start();
        // A to B to C and back to A.
        open(writeDocument("loop.morvalent", oscillator(8) + oscillator(9, 100) + oscillator(10, 200),
                           wire(20, 8, 9) + wire(21, 9, 10) + wire(22, 10, 8)));
    }

    CUG* module(int handle)
    {
        // The cast gives null for an object that is not a CUG, and callers dereference the result
        // unchecked, so pass only handles of live modules.
        return dynamic_cast<CUG*>(app->Document()->handleOwner()->HandleToObjectWithNull(handle));
    }

    // Returns a copy, so a list taken earlier stays as it was when a later run changes the
    // highlights.
    std::vector<int32_t> kept() { return app->highlightedModules; }
};
} // namespace

TEST_F(FeedbackReport, ALoopFoundByTheEngineIsHighlightedShownAndExplained)
{
    testing::internal::CaptureStdout();
    app->OnRunPlay();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(std::string("This patch contains a FEEDBACK path (highlighted in red).  Please remove, or "
                                   "consider using a 'Feedback' module.") +
                       kHelpLine),
              std::string::npos)
        << out;
    const std::vector<int32_t> path = kept();
    // Three modules plus the starting one repeated at the end make four entries.
    ASSERT_EQ(path.size(), 4u);
    EXPECT_EQ(path.front(), path.back()); // the loop is closed
    for (int handle : {8, 9, 10})
        EXPECT_EQ(module(handle)->highlightFlags & 1, 1) << handle;
    EXPECT_TRUE(module(path.back())->selected); // the path is shown

    // Broken loop: the next run clears the red path.
    for (CDocOb* child : std::list<CDocOb*>(app->Document()->root()->childList()))
    {
        // Wire 22 runs from 10 back to 8, so deleting it opens the ring. The loop walks a copy of
        // the child list, so a deletion cannot invalidate its iterator.
        if (child->handle == 22)
            child->OnDelete();
    }
    testing::internal::CaptureStdout();
    app->OnRunPlay();
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(app->SynthRunning());
    EXPECT_TRUE(kept().empty());
    for (int handle : {8, 9, 10})
        EXPECT_EQ(module(handle)->highlightFlags, 0) << handle;
}

TEST_F(FeedbackReport, PolyphonicPathTextEvenWhenNothingResolves)
{
    FeedbackTrace trace(FeedbackTrace::polyphonicLoop);
    feedbackPin gone;
    // The document holds only handles 8 to 10 and 20 to 22, so 4444 matches nothing.
    gone.moduleHandle = 4444;
    trace.lines.emplace_back(gone, gone);
    testing::internal::CaptureStdout();
    app->reportFeedbackError(trace);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              std::string("This patch contains a Polyphonic path between two MIDI-CVs (or similar).  Please remove.") +
                  kHelpLine);
    EXPECT_TRUE(kept().empty());
}

TEST_F(FeedbackReport, AGuiLoopKeepsItsHighlightThroughARunAndADeletedModuleIsDropped)
{
    MV2::feedbackPinUi a{8, 0, "A"}, b{9, 0, "B"}, c{10, 0, "C"};
    // The pairs hold references, so a, b and c must outlive the list.
    std::list<std::pair<MV2::feedbackPinUi&, MV2::feedbackPinUi&>> loop{{a, b}, {b, c}, {c, a}};
    testing::internal::CaptureStdout();
    app->reportFeedbackErrorUi(loop);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("FEEDBACK path (highlighted in red)"), std::string::npos);
    // A GUI loop sets bit 2, apart from the bit 1 checked for an engine loop.
    EXPECT_EQ(module(9)->highlightFlags & 2, 2);

    app->ApplyHighlights(-2, nullptr); // what a run does first
    EXPECT_EQ(kept().size(), 4u);

    module(9)->OnDelete();
    app->ApplyHighlights(-2, nullptr);
    const std::vector<int32_t> left = kept();
    EXPECT_EQ(std::count(left.begin(), left.end(), 9), 0);
    // Closing the document forgets the handles: they would name objects of the next one.
    app->CloseDoc();
    EXPECT_TRUE(kept().empty());
}
