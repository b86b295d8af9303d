// Pins of module description XML: numbering, attributes, bindings to parameters and
// host controls, datatypes, and the collected diagnostics with their message box.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "registry/Module_Info3_base.h"
#include "registry/UgDatabase.h"
#include "registry_test_support.h"

namespace
{
/// Reads a Plugin and keeps the one message box its pins raise.
class PinXml : public ::testing::Test
{
protected:
    void read(Module_Info& description, const std::string& body)
    {
        const std::string xml = "<Plugin id=\"" + moduleId + "\" category=\"" + category + "\">\n" + body +
                                "\n</Plugin>";
        scanPlugin(description, xml.c_str());
    }

    /// The text of the pin-diagnostics box, or empty when none was shown.
    std::wstring problems() const
    {
        // The caption picks out the pin box, so boxes raised for parameters or repeated sections
        // are passed over. Only the first match is returned; a test that reads several times must
        // clear the recorder in between or it sees an old box.
        for (const RecordedMessage& message : recorder.messages)
        {
            if (message.caption == L"Morvalent module XML")
                return message.text;
        }
        return {};
    }

    // A substring search lets a test check one entry of a box that lists several. A negative check
    // also holds when no box was shown at all.
    bool reports(const std::wstring& text) const { return problems().find(text) != std::wstring::npos; }

    // Appears in the first line of the box. It is also changed by the output pin test, because
    // some ids relax a check.
    std::string moduleId = "Test";
    std::string category;
    MessageRecorder recorder;
};

const char* const floatParameters = R"(<Parameters>
    <Parameter id="0" datatype="float"/>
    <Parameter id="1" datatype="enum" metadata="a,b"/>
</Parameters>)";

// A pin without id gets the number after the previous pin's. An explicit id moves that count, so E
// after id 10 becomes 11 and not 4.
TEST_F(PinXml, PinsWithoutIdAreNumberedInOrder)
{
    Module_Info description;
    read(description, R"(<Audio>
        <Pin name="A"/><Pin name="B"/><Pin name="C"/>
        <Pin id="10" name="D"/><Pin name="E"/>
    </Audio>)");
    std::vector<int> ids;
    // The pins are keyed by id, so this loop collects the ids themselves, and their order is
    // checked along with their values.
    for (const auto& entry : description.dspPins)
        ids.push_back(entry.first);
    EXPECT_EQ(ids, (std::vector<int>{0, 1, 2, 10, 11}));
    EXPECT_EQ(description.dspPins[11]->GetName(), L"E");
    EXPECT_EQ(description.dspPins[11]->getId(), 11);
    EXPECT_EQ(problems(), L"");
}

// Inside a Group the count starts at 0 again, so G clashes with A and is dropped with an error.
// The outer count is untouched by the group and its explicit id 5, which leaves C with 2. The pins
// that remain are 0, 1, 2 and 5.
TEST_F(PinXml, GroupRestartsNumberingAndClashesAreDropped)
{
    Module_Info description;
    read(description, R"(<Audio>
        <Pin name="A"/><Pin name="B"/>
        <Group><Pin name="G"/><Group><Pin id="5" name="Deep"/></Group></Group>
        <Pin name="C"/>
    </Audio>)");
    EXPECT_EQ(description.dspPins.size(), 4u);
    EXPECT_EQ(description.dspPins[0]->GetName(), L"A");
    EXPECT_EQ(description.dspPins[2]->GetName(), L"C"); // the group did not move the enclosing count
    EXPECT_EQ(description.dspPins[5]->GetName(), L"Deep");
    EXPECT_TRUE(reports(L"ERROR (line 4): pin id 0 used twice."));
}

// An id that is no integer is an error, but the pin is still added under the number it would have
// had without one, here 1. The message cannot name a pin id and quotes the bad text instead.
TEST_F(PinXml, BadIdKeepsTheRunningNumber)
{
    Module_Info description;
    read(description, R"(<Audio><Pin name="A"/><Pin id="x" name="B"/></Audio>)");
    EXPECT_EQ(description.dspPins[1]->GetName(), L"B");
    EXPECT_TRUE(reports(L"ERROR (line 2): pin 'id' is not a valid integer ('x')."));
}

