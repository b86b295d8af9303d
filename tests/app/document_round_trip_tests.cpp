// Documents through the whole application: every document the tree keeps for
// tests, and a generated design with what users put in one, give the same bytes
// however often they are opened and saved.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <tinyxml.h>

#include "app_fixture.h"
#include "document/CContainer.h"
#include "document/CLine2.h"
#include "document/plug4.h"
#include "foundation/PathText.h"
#include "parameters/CPatchManager.h"
#include "parameters/PatchParameter_base.h"
#include "registry/HostControls.h"
#include "registry/UgDatabase.h"

namespace fs = std::filesystem;

namespace
{
// The document kept to show that a file that does not parse is refused.
const std::set<std::string> kUnopenable = {"broken.morvalent"};

// Walks the tests folder at every depth. The result is sorted because a directory iterator
// promises no order, and the test numbers its saved files by position. Extensions are compared
// exactly, so a file ending in .MorvalentPrefab would be passed over.
std::vector<fs::path> fixtureDocuments()
{
    std::vector<fs::path> found;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(fs::path(MORVALENT_SOURCE_TREE) / "tests"))
    {
        const std::string extension = entry.path().extension().string();
        if (entry.is_regular_file() && (extension == ".morvalent" || extension == ".morvalentprefab"))
            found.push_back(entry.path());
    }
    std::sort(found.begin(), found.end());
    return found;
}

// An older Midi to CV: Mono Mode (7), Mono Note Priority (10) and Polyphony Mode (13) still on the module.
std::string olderMidiToCv(int handle, const char* monoMode, const char* priority, const char* polyphonyMode)
{
    return "<module type=\"Midi to CV\" handle=\"" + std::to_string(handle) + "\"><plugs><plug idx=\"7\" default=\"" +
           monoMode + "\"/><plug idx=\"10\" default=\"" + priority + "\"/><plug idx=\"13\" default=\"" +
           polyphonyMode + "\"/></plugs><structRect l=\"0\" r=\"80\" t=\"0\" b=\"60\"/></module>";
}

// Two synth containers with programs, named in several scripts, a wire with bend points, a renamed module.
const char* const kGeneratedModules = R"(
<module type="Container" handle="30" name="Synthé ∑ 音">
  <structRect l="0" r="100" t="0" b="60"/>
  <modules>
    MIDI_TO_CV_A
    <module type="Oscillator" handle="32" name="Öszillator"><structRect l="100" r="160" t="0" b="40"/></module>
    <module type="Oscillator" handle="33"><plugs><plug idx="1" default="0.25"/></plugs><structRect l="300" r="360" t="0" b="40"/></module>
  </modules>
  <lines>
    <line type="Line" handle="40" fMod="32" fPlg="3" tMod="33" tPlg="5"><nodes><node x="10" y="20"/><node x="30" y="-5"/></nodes></line>
  </lines>
</module>
<module type="Container" handle="50" name="Pad">
  <structRect l="0" r="100" t="200" b="260"/>
  <modules>
    MIDI_TO_CV_B
  </modules>
  <lines/>
</module>
<module type="1 KHz Tone" handle="60"><structRect l="400" r="500" t="0" b="60"/></module>)";

