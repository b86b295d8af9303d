// The static low passes of many voices stepped together: each voice's filter still gives what
// its own one-filter loop gives from its input, bit for bit, block after block.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/UPlug.h"
#include "engine/Voice.h"
#include "engine/harness/EngineHarness.h"
#include "engine/ug_container.h"
#include "modules/MidiInGui.h"
#include "modules/ug_filter_sv.h"
#include "module_test_support.h"
#include "registry/HostControls.h"
#include "sdk/InstallSdkServices.h"
#include "sdk/ug_plugin3.h"

namespace
{
namespace p = engine_test::patch;

constexpr int block = 96;
enum Handle
{
    midiIn = 2,
    noteSource,
    oscillator,
    filter,
    envelope,
    vca,
    sink,
};

/// Saw, "SV Filter" (low pass only), ADSR-driven VCA in each of `voices` voices, into "Sound Out".
std::string voicesPatch(int voices)
{
    const std::string modules =
        p::module("MIDI In", midiIn) +
        p::module("Midi to CV", noteSource,
                  p::plugs(p::pinDefault(11, std::to_string(voices)) + p::pinDefault(13, "0"))) +
        p::module("Oscillator", oscillator, p::plugs(p::pinDefault(2, "1"))) +
        p::module("SV Filter", filter, p::plugs(p::pinDefault(1, "1") + p::pinDefault(2, "5") + p::pinDefault(7, "1"))) +
        p::module("ADSR", envelope) + p::module("VCA", vca) +
        p::module("Sound Out", sink, p::plugs("<Plug AutoCopy=\"0\"/><Plug AutoCopy=\"0\"/>"));
    const std::string lines = p::line(midiIn, 0, noteSource, 0) + p::line(noteSource, 4, oscillator, 0) +
                              p::line(noteSource, 3, envelope, 0) + p::line(oscillator, 3, filter, 0) +
                              p::line(filter, 3, vca, 0) + p::line(envelope, 6, vca, 1) + p::line(vca, 2, sink, 0);
    return p::document(p::modules(modules) + p::lines(lines) +
                           p::patchManager(p::hostControlParameter(HC_POLYPHONY, 24, std::to_string(voices), 1)),
                       1, "Polyphonic=\"1\"");
}

/// The voices' filters on the static low pass, awake (the voice refresh wakes a reserve voice now and then).
std::vector<ug_filter_sv*> lowPassFilters(ug_container& root)
{
    std::vector<ug_filter_sv*> found;
    for (Voice* voice : root)
        for (ug_base* module : voice->UGList)
            if (auto* sv = dynamic_cast<ug_filter_sv*>(module);
                sv && sv->pp_voice_num > 0 && !(sv->flags & UgFlags::SUSPENDED) && !sv->sleeping &&
                sv->process_function == static_cast<ug_base::process_func_ptr>(&ug_filter_sv::process_fixed_lp))
                found.push_back(sv);
    return found;
}

struct Before
{
    float low;
    float band;
};
} // namespace

// One voice, a part of a group of sixteen, and more than one group with a part left over.
TEST(SvFilterVoices, FiltersSteppedTogetherMatchTheirOneFilterLoopBitForBit)
{
    modules_test::registerModuleKinds();
    installSdkServices();
    for (const int voices : {1, 5, 21})
    {
        SCOPED_TRACE(::testing::Message() << voices << " voices");
        engine_test::EngineHarness engine(48000.0f, block);
        ASSERT_TRUE(engine.build(voicesPatch(voices)));
        engine.open();
        auto* host = dynamic_cast<ug_plugin3Base*>(engine.module(midiIn));
        auto* source = host ? dynamic_cast<MidiIn*>(host->GetVornPlugin()) : nullptr;
        ASSERT_NE(source, nullptr);
        engine.process(block);
        for (int n = 0; n < voices; ++n)
        {
            const uint8_t on[3] = {0x90, static_cast<uint8_t>(40 + 2 * n), 100};
            source->midiInputBuffer()->Add(block, on, 3);
        }
        for (int b = 0; b < 20; ++b)
            engine.process(block); // the notes start, the controls settle on static values

        for (int b = 0; b < 10; ++b)
        {
            const std::vector<ug_filter_sv*> filters = lowPassFilters(*engine.root());
            ASSERT_GE(filters.size(), static_cast<size_t>(voices));
            std::vector<Before> before;
            for (const ug_filter_sv* sv : filters)
                before.push_back({sv->low, sv->band});
            engine.process(block);
            const std::vector<ug_filter_sv*> still = lowPassFilters(*engine.root());
            for (size_t v = 0; v < filters.size(); ++v)
            {
                if (std::find(still.begin(), still.end(), filters[v]) == still.end())
                    continue; // a reserve voice put back to sleep within the block
                const ug_filter_sv& sv = *filters[v];
                const float* in = sv.GetPlug(static_cast<int>(ug_filter_sv::PN_SIGNAL))->GetSamplePtr();
                const float* out = sv.GetPlug(static_cast<int>(ug_filter_sv::PN_LOW_PASS))->GetSamplePtr();
                ASSERT_TRUE(in && out);
                float l = before[v].low;
                float band = before[v].band;
                for (int j = 0; j < block; ++j)
                {
                    l += sv.freqFactor * band;
                    const float h = in[j] - sv.damping * band - l;
                    band += sv.freqFactor * h;
                    ASSERT_EQ(std::memcmp(&l, out + j, sizeof l), 0) << "voice " << v << " block " << b << " sample " << j;
                }
                EXPECT_EQ(std::memcmp(&l, &sv.low, sizeof l), 0) << "voice " << v;
                EXPECT_EQ(std::memcmp(&band, &sv.band, sizeof band), 0) << "voice " << v;
            }
        }
    }
}
