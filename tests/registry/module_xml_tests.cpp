// Reading a Plugin element of module description XML into a description: module
// attributes and flags, sections, parameters, patch points, engine flags and the
// GUI technology.

#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "registry/Module_Info3_base.h"
#include "registry/UgDatabase.h"
#include "registry_test_support.h"

namespace
{
// A missing id gives a placeholder text and a missing name takes over the id, so a Plugin with
// neither holds the placeholder in both. The second scan goes into the same description on
// purpose: values left from the first text must not survive it.
TEST(ModuleXml, BlankIdAndNameFallBack)
{
    Module_Info description;
    scanPlugin(description, R"(<Plugin category="Filters/Old" helpUrl="help.htm"/>)");
    EXPECT_EQ(description.id, L"<!!!BLANK-ID!!!>");
    EXPECT_EQ(description.name, L"<!!!BLANK-ID!!!>");
    EXPECT_EQ(description.group, L"Filters/Old");
    EXPECT_EQ(description.GetHelpUrl(), L"help.htm");

    scanPlugin(description, R"(<Plugin id="MV Kind"/>)");
    EXPECT_EQ(description.name, L"MV Kind");
    EXPECT_EQ(description.group, L""); // replaced on each reading
}

// The flags attribute overwrites the whole word if it is a number, and the boolean attributes are
// ORed in afterwards. Row one: 256 is 0x100, and alwaysExport adds 0x2000000, giving 0x2000100.
// "True" does not count as "true", so row two stays at 0x100. In row three "x" is no number, so
// the old word is kept and polyphonicSource adds 0x60.
TEST(ModuleXml, FlagsAttributeReplacesTheWordThenFlagsAreAdded)
{
    const struct
    {
        const char* xml;
        int32_t flags;
    } cases[] = {
        {R"(<Plugin id="a" flags="256" alwaysExport="true"/>)", 0x2000100},
        {R"(<Plugin id="a" flags="256" alwaysExport="True"/>)", 0x100},
        {R"(<Plugin id="a" flags="x" polyphonicSource="true"/>)", 0x1000 | 0x60},
        {R"(<Plugin id="a" flags="0" shellPlugin="true"/>)", 0x10000},
    };
    for (const auto& c : cases)
    {
        Module_Info description;
        // No row sets this bit itself, so it shows whether the old word was replaced. It is gone
        // wherever flags is numeric, also for "0", and survives only beside flags="x".
        description.flags = 0x1000;
        scanPlugin(description, c.xml);
        EXPECT_EQ(description.flags, c.flags) << c.xml;
    }
}

// Bit 0x100 depends on which sections are present as well as on the attributes. A GUI section with
// DisplayOnStructure="false" removes it even when flags="256" has set it, while an Audio section
// turns it on.
TEST(ModuleXml, StructureViewFlagFollowsTheSections)
{
    Module_Info guiOnly;
    scanPlugin(guiOnly, R"(<Plugin id="g" flags="256"><GUI DisplayOnStructure="false"/></Plugin>)");
    EXPECT_EQ(guiOnly.flags & 0x100, 0);
    // DisplayOnPanel is not given here, and a GUI section without it sets 0x80.
    EXPECT_EQ(guiOnly.flags & 0x80, 0x80);
    EXPECT_TRUE(guiOnly.hasGuiPart);
    EXPECT_FALSE(guiOnly.hasDspPart);

    Module_Info both;
    scanPlugin(both, R"(<Plugin id="b"><GUI DisplayOnStructure="false" DisplayOnPanel="false"/><Audio/></Plugin>)");
    // The mask covers both display bits. DisplayOnPanel="false" keeps 0x80 off, but the Audio
    // section brings 0x100 in spite of DisplayOnStructure="false".
    EXPECT_EQ(both.flags & 0x180, 0x100);

    Module_Info audioOnly;
    scanPlugin(audioOnly, R"(<Plugin id="a"><Audio latency="12"/></Plugin>)");
    EXPECT_TRUE(audioOnly.audioSectionRead);
    EXPECT_TRUE(audioOnly.hasDspPart);
    EXPECT_EQ(audioOnly.flags, 0x100);
    EXPECT_EQ(audioOnly.latency, 12);
    // Each kind of section has its own mark, so reading Audio must not make the parameters count
    // as read.
    EXPECT_FALSE(audioOnly.parametersRead);
}

// One description takes a single Audio section, whether the next one comes in the same text or in
// a later one. The first is ignored silently, the second is reported. Controller pins have no such
// gate and are stopped only by the duplicate id check.
TEST(ModuleXml, SectionsAreReadOnceInFixedOrder)
{
    MessageRecorder recorder;
    Module_Info description;
    // GUI listed first; the second Audio element of one text is never looked at.
    scanPlugin(description, R"(<Plugin id="s">
        <GUI><Pin name="G"/></GUI>
        <Audio><Pin name="A"/></Audio>
        <Audio><Pin name="Z"/><Pin name="Z2"/></Audio>
        <Controller><Pin name="C"/></Controller>
    </Plugin>)");
    // If the second Audio were read too, Z would clash on id 0 and Z2 would be added as id 1, so
    // both this size and the empty recorder below would fail. It is an ASSERT because the next
    // line dereferences the pin.
    ASSERT_EQ(description.dspPins.size(), 1u);
    EXPECT_EQ(description.dspPins[0]->GetName(), L"A");
    EXPECT_EQ(description.guiPins.size(), 1u);
    EXPECT_EQ(description.controllerPins.size(), 1u);
    EXPECT_TRUE(recorder.messages.empty());

    // A second text: its Audio is refused, its Controller pins meet the duplicate check.
    scanPlugin(description, R"(<Plugin id="s"><Audio><Pin name="B"/><Pin name="B2"/></Audio>
        <Controller><Pin name="C"/></Controller></Plugin>)");
    // B2 would get id 1, which is free, so a size of 1 proves that the whole section was refused
    // and not just the clashing pin.
    EXPECT_EQ(description.dspPins.size(), 1u);
    // The refused Audio section raises its box at once. The clash of Controller pin C, which is
    // numbered 0 again, comes in the box after it, so the order of the two matters here.
    ASSERT_EQ(recorder.messages.size(), 2u);
    EXPECT_EQ(recorder.messages[0].text, L"Module FOUND TWICE!, only one loaded\nMorvalent.exe");
    EXPECT_EQ(recorder.messages[0].style, 16);
    EXPECT_NE(recorder.messages[1].text.find(L"pin id 0 used twice."), std::wstring::npos);
}

// A description may be completed by a later text as long as that text brings a section not read
// before. Both pins are numbered 0 without clashing, since audio and GUI pins are kept in separate
// collections.
TEST(ModuleXml, SecondTextAddsAMissingGuiSection)
{
    Module_Info description;
    scanPlugin(description, R"(<Plugin id="s"><Audio><Pin name="A"/></Audio></Plugin>)");
    scanPlugin(description, R"(<Plugin id="s"><GUI><Pin name="G"/></GUI></Plugin>)");
    EXPECT_EQ(description.dspPins.size(), 1u);
    EXPECT_EQ(description.guiPins.size(), 1u);
    EXPECT_TRUE(description.hasGuiPart);
}

TEST(ModuleXml, ObsoleteWindowTypeIsReported)
{
    MessageRecorder recorder;
    Module_Info description;
    scanPlugin(description, R"(<Plugin id="w" windowType="x"/>)");
    ASSERT_EQ(recorder.messages.size(), 1u);
    EXPECT_EQ(recorder.messages[0].text, L"XML: 'windowType' obsolete. Use 'graphicsApi'");
    // Style 0 sets this notice apart from the errors in this file, which use 16.
    EXPECT_EQ(recorder.messages[0].style, 0);
}

// ---------------------------------------------------------------------------
// Parameters

parameter_description* readParameter(Module_Info& description, const std::string& attributes)
{
    // Wraps the attributes in the smallest complete Plugin text, with one Parameter. Every call
    // needs a fresh description: most callers give no id, so a second parameter would also be 0
    // and be dropped as a duplicate.
    const std::string xml = "<Plugin id=\"p\"><Parameters><Parameter " + attributes + "/></Parameters></Plugin>";
    scanPlugin(description, xml.c_str());
    // Looked up by position, so callers need not know which id the attributes led to.
    return description.getParameterByPosition(0);
}

// A parameter without datatype is a float. Signal, struct and object types, which pins may have,
// are refused here just like an unknown word, and the parameter is still added, as DT_ENUM.
TEST(ModuleXmlParameters, DatatypeDefaultsToFloatAndRefusesSignalTypes)
{
    MessageRecorder recorder;
    Module_Info description;
    parameter_description* plain = readParameter(description, R"(id="1" name="Gain" default="5")");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->datatype, DT_FLOAT);
    EXPECT_EQ(plain->name, L"Gain");
    EXPECT_EQ(plain->defaultValue, L"5");
    // This bit is present by default; in the flag table below only persistant="false" takes it
    // away. An automation of -1 means that none was assigned.
    EXPECT_EQ(plain->flags, 0x1000000);
    EXPECT_EQ(plain->automation, -1);
    EXPECT_TRUE(description.parametersRead);
    EXPECT_TRUE(recorder.messages.empty());