TEST_F(PinXml, FlushTextListsTheProblemsOfTheModule)
{
    Module_Info description;
    read(description, "<Audio>\n\n<Pin name=\"A\"\n foo=\"1\"/></Audio>");
    ASSERT_EQ(recorder.messages.size(), 1u);
    EXPECT_EQ(recorder.messages[0].text, L"Module XML problems in 'Test'\n(Morvalent.exe)\n\n"
                                         L"  WARNING (line 5): pin id 0: unknown attribute 'foo' (ignored).");
    EXPECT_EQ(recorder.messages[0].caption, L"Morvalent module XML");
    EXPECT_EQ(recorder.messages[0].style, 48);
    // Showing the box empties the list, so a later reading into the same description does not
    // repeat old problems. The warning did not cost the pin its place.
    EXPECT_TRUE(description.pinDiagnostics.empty());
    EXPECT_EQ(description.dspPins.size(), 1u);
}

// The entries follow a fixed order of checks, not the order of the attributes: here id comes last
// but one in the element and first in the box. The entries after it can already name the pin as 0,
// the running number it kept.
TEST_F(PinXml, ProblemsOfOnePinKeepTheirOrderWhateverTheAttributeOrder)
{
    Module_Info description;
    read(description, R"(<Audio><Pin automation="cc" foo="1" private="yes" isParameter="true" direction="out")"
                      R"( default="1" datatype="int" linearInput="true" id="x" name="A"/></Audio>)");
    EXPECT_EQ(problems(), L"Module XML problems in 'Test'\n(Morvalent.exe)\n\n"
                          L"  ERROR (line 2): pin 'id' is not a valid integer ('x').\n"
                          L"  WARNING (line 2): pin id 0: 'default' not supported on output pin.\n"
                          L"  WARNING (line 2): pin id 0: unknown attribute 'foo' (ignored).\n"
                          L"  WARNING (line 2): pin id 0: attribute 'private' should be \"true\" or \"false\", got "
                          L"'yes' (treated as false).\n"
                          L"  ERROR (line 2): pin id 0: 'isParameter' not allowed in pin XML.\n"
                          L"  ERROR (line 2): pin id 0: 'automation' not allowed in pin XML.");
    ASSERT_EQ(description.dspPins.size(), 1u);
    EXPECT_EQ(description.dspPins[0]->GetName(), L"A");
    EXPECT_EQ(description.dspPins[0]->GetDatatype(), DT_INT);
    // Both bits are masked to show two things at once: linearInput="true" took effect and
    // private="yes" counted as false. Other flags of the pin do not matter here.
    EXPECT_EQ(description.dspPins[0]->GetFlags() & (IO_FLAGS::LINEAR_INPUT | IO_FLAGS::PRIVATE),
              IO_FLAGS::LINEAR_INPUT);
}

// The most serious entry decides the style: one error beside a warning gives 16 instead of 48. An
// unknown datatype leaves the pin as DT_AUDIO, whereas a parameter would fall back to DT_ENUM.
TEST_F(PinXml, AnErrorMakesItAnErrorBox)
{
    Module_Info description;
    read(description, R"(<Audio><Pin/><Pin datatype="bogus" name="B"/></Audio>)");
    ASSERT_EQ(recorder.messages.size(), 1u);
    EXPECT_EQ(recorder.messages[0].style, 16);
    EXPECT_EQ(recorder.messages[0].text,
              L"Module XML problems in 'Test'\n(Morvalent.exe)\n\n"
              L"  WARNING (line 2): pin id 0: missing 'name' attribute.\n"
              L"  ERROR (line 2): pin id 1: unknown datatype 'bogus'. Valid [float, int, string, blob, midi, bool, "
              L"enum, double].");
    EXPECT_EQ(description.dspPins[1]->GetDatatype(), DT_AUDIO);
}

