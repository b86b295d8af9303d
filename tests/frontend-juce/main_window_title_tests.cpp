// The main window's title and the message boxes the application defers.

#include "frontend-juce/MainWindowTitle.h"
#include "host_test_support.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <vector>

using morvalent::juce_frontend::mainWindowTitle;
using morvalent::juce_frontend::postMessageBox;
using host_test::alertsOnScreen;

namespace {

// An empty title must not leave a dangling separator: L"" gives "Morvalent", while L"song" gives
// "song - Morvalent".
TEST(WindowTitle, UntitledShowsTheProgramNameATitledDocumentComesFirst) {
    EXPECT_EQ(mainWindowTitle(L""), "Morvalent");
    EXPECT_EQ(mainWindowTitle(L"song"), "song - Morvalent");
    EXPECT_EQ(mainWindowTitle(L"my song \u00e9"), juce::String(L"my song \u00e9 - Morvalent"));
}

TEST(DeferredMessage, ShowsLaterWithTheTextAndOneOkWhateverWasAsked) {
    REQUIRE_DISPLAY();
    host_test::pump();
    // A box left open by an earlier test would break the count of one further down.
    ASSERT_TRUE(alertsOnScreen().empty());

    std::wstring text = L"Module file missing";
    postMessageBox(text.c_str());
    // The box appears only after this assignment, so it can show the first text only if the call
    // took its own copy; a kept pointer would now read other characters.
    text = L"overwritten";
    EXPECT_TRUE(alertsOnScreen().empty()) << "the box must not show inside the call";

    host_test::pumpFor(100);
    const auto alerts = alertsOnScreen();
    ASSERT_EQ(alerts.size(), 1u);
    juce::AlertWindow* alert = alerts.front();
    EXPECT_EQ(alert->getName(), "Morvalent");
    EXPECT_EQ(alert->getDescription(), "Morvalent. Module file missing");
    EXPECT_EQ(alert->getAlertType(), juce::MessageBoxIconType::InfoIcon);
    ASSERT_EQ(alert->getNumButtons(), 1);
    EXPECT_EQ(host_test::buttonTexts(*alert), juce::StringArray("OK"));

    // Closing is finished through the message loop, hence the pumping before the screen is
    // checked; the box must be gone before another test starts.
    alert->exitModalState(0);
    host_test::pumpFor(50);
    EXPECT_TRUE(alertsOnScreen().empty());
}

}  // namespace
