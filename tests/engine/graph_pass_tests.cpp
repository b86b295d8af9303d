// The passes over a wired graph: polyphony marking and voice numbers, voice
// adders, upstream flags, latency compensation, the sort with its feedback
// traces, bypass routes, oversampler crossings and the MIDI redirect helper.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/FeedbackTrace.h"
#include "engine/IAdderModule.h"
#include "engine/ILatencyAdjuster.h"
#include "engine/IOversamplerRouting.h"
#include "engine/MvAudioMaster.h"
#include "engine/ParameterHookup.h"
#include "engine/SortOrder.h"
#include "engine/UPlug.h"
#include "engine/audio_master_stub.h"
#include "engine/harness/EngineHarness.h"
#include "engine/ug_container.h"
#include "registry/InterfaceObject.h"
#include "registry/UgDatabase.h"

namespace
{
using namespace engine_test;
namespace p = engine_test::patch;

/// A module whose pins the test adds.
class PassModule : public ug_base
{
public:
    ug_base* Create() override { return new PassModule; }
    // Pins are numbered in the order of these calls, so the first one added is plugs[0] and the
    // latest is plugs.back(). The tests index plugs directly, so swapping two AddPin calls changes
    // which pin they check.
    UPlug* AddPin(EDirection direction, EPlugDataType datatype, uint16_t pinFlags = 0)
    {
        auto* pin = new UPlug(this, direction, datatype);
        pin->flags = pinFlags;
        AddPlug(pin);
        pin->CreateBuffer();
        return pin;
    }
};

/// Stands in for "Float Adder2": pin 0 out, pin 1.. adder inputs, one per wire.
class StandInAdder : public ug_base, public IAdderModule
{
public:
    ug_base* Create() override { return new StandInAdder; }
    void ListInterface2(std::vector<InterfaceObject*>& pins) override
    {
        ListPin(pins, nullptr, L"Out", DR_OUT, DT_AUDIO, L"");
        ListPin(pins, nullptr, L"In", DR_IN, DT_AUDIO, L"0", L"", IO_FLAGS::ADDER_INPUT);
    }
    // Keeps one wire per input by growing on demand. The last pin is the candidate: while it has
    // no wire it is used as it is, otherwise a new input is built from it and appended. The first
    // wire lands on plugs[1], the second on plugs[2]. This relies on the adder input being listed
    // last, because plugs.back() must be an input.
    void NewConnection(UPlug* from) override
    {
        UPlug* pin = plugs.back();
        if (!pin->connections.empty())
        {
            pin = new UPlug(this, pin);
            AddPlug(pin);
            pin->CreateBuffer();
        }
        connect(from, pin);
    }
};

/// Stands in for "MV Voice Mute": 0 in, 1 unused, 2 out, 3 legacy mode.
class StandInVoiceMute : public ug_base
{
public:
    ug_base* Create() override { return new StandInVoiceMute; }
    // The listing order fixes the indexes that the voice adder test reads: plugs[0] is the input
    // fed by the voice and plugs[2] the output that feeds the adder.
    void ListInterface2(std::vector<InterfaceObject*>& pins) override
    {
        ListPin(pins, nullptr, L"Signal", DR_IN, DT_AUDIO, L"0");
        ListPin(pins, nullptr, L"Unused", DR_IN, DT_AUDIO, L"0");
        ListPin(pins, nullptr, L"Out", DR_OUT, DT_AUDIO, L"");
        ListPin(pins, nullptr, L"legacyMode", DR_IN, DT_BOOL, L"0");
    }
};

/// Stands in for both latency adjusters: notes what the pass set.
class StandInAdjuster : public ug_base, public ILatencyAdjuster
{
public:
    // The argument chooses between the two adjusters this class plays: true lists an audio input
    // and output, false lists nothing.
    explicit StandInAdjuster(bool audio = true) : audio_(audio) {}
    // Passes audio_ on, since a default-made copy of an event adjuster would list the audio pins
    // as well.
    ug_base* Create() override { return new StandInAdjuster(audio_); }
    void ListInterface2(std::vector<InterfaceObject*>& pins) override
    {
        if (!audio_)
            return; // the event adjuster gets its pins from the pass
        ListPin(pins, nullptr, L"In", DR_IN, DT_AUDIO, L"0", L"", IO_FLAGS::LINEAR_INPUT);
        ListPin(pins, nullptr, L"Out", DR_OUT, DT_AUDIO, L"");
    }
    // Only records the values for the test to read; no signal is delayed here.
    void setLatencyAdjustment(EPlugDataType type, int32_t samples) override
    {
        datatype = type;
        latency = samples;
    }
    // Starts as a type that no latency case expects, so an adjuster whose setter was not called
    // fails the datatype check instead of passing by chance.
    EPlugDataType datatype = DT_ENUM;
    int32_t latency = 0;

private:
    bool audio_;
};

/// Stands in for "MV MIDICVRedirect".
class StandInRedirect : public ug_base
{
public:
    ug_base* Create() override { return new StandInRedirect; }
    // The redirect test depends on this order: plugs[0] takes the MIDI, plugs[1] the channel, and
    // plugs[2] feeds the module behind it.
    void ListInterface2(std::vector<InterfaceObject*>& pins) override
    {
        ListPin(pins, nullptr, L"MIDI In", DR_IN, DT_MIDI, L"");
        ListPin(pins, nullptr, L"Channel", DR_IN, DT_ENUM, L"-1", L"All=-1,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16");
        ListPin(pins, nullptr, L"MIDI Out", DR_OUT, DT_MIDI, L"");
    }
};

/// A parameter setter that notes which of its pins it was asked to hand to the secondary setter.
class StandInSetter : public PassModule, public IPatchParameterSetter
{
public:
    StandInSetter() { flags |= UgFlags::PARAMETER_SETTER; }
    void ConnectParameter(int, int, UPlug*) override {}
    void ConnectHostParameter(dsp_patch_parameter_base*, UPlug*) override {}
    // Notes the pin and leaves its wires alone, so the test can check both how often the pass
    // asked and for which pin.
    void TransferConnectiontoSecondary(UPlug* pin) override { transferred.push_back(pin); }
    std::vector<UPlug*> transferred;
};

template <class T>
void registerIfMissing(const wchar_t* id)
{
    if (!CModuleFactory::Instance()->GetById(id))
        ModuleFactory_RegisterModule(id, id, L"Test", nullptr, []() -> ug_base* { return new T; }, 0);
}

void registerStandIns()
{
    // The initializer of a function-local static runs once per process, so each fixture and test
    // can call this function without registering anything twice.
    static const bool registered = [] {
        registerIfMissing<StandInAdder>(L"Float Adder2");
        registerIfMissing<StandInVoiceMute>(L"MV Voice Mute");
        registerIfMissing<StandInAdjuster>(L"MV LatencyAdjust");
        registerIfMissing<StandInRedirect>(L"MV MIDICVRedirect");
        if (!CModuleFactory::Instance()->GetById(L"MV LatencyAdjust-eventbased2"))
            ModuleFactory_RegisterModule(L"MV LatencyAdjust-eventbased2", L"LA", L"Test", nullptr,
                                         []() -> ug_base* { return new StandInAdjuster(false); }, 0);
        return true;
    }();
    (void)registered;
}

/// A root container of a real master, and modules the test wires by hand.
class Graph : public ::testing::Test
{
protected:
    Graph()
    {
        registerStandIns();
        // The root is given its master and made its own patch scope before a test can call add(),
        // which copies both values from the container into every module it creates.
        root->audioMaster = &master;
        root->patch_control_container = root.get();
    }