// rate="audio" turns the float pin into an audio pin, which differs from its float parameter. That
// counts as information only, and information alone must not open a box, though the list is still
// emptied.
TEST_F(PinXml, InformationAloneShowsNothing)
{
    Module_Info description;
    read(description, std::string(floatParameters) +
                          R"(<Audio><Pin name="Sig" parameterId="0" datatype="float" rate="audio"/></Audio>)");
    EXPECT_TRUE(recorder.messages.empty());
    EXPECT_TRUE(description.pinDiagnostics.empty());
    EXPECT_EQ(description.dspPins[0]->GetDatatype(), DT_AUDIO);
}

// Only the exact "in" and "out" are recognised, so "Out" is read as input with a warning, and an
// empty value is input too. A default on an output pin is warned about but still stored.
TEST_F(PinXml, DirectionAndDefault)
{
    Module_Info description;
    read(description, R"(<Audio>
        <Pin name="A" direction="Out"/>
        <Pin name="B" direction="out" default="3" datatype="float"/>
        <Pin name="C" direction=""/>
    </Audio>)");
    EXPECT_EQ(description.dspPins[0]->GetDirection(), DR_IN);
    EXPECT_EQ(description.dspPins[1]->GetDirection(), DR_OUT);
    EXPECT_EQ(description.dspPins[1]->GetDefaultVal(), L"3");
    EXPECT_EQ(description.dspPins[2]->GetDirection(), DR_IN);
    EXPECT_TRUE(reports(L"WARNING (line 3): pin id 0: unrecognised direction 'Out' (expected \"in\" or \"out\"; "
                        L"treated as input)."));
    EXPECT_TRUE(reports(L"WARNING (line 4): pin id 1: 'default' not supported on output pin."));
}

// 0x400 marks the pin as GUI-side and is there without any attribute. autoRename adds 0x4, and the
// two attributes of C add 0x8000000 and 0x40000 between them.
TEST_F(PinXml, FlagAttributes)
{
    Module_Info description;
    read(description, R"(<GUI>
        <Pin name="A" datatype="float" private="yes"/>
        <Pin name="B" datatype="float" private="false" autoRename="true"/>
        <Pin name="C" datatype="float" redrawOnChange="true" isMinimised="true"/>
    </GUI>)");
    EXPECT_EQ(description.guiPins[0]->GetFlags(), 0x400);
    EXPECT_EQ(description.guiPins[1]->GetFlags(), 0x404);
    EXPECT_EQ(description.guiPins[2]->GetFlags(), 0x400 | 0x8000000 | 0x40000);
    EXPECT_TRUE(reports(L"pin id 0: attribute 'private' should be \"true\" or \"false\", got 'yes' (treated as "
                        L"false)."));
    // "false" is a proper value, so the pin that has it must cause no entry.
    EXPECT_FALSE(reports(L"pin id 1"));
}

// Calls the lookup directly, with no description involved. Only a known name with the exact value
// "true" gives a bit; empty or unknown names and null arguments give 0.
TEST_F(PinXml, PinFlagsFromXmlMatchesNamedRowsOnly)
{
    EXPECT_EQ(CModuleFactory::PinFlagsFromXml("linearInput", "true"), 0x200);
    EXPECT_EQ(CModuleFactory::PinFlagsFromXml("linearInput", "True"), 0);
    EXPECT_EQ(CModuleFactory::PinFlagsFromXml("", "true"), 0);
    EXPECT_EQ(CModuleFactory::PinFlagsFromXml("nonsense", "true"), 0);
    EXPECT_EQ(CModuleFactory::PinFlagsFromXml(nullptr, "true"), 0);
    EXPECT_EQ(CModuleFactory::PinFlagsFromXml("private", nullptr), 0);
}