int countOf(const std::string& text, const std::string& part)
{
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// What the engine is given of the design: its modules and the stored parameters with their values.
std::vector<std::string> engineSummary(TiXmlDocument& patch)
{
    // The printer puts each element on a line of its own, which lets the loop below pick lines
    // instead of walking the tree.
    TiXmlPrinter printer;
    patch.Accept(&printer);
    std::vector<std::string> kept;
    std::istringstream lines(printer.CStr());
    // True between the opening line of a stored parameter and its closing tag, so that values are
    // kept only for stored parameters.
    bool keepValue = false;
    for (std::string line; std::getline(lines, line);)
    {
        if (line.find("<Module Id=") != std::string::npos)
            kept.push_back(line);
        // A parameter counts as stored unless it says persistant="0"; one without the attribute is
        // kept.
        const bool stored = line.find("<Parameter ") != std::string::npos && line.find("persistant=\"0\"") == std::string::npos;
        if (stored || (keepValue && line.find("<s>") != std::string::npos))
            kept.push_back(line);
        if (stored)
            keepValue = true;
        else if (line.find("</Parameter>") != std::string::npos)
            keepValue = false;
    }
    return kept;
}

// The helpers build on each other: generatedDesign writes a source, roundTrip opens and saves it
// through openWide and saveAs, and container and manager look into whichever document is open.
class DocumentRoundTrip : public AppTest
{
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        start();
        // SaveDocumentAs fails when the parent folder is missing, so the folder has to exist
        // before the first saveAs.
        fs::create_directories(root / "saves");
    }

    MorvalentDoc* openWide(const fs::path& file) { return app->OpenDocumentFile(pathText(file).c_str()); }

    // Returns the bytes read back from disk, so a comparison of two results covers the writing of
    // the file as well.
    std::string saveAs(const std::string& name)
    {
        const fs::path file = root / "saves" / name;
        app->SaveDocumentAs(pathText(file));
        return readFile(file);
    }

    /// Open, save A, open A, save B, open B, save C: the three texts.
    std::array<std::string, 3> roundTrip(const fs::path& source, const std::string& stem)
    {
        // The texts stay empty from the pass that fails onwards. Empty texts compare equal, but
        // ADD_FAILURE has failed the test by then.
        std::array<std::string, 3> texts;
        fs::path from = source;
        for (int i = 0; i < 3; ++i)
        {
            if (!openWide(from))
            {
                ADD_FAILURE() << "did not open " << from;
                return texts;
            }
            const std::string name = stem + "-" + std::to_string(i) + ".morvalent";
            texts[static_cast<std::size_t>(i)] = saveAs(name);
            // The next pass opens what this one wrote: the source, then stem-0, then stem-1, with
            // stem-2 saved last. The first text may differ from the source, as only saved texts
            // are compared with each other.
            from = root / "saves" / name;
        }
        return texts;
    }

    /// The design above; with one synth only, its settings have a single container to go to.
    fs::path generatedDesign(bool bothSynths = true)
    {
        std::string modules = kGeneratedModules;
        // The 12 is the length of the placeholder. Module 31 gets Mono Mode 0, priority 2 and
        // Polyphony Mode 3, and module 51 gets 1, 2 and 0; the conversion test reads the results
        // back from containers 30 and 50.
        modules.replace(modules.find("MIDI_TO_CV_A"), 12, olderMidiToCv(31, "0", "2", "3"));
        modules.replace(modules.find("MIDI_TO_CV_B"), 12, olderMidiToCv(51, "1", "2", "0"));
        if (!bothSynths)
        {
            // Cuts from the start of container 50 up to the tone module after it, so the note
            // source put in for MIDI_TO_CV_B goes too and module 60 stays.
            const std::size_t pad = modules.find("<module type=\"Container\" handle=\"50\"");
            modules.erase(pad, modules.find("<module type=\"1 KHz Tone\"") - pad);
        }
        const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Document file_format=\"150000\">\n"
                                 "<master_container type=\"Container\" handle=\"7\"><PatchManager><ProgramNames>"
                                 "<Name idx=\"0\" text=\"Läufer\"/><Name idx=\"1\" text=\"Ωmega\"/></ProgramNames>"
                                 "</PatchManager><modules>" +
                                 modules + "</modules><lines/></master_container></Document>\n";
        const fs::path file = root / "songs" / "generated.morvalent";
        writeFile(file, text);
        return file;
    }

    // Looks the handle up afresh in the current document, so it can be called again after each
    // open. Gives null without a document or when the object is not a CContainer.
    CContainer* container(int handle)
    {
        MorvalentDoc* doc = app->Document();
        return doc ? dynamic_cast<CContainer*>(doc->handleOwner()->HandleToObjectWithNull(handle)) : nullptr;
    }
    // Needs an open document, as neither the document nor its root is checked for null.
    CPatchManager* manager() { return app->Document()->root()->get_patch_manager(); }
};
} // namespace