    // Creates a module and gives it what the passes read: a place in a container, a master, a
    // patch scope and a handle. A null container means the root. The container receives the raw
    // pointer and the tests never delete it. To put a module at another oversampling level or in
    // another patch scope, a test overwrites the matching field afterwards.
    template <class T = PassModule>
    T* add(ug_container* container = nullptr)
    {
        auto* module = new T;
        container = container ? container : root.get();
        container->AddUG(module);
        module->audioMaster = container->AudioMaster();
        module->patch_control_container = container->patch_control_container;
        // The handle is what a feedback trace records for a module, so without one the trace test
        // could not tell the modules apart.
        master.AssignTemporaryHandle(module);
        return module;
    }

    template <class T>
    std::vector<T*> modulesOf() const
    {
        // The qualified name is needed: an unqualified call would find this member and not the
        // helper in the namespace.
        return engine_test::modulesOf<T>(*root);
    }

    // The order of these members matters. The master takes the address of the shell, so the shell
    // comes first. The root comes last and is therefore destroyed first, while the master its
    // modules point to still exists.
    StandInShell shell;
    MvAudioMaster master{44100.0f, &shell, LatencyConstrained};
    std::unique_ptr<ug_container> root = std::make_unique<ug_container>();
};

// ---------------------------------------------------------------------------
// Polyphony marking

TEST_F(Graph, DownstreamMarkingStopsAtAggregatorsAndMarksWhereTheVoiceSignalEnds)
{
    PassModule* feeder = add();
    PassModule* filter = add();
    PassModule* aggregator = add();
    PassModule* sink = add();
    aggregator->flags |= UgFlags::POLYPHONIC_AGGREGATOR;
    UPlug* sourceOut = feeder->AddPin(DR_OUT, DT_AUDIO);
    UPlug* filterIn = filter->AddPin(DR_IN, DT_AUDIO);
    UPlug* filterOut = filter->AddPin(DR_OUT, DT_AUDIO);
    UPlug* sinkIn = sink->AddPin(DR_IN, DT_AUDIO);
    UPlug* aggregatorIn = aggregator->AddPin(DR_IN, DT_AUDIO);
    aggregator->AddPin(DR_OUT, DT_AUDIO);
    root->connect(sourceOut, filterIn);
    root->connect(filterOut, sinkIn);
    // The source output now branches: one wire runs through the filter to the sink, the other goes
    // straight to the aggregator. One downstream call has to follow both.
    root->connect(sourceOut, aggregatorIn);

    // A null result means that no polyphonic loop was found; otherwise the call returns a trace.
    EXPECT_EQ(feeder->PPSetDownstream(), nullptr);
    for (ug_base* marked : {static_cast<ug_base*>(feeder), static_cast<ug_base*>(filter), static_cast<ug_base*>(sink)})
    {
        EXPECT_TRUE(marked->flags & UgFlags::POLYPHONIC_DOWNSTREAM);
        EXPECT_TRUE(marked->flags & UgFlags::POLYPHONY_END) << "the signal ends in the sink and the aggregator";
    }
    EXPECT_FALSE(aggregator->flags & UgFlags::POLYPHONIC_DOWNSTREAM);
    EXPECT_TRUE(aggregator->flags & UgFlags::POLYPHONY_END);
    EXPECT_TRUE(filterIn->flags & PF::POLYPHONIC);
    EXPECT_TRUE(sinkIn->flags & PF::POLYPHONIC);
    EXPECT_EQ(feeder->PPSetDownstream(), nullptr) << "marked once";

    // Only what was marked becomes polyphonic going upstream.
    PassModule* unmarked = add();
    UPlug* unmarkedOut = unmarked->AddPin(DR_OUT, DT_AUDIO);
    // This wire is added after the downstream pass, so its sender feeds the filter without
    // carrying the downstream mark. The upstream walk from the sink reaches the filter and the
    // feeder but must pass over this module.
    UPlug* second = filter->AddPin(DR_IN, DT_AUDIO);
    root->connect(unmarkedOut, second);
    sink->PPSetUpstream();
    EXPECT_TRUE(sink->flags & UgFlags::POLYPHONIC);
    EXPECT_TRUE(filter->flags & UgFlags::POLYPHONIC);
    EXPECT_TRUE(feeder->flags & UgFlags::POLYPHONIC);
    EXPECT_FALSE(unmarked->flags & UgFlags::POLYPHONIC);
}

TEST_F(Graph, AVoiceSignalReachingAPolyphonicSourceGivesATraceOfItsPath)
{
    PassModule* a = add();
    PassModule* b = add();
    PassModule* noteSource = add();
    noteSource->flags |= UgFlags::POLYPHONIC_SOURCE | UgFlags::POLYPHONIC;
    UPlug* aOut = a->AddPin(DR_OUT, DT_AUDIO);
    UPlug* bIn = b->AddPin(DR_IN, DT_AUDIO);
    UPlug* bOut = b->AddPin(DR_OUT, DT_AUDIO);
    UPlug* sourceIn = noteSource->AddPin(DR_IN, DT_AUDIO);
    root->connect(aOut, bIn);
    root->connect(bOut, sourceIn);

    // The returned trace belongs to the caller, hence the unique_ptr.
    std::unique_ptr<FeedbackTrace> trace(a->PPSetDownstream());
    ASSERT_NE(trace, nullptr);
    EXPECT_EQ(trace->reason, FeedbackTrace::polyphonicLoop);
    // There is one line per wire, each with the sender first and the receiver second. The lines
    // run backwards from the point where the loop was noticed: b to the note source comes first,
    // then a to b.
    ASSERT_EQ(trace->count, 2u);
    EXPECT_EQ(trace->lines.front().first.moduleHandle, b->Handle());
    EXPECT_EQ(trace->lines.front().second.moduleHandle, noteSource->Handle());
    EXPECT_EQ(trace->lines.back().first.moduleHandle, a->Handle());
    EXPECT_EQ(trace->lines.back().second.moduleHandle, b->Handle());
}

TEST_F(Graph, VoiceNumbersSpreadWithinTheContainerAndMeetingVoicesShareNumberZero)
{
    PassModule* first = add();
    PassModule* second = add();
    PassModule* mixer = add();
    PassModule* beyond = add();
    mixer->AddPin(DR_IN, DT_AUDIO);
    mixer->AddPin(DR_IN, DT_AUDIO);
    UPlug* mixerOut = mixer->AddPin(DR_OUT, DT_AUDIO);
    root->connect(first->AddPin(DR_OUT, DT_AUDIO), mixer->plugs[0]);
    root->connect(second->AddPin(DR_OUT, DT_AUDIO), mixer->plugs[1]);
    beyond->flags |= UgFlags::POLYPHONIC_AGGREGATOR;
    root->connect(mixerOut, beyond->AddPin(DR_IN, DT_AUDIO));

    // Number 2 spreads from the first voice to the mixer. The aggregator behind it keeps -1, the
    // value of a module that has not been numbered.
    first->PPPropogateVoiceNum(2);
    EXPECT_EQ(first->pp_voice_num, 2);
    EXPECT_EQ(mixer->pp_voice_num, 2);
    EXPECT_EQ(beyond->pp_voice_num, -1) << "numbering stops at an aggregator";
    // The mixer already holds 2 when 3 arrives from the second voice. Two different numbers cannot
    // both stand, so it drops to 0, the shared number, while each voice keeps its own.
    second->PPPropogateVoiceNum(3);
    EXPECT_EQ(second->pp_voice_num, 3);
    EXPECT_EQ(mixer->pp_voice_num, 0);

    PassModule* lone = add();
    mixer->PPPropogateVoiceNumUp(5); // already shared: nothing moves
    EXPECT_EQ(first->pp_voice_num, 2);
    EXPECT_EQ(lone->pp_voice_num, -1);
}

// ---------------------------------------------------------------------------
// Voice adders

TEST_F(Graph, EachVoiceFeedsAVoiceMuteAndTheMutesShareOneAdderBeforeTheMonophonicInput)
{
    PassModule* voice1 = add();
    PassModule* voice2 = add();
    PassModule* output = add();
    for (PassModule* voice : {voice1, voice2})
    {
        voice->SetPolyphonic(true);
        voice->AddPin(DR_OUT, DT_AUDIO);
    }
    UPlug* outputIn = output->AddPin(DR_IN, DT_AUDIO);

    // The steps are interleaved on purpose: the first voice gets its adder before the second is
    // wired. Only then does the input have a proxy, so the second wire is led to the existing
    // adder and no second adder appears.
    root->connect(voice1->plugs[0], outputIn);
    voice1->InsertVoiceAdders();
    // The next voice's wire reaches the adder through the input's proxy, as cloning makes it.
    root->connect(voice2->plugs[0], outputIn);
    voice2->InsertVoiceAdders();

    const auto mutes = modulesOf<StandInVoiceMute>();
    const auto adders = modulesOf<StandInAdder>();
    ASSERT_EQ(mutes.size(), 2u);
    ASSERT_EQ(adders.size(), 1u);
    StandInAdder* adder = adders.front();
    ASSERT_EQ(outputIn->connections.size(), 1u);
    EXPECT_EQ(outputIn->connections.front(), adder->plugs[0]);
    // The input is now fed by the adder output, while its proxy is the first adder input. Later
    // wires aimed at the input are thereby collected by the adder.
    EXPECT_EQ(outputIn->GetProxy(), adder->plugs[1]);
    // Comparing with the whole mask demands both bits; a plain truth test would pass with either
    // one.
    EXPECT_EQ((adder->flags & 0x80040u), 0x80040u);
    // One output plus one input for each of the two voices.
    ASSERT_EQ(adder->plugs.size(), 3u);
    // Pairs mutes with voices by position, so it relies on modulesOf returning them in the order
    // in which the two InsertVoiceAdders calls made them.
    for (size_t v = 0; v < 2; ++v)
    {
        StandInVoiceMute* mute = mutes[v];
        EXPECT_TRUE(mute->flags & UgFlags::POLYPHONIC);
        EXPECT_TRUE(mute->flags & UgFlags::NO_VOICE_ADDERS);
        ASSERT_EQ(mute->plugs[0]->connections.size(), 1u);
        EXPECT_EQ(mute->plugs[0]->connections.front(), (v == 0 ? voice1 : voice2)->plugs[0]);
        ASSERT_EQ(mute->plugs[2]->connections.size(), 1u);
        EXPECT_EQ(mute->plugs[2]->connections.front()->UG(), adder);
    }
}

TEST_F(Graph, AMonitorIgnoringReceiverGetsItsAdderWithoutVoiceMutes)
{
    PassModule* voice = add();
    PassModule* output = add();
    voice->SetPolyphonic(true);
    UPlug* voiceOut = voice->AddPin(DR_OUT, DT_AUDIO);
    // Set on the receiver before the pass runs, because this flag decides whether mutes are
    // inserted. The adder is expected to take the flag over.
    output->flags |= UgFlags::VOICE_MONITOR_IGNORE;
    UPlug* outputIn = output->AddPin(DR_IN, DT_AUDIO);
    root->connect(voiceOut, outputIn);

    voice->InsertVoiceAdders();
    EXPECT_TRUE(modulesOf<StandInVoiceMute>().empty());
    const auto adders = modulesOf<StandInAdder>();
    ASSERT_EQ(adders.size(), 1u);
    // The voice output goes directly into the first adder input, with no module between them.
    EXPECT_EQ(voiceOut->connections.front(), adders.front()->plugs[1]);
    EXPECT_TRUE(adders.front()->flags & UgFlags::VOICE_MONITOR_IGNORE);

    // A module marked as needing no adders, or one that is not polyphonic, is left alone.
    PassModule* quiet = add();
    quiet->SetPolyphonic(true);
    quiet->flags |= UgFlags::NO_VOICE_ADDERS;
    UPlug* quietOut = quiet->AddPin(DR_OUT, DT_AUDIO);
    UPlug* other = output->AddPin(DR_IN, DT_AUDIO);
    root->connect(quietOut, other);
    quiet->InsertVoiceAdders();
    EXPECT_EQ(other->connections.front(), quietOut);
}

// ---------------------------------------------------------------------------
// Upstream flags

TEST_F(Graph, UpstreamMarkStaysInItsPatchScopeAndHandsSetterConnectionsOver)
{
    PassModule* redirector = add();
    PassModule* middle = add();
    auto* setter = add<StandInSetter>();
    PassModule* alsoFeeding = add();
    auto nested = std::make_unique<ug_container>();
    PassModule* elsewhere = add();
    // The module sits in the root like the others but names another container as its patch scope.
    // It also feeds the redirector directly, so the scope alone keeps the mark from reaching it.
    elsewhere->patch_control_container = nested.get();

    UPlug* redirectIn = redirector->AddPin(DR_IN, DT_FLOAT);
    UPlug* redirectIn2 = redirector->AddPin(DR_IN, DT_FLOAT);
    root->connect(middle->AddPin(DR_OUT, DT_FLOAT), redirectIn);
    root->connect(elsewhere->AddPin(DR_OUT, DT_FLOAT), redirectIn2);
    UPlug* middleIn = middle->AddPin(DR_IN, DT_MIDI);
    UPlug* setterOut = setter->AddPin(DR_OUT, DT_MIDI);
    // The setter has to be wired to this input before the other sender. The walk meets the setter
    // first, hands its pin over and leaves the remaining wires of the input unvisited.
    root->connect(setterOut, middleIn);
    root->connect(alsoFeeding->AddPin(DR_OUT, DT_MIDI), middleIn); // skipped once the setter handed over

    redirector->FlagUpStream(UgFlags::UPSTREAM_MARK);
    EXPECT_TRUE(redirector->flags & UgFlags::UPSTREAM_MARK);
    EXPECT_TRUE(middle->flags & UgFlags::UPSTREAM_MARK);
    EXPECT_FALSE(elsewhere->flags & UgFlags::UPSTREAM_MARK);
    EXPECT_FALSE(setter->flags & UgFlags::UPSTREAM_MARK);
    EXPECT_FALSE(alsoFeeding->flags & UgFlags::UPSTREAM_MARK);
    ASSERT_EQ(setter->transferred.size(), 1u);
    // What is handed over is the output pin of the setter, not the input it feeds.
    EXPECT_EQ(setter->transferred.front(), setterOut);
}

// ---------------------------------------------------------------------------
// Latency compensation

struct LatencyCase
{
    // Becomes part of the generated test name, so it may hold only letters and digits, with no
    // spaces.
    const char* name;
    float sampleRate;
    int sourceLatency;   ///< of the source on the recorder's audio input
    int recorderLatency; ///< of the recorder itself
    bool floatPath;      ///< the short path is a float input instead of the second audio input
    int adjusterLatency; ///< expected delay module; 0 none
    // Expected delayCompensation of the recorder: its slowest input path plus its own latency, up
    // to the maximum. With 64 on the input and 100 of its own that is 164.
    int recorderCache;
};

class LatencyCompensation : public ::testing::TestWithParam<LatencyCase>
{
};

TEST_P(LatencyCompensation, TheShorterPathGetsOneDelayOfTheDifference)
{
    registerStandIns();
    const LatencyCase& c = GetParam();
    EngineHarness engine(c.sampleRate, 96, LatencyConstrained);
    // Latencies are keyed by module handle: 2 is the source on the long path and 4 the recorder.
    // They are set before build, since the compensation happens while the graph is built.
    engine.shell().latencies[2] = c.sourceLatency;
    if (c.recorderLatency)
        engine.shell().latencies[4] = c.recorderLatency;
    // The arguments are sending module, its pin, receiving module, its pin. The float case joins
    // pin 2 of source 3 to input 1, the audio case pin 0 to input 6, and the checks below use the
    // same numbers.
    const std::string shortPath = c.floatPath ? p::line(3, 2, 4, 1) : p::line(3, 0, 4, 6);
    ASSERT_TRUE(engine.build(p::document(p::modules(p::module("Test Source", 2) + p::module("Test Source", 3) +
                                                    p::module("Test Recorder", 4)) +
                                         p::lines(p::line(2, 0, 4, 0) + shortPath))));

    std::vector<StandInAdjuster*> adjusters;
    for (ug_base* module : engine.root()->front()->UGList)
        if (auto* adjuster = dynamic_cast<StandInAdjuster*>(module))
            adjusters.push_back(adjuster);
    ug_base* recorderModule = engine.module(4);
    EXPECT_EQ(recorderModule->delayCompensation, c.recorderCache);
    if (c.adjusterLatency == 0)
    {
        EXPECT_TRUE(adjusters.empty());
        return;
    }
    ASSERT_EQ(adjusters.size(), 1u);
    StandInAdjuster* adjuster = adjusters.front();
    EXPECT_EQ(adjuster->latency, c.adjusterLatency);
    EXPECT_EQ(adjuster->getReportedSelfLatency(), c.adjusterLatency);
    EXPECT_EQ(adjuster->datatype, c.floatPath ? DT_FLOAT : DT_AUDIO);
    ASSERT_EQ(adjuster->plugs.size(), 2u);
    UPlug* shortInput = engine.pin(4, c.floatPath ? 1 : 6);
    UPlug* shortSource = engine.pin(3, c.floatPath ? 2 : 0);
    ASSERT_EQ(shortInput->connections.size(), 1u);
    EXPECT_EQ(shortInput->connections.front(), adjuster->plugs[1]);
    ASSERT_EQ(adjuster->plugs[0]->connections.size(), 1u);
    EXPECT_EQ(adjuster->plugs[0]->connections.front(), shortSource);
    // The long path is left as it was.
    EXPECT_EQ(engine.pin(4, 0)->connections.front(), engine.pin(2, 0));
}

// The delay equals the difference between the paths, 64 - 0 = 64, and the recorder's own 100
// samples do not change it. In the capped case the rate is 1000 Hz, so 50 samples are 50 ms: the
// source's 64 and the total of 164 are both cut to 50.
INSTANTIATE_TEST_SUITE_P(
    Paths, LatencyCompensation,
    ::testing::Values(LatencyCase{"AudioInputs", 44100.0f, 64, 0, false, 64, 64},
                      LatencyCase{"OwnLatencyAdds", 44100.0f, 64, 100, false, 64, 164},
                      LatencyCase{"FloatInputGetsTheEventAdjuster", 44100.0f, 64, 0, true, 64, 64},
                      LatencyCase{"CappedAtTheMaximum", 1000.0f, 64, 100, false, 50, 50},
                      LatencyCase{"EqualPathsNeedNone", 44100.0f, 0, 0, false, 0, 0}),
    [](const ::testing::TestParamInfo<LatencyCase>& param) { return std::string(param.param.name); });

TEST(LatencyCompensationOff, WithoutAMaximumNothingIsInserted)
{
    registerStandIns();
    EngineHarness engine(44100.0f, 96, LatencyNone);
    // The same 64 sample difference that gets a delay in the first case above, so only the latency
    // setting can account for the missing adjuster.
    engine.shell().latencies[2] = 64;
    ASSERT_TRUE(engine.build(p::document(p::modules(p::module("Test Source", 2) + p::module("Test Source", 3) +
                                                    p::module("Test Recorder", 4)) +
                                         p::lines(p::line(2, 0, 4, 0) + p::line(3, 0, 4, 6)))));
    EXPECT_EQ(engine.pin(4, 6)->connections.front(), engine.pin(3, 0));
}

// ---------------------------------------------------------------------------
// Sort order and feedback

TEST_F(Graph, ActivatingAFeedbackModuleCutsItsFirstInputOnBothSides)
{
    PassModule* upstream = add();
    PassModule* module = add();
    UPlug* out = upstream->AddPin(DR_OUT, DT_MIDI);
    UPlug* in = module->AddPin(DR_IN, DT_MIDI);
    root->connect(out, in);
    activateFeedbackModule(module);
    EXPECT_TRUE(out->connections.empty());
    EXPECT_TRUE(in->connections.empty());
    activateFeedbackModule(module); // nothing left to cut
}

// ---------------------------------------------------------------------------
// Bypass routes

TEST_F(Graph, ABypassRouteLetsReceiversReadTheSourceAndClearingItRestoresTheOutput)
{
    PassModule* feeder = add();
    PassModule* bypassed = add();
    PassModule* receiver = add();
    UPlug* sourceOut = feeder->AddPin(DR_OUT, DT_AUDIO);
    UPlug* in = bypassed->AddPin(DR_IN, DT_AUDIO);
    UPlug* out = bypassed->AddPin(DR_OUT, DT_AUDIO);
    UPlug* receiverIn = receiver->AddPin(DR_IN, DT_AUDIO);
    // Stands for the buffer pointer a module keeps for its pin. The pin holds the address of this
    // variable, so a route must update it as well as the pin's own sample pointer.
    float* receiverBuffer = nullptr;
    receiverIn->bufferVariable = &receiverBuffer;
    root->connect(sourceOut, in);
    root->connect(out, receiverIn);
    // Buffers have to be assigned before the pointers are compared. The source and the bypassed
    // output then differ, which gives the later equality checks their meaning.
    master.AssignPinBuffers();
    ASSERT_NE(sourceOut->GetSamplePtr(), out->GetSamplePtr());

    // Takes pin indexes, input 0 and output 1. The two pins become each other's proxy and the
    // receiver's pointer moves to the source buffer, though its wire still comes from the bypassed
    // module.
    EXPECT_TRUE(bypassed->AddBypassRoute(0, 1));
    EXPECT_EQ(in->GetProxy(), out);
    EXPECT_EQ(out->GetProxy(), in);
    EXPECT_EQ(receiverIn->GetSamplePtr(), sourceOut->GetSamplePtr());
    EXPECT_EQ(receiverBuffer, sourceOut->GetSamplePtr());
    EXPECT_TRUE(bypassed->AddBypassRoute(0, 1)) << "already routed";

    bypassed->ClearBypassRoutes(0, 1);
    EXPECT_EQ(in->GetProxy(), nullptr);
    EXPECT_EQ(receiverIn->GetSamplePtr(), out->GetSamplePtr());
    EXPECT_EQ(receiverBuffer, out->GetSamplePtr());
    EXPECT_FALSE(bypassed->AddBypassRoute(7, 1)) << "no such pin";
}

// ---------------------------------------------------------------------------
// Oversampler crossings

/// An oversampler as the wiring sees it: the module that is the master of its contents.
class FakeOversampler : public PassModule, public AudioMasterStub, public IOversamplerRouting
{
public:
    explicit FakeOversampler(IMvAudioMaster* outer) : outer_(outer) {}