// A pin without datatype is audio, and a float pin with rate="audio" becomes audio as well. The
// part after "struct:" or "object:" is kept as the type name.
TEST_F(PinXml, Datatypes)
{
    Module_Info description;
    read(description, R"(<Audio>
        <Pin name="In"/>
        <Pin name="F" datatype="float" rate="audio" default="0.5"/>
        <Pin name="G" datatype="audio" default="0.5"/>
        <Pin name="I" datatype="int" rate="audio"/>
        <Pin name="S" datatype="struct:color"/>
        <Pin name="O" datatype="object:thing"/>
        <Pin name="T" datatype="string"/>
        <Pin name="P" datatype="float" default="0.5"/>
    </Audio>)");
    EXPECT_EQ(description.dspPins[0]->GetDatatype(), DT_AUDIO);
    EXPECT_EQ(description.dspPins[0]->GetFlags(), 0x1); // an audio input
    EXPECT_EQ(description.dspPins[1]->GetDatatype(), DT_AUDIO);
    // Defaults of audio pins are scaled by ten, so 0.5 is stored as "5", both for a converted
    // float pin and for datatype="audio". The plain float pin at the end of the list keeps "0.5".
    EXPECT_EQ(description.dspPins[1]->GetDefaultVal(), L"5");
    EXPECT_EQ(description.dspPins[2]->GetDefaultVal(), L"5");
    EXPECT_EQ(description.dspPins[3]->GetDatatype(), DT_INT);
    // On any other datatype the rate is an error and has no effect, so the pin stays DT_INT.
    EXPECT_TRUE(reports(L"pin id 3: rate=\"audio\" only supported on float datatype."));
    EXPECT_EQ(description.dspPins[4]->GetDatatype(), DT_STRUCT);
    EXPECT_EQ(description.dspPins[4]->GetTypeName(), "color");
    EXPECT_EQ(description.dspPins[5]->GetDatatype(), DT_OBJECT);
    EXPECT_EQ(description.dspPins[5]->GetTypeName(), "thing");
    EXPECT_EQ(description.dspPins[6]->GetDatatype(), DT_TEXT);
    EXPECT_EQ(description.dspPins[7]->GetDefaultVal(), L"0.5");
}

// A pin bound to a parameter's value takes over the parameter's datatype unless it names its own.
// A different one is kept but reported. Bound to another field, the pin follows that field, so
// ShortName makes it text.
TEST_F(PinXml, ParameterPinTakesTheParameterDatatype)
{
    Module_Info description;
    read(description, std::string(floatParameters) + R"(<GUI>
        <Pin name="A" parameterId="0"/>
        <Pin name="B" parameterId="0" datatype="int"/>
        <Pin name="C" parameterId="0" parameterField="ShortName"/>
        <Pin name="D" parameterId="0" parameterField="RangeMaximum" datatype="int"/>
        <Pin name="E" parameterId="0" parameterField="Bogus"/>
    </GUI>)");
    const InterfaceObject* a = description.guiPins[0];
    EXPECT_EQ(a->GetDatatype(), DT_FLOAT);
    // 0x400 is the GUI-side bit seen on unbound pins; the remaining 0x10100 comes with the
    // parameter binding.
    EXPECT_EQ(a->GetFlags(), 0x10500);
    EXPECT_EQ(a->getParameterId(), 0);
    EXPECT_EQ(description.guiPins[1]->GetDatatype(), DT_INT);
    EXPECT_TRUE(reports(L"ERROR (line 7): pin id 1: datatype 8 differs from parameter/host-control (expected 6)."));
    EXPECT_EQ(description.guiPins[2]->GetDatatype(), DT_TEXT);
    EXPECT_EQ(description.guiPins[2]->getParameterFieldId(), 1);
    EXPECT_FALSE(reports(L"pin id 3: datatype")); // not compared on a field other than the value
    EXPECT_EQ(description.guiPins[3]->getParameterFieldId(), 6);
    EXPECT_TRUE(reports(L"pin id 4: unknown parameterField 'Bogus'."));
    // An unknown field name falls back to field 0, the same as a pin without parameterField.
    EXPECT_EQ(description.guiPins[4]->getParameterFieldId(), 0);
}