TEST_F(DocumentRoundTrip, EveryFixtureDocumentGivesTheSameBytesOnEveryOpenAndSave)
{
    const std::vector<fs::path> documents = fixtureDocuments();
    // Guards against a search that finds nothing, with which the loop would pass without testing
    // anything.
    ASSERT_GE(documents.size(), 6u);
    int n = 0;
    for (const fs::path& source : documents)
    {
        SCOPED_TRACE(source.string());
        if (kUnopenable.count(source.filename().string()) != 0)
        {
            EXPECT_EQ(openWide(source), nullptr);
            continue;
        }
        // Files in different folders can share a name, so the running number keeps their saves
        // apart. It counts only the documents that are meant to open.
        const auto texts = roundTrip(source, "fixture" + std::to_string(n++));
        EXPECT_FALSE(texts[0].empty());
        EXPECT_EQ(texts[0], texts[1]);
        EXPECT_EQ(texts[1], texts[2]);
        EXPECT_EQ(texts[0].find("<line type=\"\""), std::string::npos) << "every wire is written as a Line";
    }
}

TEST_F(DocumentRoundTrip, WiresAreWrittenAsLinesAndNamesOnlyWhenTheUserGaveOne)
{
    const Module_Info* line = CModuleFactory::Instance()->GetById(L"Line");
    ASSERT_NE(line, nullptr) << "registered at start-up";
    EXPECT_EQ(line->legacyNameNumber, 32829);
    EXPECT_EQ(line->legacyGroupNumber, 32829);
    EXPECT_EQ(line->flags, 0x1100);
    EXPECT_EQ(line->dspFactory, nullptr);

    ASSERT_NE(openWide(fs::path(MORVALENT_SOURCE_TREE) / "tests" / "fixtures" / "one_khz_tone.morvalent"), nullptr);
    const std::string saved = saveAs("tone.morvalent");
    EXPECT_EQ(countOf(saved, "<line type=\"Line\" handle="), 2) << saved;
    EXPECT_EQ(saved.find("name=\"1 kHz Tone\" handle"), std::string::npos);
    // The search text runs on from the handle into name=, so it catches a default name saved as if
    // the user had given it.
    EXPECT_EQ(saved.find("<module type=\"1 KHz Tone\" handle=\"8\" name="), std::string::npos) << saved;

    ASSERT_NE(openWide(generatedDesign()), nullptr);
    const std::string generated = saveAs("generated-names.morvalent");
    EXPECT_NE(generated.find("name=\"Öszillator\""), std::string::npos);
    EXPECT_NE(generated.find("name=\"Synthé ∑ 音\""), std::string::npos);
    EXPECT_EQ(generated.find("<module type=\"Oscillator\" handle=\"33\" name="), std::string::npos) << generated;
    EXPECT_EQ(generated.find("<module type=\"Midi to CV\" handle=\"31\" name="), std::string::npos) << generated;
    EXPECT_NE(generated.find("<node x=\"10\" y=\"20\"/>"), std::string::npos);
}