    // Records the pin to be carried out and answers with a new pin of the same direction and type,
    // appended last. That is why the test can find the outer end of a crossing in plugs.back().
    UPlug* routePatchCableOut(UPlug* pin) override
    {
        routed.push_back(pin);
        return AddPin(pin->Direction, pin->DataType);
    }
    std::vector<UPlug*> routed;

    // Each level multiplies the rate of the one around it: 44100 Hz outside gives 176400 in the
    // first oversampler and 705600 in the one nested in it.
    float SampleRate() override { return outer_->SampleRate() * 4.0f; }
    int BlockSize() override { return outer_->BlockSize() * 4; }
    // Handles are passed outwards to the real master, so modules at every level share one set and
    // can be looked up from any of them.
    void RegisterDspMsgHandle(dsp_msg_target* target, int h) override { outer_->RegisterDspMsgHandle(target, h); }
    void UnRegisterDspMsgHandle(int h) override { outer_->UnRegisterDspMsgHandle(h); }
    void AssignTemporaryHandle(dsp_msg_target* target) override { outer_->AssignTemporaryHandle(target); }
    dsp_msg_target* HandleToObject(int h) override { return outer_->HandleToObject(h); }
    IMvShellDsp* getShell() override { return outer_->getShell(); }

private:
    IMvAudioMaster* outer_;
};

TEST_F(Graph, AWireBetweenOversamplingLevelsCrossesOnlyTheBoundariesBetweenItsEnds)
{
    auto* outer = add<PassModule>();
    // Added by hand because add() default-constructs its modules and this one needs the
    // surrounding master.
    auto* oversampler = new FakeOversampler(&master);
    root->AddUG(oversampler);
    oversampler->audioMaster = &master;
    auto* inner = new FakeOversampler(oversampler);
    root->AddUG(inner);
    inner->audioMaster = oversampler;

    PassModule* deep = add();
    // All modules sit in the root's list; the master pointer alone sets the level. This one is two
    // levels deep, the next is one level deep, and the outer module is at the top.
    deep->audioMaster = inner;
    PassModule* middle = add();
    middle->audioMaster = oversampler;

    UPlug* deepOut = deep->AddPin(DR_OUT, DT_FLOAT);
    UPlug* middleIn = middle->AddPin(DR_IN, DT_FLOAT);
    root->connect_oversampler_safe(deepOut, middleIn);
    ASSERT_EQ(inner->routed.size(), 1u) << "only the inner boundary lies between them";
    EXPECT_EQ(inner->routed.front(), deepOut);
    EXPECT_TRUE(oversampler->routed.empty());
    ASSERT_EQ(middleIn->connections.size(), 1u);
    EXPECT_EQ(middleIn->connections.front(), inner->plugs.back());

    UPlug* outerIn = outer->AddPin(DR_IN, DT_FLOAT);
    UPlug* deepOut2 = deep->AddPin(DR_OUT, DT_FLOAT);
    root->connect_oversampler_safe(deepOut2, outerIn);
    EXPECT_EQ(inner->routed.size(), 2u);
    ASSERT_EQ(oversampler->routed.size(), 1u) << "innermost first, then outwards";
    // The second boundary receives the pin the first one returned, not the original output, so the
    // crossings form a chain of wires.
    EXPECT_EQ(oversampler->routed.front(), inner->plugs.back());
    EXPECT_EQ(outerIn->connections.front(), oversampler->plugs.back());

    // Same level: a plain connection.
    PassModule* neighbour = add();
    neighbour->audioMaster = inner;
    UPlug* neighbourIn = neighbour->AddPin(DR_IN, DT_FLOAT);
    root->connect_oversampler_safe(deepOut, neighbourIn);
    EXPECT_EQ(neighbourIn->connections.front(), deepOut);
}

// ---------------------------------------------------------------------------
// MIDI redirect helper

TEST_F(Graph, AMidiRedirectorStandsInForTheFirstMidiInputAndThePinBesideIt)
{
    PassModule* noteSource = add();
    UPlug* before = noteSource->AddPin(DR_OUT, DT_FLOAT);
    UPlug* midiIn = noteSource->AddPin(DR_IN, DT_MIDI);
    UPlug* channel = noteSource->AddPin(DR_IN, DT_INT);
    // A second MIDI input, there to show that the redirector takes the first one.
    noteSource->AddPin(DR_IN, DT_MIDI);
    CreateMidiRedirector(noteSource);

    const auto redirectors = modulesOf<StandInRedirect>();
    ASSERT_EQ(redirectors.size(), 1u);
    StandInRedirect* redirector = redirectors.front();
    EXPECT_TRUE(redirector->flags & UgFlags::MIDI_CV_REDIRECT);
    EXPECT_EQ(midiIn->GetProxy(), redirector->plugs[0]);
    EXPECT_EQ(channel->GetProxy(), redirector->plugs[1]);
    EXPECT_EQ(before->GetProxy(), nullptr);
    ASSERT_EQ(midiIn->connections.size(), 1u);
    EXPECT_EQ(midiIn->connections.front(), redirector->plugs[2]);

    PassModule* keyboard = add();
    UPlug* keys = keyboard->AddPin(DR_OUT, DT_MIDI);
    // Aimed at the original input, but its proxy leads the wire to the redirector. The MIDI now
    // runs from the keyboard through the redirector into the note source.
    root->connect(keys, midiIn);
    ASSERT_EQ(keys->connections.size(), 1u);
    EXPECT_EQ(keys->connections.front(), redirector->plugs[0]);
}

} // namespace