TEST_F(PinXml, AudioPinOnFloatParameterIsOnlyInformation)
{
    Module_Info description;
    // The nameless second pin brings a warning, so the box shows the information entry as well.
    read(description, std::string(floatParameters) +
                          R"(<Audio><Pin name="A" parameterId="0" datatype="audio"/><Pin/></Audio>)");
    EXPECT_TRUE(reports(L"INFO (line 5): pin id 0: datatype 5 differs from parameter/host-control (expected 6)."));
    ASSERT_EQ(recorder.messages.size(), 1u);
    // The style stays at the warning level, so the audio and float mismatch did not count as an
    // error.
    EXPECT_EQ(recorder.messages[0].style, 48);
}

// The default datatype of a pin on an enum parameter depends on the kind of description: DT_ENUM
// on Module_Info, DT_INT on Module_Info3_internal. There an explicit enum is itself a mismatch, as
// int (8) is expected.
TEST_F(PinXml, EnumParameterPinIsEnumOnCodeKindsAndIntOnXmlKinds)
{
    Module_Info codeKind;
    read(codeKind, std::string(floatParameters) + R"(<GUI><Pin name="A" parameterId="1"/></GUI>)");
    EXPECT_EQ(codeKind.guiPins[0]->GetDatatype(), DT_ENUM);

    Module_Info3_internal xmlKind(L"Test");
    // Both readings share one recorder. The first must raise no pin box, or the final check would
    // look at that one instead of this.
    read(xmlKind, std::string(floatParameters) + R"(<GUI><Pin name="A" parameterId="1"/>
        <Pin name="B" parameterId="1" datatype="enum"/></GUI>)");
    EXPECT_EQ(xmlKind.guiPins[0]->GetDatatype(), DT_INT);
    EXPECT_EQ(xmlKind.guiPins[1]->GetDatatype(), DT_ENUM);
    EXPECT_TRUE(reports(L"pin id 1: datatype 0 differs from parameter/host-control (expected 8)."));
}

// Each pin breaks different rules, and reading carries on after every error. D breaks three by
// itself, and its unreadable parameterId ends up as 0.
TEST_F(PinXml, ParameterPinChecks)
{
    Module_Info description;
    read(description, std::string(floatParameters) + R"(<Audio>
        <Pin name="A" parameterId="9"/>
        <Pin name="B" parameterId="0" autoDuplicate="true"/>
        <Pin name="C" parameterId="0" parameterField="3"/>
        <Pin name="D" parameterId="x1" isParameter="true" automation="CC"/>
    </Audio>)");
    EXPECT_TRUE(reports(L"pin id 0: references parameter 9 which is not defined in the <Parameters> section."));
    // Indexing alone would not prove that the pin exists, so the pointer is checked before it is
    // used. With no parameter to take a datatype from, the pin stays DT_AUDIO.
    ASSERT_NE(description.dspPins[0], nullptr); // still added
    EXPECT_EQ(description.dspPins[0]->GetDatatype(), DT_AUDIO);
    EXPECT_TRUE(reports(L"pin id 1: can't have both 'autoDuplicate' and 'parameterId'."));
    EXPECT_TRUE(reports(L"pin id 2: parameterField not supported on Audio (DSP) pins."));
    EXPECT_TRUE(reports(L"pin id 3: 'parameterId' is not a valid integer ('x1')."));
    EXPECT_TRUE(reports(L"pin id 3: 'isParameter' not allowed in pin XML."));
    EXPECT_TRUE(reports(L"pin id 3: 'automation' not allowed in pin XML."));
    EXPECT_EQ(description.dspPins[3]->getParameterId(), 0);
}

// An output GUI pin bound to a parameter is an error, except for three module ids and for any id
// in the "Debug" category. The last row uses the id "Other" to show that the category is enough.
TEST_F(PinXml, OutputGuiPinMayNotCarryAParameterExceptInSomeModules)
{
    const std::string body = std::string(floatParameters) +
                             R"(<GUI><Pin name="Out" direction="out" parameterId="0"/></GUI>)";
    const std::wstring error = L"pin id 0: can't have isParameter (parameterId) on output GUI pin.";
    {
        Module_Info description;
        read(description, body);
        EXPECT_TRUE(reports(error));
    }
    // The first element is written as std::pair to fix the element type; the bare braces after it
    // could not be deduced alone.
    for (const auto& [moduleIdentity, group] : {std::pair{"Slider", ""}, {"List Entry", ""}, {"Text Entry", ""},
                                                 {"Other", "Debug"}})
    {
        // The error box of the block above is still recorded, and problems() returns the first
        // match, so without this every check below would find the old error.
        recorder.messages.clear();
        moduleId = moduleIdentity;
        category = group;
        Module_Info description;
        read(description, body);
        EXPECT_FALSE(reports(error)) << moduleIdentity;
    }
}

