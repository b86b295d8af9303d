// A module's engine messages: defaults sent while the engine runs, the hover
// scope's requests and replies, CPU reports, value lists that follow the wiring
// and parameters that configure themselves from the pin they drive.

#include "module_services_fixture.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include <tinyxml.h>

#include "engine/harness/EngineHarness.h"
#include "engine/harness/PatchXml.h"
#include "engine/cpu_accumulator.h"
#include "engine/harness/TestModules.h"
#include "foundation/conversion.h"
#include "foundation/my_streams.h"
#include "parameters/CPatchManager.h"
#include "parameters/PatchParameter_base.h"
#include "registry/sRange.h"

namespace
{

// Fixture with three module kinds made for these tests. Engine traffic is observed in engineApp's
// queue and hover requests, and what the views are told in hover and rootLog.
class ModuleMessages : public ModuleServicesTest
{
protected:
    ModuleMessages()
    {
        // Probe has a pin for each special case: an enum with gaps in its values (0, 2, 5), an
        // output that accepts a default, a pin that asks for a redraw, a list filled in from the
        // wiring and a pin that duplicates itself. Knob Control and Filter form the pair for
        // parameter configuration, where Cutoff declares a range and Other declares none.
        factory.RegisterPluginsXml(R"(<PluginList>
            <Plugin id="Probe" name="Probe">
              <Audio>
                <Pin name="In" datatype="float" rate="audio"/>
                <Pin name="Mode" datatype="enum" metadata="Off=0,Low=2,High=5" default="2"/>
                <Pin name="Out" datatype="float" direction="out" settableOutput="true"/>
                <Pin name="Look" datatype="float" redrawOnChange="true"/>
                <Pin name="Choice" datatype="enum" metadata="{AUTO}"/>
                <Pin name="Chan" datatype="float" rate="audio" autoDuplicate="true"/>
              </Audio>
            </Plugin>
            <Plugin id="Knob Control" name="Knob">
              <Parameters><Parameter id="0" name="Value" datatype="float" default="0"/></Parameters>
              <GUI><Pin name="Value" datatype="float" parameterId="0"/></GUI>
              <Audio><Pin name="Value Out" datatype="float" direction="out" autoConfigureParameter="true"/></Audio>
            </Plugin>
            <Plugin id="Filter" name="Filter">
              <Audio>
                <Pin name="Cutoff" datatype="float" metadata="200,50,150,40"/>
                <Pin name="Other" datatype="float"/>
              </Audio>
            </Plugin>
          </PluginList>)");
    }

    /// Delivers one engine message with the payload bytes.
    static void deliver(CUG* module, const char* id, const std::vector<uint8_t>& payload)
    {
        // The four-character id is turned into its number just as the tests do for queued records,
        // so both directions use the same ids.
        vorn::hosting::memory_input_stream stream(payload);
        module->OnDspMsg(id_to_long(id), stream);
    }

