// The module kinds of these files as the database holds them: ids, legacy numbers,
// flags and pins, which documents and the graph build refer to.

#include <gtest/gtest.h>

#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include "engine/harness/PatchXml.h"
#include "module_test_support.h"
#include "registry/UgDatabase.h"

namespace
{
// One expected pin. A kind lists its pins in the order of the description's pin container, because
// the test pairs them by position and not by id.
struct Pin
{
    const wchar_t* name;
    EDirection direction;
    EPlugDataType datatype;
    int32_t flags; ///< flags the description carries (the database may add the audio-input bit)
};

// One row of the table. The description's flags and those of a newly built module are separate
// values and are checked separately.
struct Kind
{
    const wchar_t* id;
    int32_t legacyName;
    int32_t legacyGroup;
    int32_t descriptionFlags;
    uint32_t moduleFlags; ///< of a new engine module
    std::vector<Pin> pins;
};
} // namespace

TEST(ModuleRegistration, EachKindHasItsIdNumbersFlagsAndPins)
{
    modules_test::registerModuleKinds();
    // Flags are written as raw numbers because saved documents and the graph build depend on them.
    // Rows that look alike differ on purpose: VoltsToFloat and VoltsToFloat2 have the same pins,
    // but different legacy numbers and module flags, 0x42 against 0x2.
    const Kind kinds[] = {
        {L"Sound In", 516, 323, 0x1100, 0x0, {{L"In", DR_OUT, DT_AUDIO, 0xC}}},
        {L"Sound Out", 515, 323, 0x1100, 0x40, {{L"Out", DR_IN, DT_AUDIO, 0x20C}}},
        {L"MV Default Setter", 151, 32829, 0x1100, 0x400041, {}},
        {L"IO Mod", 404, 0, 0x1104, 0x41, {{L"Spare", DR_IN, DT_AUDIO, 0x8004C}}},
        {L"Float Adder2", 155, 32829, 0x1000, 0x800, {{L"Out", DR_OUT, DT_AUDIO, 0}, {L"In", DR_IN, DT_AUDIO, 0x280}}},
        {L"Voice Combiner", 518, 324, 0x1100, 0x840, {{L"Out", DR_OUT, DT_AUDIO, 0}, {L"In", DR_IN, DT_AUDIO, 0x280}}},
        {L"FloatToVolts", 141, 299, 0x100, 0x0,
         {{L"Smoothing", DR_IN, DT_ENUM, 0}, {L"Float In", DR_IN, DT_FLOAT, 0}, {L"Volts Out", DR_OUT, DT_AUDIO, 0}}},
        {L"VoltsToFloat", 142, 144, 0x100, 0x42,
         {{L"Volts In", DR_IN, DT_AUDIO, 0x200}, {L"Response", DR_IN, DT_ENUM, 0},
          {L"Update Rate", DR_IN, DT_ENUM, 0}, {L"Float Out", DR_OUT, DT_FLOAT, 0}}},
        {L"VoltsToFloat2", 156, 299, 0x100, 0x2,
         {{L"Volts In", DR_IN, DT_AUDIO, 0x200}, {L"Response", DR_IN, DT_ENUM, 0},
          {L"Update Rate", DR_IN, DT_ENUM, 0}, {L"Float Out", DR_OUT, DT_FLOAT, 0}}},
        {L"VST Input", 494, 32829, 0x1000, 0x0, {{L"MIDI Out", DR_OUT, DT_MIDI, 0}, {L"Audio", DR_OUT, DT_AUDIO, 0x8}}},
        {L"VST Output", 495, 32829, 0x1000, 0x40, {{L"MIDI In", DR_IN, DT_MIDI, 0}, {L"Audio", DR_IN, DT_AUDIO, 0x248}}},
        {L"MIDI Automator", 490, 32829, 0x1140, 0x2000,
         {{L"Channel", DR_IN, DT_ENUM, 0x3}, {L"MIDI In", DR_IN, DT_MIDI, 0}, {L"MIDI Out", DR_OUT, DT_MIDI, 0},
          {L"Hidden Output", DR_OUT, DT_MIDI, 0x100}, {L"Send All On Patch Change", DR_IN, DT_BOOL, 0x40000}}},
        {L"MIDI Automator Output", 491, 32829, 0x1000, 0x0,
         {{L"Channel", DR_IN, DT_ENUM, 0x3}, {L"Hidden Input", DR_IN, DT_MIDI, 0}, {L"MIDI Out", DR_OUT, DT_MIDI, 0},
          {L"Hidden Output", DR_OUT, DT_MIDI, 0x100}, {L"Send All On Patch Change", DR_IN, DT_BOOL, 0x40000}}},
        {L"MV Poly to Mono", 0, 0, 0x100, 0x842,
         {{L"Output", DR_OUT, DT_AUDIO, 0}, {L"LastVoice", DR_IN, DT_MIDI, 0x100}, {L"Input", DR_IN, DT_AUDIO, 0x80}}},
    };
    for (const Kind& kind : kinds)
    {
        // Adds the kind's id to any failure message in this pass of the loop. Copying wide
        // characters one by one into a narrow string works because the ids are plain ASCII.
        SCOPED_TRACE(std::string(kind.id, kind.id + std::wcslen(kind.id)));
        Module_Info* description = CModuleFactory::Instance()->GetById(kind.id);
        // A fatal check leaves the whole test, so after a missing kind the rows below it are not
        // examined.
        ASSERT_NE(description, nullptr);
        EXPECT_EQ(description->legacyNameNumber, kind.legacyName);
        EXPECT_EQ(description->legacyGroupNumber, kind.legacyGroup);
        EXPECT_EQ(description->flags, kind.descriptionFlags);
        // Builds a real module, since its flags are set on the instance and cannot be read from
        // the description. The unique_ptr deletes it at the end of the pass.
        std::unique_ptr<ug_base> module(description->BuildSynthOb());
        ASSERT_NE(module, nullptr);
        EXPECT_EQ(module->flags, kind.moduleFlags);

        // Must be fatal: the loop below takes one expected pin for each registered pin, and a
        // longer registered list would read past the end of kind.pins.
        ASSERT_EQ(description->dspPins.size(), kind.pins.size());
        size_t i = 0;
        for (const auto& [pinId, pin] : description->dspPins)
        {
            const Pin& expected = kind.pins[i++];
            EXPECT_EQ(pin->GetName(), expected.name);
            EXPECT_EQ(pin->GetDirection(), expected.direction);
            EXPECT_EQ(pin->GetDatatype(), expected.datatype);
            // Masking with the expected flags lets additional bits through. With 0x200 expected,
            // 0x240 passes and 0x40 fails; a row with 0 accepts whatever flags the pin has.
            EXPECT_EQ(pin->GetFlags() & expected.flags, expected.flags) << "pin " << pinId;
        }
    }
    // The id used for lookup and the name shown to users differ for this kind, so the name and
    // group are checked on their own.
    Module_Info* polyToMono = CModuleFactory::Instance()->GetById(L"MV Poly to Mono");
    EXPECT_EQ(polyToMono->name, L"Poly to Mono");
    EXPECT_EQ(polyToMono->group, L"Special");
}