    // The recorder is still empty at this point, so the single message checked below must come
    // from the refused datatype. It names id 0 because the id is missing.
    Module_Info refused;
    parameter_description* audio = readParameter(refused, R"(datatype="audio")");
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->datatype, DT_ENUM);
    ASSERT_EQ(recorder.messages.size(), 1u);
    EXPECT_EQ(recorder.messages[0].text, L"err. module XML file (Morvalent.exe): parameter id 0 unknown datatype "
                                         L"'audio'. Valid [float, int ,string, blob, midi ,bool ,enum ,double]");
    EXPECT_EQ(recorder.messages[0].style, 16);

    for (const char* datatype : {"struct:x", "object:y", "wibble"})
    {
        Module_Info other;
        EXPECT_EQ(readParameter(other, std::string("datatype=\"") + datatype + "\"")->datatype, DT_ENUM);
    }
    // On a plain Module_Info "string" means DT_TEXT. The last test of this file shows a kind where
    // the same word gives DT_STRING_UTF8.
    Module_Info text;
    EXPECT_EQ(readParameter(text, R"(datatype="string")")->datatype, DT_TEXT);
}

// Without a metadata attribute the text is built as "min,max", with 0 for a missing min and 10 for
// a missing max: max="5" gives "0,5" and min="2" gives "2,10". A metadata attribute wins even when
// it is empty, and with none of the three the text stays empty.
TEST(ModuleXmlParameters, MetadataFromMinAndMax)
{
    const struct
    {
        const char* attributes;
        const wchar_t* metadata;
    } cases[] = {
        {R"(max="5")", L"0,5"},
        {R"(min="2")", L"2,10"},
        {R"(min="-1" max="1")", L"-1,1"},
        {R"(metadata="" min="1" max="2")", L""},
        {R"(metadata="a,b")", L"a,b"},
        {R"(name="x")", L""},
    };
    for (const auto& c : cases)
    {
        Module_Info description;
        EXPECT_EQ(readParameter(description, c.attributes)->metaData, c.metadata) << c.attributes;
    }
}