    // Packs the values in argument order with no padding. The argument's type sets its width, so
    // int32_t{3} followed by 'a' gives five bytes; a plain literal of another type would change
    // the layout.
    template <class... T> static std::vector<uint8_t> bytes(T... values)
    {
        std::vector<uint8_t> out;
        (append(out, values), ...);
        return out;
    }
    template <class T> static void append(std::vector<uint8_t>& out, T value)
    {
        // Copies the object's raw bytes in the machine's own byte order, so this suits plain
        // numbers and characters, not strings or other types that hold pointers.
        const auto* p = reinterpret_cast<const uint8_t*>(&value);
        out.insert(out.end(), p, p + sizeof value);
    }
};

TEST_F(ModuleMessages, ADefaultGoesToTheRunningEngineFromUnwiredInputsAndSettableOutputs)
{
    CUG* probe = add(L"Probe");
    CUG* gain = add(L"Gain");
    IPlug* in = pinNamed(probe, L"In");
    IPlug* out = pinNamed(probe, L"Out");
    wire(pinNamed(gain, L"Out"), in);
    wire(out, pinNamed(gain, L"Level"));

    // This must come before engineRunning is set: were the engine already running, this unwired
    // input would add a third record to the two expected.
    pinNamed(probe, L"Mode")->SetDefault(L"5"); // stopped engine: nothing to send to
    engineApp.engineRunning = true;
    pinNamed(gain, L"Level")->SetDefault(L"0.75"); // wired from Probe.Out: nothing
    in->SetDefault(L"3");          // wired input: nothing
    out->SetDefault(L"0.25");      // settable output: sent although wired
    pinNamed(gain, L"Signal")->SetDefault(L"0.125");

    const std::vector<QueuedRecord> records = takeRecords(engineApp.queue);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].handle, probe->handle);
    EXPECT_EQ(records[0].id, id_to_long("setd"));
    // Four characters of "0.25" at 4 bytes each, plus 4 bytes for the pin index and 4 for the text
    // length, make 24. The five characters of "0.125" make 28 below.
    EXPECT_EQ(records[0].length, 4 * 4 + 8);

    const QueuedRecord& signal = records[1];
    EXPECT_EQ(signal.handle, gain->handle);
    EXPECT_EQ(signal.length, 4 * 5 + 8);
    vorn::hosting::memory_input_stream payload(signal.payload);
    int32_t pinIndex = -1;
    std::wstring text;
    payload >> pinIndex >> text;
    // The record names the pin by its runtime index, which is asked for separately from its place
    // in the module's plug list.
    EXPECT_EQ(pinIndex, gain->getRuntimePinIndex(pinNamed(gain, L"Signal"), true));
    EXPECT_EQ(text, L"0.125");
}

TEST_F(ModuleMessages, TheEngineAppliesTheDefaultASetdRecordCarries)
{
    CUG* gain = add(L"Gain");
    engineApp.engineRunning = true;
    pinNamed(gain, L"Level")->SetDefault(L"0.25");
    const std::vector<QueuedRecord> records = takeRecords(engineApp.queue);
    ASSERT_EQ(records.size(), 1u);

    // "Level" is the second audio-side pin of both kinds.
    engine_test::registerTestModules();
    engine_test::EngineHarness engine;
    namespace p = engine_test::patch;
    ASSERT_TRUE(engine.build(p::document(p::modules(p::module("Test Source", 2)))));
    engine.open();
    // The id and payload are exactly what the document queued, but the target is the 2 given to
    // Test Source above. That checks the writer and the reader of the payload against each other,
    // with no copy of the format in the test.
    engine.sendToEngine(2, records[0].id, records[0].payload);
    engine.process(96);
    EXPECT_FLOAT_EQ(engine.module<engine_test::TestSource>(2)->level, 0.25f);
}

