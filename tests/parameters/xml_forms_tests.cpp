/*
 * Checks how single parameters are written to and read from XML, how their values look as text,
 * and the bytes they put into a stream. Document tests use tinyxml2: a parameter exports into an
 * element, and a fresh parameter imports either that element or a hand-written text. The engine
 * and plug-in forms use the older TinyXML. The fixture owns the manager and the document, so
 * elements stay usable only as long as the document keeps them.
 */
#include <gtest/gtest.h>

#include <string>

#include <tinyxml.h>
#include <tinyxml2.h>

#include "parameter_test_support.h"

using namespace parameters_test;

namespace
{
class XmlForms : public ::testing::Test
{
protected:
    tinyxml2::XMLElement* parse(const char* text)
    {
        // Clearing deletes the elements of the previous text, so a pointer from an earlier parse
        // must not be used again.
        document.Clear();
        EXPECT_EQ(document.Parse(text), tinyxml2::XML_SUCCESS);
        return document.RootElement();
    }

    std::string print(tinyxml2::XMLElement* element)
    {
        // The compact mode leaves out line breaks and indents, so a result can be compared with
        // one literal.
        tinyxml2::XMLPrinter printer(nullptr, true);
        element->Accept(&printer);
        return printer.CStr();
    }

    template <class Kind>
    std::unique_ptr<Kind> imported(const char* text)
    {
        // The parameter starts empty and gets everything but its manager from the XML, so
        // attributes missing from the text show their defaults.
        auto p = std::make_unique<Kind>();
        p->setPatchManager(&manager);
        p->Import(parse(text), EXPORT_DOCUMENT);
        return p;
    }

    TestServices services;
    RecordingManager manager;
    tinyxml2::XMLDocument document;
};
} // namespace

TEST_F(XmlForms, ProgramsAreRunLengthCodedAndReadBack)
{
    auto p = makeParameter<FloatParameter>(manager, describe(DT_FLOAT, L"0"));
    setValue(*p, 0.5f, 0, 0);
    // The document allocates the element and owns it, and inserting it makes it part of the tree.
    tinyxml2::XMLElement* parent = document.NewElement("Parameters");
    document.InsertEndChild(parent);
    ASSERT_NE(p->Export(parent, EXPORT_DOCUMENT), nullptr);
    // Equal neighbours share one entry: program 0 has 0.5, and the 127 programs after it form a
    // single run of zeros.
    EXPECT_EQ(print(parent), "<Parameters><param type=\"6\" handle=\"30\" module=\"5\" moduleParamId=\"3\">"
                             "<patch-list><s>0.5</s><s repeat=\"127\">0</s></patch-list></param></Parameters>");

    auto back = std::make_unique<FloatParameter>();
    back->setPatchManager(&manager);
    back->Import(parent->FirstChildElement("param"), EXPORT_DOCUMENT);
    // The first and the last program together show that the run was unrolled to its full length.
    EXPECT_FLOAT_EQ(back->value(0, 0), 0.5f);
    EXPECT_FLOAT_EQ(back->value(0, 127), 0.0f);
    EXPECT_EQ(back->getId(), 3);
    EXPECT_EQ(back->handle, 30);
}

TEST_F(XmlForms, PolyphonicVoicesEachGetAList)
{
    auto p = makeParameter<IntParameter>(manager, describe(DT_INT, L"0", L"", parameter_description::POLYPHONIC));
    // One value in the last voice, away from program 0, so a mix-up of voices or programs would
    // move it.
    setValue(*p, int32_t{4}, 127, 3);
    tinyxml2::XMLElement* parent = document.NewElement("Parameters");
    document.InsertEndChild(parent);
    tinyxml2::XMLElement* element = p->Export(parent, EXPORT_DOCUMENT);
    ASSERT_NE(element, nullptr);
    int lists = 0;
    for (tinyxml2::XMLElement* list = element->FirstChildElement("patch-list"); list; list = list->NextSiblingElement())
        ++lists;
    EXPECT_EQ(lists, 128);
    // Each list names its voice, and voices count from 0, so the last of 128 is 127.
    EXPECT_EQ(element->LastChildElement("patch-list")->IntAttribute("Voice"), 127);

    auto back = std::make_unique<IntParameter>();
    back->setPatchManager(&manager);
    back->Import(element, EXPORT_DOCUMENT);
    // The new parameter was not told that it is polyphonic; its voice count comes from the
    // element.
    EXPECT_EQ(back->getVoiceCount(), 128);
    EXPECT_EQ(back->value(127, 3), 4);
    EXPECT_EQ(back->value(126, 3), 0);
}

