// Registering module kinds from description XML: built-in parts with factories,
// lists of descriptions, and the exported plug-in's database read once.

#include <gtest/gtest.h>

#include <string>

#include "registry/Module_Info3_base.h"
#include "registry/SdkServices.h"
#include "registry/UgDatabase.h"
#include "registry_test_support.h"

namespace
{
// Gives no object: the tests here look only at the descriptions, and must not try to create a part
// through these factories.
vorn::IMpUnknown* audioPart()
{
    return nullptr;
}

vorn::IMpUnknown* guiPart()
{
    return nullptr;
}

TEST(RegisterPluginWithXml, AudioAndGuiPartsMeetInOneDescription)
{
    MessageRecorder recorder;
    CModuleFactory factory;
    // Latency is given twice, and the expected 7 shows that the value of the Audio element wins
    // over the 3 of the Plugin element.
    const char* audio = R"(<PluginList><Plugin id="Two part" name="Two" latency="3">
        <Audio latency="7"><Pin name="In"/></Audio></Plugin></PluginList>)";
    const char* gui = R"(<Plugin id="Two part" name="Two"><GUI graphicsApi="VornGui"><Pin name="G"/></GUI></Plugin>)";
    // Subtype 0 stands for the audio part and 2 for the GUI part. Two calls with the same id must
    // fill one description, each adding its own section.
    EXPECT_EQ(factory.RegisterPluginWithXml(0, audio, &audioPart), 0);
    EXPECT_EQ(factory.RegisterPluginWithXml(2, gui, &guiPart), 0);

    auto* description = dynamic_cast<Module_Info3_internal*>(factory.GetById(L"Two part"));
    ASSERT_NE(description, nullptr);
    EXPECT_EQ(description->dspPins.size(), 1u);
    EXPECT_EQ(description->guiPins.size(), 1u);
    EXPECT_EQ(description->latency, 7);
    // Follows from graphicsApi="VornGui" in the GUI text.
    EXPECT_EQ(description->getWindowType(), 6);
    EXPECT_TRUE(description->hasDspPart);
    EXPECT_TRUE(description->hasGuiPart);
    EXPECT_TRUE(recorder.messages.empty());

    // A second audio part: refused, and its Audio section is reported and not read.
    const char* again = R"(<Plugin id="Two part"><Audio><Pin name="A"/><Pin name="B"/></Audio></Plugin>)";
    // The refused text has two pins and the description still has one, so nothing of the second
    // section was merged.
    EXPECT_EQ(factory.RegisterPluginWithXml(0, again, &audioPart), -1);
    EXPECT_EQ(description->dspPins.size(), 1u);
    ASSERT_EQ(recorder.messages.size(), 1u);
    EXPECT_EQ(recorder.messages[0].text, L"Module FOUND TWICE!, only one loaded\nMorvalent.exe");
}

TEST(RegisterPluginWithXml, TextsWithoutIdAreReported)
{
    // The three ways to end up without an id: a tag that is never closed, well-formed XML with no
    // Plugin, and no text at all. In the second case the parser itself found no error, so the
    // message ends in XML_SUCCESS.
    const struct
    {
        const char* xml;
        const wchar_t* message;
    } cases[] = {
        {"<Plugin id='x'", L"Module XML Error: [Morvalent.exe]XML_ERROR_PARSING_ELEMENT."},
        {"<PluginList/>", L"Module XML Error: [Morvalent.exe]XML_SUCCESS."},
        {"", L"Module XML Error: [Morvalent.exe]XML_ERROR_EMPTY_DOCUMENT."},
    };
    for (const auto& c : cases)
    {
        // Recorder and factory are made anew for each row, so the count of one message belongs to
        // that row alone.
        MessageRecorder recorder;
        CModuleFactory factory;
        EXPECT_EQ(factory.RegisterPluginWithXml(0, c.xml, &audioPart), -1);
        ASSERT_EQ(recorder.messages.size(), 1u);
        EXPECT_EQ(recorder.messages[0].text, c.message);
        EXPECT_EQ(recorder.messages[0].caption, L"");
        EXPECT_EQ(recorder.messages[0].style, 16);
        // The first row does contain the id x, but a text that fails to parse must register
        // nothing.
        EXPECT_EQ(factory.GetById(L"x"), nullptr);
    }
}

