// The processing order of computing GUI modules: upstream modules first, a
// feedback loop shown instead of thrown, and one run of each dirty module per
// repaint.
#include "app/FeedbackPinUi.h"
#include "editor/FeedbackTraceUi.h"
#include "editor/canvas_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

using namespace canvas;

namespace {

/// The computing face; counts nothing, the canvas only asks whether it is there.
struct NullEditor2 final : vorn::api::IEditor2 {
    vorn::ReturnCode queryInterface(const vorn::api::Guid*, void**) override { return vorn::ReturnCodes::NoSupport; }
    // The counts are fixed at 1 and nothing is ever freed, because the single instance is a static
    // object that counted pointers must not destroy.
    std::int32_t addRef() override { return 1; }
    std::int32_t release() override { return 1; }
    vorn::ReturnCode setHost(vorn::api::IUnknown*) override { return 0; }
    vorn::ReturnCode initialize() override { return 0; }
    vorn::ReturnCode setPin(std::int32_t, std::int32_t, std::int32_t, const std::uint8_t*) override { return 0; }
    vorn::ReturnCode notifyPin(std::int32_t, std::int32_t) override { return 0; }
    vorn::ReturnCode process() override { return 0; }
};

// Shared by all computing modules; the face holds no state, so sharing it cannot carry anything
// from one test to another.
NullEditor2 computingFace;

/// A module view whose GUI object computes: `process` notes its name and runs `onProcess`.
class Computing final : public Box {
public:
    // `runs` is kept by reference, so the vector must outlive the module. With `computes` false,
    // `editor2` stays unset, and that is how a module ends up outside the processing order.
    Computing(View& view, std::string moduleName, int moduleHandle, std::vector<std::string>& runs,
              bool computes = true)
        : Box(view, std::move(moduleName), moduleHandle), log(runs) {
        // The title is read from the base's `name` because `moduleName` has already been moved
        // from.
        title = Box::name;
        if (computes)
            editor2 = vorn_sdk::CountedPtr<vorn::api::IEditor2>(&computingFace);
    }
    void process() override {
        // The flag is cleared before the callback runs, so a mark that `onProcess` puts on this
        // same module is not wiped out afterwards.
        dirty = false;
        log.push_back(name);
        if (onProcess)
            onProcess();
    }

    std::vector<std::string>& log;
    std::function<void()> onProcess;
};

/// Wires `from`'s output pin to `to`'s input pin, as the rebuild records a GUI connection.
void connect(Computing& from, int outPin, Computing& to, int inPin) {
    // Each end files the connection under its own pin, followed by the other module, its own pin
    // and the far pin. `connect(a, 5, b, 0)` stores 5 to {b, 5, 0} in a and 0 to {a, 0, 5} in b.
    from.connections.insert({outPin, {&to, outPin, inPin}});
    to.connections.insert({inPin, {&from, inPin, outPin}});
    // The connection entries look alike at both ends; the list of input pins is what tells which
    // end is downstream.
    to.inputPinIds.push_back(inPin);
}

using Pin = std::tuple<int, int, std::string>;  // handle, pin, title

class TracingPresenter final : public stub::Presenter {
public:
    void ClearFeedbackHighlights() override { calls.push_back("clear"); }
    // Handles, pins and titles are copied out, so the trace can be checked after the loop object
    // is gone.
    void HighlightFeedback(MV2::FeedbackLoop& loop) override {
        calls.push_back("highlight");
        for (auto& [from, to] : loop)
            trace.push_back({{from.moduleHandle, from.pinId, from.moduleTitle}, {to.moduleHandle, to.pinId, to.moduleTitle}});
    }

    std::vector<std::string> calls;
    std::vector<std::pair<Pin, Pin>> trace;
};

struct Canvas {
    Canvas() : view(new View(128)) {
        presenter = new TracingPresenter;
        view->Init(presenter);
    }
    // The view is released in the body, while `runs` still exists, since the modules hold a
    // reference to it.
    ~Canvas() { view->release(); }