TEST(ModuleRegistration, TheConvertersCarryTheirListsAndDefaults)
{
    modules_test::registerModuleKinds();
    const InterfaceObject* smoothing = CModuleFactory::Instance()->GetById(L"FloatToVolts")->getPinDescriptionById(0);
    ASSERT_NE(smoothing, nullptr);
    EXPECT_EQ(smoothing->GetEnumList(), L"None,Fast (4 samp),Smooth (30ms)");
    // The list entries have no explicit values and count from 0, so the default 2 selects Smooth
    // (30ms).
    EXPECT_EQ(smoothing->GetDefaultVal(), L"2");

    Module_Info* meter = CModuleFactory::Instance()->GetById(L"VoltsToFloat2");
    EXPECT_EQ(meter->getPinDescriptionById(0)->GetEnumList(), L"None,Fast (4 samp),Smooth (30ms)");
    // The blanks after some commas are part of the registered text, and the comparison is exact,
    // so tidying them in either place breaks the match.
    EXPECT_EQ(meter->getPinDescriptionById(1)->GetEnumList(),
              L"dB VU,dB PPM,dB Peak,dB HeadRoom, Volts DC (Fast), Volts DC Average, Volts RMS, Clip Detect");
    // Counting from 0, entry 4 is Volts DC (Fast).
    EXPECT_EQ(meter->getPinDescriptionById(1)->GetDefaultVal(), L"4");
    // These entries carry their own values, so the default 10 below means the entry 10 Hz=10 and
    // not a position in the list.
    EXPECT_EQ(meter->getPinDescriptionById(2)->GetEnumList(), L"1 Hz=1,5 Hz=5,10 Hz=10,20 Hz=20,40 Hz=40,60 Hz=60");
    EXPECT_EQ(meter->getPinDescriptionById(2)->GetDefaultVal(), L"10");

    const InterfaceObject* spare = CModuleFactory::Instance()->GetById(L"IO Mod")->getPinDescriptionById(0);
    EXPECT_EQ(spare->GetDefaultVal(), L""); // "0" in normal form
}

TEST(ModuleRegistration, AutoCopyOfAFixedPinAddsNothingAndTheModuleRuns)
{
    // The registered descriptions of these pins were bound to the module built at
    // registration; a copy must not write through that binding when the module opens.
    namespace p = engine_test::patch;
    modules_test::registerModuleKinds();
    for (const char* kind : {"Oscillator", "1 KHz Tone", "Wave Player", "Phase Dist Osc"})
    {
        // An engine without any plug elements supplies the reference pin count, so the test does
        // not have to know how many pins each kind has.
        engine_test::EngineHarness plain(44100.0f, 64);
        ASSERT_TRUE(plain.build(p::document(p::modules(p::module(kind, 2))))) << kind;
        const size_t fixedPins = plain.module(2)->plugs.size();

        engine_test::EngineHarness copied(44100.0f, 64);
        // The two plug elements ask for copies of pins 0 and 1. Both pins are fixed in these
        // kinds, so the module must end up with as many pins as the plain one.
        ASSERT_TRUE(copied.build(p::document(
            p::modules(p::module(kind, 2, p::plugs("<Plug AutoCopy=\"0\"/><Plug AutoCopy=\"1\"/>"))))))
            << kind;
        EXPECT_EQ(copied.module(2)->plugs.size(), fixedPins) << kind;
        // The pin count alone would not show a bad binding. Opening the module and processing
        // twice the block size makes it use its pins while running.
        copied.open();
        copied.process(128);
    }
}