TEST_F(DocumentRoundTrip, OlderNoteSourceSettingsConvertOnceAndTheUsersSettingsStay)
{
    ASSERT_NE(openWide(generatedDesign()), nullptr);
    // Polyphony Mode 3 with Mono Mode off and priority 2; Mono Mode on and priority 2.
    EXPECT_EQ(container(30)->GetHostControlInt(HC_VOICE_ALLOCATION_MODE), 3 + 256 * 2);
    // The setting holds the mode in the low byte and the priority above it: 3 + 256 * 2 = 515 for
    // container 30. In container 50, Mono Mode 1 with Polyphony Mode 0 becomes mode 4, so 4 + 512
    // = 516.
    EXPECT_EQ(container(50)->GetHostControlInt(HC_VOICE_ALLOCATION_MODE), 4 + 256 * 2);
    auto* source = dynamic_cast<CUG*>(app->Document()->handleOwner()->HandleToObjectWithNull(31));
    ASSERT_NE(source, nullptr);
    // With -1 in place of the 3 that was loaded, a later open can tell that the setting was
    // already moved to the container.
    EXPECT_EQ(source->GetPlug(13)->GetDefault(), L"-1") << "pin 13 marked converted";

    // The user's polyphony for one synth.
    PatchParameter_base* polyphony = manager()->GetHostGeneratedParameter(HC_POLYPHONY, true, container(30), L"");
    ASSERT_NE(polyphony, nullptr);
    const int sixteen = 16;
    polyphony->SetValueRaw(FT_VALUE, &sixteen, sizeof sixteen, 0, -1);
    EXPECT_EQ(container(30)->getPolyphony(), 16);
    // Taken before the save as the reference for the last check. An export can also create host
    // controls, so doing it here gets them into the saved file.
    const std::vector<std::string> engine = engineSummary(*app->exportEnginePatch());
    const std::string settings = saveAs("settings.morvalent");

    const auto texts = roundTrip(root / "saves" / "settings.morvalent", "settings");
    EXPECT_EQ(texts[0], texts[1]);
    EXPECT_EQ(texts[1], texts[2]);
    // Compares the text after three more opens and saves with the first save; settings added on
    // each open would make the later count larger.
    EXPECT_EQ(countOf(texts[2], "<param "), countOf(settings, "<param ")) << "no parameter is added by an open and save";
    EXPECT_EQ(container(30)->getPolyphony(), 16);
    EXPECT_EQ(container(30)->GetHostControlInt(HC_VOICE_ALLOCATION_MODE), 3 + 256 * 2);
    EXPECT_EQ(container(50)->GetHostControlInt(HC_VOICE_ALLOCATION_MODE), 4 + 256 * 2);
    EXPECT_EQ(engineSummary(*app->exportEnginePatch()), engine)
        << "the engine reads the same modules and parameters";
}