// The text stays as typed; what plays is the declared range's nearer end ("Cutoff" declares 40 to 150).
TEST_F(ModuleMessages, ANumberBeyondThePinsRangeGoesToTheEngineAsTheRangesEnd)
{
    CUG* filter = add(L"Filter");
    engineApp.engineRunning = true;
    struct Case
    {
        const wchar_t* pin;
        const wchar_t* typed;
        const wchar_t* played;
    };
    // Cutoff's last two metadata numbers, 150 and 40, are its upper and lower ends. So 1e30 and
    // inf become 150, -7 becomes 40, and 100 passes untouched. "nan" has no nearer end and goes
    // through as typed, as does 1e30 on Other, which declares no range.
    const Case cases[] = {
        {L"Cutoff", L"1e30", L"150"}, {L"Cutoff", L"-7", L"40"},   {L"Cutoff", L"inf", L"150"},
        {L"Cutoff", L"100", L"100"},  {L"Cutoff", L"nan", L"nan"}, {L"Other", L"1e30", L"1e30"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(WStringToUtf8(std::wstring(c.pin) + L" " + c.typed));
        auto* pin = dynamic_cast<CPlug4*>(pinNamed(filter, c.pin));
        ASSERT_NE(pin, nullptr);
        pin->SetDefault(c.typed);
        EXPECT_EQ(pin->GetDefault(), c.typed);

        // Taking the records also empties the queue, so each case sees just its own record.
        const std::vector<QueuedRecord> records = takeRecords(engineApp.queue);
        ASSERT_EQ(records.size(), 1u);
        vorn::hosting::memory_input_stream payload(records[0].payload);
        int32_t pinIndex = -1;
        std::wstring sent;
        payload >> pinIndex >> sent;
        EXPECT_EQ(sent, c.played);

        // The caller owns the exported element. It carries the limited value, the same text the
        // engine was sent, while GetDefault still returns what was typed.
        std::unique_ptr<TiXmlElement> patched(pin->ExportXml());
        ASSERT_NE(patched, nullptr);
        EXPECT_STREQ(patched->Attribute("Default"), WStringToUtf8(c.played).c_str());
    }
}

TEST_F(ModuleMessages, AQueueWithoutRoomForTheWholeRecordGetsNothing)
{
    CUG* gain = add(L"Gain");
    engineApp.engineRunning = true;
    pinNamed(gain, L"Label")->SetDefault(std::wstring(2000, L'x')); // 8008 bytes, more than the queue holds
    // A record goes in whole or not at all, so the engine is never handed a header whose payload
    // is cut short.
    EXPECT_TRUE(takeRecords(engineApp.queue).empty());
}

TEST_F(ModuleMessages, APinFlaggedRedrawOnChangeTellsTheViewsItsLayoutChanged)
{
    CUG* probe = add(L"Probe");
    // Adding the module may already have notified the views, so the log is emptied to count only
    // what the two defaults cause.
    rootLog.codes.clear();
    pinNamed(probe, L"In")->SetDefault(L"2");
    EXPECT_EQ(rootLog.count(25), 0);
    pinNamed(probe, L"Look")->SetDefault(L"2");
    EXPECT_EQ(rootLog.count(25), 1);
}

TEST_F(ModuleMessages, TheHoverScopeShowsTheValueOfUnwiredInputsAndProbesSignals)
{
    CUG* probe = add(L"Probe");
    const int mode = probe->getPlugIdx(pinNamed(probe, L"Mode"));
    const int out = probe->getPlugIdx(pinNamed(probe, L"Out"));

    // Numbers outside the pin list show "Invalid IDX", also negative ones; -1 is the exception and
    // switches the scope off.
    probe->setHoverScopePin(99);
    probe->setHoverScopePin(-7);
    probe->setHoverScopePin(mode); // default 2 is "Low"
    // Mode's list holds 0, 2 and 5, so a value of 3 has no name and the text stays empty rather
    // than showing the number.
    pinNamed(probe, L"Mode")->SetDefault(L"3");
    probe->setHoverScopePin(mode); // no entry has 3
    probe->setHoverScopePin(out);  // a signal: no text, the engine is asked
    probe->setHoverScopePin(probe->getPlugIdx(pinNamed(probe, L"Chan"))); // the unused spare
    EXPECT_EQ(hover.texts, (std::vector<std::string>{"Invalid IDX", "Invalid IDX", "Low", "", "", ""}));

    hover.texts.clear();
    // Switching off sends no text to the views, but it still makes a request with pin -1, so the
    // engine stops probing.
    probe->setHoverScopePin(-1);
    EXPECT_TRUE(hover.texts.empty());

    // One request for each of the seven calls above, the rejected and the final -1 included. Index
    // 4 is the call for Out, the one that asks for a real pin; index 2 is Mode, whose value the
    // document already knows, so it asks for -1.
    ASSERT_EQ(engineApp.hoverRequests.size(), 7u);
    const auto& signal = engineApp.hoverRequests[4];
    EXPECT_EQ(signal.target, probe->handle);
    EXPECT_EQ(signal.pin, probe->getRuntimePinIndex(pinNamed(probe, L"Out"), true));
    EXPECT_EQ(engineApp.hoverRequests[2].pin, -1);
    EXPECT_EQ(engineApp.hoverRequests.back().pin, -1);
    EXPECT_EQ(probe->hoverScopePin, -1);
}

TEST_F(ModuleMessages, HoverScopeRepliesBecomeTextsAndWaveformsForTheViews)
{
    CUG* probe = add(L"Probe");
    probe->setHoverScopePin(probe->getPlugIdx(pinNamed(probe, L"In")));
    hover.texts.clear();

    // The hovered pin is In, which has no enum list, so the number itself becomes the text.
    deliver(probe, "hvse", bytes(int32_t{-12}));
    // Text and waveform replies begin with a count of elements: three characters here, two floats
    // in the next.
    deliver(probe, "hvsv", bytes(int32_t{3}, 'a', 'b', 'c'));
    deliver(probe, "hvsw", bytes(int32_t{2}, 0.5f, -1.0f));
    // The field is set directly, because setHoverScopePin would send a text of its own and upset
    // the list checked below. With Mode hovered, the value 5 is shown by its name "High".
    probe->hoverScopePin = probe->getPlugIdx(pinNamed(probe, L"Mode"));
    deliver(probe, "hvse", bytes(int32_t{5}));
    probe->hoverScopePin = 1000; // stale: the number is shown
    deliver(probe, "hvse", bytes(int32_t{5}));
    EXPECT_EQ(hover.texts, (std::vector<std::string>{"-12", "abc", "High", "5"}));
    ASSERT_EQ(hover.waves.size(), 1u);
    EXPECT_EQ(hover.waves[0], (std::vector<float>{0.5f, -1.0f}));
}

TEST_F(ModuleMessages, ShortOrLyingRepliesAreSkipped)
{
    CUG* probe = add(L"Probe");
    hover.other.clear();
    // In turn: an integer of two bytes instead of four, a negative length, four characters
    // promised with two present, a huge length, and the same kinds of fault for waveforms. The
    // count 0x40000000 times 4 bytes is 2^32, which wraps to 0 in 32 bits, so a size check done in
    // 32 bits would let it through. The last id is unknown.
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> bad = {
        {"hvse", bytes(int16_t{1})},
        {"hvsv", bytes(int32_t{-1})},
        {"hvsv", bytes(int32_t{4}, 'a', 'b')},
        {"hvsv", bytes(int32_t{0x7fffffff}, 'a')},
        {"hvsw", bytes(int32_t{-3})},
        {"hvsw", bytes(int32_t{2}, 0.5f)},
        {"hvsw", bytes(int32_t{0x40000000})},
        {"hvsx", bytes(int32_t{1})},
    };
    for (const auto& [id, payload] : bad)
        deliver(probe, id, payload);
    EXPECT_TRUE(hover.texts.empty());
    EXPECT_TRUE(hover.waves.empty());
    EXPECT_TRUE(hover.other.empty());
}

TEST_F(ModuleMessages, ACpuReportReachesTheAttachedMeterAndTheViews)
{
    CUG* probe = add(L"Probe");
    hover.other.clear();
    // Laid out as two floats, a count of 2, then one state byte for each of the two instances.
    const auto report = bytes(0.5f, 0.75f, int32_t{2}, uint8_t{1}, uint8_t{2});
    deliver(probe, "cpu", report); // no meter: consumed, views still told
    cpu_accumulator meter;
    probe->cpuAccumulator = &meter;
    deliver(probe, "cpu", report);
    // The meter holds the two reported states followed by a closing 255 that is not part of the
    // message.
    EXPECT_EQ(meter.instanceStates, (std::vector<uint8_t>{1, 2, 255}));
    EXPECT_EQ(std::count(hover.other.begin(), hover.other.end(), 62), 2);
}

TEST_F(ModuleMessages, AnAutoListNamesTheWiredDuplicatedPins)
{
    CUG* probe = add(L"Probe");
    CUG* gain = add(L"Gain");
    IPlug* choice = pinNamed(probe, L"Choice");
    EXPECT_EQ(probe->CustomiseEnumList(choice, L"ignored"), L"<none>");
    EXPECT_EQ(probe->CustomiseEnumList(pinNamed(probe, L"Mode"), L"X=1"), L"X=1");

    const int first = probe->getPlugIdx(pinNamed(probe, L"Chan"));
    ASSERT_TRUE(probe->growPinsTo(first + 2));
    const wchar_t* names[] = {L"A", L"B", L"C"};
    for (int i = 0; i < 3; ++i)
        probe->GetPlug(first + i)->setName(names[i]);
    // Only the first and third duplicates are wired, so B must be left out and the others stay in
    // pin order. The pin's own default list is expected to follow as well.
    wire(pinNamed(gain, L"Out"), probe->GetPlug(first));
    wire(pinNamed(gain, L"Out"), probe->GetPlug(first + 2));
    EXPECT_EQ(probe->CustomiseEnumList(choice, L"ignored"), L"A,C");
    EXPECT_EQ(choice->getDefaultEnumList(), L"A,C");
}

TEST_F(ModuleMessages, AControlConfiguresItsUntouchedParameterFromItsOnlyDestination)
{
    CUG* knob = add(L"Knob Control");
    CUG* filter = add(L"Filter");
    PatchParameter_base* parameter = knob->getFirstPatchParam();
    ASSERT_NE(parameter, nullptr);

    // Writes the name field directly. The size is in bytes without a terminator, hence the
    // multiplication by the character size.
    const auto rename = [](PatchParameter_base* p, const std::wstring& name) {
        p->SetValueRaw(1, name.data(), static_cast<int32_t>(name.size() * sizeof(wchar_t)));
    };

    // Connecting the wire is what triggers the configuration: the name is built from the
    // destination module and pin, and the limits 150 and 40 come from Cutoff's metadata.
    wire(pinNamed(knob, L"Value Out"), pinNamed(filter, L"Cutoff"));
    EXPECT_EQ(parameter->getName(), L"Filter Cutoff");
    EXPECT_DOUBLE_EQ(parameter->GetValueReal(6), 150.0);
    EXPECT_DOUBLE_EQ(parameter->GetValueReal(5), 40.0);

    // Untouched again, but now driving two pins: left alone.
    rename(parameter, L"Value");
    wire(pinNamed(knob, L"Value Out"), pinNamed(filter, L"Other"));
    EXPECT_EQ(parameter->getName(), L"Value");

    // Touched by the user: left alone.
    CUG* knob2 = add(L"Knob Control");
    PatchParameter_base* renamed = knob2->getFirstPatchParam();
    ASSERT_NE(renamed, nullptr);
    rename(renamed, L"Mine");
    wire(pinNamed(knob2, L"Value Out"), pinNamed(add(L"Filter"), L"Cutoff"));
    EXPECT_EQ(renamed->getName(), L"Mine");
}

TEST_F(ModuleMessages, PathsAndPinTextsNameEveryContainerAndPin)
{
    root->SetName(L"Main");
    auto* inner = add<CContainer>(L"Container");
    inner->SetName(L"B");
    CUG* gain = add(L"Gain", inner);
    gain->SetName(L"G");
    EXPECT_EQ(root->getPath(), L"/Main");
    EXPECT_EQ(inner->getPath(), L"/Main/B");
    EXPECT_EQ(gain->getPath(), L"/Main/B/G");

    const auto texts = gain->GetPlugsText();
    // Asserted before the indexing below, so a short list ends the test instead of being read past
    // its end.
    ASSERT_EQ(texts.size(), static_cast<size_t>(gain->plugCount()));
    EXPECT_EQ(texts[0], (std::pair<bool, std::string>{true, "Knob"}));
    EXPECT_EQ(texts[1], (std::pair<bool, std::string>{false, "Knob Out"}));
}

} // namespace
