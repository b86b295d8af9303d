// The static low passes of many voices stepped together: each voice's filter still gives what
// its own one-filter loop gives from its input, bit for bit, block after block. Blocks that a
// voice's filter put off while nothing read it (the voice refresh wakes voices whose VCA sleeps)
// leave the voice sounding exactly as if the filter had run them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <utility>
#include <cstring>
#include <string>
#include <vector>

#include "engine/DebugSnapshot.h"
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

void noteAt(MidiIn& source, int64_t time, uint8_t status, uint8_t key)
{
    const uint8_t message[3] = {status, key, static_cast<uint8_t>(status == 0x90 ? 100 : 0)};
    source.midiInputBuffer()->Add(time, message, 3);
}

/// Notes on every voice, released; the voices fall silent and the refresh wakes them in turn, sweep
/// after sweep; then new notes reach voices in the middle of a sweep, some woken, some owing. Played
/// with the filters putting unread blocks off, or running every block.
class RefreshScript
{
public:
    // The sweeps start after 8 blocks and repeat every 252 calls, one call every 4 blocks.
    static constexpr int sweep = 4 * 252;
    static constexpr int secondNotes = 8 + 4 * sweep;

    RefreshScript(int voices, bool putOff) : voices_(voices)
    {
        ug_filter_sv::putOffWhileUnread = putOff;
        if (!engine.build(voicesPatch(voices)))
            return;
        engine.open();
        auto* host = dynamic_cast<ug_plugin3Base*>(engine.module(midiIn));
        source_ = host ? dynamic_cast<MidiIn*>(host->GetVornPlugin()) : nullptr;
    }
    ~RefreshScript() { ug_filter_sv::putOffWhileUnread = true; }
    RefreshScript(const RefreshScript&) = delete;
    RefreshScript& operator=(const RefreshScript&) = delete;

    bool ready() const { return source_ != nullptr; }
    bool finished() const { return block_ >= secondNotes + 8 * voices_ + 400; }
    /// Plays the next block; "Sound Out" is appended to `sound`.
    void playBlock()
    {
        const int64_t start = static_cast<int64_t>(block_) * block;
        for (int n = 0; n < voices_; ++n)
        {
            const auto key = static_cast<uint8_t>(40 + 2 * n);
            if (block_ == 1)
                noteAt(*source_, start, 0x90, key);
            if (block_ == 100)
                noteAt(*source_, start, 0x80, key);
            if (block_ == secondNotes + 5 * n)
                noteAt(*source_, start + 17, 0x90, key);
            if (block_ == secondNotes + 5 * voices_ + 200)
                noteAt(*source_, start, 0x80, key);
        }
        engine.process(block, {left_.data(), right_.data()});
        sound.insert(sound.end(), left_.begin(), left_.end());
        ++block_;
    }
    /// The voices' filters that owe put-off blocks now.
    std::vector<ug_filter_sv*> owing() const
    {
        std::vector<ug_filter_sv*> found;
        for (Voice* voice : *engine.root())
            for (ug_base* module : voice->UGList)
                if (auto* sv = dynamic_cast<ug_filter_sv*>(module); sv && sv->outputOwed)
                    found.push_back(sv);
        return found;
    }
    /// The filter of a voice.
    ug_filter_sv* filterOf(int voice) const
    {
        for (ug_base* module : (*engine.root())[static_cast<size_t>(voice)]->UGList)
            if (auto* sv = dynamic_cast<ug_filter_sv*>(module))
                return sv;
        return nullptr;
    }
    int blocksPlayed() const { return block_; }