// Each "true" attribute adds its bit to the default 0x1000000. Values are compared exactly, so
// persistant="False" changes nothing, while "false" clears the default bit and leaves 0. An
// automation name becomes a number such as 0x2000000 for "CC"; an empty one leaves -1.
TEST(ModuleXmlParameters, FlagsAndAutomation)
{
    const struct
    {
        const char* attributes;
        int32_t flags;
        int32_t automation;
    } cases[] = {
        {R"(private="true" ignorePatchChange="true" isFilename="true")", 0x1000000 | 0x20000 | 0x2 | 0x10, -1},
        {R"(isPolyphonic="true" isPolyphonicGate="true" ignorePatchChange="true")", 0x1000000 | 0xc00002, -1},
        {R"(persistant="False")", 0x1000000, -1},
        {R"(persistant="false")", 0, -1},
        {R"(automation="CC")", 0x1000000, 0x2000000},
        {R"(automation="Voice/Active")", 0x1000000, 0x19000000},
        {R"(automation="")", 0x1000000, -1},
    };
    for (const auto& c : cases)
    {
        Module_Info description;
        const parameter_description* parameter = readParameter(description, c.attributes);
        EXPECT_EQ(parameter->flags, c.flags) << c.attributes;
        EXPECT_EQ(parameter->automation, c.automation) << c.attributes;
    }
}