TEST(RegisterPluginWithXml, IdOfAPlainKindIsLeftAlone)
{
    CModuleFactory factory;
    auto* plain = new Module_Info(L"Plain");
    factory.RegisterModule(plain);
    EXPECT_EQ(factory.RegisterPluginWithXml(0, R"(<Plugin id="Plain" name="Changed"><Audio/></Plugin>)", &audioPart),
              -1);
    EXPECT_EQ(factory.GetById(L"Plain"), plain);
    // The refusal comes before any of the XML is applied: neither the new name nor the Audio
    // section reaches the plain description.
    EXPECT_EQ(plain->name, L"");
    EXPECT_FALSE(plain->audioSectionRead);
}

TEST(RegisterPluginWithXml, FreeFunctionsReachTheProgramRegistry)
{
    EXPECT_EQ(RegisterPluginWithXml_lib(0, R"(<Plugin id="test older xml"/>)", &audioPart), 0);
    // A null factory is accepted: the description is registered all the same.
    EXPECT_EQ(vorn::RegisterPluginWithXml(0, R"(<Plugin id="test current xml"/>)", nullptr), 0);
    EXPECT_EQ(RegisterPluginXml(R"(<PluginList><Plugin id="test list xml"/></PluginList>)"), 0);
    // Class type 2 is the plug-in description; an entry made as a plain Module_Info reports 1. The
    // ids stay in the program-wide registry and must not be reused by other tests.
    for (const wchar_t* moduleId : {L"test older xml", L"test current xml", L"test list xml"})
        EXPECT_EQ(CModuleFactory::Instance()->GetById(moduleId)->getClassType(), 2) << moduleId;
}

// ---------------------------------------------------------------------------
// Lists of descriptions

TEST(RegisterPluginsXml, RegistersUntilAKindOfAnotherClass)
{
    CModuleFactory factory;
    factory.RegisterModule(new Module_Info(L"Plain"));
    // Registered beforehand with the matching class, so the list may update it: the name changes
    // from Before to After.
    factory.FindOrCreateModuleInfo3(L"Known")->name = L"Before";

    // The order of the entries is the point. Plain belongs to another class and ends the reading,
    // so Never is not registered, while First and Known keep what they were given. Nothing is
    // rolled back.
    factory.RegisterPluginsXml(R"(<PluginList>
        <Plugin id="First"><Audio><Pin name="In"/></Audio></Plugin>
        <Plugin id="Known" name="After"/>
        <Plugin id="Plain" name="Changed"/>
        <Plugin id="Never"/>
    </PluginList>)");

    ASSERT_NE(factory.GetById(L"First"), nullptr);
    EXPECT_EQ(factory.GetById(L"First")->getClassType(), 2);
    EXPECT_EQ(factory.GetById(L"First")->dspPins.size(), 1u);
    EXPECT_EQ(factory.GetById(L"Known")->name, L"After");
    EXPECT_EQ(factory.GetById(L"Plain")->name, L"");
    EXPECT_EQ(factory.GetById(L"Never"), nullptr);
}

TEST(RegisterPluginsXml, TopLevelPluginsAndBlankIds)
{
    MessageRecorder recorder;
    CModuleFactory factory;
    // Two plug-ins lack an id and share the same substitute, so the first keeps the entry and the
    // second is dropped. Unlike a kind of another class, that does not end the reading, and Top is
    // still registered.
    factory.RegisterPluginsXml(R"(<Plugin name="One"/><Plugin name="Two"/><Plugin id="Top"/>)");
    ASSERT_NE(factory.GetById(L"<!!!BLANK-ID!!!>"), nullptr);
    EXPECT_EQ(factory.GetById(L"<!!!BLANK-ID!!!>")->name, L"One");
    EXPECT_NE(factory.GetById(L"Top"), nullptr);
    EXPECT_TRUE(recorder.messages.empty()); // the discarded second blank id is not reported

    // The Plugin element is not closed before the list ends. The whole text is rejected, so even
    // the id that was already readable is not registered.
    factory.RegisterPluginsXml("<PluginList><Plugin id='Broken'></PluginList>");
    ASSERT_EQ(recorder.messages.size(), 1u);
    EXPECT_EQ(recorder.messages[0].text, L"Module XML Error: [Morvalent.exe]XML_ERROR_MISMATCHED_ELEMENT.");
    EXPECT_EQ(factory.GetById(L"Broken"), nullptr);
}

/// Stand-in for the SDK's plug-in-file description.
class FileDescription : public Module_Info3_base
{
public:
    explicit FileDescription(const std::wstring& path) : file(path) {}
    // Different from the 1 of plain kinds and the 2 of internal plug-ins.
    int getClassType() const override { return 0; }
    std::wstring Filename() const override { return file; }
    int ModuleTechnology() const override { return 3; }
    std::wstring file;
};

