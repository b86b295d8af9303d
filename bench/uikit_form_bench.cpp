// A form of 1,000 labelled rows in a scroll area that shows about 30: a repaint
// beside drawing just those rows' primitives straight into the same recording
// context (culling should keep the ratio small), an idle tick, and a rebuild.

#include "uikit/forms.h"

#include "uikit/recording_context.h"  // tests/uikit

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kRows = 1000;
constexpr float kRowHeight = 20;
constexpr float kViewHeight = 600;

// The area and the column are named locals, so they live until Body ends, while each Label is a
// temporary gone after its statement. All labels pass the same rectangle; placing the rows is left
// to the grid.
struct ListForm : vorn::ui::Form {
    void Body() override {
        vorn::ui::ScrollPortal area({0, 0, 412, kViewHeight}, "rows");
        vorn::ui::builder::ViewParent::Initializer rows;
        rows.rowHeight = kRowHeight;
        vorn::ui::Grid column(rows, {0, 0, 400, 0});
        for (int i = 0; i < kRows; ++i)
            vorn::ui::Label("Module " + std::to_string(i), {0, 0, 400, kRowHeight});
    }
};

// Builds the form once, outside the timed loops, with the clip set to the size of the scroll area.
struct Setup {
    Setup() {
        context.clip = {0, 0, 412, kViewHeight};
        form->renderVisuals();
    }
    ~Setup() { form->release(); }
    recording::Context context;
    ListForm* form = new ListForm;
};

void FormRepaint(benchmark::State& state) {
    Setup s;
    for (auto _ : state) {
        // Without this the record would grow with every iteration.
        s.context.calls.clear();
        s.form->render(&s.context);
        benchmark::DoNotOptimize(s.context.calls.data());
    }
}
BENCHMARK(FormRepaint);

void VisibleRowsDrawnStraight(benchmark::State& state) {
    recording::Context context;
    context.clip = {0, 0, 412, kViewHeight};
    using namespace vorn::forms::primitive;
    // Each box keeps a raw pointer to its style. The styles are allocated singly, so their
    // addresses hold as the vector grows, and being declared first they outlive the boxes.
    std::vector<std::unique_ptr<TextBoxStyle>> styles;
    std::vector<std::unique_ptr<TextBox>> boxes;
    // 600 / 20 gives 30 rows; the last spans 580 to 600, ending exactly at the clip's lower edge.
    const int visible = static_cast<int>(kViewHeight / kRowHeight);
    for (int i = 0; i < visible; ++i) {
        styles.push_back(std::make_unique<TextBoxStyle>(vorn::drawing::Colors::Black, vorn::drawing::Colors::White));
        const float top = static_cast<float>(i) * kRowHeight;
        boxes.push_back(std::make_unique<TextBox>(Rect{0, top, 400, top + kRowHeight}, styles.back().get(),
                                                  "Module " + std::to_string(i)));
    }
    vorn::drawing::Graphics g(&context);
    for (auto _ : state) {
        context.calls.clear();
        for (const auto& box : boxes)
            box->Draw(g);
        benchmark::DoNotOptimize(context.calls.data());
    }
}
BENCHMARK(VisibleRowsDrawnStraight);

void IdleTick(benchmark::State& state) {
    Setup s;
    // Nothing changes the form between ticks.
    for (auto _ : state)
        s.form->DoUpdates();
}
BENCHMARK(IdleTick);

void RebuildWholeForm(benchmark::State& state) {
    Setup s;
    // Setup has already built the form once, so each timed pass builds over an existing one, and
    // no drawing is included.
    for (auto _ : state)
        s.form->renderVisuals();
}
BENCHMARK(RebuildWholeForm)->Unit(benchmark::kMillisecond);

}  // namespace
