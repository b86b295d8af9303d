#pragma once
// A feedback loop among the GUI connections of computing GUI modules: one pair
// of pins (upstream output, downstream input) per connection, first the one on
// which the loop was found, then back along the search path.

#include "app/FeedbackPinUi.h"
#include "editor/Presenter.h"

#include <list>

namespace MV2 {

class FeedbackTraceUi {
public:
    FeedbackTraceUi() = default;
    // The pairs refer to pins this trace holds.
    FeedbackTraceUi(const FeedbackTraceUi&) = delete;
    FeedbackTraceUi& operator=(const FeedbackTraceUi&) = delete;

    /// Adds one connection after the others. // [GUI thread]
    void append(feedbackPinUi upstream, feedbackPinUi downstream) {
        feedbackPinUi& from = pins_.emplace_back(std::move(upstream));
        feedbackPinUi& to = pins_.emplace_back(std::move(downstream));
        loop_.emplace_back(from, to);
    }
    /// The pairs as the presenter takes them; valid while the trace lives. // [GUI thread]
    FeedbackLoop& loop() noexcept { return loop_; }

private:
    std::list<feedbackPinUi> pins_;  // a list: its elements never move
    FeedbackLoop loop_;
};

}  // namespace MV2