// Has the signature that the SdkServices hook expects. It passes on only the file name, which the
// test then reads back.
Module_Info3_base* newFileDescription(const std::wstring& file, const std::wstring& /*group*/)
{
    return new FileDescription(file);
}

TEST(RegisterPluginsXml, EmbeddedFileGivesAPluginFileDescription)
{
    // The services are static and shared by all factories, so a copy is kept here and put back at
    // the end for the tests that follow.
    const SdkServices saved = CModuleFactory::sdkServices();
    const char* xml = R"(<PluginList>
        <Plugin id="In file" imbeddedFilename="Effects.mvm"><Parameters><Parameter datatype="string"/></Parameters></Plugin>
        <Plugin id="Internal" imbeddedFilename=""/>
    </PluginList>)";
    {
        CModuleFactory factory;
        // Empty services have no function for making file descriptions, whatever was set before.
        CModuleFactory::setSdkServices(SdkServices{});
        factory.RegisterPluginsXml(xml);
        EXPECT_EQ(factory.GetById(L"In file"), nullptr); // nothing can load its code
        // An empty file name counts as none, so this entry becomes an ordinary internal
        // description and needs no service.
        EXPECT_EQ(factory.GetById(L"Internal")->getClassType(), 2);
    }
    {
        CModuleFactory factory;
        SdkServices services;
        services.newPluginFileDescription = &newFileDescription;
        CModuleFactory::setSdkServices(services);
        factory.RegisterPluginsXml(xml);
        auto* description = dynamic_cast<FileDescription*>(factory.GetById(L"In file"));
        ASSERT_NE(description, nullptr);
        EXPECT_EQ(description->file, L"Effects.mvm");
        // The Parameters section is read into the description that the hook made, just as for
        // internal kinds.
        EXPECT_EQ(description->getParameterById(0)->datatype, DT_STRING_UTF8);
    }
    CModuleFactory::setSdkServices(saved);
}

// ---------------------------------------------------------------------------
// The exported plug-in's database

std::string database;
// Counts each call of the reader, whatever name is asked for. It is shared by the tests, so a test
// that checks it resets it first.
int reads = 0;

// Only the expected document name gives content. Asking for another name looks like a missing
// document, so a wrong name would fail the tests.
std::string readDatabase(const char* name)
{
    ++reads;
    return std::string(name) == "database.mv.xml" ? database : std::string();
}

TEST(RegisterExternalPluginsXmlOnce, ReadsTheDocumentOnce)
{
    database = R"(<Document><PluginList><Plugin id="Exported"/></PluginList></Document>)";
    reads = 0;
    // The reader is handed over in the constructor; the document is fetched by the first
    // RegisterExternalPluginsXmlOnce call.
    CModuleFactory factory(&readDatabase);
    factory.RegisterExternalPluginsXmlOnce();
    factory.RegisterExternalPluginsXmlOnce();
    EXPECT_EQ(reads, 1);
    ASSERT_NE(factory.GetById(L"Exported"), nullptr);
    EXPECT_EQ(factory.GetById(L"Exported")->getClassType(), 2);
}

TEST(RegisterExternalPluginsXmlOnce, DocumentWithoutPluginListOrRoot)
{
    // The PluginList may be left out, but the Document element may not: the second text is a valid
    // list and still registers nothing. RegisterPluginsXml accepts that same shape.
    database = R"(<Document><Plugin id="Direct"/></Document>)";
    CModuleFactory direct(&readDatabase);
    direct.RegisterExternalPluginsXmlOnce();
    EXPECT_NE(direct.GetById(L"Direct"), nullptr);

    database = R"(<PluginList><Plugin id="NoRoot"/></PluginList>)";
    // A second factory is needed because each one reads its database only once.
    CModuleFactory noRoot(&readDatabase);
    noRoot.RegisterExternalPluginsXmlOnce();
    EXPECT_EQ(noRoot.GetById(L"NoRoot"), nullptr);
}

TEST(RegisterExternalPluginsXmlOnce, MissingDocumentIsNotRetried)
{
    MessageRecorder recorder;
    database.clear();
    reads = 0;
    CModuleFactory factory(&readDatabase);
    factory.RegisterExternalPluginsXmlOnce();
    // The document exists by the time of the second call, yet it must not be read: the first
    // attempt counts even though it found nothing.
    database = R"(<Document><Plugin id="Late"/></Document>)";
    factory.RegisterExternalPluginsXmlOnce();
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(factory.GetById(L"Late"), nullptr);
    // A missing database is passed over silently, whereas RegisterPluginWithXml reports an empty
    // text as an error.
    EXPECT_TRUE(recorder.messages.empty());
}
} // namespace