// A known host control name supplies both a number and a datatype, as Voice/Pitch gives 7 and
// float. Output direction is accepted for User/Int2 but reported for Polyphony. An unknown name
// does not skip the direction check, so C gets two entries and B, an input by default, only one.
TEST_F(PinXml, HostConnectedPins)
{
    Module_Info description;
    read(description, R"(<GUI>
        <Pin name="A" hostConnect="Voice/Pitch"/>
        <Pin name="B" hostConnect="Nope"/>
        <Pin name="C" hostConnect="Nope" direction="out"/>
        <Pin name="D" hostConnect="User/Int2" direction="out"/>
        <Pin name="E" hostConnect="Polyphony" direction="out"/>
    </GUI>)");
    const InterfaceObject* a = description.guiPins[0];
    // Compared with 0x10500 on a parameter pin, 0x200000 takes the place of 0x10000.
    EXPECT_EQ(a->GetFlags(), 0x200500);
    EXPECT_EQ(a->getHostConnect(), 7);
    EXPECT_EQ(a->GetDatatype(), DT_FLOAT);
    EXPECT_TRUE(reports(L"pin id 1: unknown hostConnect 'Nope'."));
    EXPECT_TRUE(reports(L"pin id 2: unknown hostConnect 'Nope'."));
    EXPECT_TRUE(reports(L"pin id 2: hostConnect pin wrong direction (expected direction=\"in\")."));
    EXPECT_FALSE(reports(L"pin id 1: hostConnect pin wrong"));
    EXPECT_FALSE(reports(L"pin id 3:"));
    EXPECT_EQ(description.guiPins[3]->GetDatatype(), DT_INT);
    EXPECT_TRUE(reports(L"pin id 4: hostConnect pin wrong direction (expected direction=\"in\")."));
}

// With both bindings the flags are those of a pure parameter pin, without the 0x200000 of a
// host-connected one. The host control number is stored all the same, so that number alone does
// not tell that a pin is host-connected.
TEST_F(PinXml, ParameterWinsOverHostConnect)
{
    Module_Info description;
    read(description, std::string(floatParameters) +
                          R"(<GUI><Pin name="A" parameterId="0" hostConnect="Voice/Pitch"/></GUI>)");
    const InterfaceObject* pin = description.guiPins[0];
    EXPECT_EQ(pin->GetFlags(), 0x10500);
    EXPECT_EQ(pin->getParameterId(), 0);
    EXPECT_EQ(pin->getHostConnect(), 7); // still looked up from the name
}

// Controller pins carry the GUI-side bit, but their section does not count as the GUI section. The
// description gets no 0x80, and its GUI mark stays unset.
TEST_F(PinXml, ControllerPinsAreGuiSidePins)
{
    Module_Info description;
    read(description, R"(<Controller><Pin name="A" datatype="float"/></Controller>)");
    EXPECT_EQ(description.controllerPins[0]->GetFlags(), 0x400);
    EXPECT_FALSE(description.guiSectionRead);
    EXPECT_EQ(description.flags & 0x80, 0);
}

// With no sink the box goes nowhere, yet the collected problems must still be dropped, or they
// would turn up in the next box. The pin with the unknown datatype is added as usual.
TEST_F(PinXml, WithoutApplicationNothingIsShownAndTheListIsEmptied)
{
    setMessageBoxSink(nullptr, nullptr);
    Module_Info description;
    read(description, R"(<Audio><Pin datatype="bogus"/></Audio>)");
    EXPECT_TRUE(description.pinDiagnostics.empty());
    EXPECT_EQ(description.dspPins.size(), 1u);
}
} // namespace
