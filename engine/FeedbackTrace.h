#pragma once

// The wires of a feedback loop found while building the graph, for the report
// to the user. Thrown out of the graph build; the runtime catches it.

#include <cstdint>
#include <list>
#include <string>
#include <utility>

class UPlug;

/// One end of a wire on the loop.
struct feedbackPin
{
    feedbackPin() = default;
    /// The pin's module handle, pin index and the module's debug name. // [thread that builds the graph]
    explicit feedbackPin(UPlug* pin);

    int32_t moduleHandle = -1;
    int32_t pinIndex = -1;
    std::wstring debugName;
};

struct FeedbackTrace
{
    /// Loop found while numbering modules.
    static constexpr int32_t loopWhileSorting = 1;
    /// Voice signal reaching a polyphonic source again.
    static constexpr int32_t polyphonicLoop = 3;

    explicit FeedbackTrace(int32_t why = loopWhileSorting) : reason(why) {}

    /// Appends the wire (a, b). // [thread that builds the graph]
    void AddLine(UPlug* a, UPlug* b);
    /// No effect. // [any thread]
    void DebugDump() const {}

    std::list<std::pair<feedbackPin, feedbackPin>> lines;
    unsigned count = 0;
    int32_t reason;
};