TEST_F(DocumentRoundTrip, HostControlsOrphanedByAnOlderSaveFindTheirContainerOnce)
{
    // With one synth left, a host control that names no container can only belong to container 30.
    ASSERT_NE(openWide(generatedDesign(false)), nullptr);
    const int sixteen = 16;
    manager()->GetHostGeneratedParameter(HC_POLYPHONY, true, container(30), L"")->SetValueRaw(FT_VALUE, &sixteen,
                                                                                              sizeof sixteen, 0, -1);
    app->exportEnginePatch(); // makes the synth's other settings
    const std::string current = saveAs("current.morvalent");
    ASSERT_NE(current.find(" module=\"30\" hostControl=\"21\""), std::string::npos) << current;

    // What the older program wrote: host controls without their container, and each open and save adding a
    // fresh set beside them (here one more Polyphony at its default).
    std::string older = std::regex_replace(current, std::regex(" module=\"30\"( hostControl=)"), "$1");
    // Cuts out the whole Polyphony parameter, from the last param tag that opens before its
    // shortName to just past its closing tag, which is 8 characters long.
    const std::size_t polyphony = older.find("shortName=\"Polyphony\"");
    ASSERT_NE(polyphony, std::string::npos);
    const std::size_t start = older.rfind("<param ", polyphony);
    const std::size_t end = older.find("</param>", polyphony) + 8;
    std::string duplicate = older.substr(start, end - start);
    // The copy gets a handle of its own and its stored 16 becomes 6, so the two Polyphony entries
    // can be told apart by value.
    duplicate = std::regex_replace(duplicate, std::regex("handle=\"-?[0-9]+\""), "handle=\"123456\"");
    duplicate = std::regex_replace(duplicate, std::regex("<s>16</s>"), "<s>6</s>");
    // Placed ahead of all existing parameters, the copy comes first in the file, so simply taking
    // the first match would give 6 instead of 16.
    older.insert(older.find("<param ", older.find("<Parameters>")), duplicate + "\n");
    writeFile(root / "songs" / "older.morvalent", older);

    ASSERT_NE(openWide(root / "songs" / "older.morvalent"), nullptr);
    EXPECT_EQ(container(30)->getPolyphony(), 16) << "the user's value, not the fresh default beside it";
    EXPECT_EQ(container(30)->GetHostControlInt(HC_VOICE_ALLOCATION_MODE), 3 + 256 * 2);
    // The text in current was saved after an export as well, so this one is needed for the
    // parameter counts to be comparable.
    app->exportEnginePatch();
    const std::string repaired = saveAs("repaired.morvalent");
    EXPECT_EQ(countOf(repaired, "<param "), countOf(current, "<param ")) << "nothing duplicated";
    EXPECT_EQ(countOf(repaired, " module=\"30\" hostControl="), countOf(current, " module=\"30\" hostControl="));
    // One open has to complete the repair: opening the repaired file again must change nothing.
    const auto texts = roundTrip(root / "saves" / "repaired.morvalent", "repaired");
    EXPECT_EQ(texts[0], texts[1]);
    EXPECT_EQ(texts[1], texts[2]);
    EXPECT_EQ(container(30)->getPolyphony(), 16);
}

TEST_F(DocumentRoundTrip, TheGeneratedDesignGivesTheSameBytesOnEveryOpenAndSave)
{
    // The source still has the older note sources, so the first open converts them, and even the
    // first save has to agree with the later ones.
    const auto texts = roundTrip(generatedDesign(), "generated");
    EXPECT_EQ(texts[0], texts[1]);
    EXPECT_EQ(texts[1], texts[2]);
    EXPECT_NE(texts[0].find("text=\"Ωmega\""), std::string::npos);
}

TEST_F(DocumentRoundTrip, AContainerPinWiredToAGuiPinStaysTheContainersOwnPinWhenReopened)
{
    // Container 30's "Controls on Parent" into container 40's spare, which took its name and type.
    const std::string modules =
        "<module type=\"Container\" handle=\"30\"><structRect l=\"0\" r=\"60\" t=\"0\" b=\"40\"/></module>"
        "<module type=\"Container\" handle=\"40\"><plugs><plug name=\"Controls on Parent\" datatype=\"4\" idx=\"4\"/>"
        "<plug/></plugs><structRect l=\"200\" r=\"260\" t=\"0\" b=\"40\"/></module>";
    ASSERT_NE(open(writeDocument("gui-wire.morvalent", modules,
                                 "<line type=\"Line\" handle=\"50\" fMod=\"30\" tMod=\"40\" tPlg=\"4\"/>")),
              nullptr);
    auto* pin = dynamic_cast<CPlug4*>(container(40)->GetPlug(4));
    ASSERT_NE(pin, nullptr);
    ASSERT_NE(pin->description, nullptr);
    // Name and datatype are the same as those of the pin on container 30, so only the flag in the
    // description shows which kind of pin this one became.
    EXPECT_NE(pin->description->GetFlags() & IO_FLAGS::CONTAINER_IO, 0) << "not the container's own GUI pin";
    EXPECT_EQ(pin->getName(), L"Controls on Parent");
    // The save must repeat the element as it was loaded, with name, datatype and idx and nothing
    // more.
    EXPECT_NE(saveAs("gui-wire-saved.morvalent").find("<plug name=\"Controls on Parent\" datatype=\"4\" idx=\"4\"/>"),
              std::string::npos);
}