// A bad parameter never ends the reading. The unknown automation leaves -1, the second id 3 is
// dropped in favour of the first, and id 4 keeps its polyphonic bit, 0x1000000 + 0x400000,
// although it is reported.
TEST(ModuleXmlParameters, ProblemsAreReportedAndReadingGoesOn)
{
    MessageRecorder recorder;
    Module_Info description;
    scanPlugin(description, R"(<Plugin id="p" name="Poly">
        <Parameters>
            <Parameter id="3" name="First" automation="Bogus"/>
            <Parameter id="3" name="Second"/>
            <Parameter id="4" isPolyphonic="true"/>
        </Parameters>
    </Plugin>)");
    ASSERT_EQ(description.parameters.size(), 2u);
    EXPECT_EQ(description.getParameterById(3)->name, L"First");
    EXPECT_EQ(description.getParameterById(3)->automation, -1);
    EXPECT_EQ(description.getParameterById(4)->flags, 0x1400000);

    // Parameter problems raise one box each, in document order, unlike pin problems, which are
    // collected into a single box.
    ASSERT_EQ(recorder.messages.size(), 3u);
    EXPECT_EQ(recorder.messages[0].text, L"err. module XML file (Morvalent.exe): pin id 3 unknown automation type.");
    EXPECT_EQ(recorder.messages[1].text, L"err. module XML file: parameter id 3 used twice.");
    EXPECT_EQ(recorder.messages[2].text,
              L"err. 'Poly' module XML file: pin id 4 - Polyphonic parameters need ignorePatchChange=true");
    for (const auto& message : recorder.messages)
        EXPECT_EQ(message.style, 16);
}

// Parameters are not numbered by position as pins are. A missing id is 0 for each of them, so the
// second one clashes and is lost.
TEST(ModuleXmlParameters, ParametersWithoutIdClash)
{
    MessageRecorder recorder;
    Module_Info description;
    scanPlugin(description, R"(<Plugin id="p"><Parameters><Parameter name="a"/><Parameter name="b"/></Parameters></Plugin>)");
    EXPECT_EQ(description.parameters.size(), 1u);
    EXPECT_EQ(description.getParameterById(0)->name, L"a");
    ASSERT_EQ(recorder.messages.size(), 1u);
    EXPECT_EQ(recorder.messages[0].text, L"err. module XML file: parameter id 0 used twice.");
}

// A center needs its comma. "12" alone leaves both coordinates at 0, while "12,x" keeps the x of
// 12 and gives y 0. A PatchPoint is added whatever its attributes hold, hence the four entries.
TEST(ModuleXml, PatchPointCenters)
{
    Module_Info description;
    scanPlugin(description, R"(<Plugin id="pp"><PatchPoints>
        <PatchPoint pinId="3" center="12,7" radius="5"/>
        <PatchPoint center="12"/>
        <PatchPoint center="12,x"/>
        <PatchPoint/>
    </PatchPoints></Plugin>)");
    ASSERT_EQ(description.patchPoints.size(), 4u);
    auto point = description.patchPoints.begin();
    EXPECT_EQ(point->pinId, 3);
    EXPECT_EQ(point->x, 12);
    EXPECT_EQ(point->y, 7);
    EXPECT_EQ(point->radius, 5);
    ++point;
    EXPECT_EQ(point->x, 0);
    EXPECT_EQ(point->y, 0);
    ++point;
    EXPECT_EQ(point->x, 12);
    EXPECT_EQ(point->y, 0);
}