    engine_test::EngineHarness engine{48000.0f, block};
    std::vector<float> sound;

private:
    int voices_;
    int block_ = 0;
    MidiIn* source_ = nullptr;
    std::vector<float> left_ = std::vector<float>(block);
    std::vector<float> right_ = std::vector<float>(block);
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
            for (ug_filter_sv* sv : filters)
            {
                sv->SettleOwedOutput(); // a refreshed voice's filter, unread, puts its blocks off
                before.push_back({sv->low, sv->band});
            }
            engine.process(block);
            const std::vector<ug_filter_sv*> still = lowPassFilters(*engine.root());
            for (size_t v = 0; v < filters.size(); ++v)
            {
                if (std::find(still.begin(), still.end(), filters[v]) == still.end())
                    continue; // a reserve voice put back to sleep within the block
                filters[v]->SettleOwedOutput();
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

// Fewer voices than a backlog holds, and more (the backlog fills and is stepped while voices still
// owe), each against the same notes with every block run at once.
TEST(SvFilterVoices, PutOffBlocksLeaveEveryVoiceSoundingAsIfRunAtOnce)
{
    modules_test::registerModuleKinds();
    installSdkServices();
    for (const int voices : {6, 21})
    {
        SCOPED_TRACE(::testing::Message() << voices << " voices");
        const auto play = [voices](bool putOff) {
            RefreshScript script(voices, putOff);
            int blocksOwing = 0;
            while (script.ready() && !script.finished())
            {
                script.playBlock();
                blocksOwing += !script.owing().empty();
            }
            return std::pair{script.sound, blocksOwing};
        };
        const auto [atOnce, atOnceOwing] = play(false);
        const auto [putOff, putOffOwing] = play(true);
        ASSERT_FALSE(atOnce.empty());
        EXPECT_EQ(atOnceOwing, 0);
        EXPECT_GT(putOffOwing, 100) << "the refreshed voices' filters put nothing off";
        ASSERT_EQ(putOff.size(), atOnce.size());
        const size_t secondNotes = static_cast<size_t>(RefreshScript::secondNotes) * block;
        size_t loud[2] = {};
        for (size_t j = 0; j < atOnce.size(); ++j)
        {
            loud[j >= secondNotes] += atOnce[j] != 0.0f;
            ASSERT_EQ(std::memcmp(&putOff[j], &atOnce[j], sizeof(float)), 0)
                << "block " << j / block << " sample " << j % block;
        }
        EXPECT_GT(loud[0], 50u * block) << "the first notes were not heard";
        EXPECT_GT(loud[1], 50u * block) << "the second notes were not heard";
    }
}

// A debug snapshot reads every output between blocks: a filter that owes is settled first and shows
// the block it would have written.
TEST(SvFilterVoices, ASnapshotFindsAnOwingFilterSettled)
{
    modules_test::registerModuleKinds();
    installSdkServices();
    constexpr int voices = 6;
    int at = 0;
    int voice = 0;
    std::vector<float> written;
    {
        RefreshScript script(voices, true);
        ASSERT_TRUE(script.ready());
        // Three blocks into a refreshed voice's run, its filter owes them.
        while (!script.finished() && (script.owing().empty() || script.blocksPlayed() < RefreshScript::sweep))
            script.playBlock();
        for (int k = 0; k < 2; ++k)
            script.playBlock();
        const std::vector<ug_filter_sv*> owing = script.owing();
        ASSERT_FALSE(owing.empty());
        at = script.blocksPlayed();
        voice = owing.front()->pp_voice_num;
        debug_snapshot::Files files;
        files.data = std::tmpfile();
        ASSERT_NE(files.data, nullptr);
        script.engine.master().WriteCancellationData(block, files);
        std::fclose(files.data);
        EXPECT_TRUE(script.owing().empty());
        const float* out = owing.front()->GetPlug(static_cast<int>(ug_filter_sv::PN_LOW_PASS))->GetSamplePtr();
        written.assign(out, out + block);
    }
    RefreshScript script(voices, false);
    while (script.blocksPlayed() < at)
        script.playBlock();
    const float* out = script.filterOf(voice)->GetPlug(static_cast<int>(ug_filter_sv::PN_LOW_PASS))->GetSamplePtr();
    for (int j = 0; j < block; ++j)
        ASSERT_EQ(std::memcmp(&written[static_cast<size_t>(j)], out + j, sizeof(float)), 0) << "sample " << j;
}