    Computing& add(std::string name, int handle, bool computes = true) {
        auto* child = view->AddChild(std::make_unique<Computing>(*view, std::move(name), handle, runs, computes));
        auto& module = static_cast<Computing&>(*child);
        // Handles must be unique within a canvas: a repeated one would replace the earlier entry
        // here although the earlier module stays a child of the view.
        map[handle] = &module;
        return module;
    }
    std::vector<std::string> ordered() const {
        std::vector<std::string> names;
        for (MV2::ModuleView* m : view->processingOrder())
            names.push_back(static_cast<Computing*>(m)->name);
        return names;
    }

    View* view;
    TracingPresenter* presenter;
    std::vector<std::string> runs;
    std::map<int, MV2::ModuleView*> map;
};

}  // namespace

TEST(ProcessingOrder, AChainRunsUpstreamFirstWhateverTheHandles) {
    // The map is sorted by handle, so with 3, 2, 1 it lists C first. An order that merely followed
    // the map would fail there.
    for (auto [a, b, c] : {std::tuple{1, 2, 3}, std::tuple{3, 2, 1}, std::tuple{2, 3, 1}, std::tuple{1, 3, 2}}) {
        Canvas canvas;
        Computing& first = canvas.add("A", a);
        Computing& second = canvas.add("B", b);
        Computing& third = canvas.add("C", c);
        connect(first, 1, second, 0);
        connect(second, 1, third, 0);
        canvas.view->initMonoDirectionalModules(canvas.map);

        EXPECT_EQ(std::vector({first.sortOrder, second.sortOrder, third.sortOrder}), std::vector({0, 1, 2}))
            << a << b << c;
        EXPECT_EQ(canvas.ordered(), (std::vector<std::string>{"A", "B", "C"}));
        // The modules are marked as C, A, B, so the expected A, B, C cannot come from the order of
        // marking.
        for (Computing* m : {&third, &first, &second})
            canvas.view->markDirtyChild(m);
        canvas.view->preGraphicsRedraw();
        EXPECT_EQ(canvas.runs, (std::vector<std::string>{"A", "B", "C"})) << a << b << c;
        // Old highlights are cleared even when the new wiring has no loop, and the missing
        // "highlight" shows that none was reported.
        EXPECT_EQ(canvas.presenter->calls, std::vector<std::string>{"clear"});
    }
}

TEST(ProcessingOrder, UnconnectedModulesComeFirstAndModulesThatDoNotComputeAreLeftOut) {
    Canvas canvas;
    Computing& source = canvas.add("source", 1);
    Computing& sink = canvas.add("sink", 2);
    Computing& lone = canvas.add("lone", 3);
    canvas.add("panel", 4, false);
    connect(source, 1, sink, 0);
    canvas.view->initMonoDirectionalModules(canvas.map);

    // The module without connections takes place 0 and the chain starts at 1, so the sink gets 2.
    // "panel" is in the map too but has no computing face, so it is missing from the order.
    EXPECT_EQ(lone.sortOrder, 0);
    EXPECT_EQ(source.sortOrder, 1);
    EXPECT_EQ(sink.sortOrder, 2);
    EXPECT_EQ(canvas.ordered(), (std::vector<std::string>{"lone", "source", "sink"}));
}

TEST(ProcessingOrder, OnlyConnectionsIntoAnInputPinOrder) {
    // Only connections into a listed input pin make a module downstream.
    Canvas canvas;
    Computing& a = canvas.add("A", 1);
    Computing& b = canvas.add("B", 2);
    connect(b, 1, a, 0);
    // The connection entries stay in place at both ends. If they counted by themselves, A would be
    // downstream of B and the order would be B, A.
    a.inputPinIds.clear();  // a's pin 0 is not one of its inputs
    canvas.view->initMonoDirectionalModules(canvas.map);
    EXPECT_EQ(canvas.ordered(), (std::vector<std::string>{"A", "B"}));
}