TEST_F(XmlForms, ReadingKeepsOnlyWhatTheMemoryHolds)
{
    // Runs of 0 or less add nothing; values past the one patch of ignorePC are dropped.
    auto p = imported<IntParameter>(R"(<param type="8" ignorePC="true"><patch-list>
        <s repeat="0">5</s><s repeat="-3">6</s><s>7</s><s>8</s></patch-list></param>)");
    EXPECT_EQ(p->getPatchCount(), 1);
    // The two runs without length leave the 7 as the first value, and the 8 finds no second patch
    // to go to.
    EXPECT_EQ(p->value(0, 0), 7);

    auto empty = imported<IntParameter>(R"(<param type="8"><patch-list><s repeat="2">3</s><s/></patch-list></param>)");
    // The run of two fills programs 0 and 1.
    EXPECT_EQ(empty->value(0, 1), 3);
    EXPECT_EQ(empty->value(0, 2), 0); // the empty text parses as 0
}

TEST_F(XmlForms, OlderFormsAndProgramsMissingFromTheFile)
{
    // An older list is plain text, with the values separated by spaces and one for each program
    // from 0 up.
    auto older = imported<IntParameter>(R"(<param type="8"><patch-list>1 2 3</patch-list></param>)");
    EXPECT_EQ(older->value(0, 0), 1);
    EXPECT_EQ(older->value(0, 2), 3);
    EXPECT_EQ(older->value(0, 3), 0); // not indeterminate: the default

    // Another form has no list at all, just one value in an attribute.
    auto single = imported<FloatParameter>(R"(<param type="6" val="0.7"/>)");
    EXPECT_FLOAT_EQ(single->value(0, 0), 0.7f);

    auto notStateful = imported<IntParameter>(R"(<param type="8" stateful="false"><patch-list><s>9</s></patch-list></param>)");
    EXPECT_FALSE(notStateful->isStateful());
    // The 9 in the list is not taken over, because a parameter without state does not load values.
    EXPECT_EQ(notStateful->value(0, 0), 0);
}

TEST_F(XmlForms, AttributesTravelAndMalformedOnesTakeTheirDefaults)
{
    // Good and malformed attributes are mixed here, to show that a bad one falls back on its own
    // without spoiling its neighbours.
    auto p = imported<IntParameter>(R"(<param type="8" handle="12" shortName="Depth" automation="x" sysex="F0"
        private="true" vstParameterNumber="4" hostControl="bad" moduleParamId="2" RangeMinimum="-5" RangeMaximum="oops"/>)");
    EXPECT_EQ(p->handle, 12);
    EXPECT_EQ(p->getName(), L"Depth");
    // The text x is no number, so the controller stays unassigned at -1. The same happens to
    // hostControl below.
    EXPECT_EQ(p->automation(), -1);
    EXPECT_EQ(p->automationSysex(), L"F0");
    EXPECT_TRUE(p->isPrivate());
    EXPECT_EQ(p->vstParameterNumber(), 4);
    EXPECT_EQ(p->getHostControl(), -1);
    EXPECT_EQ(p->getId(), 2);
    EXPECT_EQ(p->metaData().getRangeMinimum(), -5);
    // The malformed maximum takes the default of 10.
    EXPECT_EQ(p->metaData().getRangeMaximum(), 10);

    tinyxml2::XMLElement* parent = document.NewElement("Parameters");
    document.InsertEndChild(parent);
    tinyxml2::XMLElement* element = p->Export(parent, EXPORT_DOCUMENT);
    EXPECT_STREQ(element->Attribute("shortName"), "Depth");
    EXPECT_STREQ(element->Attribute("private"), "true");
    EXPECT_EQ(element->IntAttribute("RangeMinimum"), -5);
    // A maximum equal to its default is left out of the export, while the changed minimum of -5 is
    // written.
    EXPECT_EQ(element->Attribute("RangeMaximum"), nullptr);
}

TEST_F(XmlForms, HostControlParametersAreWrittenOnlyWhenStateful)
{
    auto p = makeParameter<IntParameter>(manager, describe(DT_INT));
    p->setHostControl(7);
    tinyxml2::XMLElement* parent = document.NewElement("Parameters");
    document.InsertEndChild(parent);
    tinyxml2::XMLElement* element = p->Export(parent, EXPORT_DOCUMENT);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->IntAttribute("hostControl"), 7);
    // A host control identifies the parameter by itself, so the module's parameter id is not
    // written next to it.
    EXPECT_EQ(element->Attribute("moduleParamId"), nullptr);

    const bool off = false;
    // The size of 1 is that of the bool.
    p->SetValueRaw(FT_STATEFUL, &off, 1);
    // Without state the export adds no element and returns null, so callers have to check the
    // result.
    EXPECT_EQ(p->Export(parent, EXPORT_DOCUMENT), nullptr);
}