// ---------------------------------------------------------------------------
// XML-described kinds

TEST(ModuleXmlEngineFlags, AttributesSetEngineFlags)
{
    Module_Info3_internal description(L"e");
    scanPlugin(description, R"(<Plugin id="e" polyphonicSource="true" cloned="true" voiceMonitorIgnore="true"
        simdOverwritesBufferEnd="true" polyphonic="false"/>)");
    EXPECT_EQ(description.engineFlags, 0x24 | 0x4100000 | 0x2 | 0x800);
    // On this kind polyphonicSource works twice: it sets engine flags and also the 0x60 in the
    // module flags. polyphonic="false" adds nothing to either.
    EXPECT_EQ(description.flags & 0x60, 0x60);

    Module_Info plain;
    scanPlugin(plain, R"(<Plugin id="e" polyphonicAggregator="true"/>)");
    EXPECT_EQ(plain.flags, 0); // module flags only know polyphonicSource
}

// The GUI element's graphicsApi is looked at first, and when it is missing or empty the one on
// Plugin is used: Kestrum in row two, HWND in row three. With neither, the type becomes 0. An
// invalid name is reported and leaves the type untouched.
TEST(ModuleXmlEngineFlags, GraphicsApiChoosesTheWindowType)
{
    const struct
    {
        const char* xml;
        int windowType;
        bool reported;
    } cases[] = {
        {R"(<Plugin id="g"><GUI graphicsApi="VornGui"/></Plugin>)", 6, false},
        {R"(<Plugin id="g" graphicsApi="Kestrum"><GUI graphicsApi=""/></Plugin>)", 7, false},
        {R"(<Plugin id="g" graphicsApi="HWND"><GUI/></Plugin>)", 1, false},
        {R"(<Plugin id="g"><GUI/></Plugin>)", 0, false},
        {R"(<Plugin id="g"><GUI graphicsApi="WPF"/></Plugin>)", -1, true},
        {R"(<Plugin id="g" graphicsApi="WPF"/>)", -1, false}, // without GUI never looked at
    };
    for (const auto& c : cases)
    {
        MessageRecorder recorder;
        Module_Info3_internal description(L"g");
        // No legal name gives -1, so the check can tell a type that was never assigned from the 0
        // chosen when no graphicsApi is given.
        description.windowType = -1;
        scanPlugin(description, c.xml);
        EXPECT_EQ(description.getWindowType(), c.windowType) << c.xml;
        ASSERT_EQ(recorder.messages.size(), c.reported ? 1u : 0u) << c.xml;
        if (c.reported)
        {
            EXPECT_EQ(recorder.messages[0].text, L"module XML - 'graphicsApi' invalid. Legal: {none, composited, HWND, "
                                                 L"VornGui, WPF-internal}\nMorvalent.exe");
            EXPECT_EQ(recorder.messages[0].style, 16);
        }
    }
}

TEST(ModuleXml, StringParametersOfCurrentInterfaceFilesAreUtf8)
{
    // The local kind exists only to report technology 3. That alone turns datatype="string" into
    // DT_STRING_UTF8, where Module_Info gives DT_TEXT.
    struct FileKind : Module_Info3_base
    {
        int ModuleTechnology() const override { return 3; }
    } description;
    scanPlugin(description, R"(<Plugin id="f"><Parameters><Parameter datatype="string"/></Parameters></Plugin>)");
    EXPECT_EQ(description.getParameterById(0)->datatype, DT_STRING_UTF8);
}
} // namespace