TEST(ProcessingOrder, ALoopGoesToThePresenterStartingWithThePairWhereItWasFound) {
    Canvas canvas;
    Computing& a = canvas.add("A", 1);
    Computing& b = canvas.add("B", 2);
    connect(a, 5, b, 0);
    connect(b, 6, a, 1);
    EXPECT_NO_THROW(canvas.view->initMonoDirectionalModules(canvas.map));

    // The clear has to come first, or it would remove the loop that was just highlighted.
    EXPECT_EQ(canvas.presenter->calls, (std::vector<std::string>{"clear", "highlight"}));
    // Each pair runs from an output to the input it feeds, and the last pair ends at the module
    // the first one started from: A to B, then B back to A.
    const std::vector<std::pair<Pin, Pin>> expected{{{1, 5, "A"}, {2, 0, "B"}}, {{2, 6, "B"}, {1, 1, "A"}}};
    EXPECT_EQ(canvas.presenter->trace, expected);
    // Still sorted with the places reached: the module the search started from keeps -2.
    EXPECT_EQ(a.sortOrder, -2);
    // Sorting is ascending, so -2 before -1 still gives a definite order, A then B, and the
    // modules of a loop go on being processed.
    EXPECT_EQ(b.sortOrder, -1);
    EXPECT_EQ(canvas.ordered(), (std::vector<std::string>{"A", "B"}));

    canvas.view->markDirtyChild(&b);
    canvas.view->markDirtyChild(&a);
    canvas.view->preGraphicsRedraw();
    EXPECT_EQ(canvas.runs, (std::vector<std::string>{"A", "B"}));
}

TEST(ProcessingOrder, AModuleWiredToItselfIsALoopOfOneConnection) {
    Canvas canvas;
    Computing& m = canvas.add("M", 7);
    // Both entries land in the same module, under pins 2 and 0, and the reported pair names M at
    // either end.
    connect(m, 2, m, 0);
    canvas.view->initMonoDirectionalModules(canvas.map);
    const std::vector<std::pair<Pin, Pin>> expected{{{7, 2, "M"}, {7, 0, "M"}}};
    EXPECT_EQ(canvas.presenter->trace, expected);
}

TEST(ProcessingOrder, DirtyModulesRunOncePerRepaintAndOnlyWhenPending) {
    Canvas canvas;
    Computing& a = canvas.add("A", 1);
    Computing& b = canvas.add("B", 2);
    connect(a, 1, b, 0);
    canvas.view->initMonoDirectionalModules(canvas.map);

    // Both start dirty, but nothing asked for processing.
    ASSERT_TRUE(a.getDirty());
    // A dirty module is not enough: without a `markDirtyChild` call nothing is pending, and
    // neither this call nor the repaint runs anything.
    canvas.view->processUnidirectionalModules();
    canvas.view->preGraphicsRedraw();
    EXPECT_TRUE(canvas.runs.empty());

    // Three marks for the same module must collapse into a single run.
    for (int value = 0; value < 3; ++value)
        canvas.view->markDirtyChild(&b);
    // Modules start dirty, so A would otherwise run in this pass as well and the log would not be
    // just B.
    a.dirty = false;
    canvas.view->preGraphicsRedraw();
    // The second repaint finds nothing pending, so B is not run again.
    canvas.view->preGraphicsRedraw();
    EXPECT_EQ(canvas.runs, std::vector<std::string>{"B"});
    EXPECT_FALSE(canvas.view->isProcessingPending());
}

TEST(ProcessingOrder, ValuesSentWhileProcessingSettleInTheSamePass) {
    Canvas canvas;
    Computing& a = canvas.add("A", 1);
    Computing& b = canvas.add("B", 2);
    connect(a, 1, b, 0);
    canvas.view->initMonoDirectionalModules(canvas.map);
    // With both flags cleared, B can run for one reason alone: the mark A makes from inside its
    // own processing.
    a.dirty = b.dirty = false;
    // B comes after A in the order, so a mark made while A runs still reaches it in the same
    // repaint.
    a.onProcess = [&] { canvas.view->markDirtyChild(&b); };

    canvas.view->markDirtyChild(&a);
    canvas.view->preGraphicsRedraw();
    EXPECT_EQ(canvas.runs, (std::vector<std::string>{"A", "B"}));
}

TEST(ProcessingOrder, MeasuringTheCanvasRunsTheDirtyModules) {
    Canvas canvas;
    Computing& a = canvas.add("A", 1);
    canvas.view->initMonoDirectionalModules(canvas.map);
    ASSERT_TRUE(a.getDirty());
    const Size available{100, 100};
    Size desired{};
    // No module was marked here. Unlike a repaint, measuring runs modules that are dirty even
    // though no processing was requested.
    canvas.view->measure(&available, &desired);
    EXPECT_EQ(canvas.runs, std::vector<std::string>{"A"});
}