TEST_F(XmlForms, ValueTexts)
{
    auto f = makeParameter<FloatParameter>(manager, describe(DT_FLOAT));
    auto b = makeParameter<BoolParameter>(manager, describe(DT_BOOL));
    auto blob = makeParameter<BlobParameter>(manager, describe(DT_BLOB));
    // The same rules as for plain numbers: six decimals take the place of an exponent, and short
    // values stay short.
    const struct
    {
        float value;
        const char* text;
    } cases[] = {{1e-7f, "0.000000"}, {1234567.0f, "1234567.000000"}, {0.5f, "0.5"}, {-12.5f, "-12.5"}};
    for (const auto& c : cases)
    {
        setValue(*f, c.value);
        EXPECT_EQ(f->ToXmlStringSafe(0, -1, -1), c.text);
    }
    setValue(*b, true);
    EXPECT_EQ(b->ToXmlStringSafe(0, -1, -1), "1");
    // Binary data is written as Base64. Three bytes make exactly four characters, so there is no
    // padding.
    const char bytes[] = {'h', 'i', '!'};
    blob->SetValueRaw(FT_VALUE, bytes, 3);
    EXPECT_EQ(blob->ToXmlStringSafe(0, -1, -1), "aGkh");

    blob->FromXmlString("AAE=", 0, -1);
    // Four characters with one padding sign decode to two bytes, here 0 and 1.
    EXPECT_EQ(blob->value().getSize(), 2);
    f->FromXmlString("2.25", 0, 4);
    // Read into program 4 by its number, whatever program is current.
    EXPECT_FLOAT_EQ(f->value(0, 4), 2.25f);
}

TEST_F(XmlForms, DisplayTexts)
{
    // Display text differs from the XML text: a bool reads true rather than 1, an enum shows the
    // name of its item, and a blob shows nothing.
    auto b = makeParameter<BoolParameter>(manager, describe(DT_BOOL, L"1"));
    auto e = makeParameter<EnumParameter>(manager, describe(DT_ENUM, L"1", L"Off,On"));
    auto blob = makeParameter<BlobParameter>(manager, describe(DT_BLOB));
    auto i = makeParameter<IntParameter>(manager, describe(DT_INT, L"-3"));
    EXPECT_EQ(b->vst_getValueAsText(), L"true");
    EXPECT_EQ(e->vst_getValueAsText(), L"On");
    EXPECT_EQ(blob->vst_getValueAsText(), L"");
    EXPECT_EQ(i->vst_getValueAsText(), L"-3");
}

TEST_F(XmlForms, EnginePatchElement)
{
    auto p = makeParameter<EnumParameter>(manager, describe(DT_ENUM, L"1", L"Off,On"));
    manager.SetProgram(2);
    // The default is 1, so a 0 in the export can only be this stored value.
    setValue(*p, int32_t{0});
    TiXmlElement parent("Parameters");
    p->ExportXml(&parent, EXPORT_ENGINE_PATCH);

    const TiXmlElement* element = parent.FirstChildElement("Parameter");
    ASSERT_NE(element, nullptr);
    TiXmlPrinter printer;
    printer.SetStreamPrinting();
    element->Accept(&printer);
    // The engine form lists a single value instead of one for each of the 128 programs, and
    // carries the enum's item list as MetaData.
    EXPECT_EQ(printer.Str(), "<Parameter DataType=\"21\" Handle=\"30\" Module=\"5\" ModuleParamId=\"3\" Private=\"1\" "
                             "MetaData=\"Off,On\" WavesParamType=\"1\"><patch-list><s>0</s></patch-list></Parameter>");

    TiXmlElement plugin("Parameters");
    p->ExportXml(&plugin, EXPORT_PLUGIN_PARAMETERS);
    const TiXmlElement* described = plugin.FirstChildElement("Parameter");
    ASSERT_NE(described, nullptr);
    EXPECT_EQ(described->Attribute("DataType"), nullptr);
    // The plug-in form describes the type under another attribute name and with another number, so
    // the two forms cannot be read in place of each other.
    EXPECT_STREQ(described->Attribute("ValueType"), "8");
}

TEST_F(XmlForms, MetadataStreamsOfTheKinds)
{
    auto e = makeParameter<EnumParameter>(manager, describe(DT_ENUM, L"0", L"A,B"));
    auto f = makeParameter<FloatParameter>(manager, describe(DT_FLOAT, L"0", L"-1,1"));
    std::vector<uint8_t> bytes(64);
    vorn::hosting::memory_output_stream stream(bytes);
    e->SerialiseMetaData(stream);
    // A 4-byte count comes first, then the three characters of the item list at 4 bytes each, 16
    // bytes in all.
    EXPECT_EQ(stream.position(), 4u + 3u * 4u);
    // Each new stream writes from the start of the same buffer again, so the bytes of the one
    // before are overwritten.
    vorn::hosting::memory_output_stream range(bytes);
    f->SerialiseMetaData(range);
    // Two floats of 4 bytes with no count in front, the minimum first.
    ASSERT_EQ(range.position(), 8u);
    float minimum = 0;
    std::memcpy(&minimum, bytes.data(), 4);
    EXPECT_FLOAT_EQ(minimum, -1.0f);

    auto text = makeParameter<TextParameter>(manager, describe(DT_TEXT, L"ab"));
    vorn::hosting::memory_output_stream value(bytes);
    text->SerialiseValue(value);
    ASSERT_EQ(value.position(), 4u + 8u);
    int32_t count = 0;
    std::memcpy(&count, bytes.data(), 4);
    // The count is in bytes, not characters: two characters of 4 bytes make 8.
    EXPECT_EQ(count, 8);
}
