// The device context against plain JUCE: 1,000 transform changes at clip
// depths 1, 5 and 10 beside the same state rebuilds done by hand on a
// juce::Graphics, and 200 words drawn wrapped at 300 units beside
// juce::TextLayout of the same text in the same font.

#include "frontend-juce/VornJuceHost.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace vorn::drawing;
namespace jucegfx = vorn::jucegfx;

// Each drawing task runs twice, once through a render target from the factory and once on a
// juce::Graphics over a software image of the same size. clipAt and shift feed both transform
// benchmarks, and twoHundredWords feeds both text benchmarks, so a change to a helper moves both
// sides together. Objects, clips and text are prepared before the timed loops, which leaves the
// transform changes or the layout and drawing to be measured.
constexpr int kTransforms = 1000;
constexpr int kSize = 512;

// Nested clips, each a little inside the one before.
Rect clipAt(int level) {
    // Level 9, the deepest used, gives an inset of 36 and a clip from 36 to 476. The rectangle
    // would become empty at level 64, where the inset reaches 256.
    const float inset = static_cast<float>(level) * 4.0f;
    return {inset, inset, kSize - inset, kSize - inset};
}

// A pure translation: x cycles through 0 to 6 and y through 0 to 4, so i = 8 gives (1, 3).
// Neighbouring values of i always differ in x, so no change in the loop repeats the matrix before
// it.
Matrix3x2 shift(int i) {
    return {1, 0, 0, 1, static_cast<float>(i % 7), static_cast<float>(i % 5)};
}

void setTransformWithClips(benchmark::State& state) {
    jucegfx::Factory factory;
    api::IBitmapRenderTarget* target = nullptr;
    factory.createCpuRenderTarget({kSize, kSize}, 0, &target, 0.0f);
    const int depth = static_cast<int>(state.range(0));
    for (int level = 0; level < depth; ++level) {
        const Rect clip = clipAt(level);
        // The clips stay pushed throughout the timing, so each setTransform runs with the full
        // depth active.
        target->pushAxisAlignedClip(&clip);
    }
    for (auto _ : state)
        for (int i = 0; i < kTransforms; ++i) {
            const Matrix3x2 m = shift(i);
            target->setTransform(&m);
        }
    target->release();
    state.SetItemsProcessed(state.iterations() * kTransforms);
}

void plainJuceTransformWithClips(benchmark::State& state) {
    juce::Image image(juce::Image::ARGB, kSize, kSize, true, juce::SoftwareImageType());
    juce::Graphics g(image);
    // Saves the unclipped, untransformed state, which gives the first restoreState in the loop
    // something to return to.
    g.saveState();
    const int depth = static_cast<int>(state.range(0));
    std::vector<juce::Path> clips;
    for (int level = 0; level < depth; ++level) {
        const Rect r = clipAt(level);
        juce::Path path;
        path.addRectangle(r.left, r.top, r.right - r.left, r.bottom - r.top);
        g.reduceClipRegion(path);
        // Keeping the paths means the timed loop reapplies them without building them again.
        clips.push_back(std::move(path));
    }
    for (auto _ : state)
        for (int i = 0; i < kTransforms; ++i) {
            // Clips can only shrink and addTransform accumulates, so a new transform has to start
            // from the saved state. Saving again at once keeps one state on the stack for the next
            // round.
            g.restoreState();
            g.saveState();
            for (const juce::Path& path : clips)
                g.reduceClipRegion(path);
            // The transform comes after the clips because they are given in untransformed
            // coordinates; added first, it would shift them as well.
            g.addTransform(jucegfx::toAffineTransform(shift(i)));
        }
    state.SetItemsProcessed(state.iterations() * kTransforms);
}

juce::String twoHundredWords() {
    static const char* const words[] = {"module", "wire", "gain", "filter", "envelope", "voice", "patch", "knob"};
    juce::String text;
    // The eight words repeat 25 times with a space between words and none at the end, giving 1,249
    // ASCII characters and as many UTF-8 bytes.
    for (int i = 0; i < 200; ++i)
        text << words[i % 8] << (i + 1 < 200 ? " " : "");
    return text;
}

void drawTextWrapped(benchmark::State& state) {
    jucegfx::Factory factory;
    api::IBitmapRenderTarget* target = nullptr;
    factory.createCpuRenderTarget({kSize, kSize}, 0, &target, 0.0f);
    api::ITextFormat* format = nullptr;
    factory.createTextFormat("DejaVu Sans", FontWeight::Regular, FontStyle::Normal, FontStretch::Normal, 12.0f, 0,
                             &format);
    const Color black{0, 0, 0, 1};
    api::ISolidColorBrush* brush = nullptr;
    target->createSolidColorBrush(&black, nullptr, &brush);
    // Kept in a local because toRawUTF8 returns a pointer into the string, which must outlive the
    // draw calls.
    const juce::String text = twoHundredWords();
    const Rect rect{0, 0, 300, kSize};
    for (auto _ : state)
        target->drawTextU(text.toRawUTF8(), static_cast<std::uint32_t>(text.getNumBytesAsUTF8()), format, &rect, brush,
                          0);
    // The brush was created by the target, so it goes first and the target last.
    brush->release();
    format->release();
    target->release();
}

void juceTextLayoutWrapped(benchmark::State& state) {
    jucegfx::Factory factory;
    api::ITextFormat* format = nullptr;
    factory.createTextFormat("DejaVu Sans", FontWeight::Regular, FontStyle::Normal, FontStretch::Normal, 12.0f, 0,
                             &format);
    // The font is taken from the same format that the other benchmark draws with. A format of
    // another type would make this reference cast throw std::bad_cast.
    const juce::Font font = dynamic_cast<jucegfx::TextFormat&>(*format).font();
    juce::AttributedString text(twoHundredWords());
    text.setFont(font);
    text.setColour(juce::Colours::black);
    juce::Image image(juce::Image::ARGB, kSize, kSize, true, juce::SoftwareImageType());
    juce::Graphics g(image);
    for (auto _ : state) {
        // Built anew in each pass, so line breaking is timed along with drawing.
        juce::TextLayout layout;
        layout.createLayout(text, 300.0f);
        layout.draw(g, {0.0f, 0.0f, 300.0f, static_cast<float>(kSize)});
    }
    format->release();
}

}  // namespace

BENCHMARK(setTransformWithClips)->Name("setTransform_x1000")->Arg(1)->Arg(5)->Arg(10);
BENCHMARK(plainJuceTransformWithClips)->Name("juce_Graphics_restore_reclip_x1000")->Arg(1)->Arg(5)->Arg(10);
BENCHMARK(drawTextWrapped)->Name("drawTextU_200_words_300_wide");
BENCHMARK(juceTextLayoutWrapped)->Name("juce_TextLayout_200_words_300_wide");

// JUCE's GUI services must end before its own statics go, so they live in main.
int main(int argc, char** argv) {
    const juce::ScopedJuceInitialiser_GUI gui;
    // Initialize removes the flags it knows from argv, so whatever remains is unrecognised and
    // ends the program with 1 before a benchmark runs.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
