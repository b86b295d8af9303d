// The source skeleton of a new module: identifier rules, pin labels, the files
// written for module instances of a few kinds, and what is reported.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <set>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "document/SkeletonCodeWriter.h"
#include "export/ModuleSkeleton.h"
#include "plugin_export_fixture.h"

namespace fs = std::filesystem;

namespace
{

// Each row pairs a rule with an input and its result. ModuleIdToFilename starts each blank- or
// hyphen-separated word with a capital and drops the separators, keeps underscores, and drops
// letters outside ASCII, so "Déjà vu!" becomes DjVu. "-- ?" leaves nothing, which is the case
// BuildModuleSkeleton refuses further down. MakeFuncName turns a hyphen into an underscore where
// ModuleIdToFilename drops it.
TEST(SkeletonIdentifiers, RulesForFileFunctionVariableAndModuleNames)
{
    struct Case
    {
        std::wstring (*rule)(const std::wstring&);
        const wchar_t* text;
        const wchar_t* expected;
    };
    for (const Case c : {
             Case{ModuleIdToFilename, L"my dist-2", L"MyDist2"},
             Case{ModuleIdToFilename, L" two  words_x", L"TwoWords_x"},
             Case{ModuleIdToFilename, L"Déjà vu!", L"DjVu"},
             Case{ModuleIdToFilename, L"-- ?", L""},
             Case{MakeFuncName, L"Knob-Value", L"Knob_Value"},
             Case{MakeFuncName, L" Left In (dB)", L"LeftIndB"},
             Case{MakeVarName, L"Left In", L"leftIn"},
             Case{MakeVarName, L"", L""},
             Case{MakePinVarName, L"Left In", L"pinLeftIn"},
             Case{MakeModuleId, L"Delay", L"My Delay"},
             Case{MakePN, L"gain level-2", L"PN_GAIN_LEVEL_2"},
         })
        EXPECT_EQ(c.rule(c.text), c.expected) << WStringToUtf8(c.text);
}

// Labels come back in pin order, and the first pin with a name keeps it unchanged. A later clash
// on the same side gets a number if the directions match, or " In" or " Out" if they differ.
TEST(SkeletonLabels, ClashesIgnoreBlanksAndEachSideHasItsOwnList)
{
    const auto in = [](const wchar_t* name, bool gui = false) { return SkeletonPin{name, true, DT_FLOAT, gui}; };
    const auto out = [](const wchar_t* name, bool gui = false) { return SkeletonPin{name, false, DT_FLOAT, gui}; };
    struct Case
    {
        const char* what;
        std::vector<SkeletonPin> pins;
        std::vector<std::wstring> labels;
    };
    // In the last row the third pin would become "Signal Out", which the second pin already has,
    // so it ends as "Signal 3".
    const std::vector<Case> cases = {
        {"repeated inputs are numbered from 2", {in(L"Gain"), in(L"Gain"), in(L"Gain")}, {L"Gain", L"Gain 2", L"Gain 3"}},
        {"an output after a same-named input", {in(L"Signal"), out(L"Signal")}, {L"Signal", L"Signal Out"}},
        {"an input after a same-named output", {out(L"Signal"), in(L"Signal")}, {L"Signal", L"Signal In"}},
        {"blanks are ignored", {in(L"Gain"), in(L"Ga in")}, {L"Gain", L"Ga in 2"}},
        {"GUI and audio pins do not clash", {in(L"Gain", true), in(L"Gain"), in(L"Gain", true)},
         {L"Gain", L"Gain", L"Gain 2"}},
        {"a suffix that clashes again falls back to a number",
         {in(L"Signal"), out(L"Signal Out"), out(L"Signal")},
         {L"Signal", L"Signal Out", L"Signal 3"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SkeletonPinLabels(c.pins), c.labels) << c.what;
}

/// Lines of a text, without their line feeds.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::size_t start = 0;
    while (start < text.size())
    {
        const std::size_t end = text.find('\n', start);
        // When no line feed is left, end is npos and the length end - start is still larger than
        // the rest, so substr() takes all of it. A final line feed adds no empty line: "a\n\nb\n"
        // gives "a", "" and "b".
        result.push_back(text.substr(start, end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return result;
}

std::set<std::string> listing(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Holds kinds that cover the ways a skeleton can vary: both parts, a GUI without drawing, no pins,
// a GUI known from a pin flag alone, and a lone control output. build() runs the writer into the
// sandboxed documents folder, and the tests then read back the files and the recorded message
// boxes.
class ModuleSkeletonTest : public PluginExportTest
{
protected:
    ModuleSkeletonTest()
    {
        factory.RegisterPluginsXml(R"(<PluginList>
            <Plugin id="Skel Dist" name="Skel Dist" category="Test">
              <Audio>
                <Pin name="Signal" datatype="float" rate="audio"/>
                <Pin name="Gain" datatype="float"/>
                <Pin name="MIDI" datatype="midi"/>
                <Pin name="Signal" datatype="float" rate="audio" direction="out"/>
                <Pin name="Level" datatype="float" direction="out"/>
              </Audio>
              <GUI graphicsApi="VornGui">
                <Pin name="Mode" datatype="enum" metadata="A,B"/>
                <Pin name="Gain" datatype="float"/>
              </GUI>
            </Plugin>
            <Plugin id="Skel Panel" name="Skel Panel">
              <GUI graphicsApi="composited">
                <Pin name="Choice" datatype="enum" metadata="A,B"/>
                <Pin name="Count" datatype="int64"/>
              </GUI>
            </Plugin>
          </PluginList>)");
        codeKind(factory, L"Skel Empty", 0, {});
        // The flags argument is 0, so the GUI part can come from this pin's UI_PLUG flag alone.
        codeKind(factory, L"Skel Pins Only", 0, {pin(L"Knob", DR_IN, DT_FLOAT, IO_FLAGS::UI_PLUG)});
        codeKind(factory, L"Skel Control", 0, {pin(L"Value", DR_OUT, DT_INT)});
    }
    void SetUp() override
    {
        PluginExportTest::SetUp();
        // The writer makes the project folder but not its parent, so documents() has to exist
        // first; AFolderThatCannotBeMadeStopsBeforeAnyFile removes it again.
        fs::create_directories(documents());
    }

    fs::path project() const { return documents() / "new_module"; }
    std::string file(const fs::path& relative) const { return Home::readFile(project() / relative); }
    /// The boxes shown, as "flags:text".
    std::vector<std::wstring> shown() const
    {
        std::vector<std::wstring> texts;
        for (const auto& box : application.boxes)
        {
            EXPECT_EQ(box.caption, L"");
            texts.push_back(std::to_wstring(box.flags) + L":" + box.text);
        }
        return texts;
    }
    void build(CUG* module, const std::wstring& name)
    {
        testing::internal::CaptureStdout();
        BuildModuleSkeleton(*module, name);
        testing::internal::GetCapturedStdout();
    }
    std::wstring written(const std::string& base) const
    {
        // 64 is the flag value seen with success; refusals and write failures carry 16. The path
        // is the module's folder and stands in double quotes.
        return L"64:Project Written to :\"" + Utf8ToWstring((project() / base).string()) + L"\"";
    }
};

// Follows one name through all the files: "my dist-2" becomes MyDist2 for folder, files and
// classes, stays as typed for the plugin name, and gets the prefix "My " in the id.
TEST_F(ModuleSkeletonTest, AModuleWithGuiAndAudioPinsGetsBothSourcesTheHelpPageAndTheCMakeFiles)
{
    build(add(L"Skel Dist"), L"my dist-2");

    EXPECT_EQ(shown(), std::vector<std::wstring>{written("MyDist2")});
    EXPECT_EQ(listing(project() / "MyDist2"),
              (std::set<std::string>{"CMakeLists.txt", "MyDist2.cpp", "MyDist2.htm", "MyDist2Gui.cpp"}));
    EXPECT_EQ(listing(project()), (std::set<std::string>{"CMakeLists.txt", "MyDist2"}));

    const std::string audio = file("MyDist2/MyDist2.cpp");
    // Only pins of the audio side appear here. Signal is an audio-rate pin, so it gets a buffer
    // pointer in subProcess(), while Gain has just an isUpdated() test and MIDI has neither.
    const std::string audioHead = R"(#include "Processor.h"

using namespace vorn;

struct MyDist2 final : public Processor
{
	AudioInPin pinSignal;
	FloatInPin pinGain;
	MidiInPin pinMIDI;
	AudioOutPin pinSignalOut;
	FloatOutPin pinLevel;

	MyDist2()
	{
	}

	void subProcess( int sampleFrames )
	{
		// get pointers to in/output buffers.
		auto signal = getBuffer(pinSignal);
		auto signalOut = getBuffer(pinSignalOut);

		for( int s = sampleFrames; s > 0; --s )
		{
			// TODO: Signal processing goes here.

			// Increment buffer pointers.
			++signal;
			++signalOut;
		}
	}

	void onSetPins() override
	{
		// Check which pins are updated.
		if( pinSignal.isStreaming() )
		{
		}
		if( pinGain.isUpdated() )
		{
		}

		// Set state of output audio pins.
		pinSignalOut.setStreaming(true);

		// Set processing method.
		setSubProcess(&MyDist2::subProcess);
	}
};

namespace
{
auto r = Register<MyDist2>::withXml(R"XML(
<?xml version="1.0" encoding="UTF-8"?>
<Plugin id="My my dist-2" name="my dist-2")";
    // The comparison stops inside the Plugin line, and the tail is checked on its own, so the XML
    // between them is free to change.
    EXPECT_EQ(audio.substr(0, audioHead.size()), audioHead);
    const std::string audioTail = "</Plugin>\n)XML\");\n}\n";
    // Stops here if the text is too short, since the unsigned subtraction below would wrap round
    // and substr() would throw.
    ASSERT_GT(audio.size(), audioTail.size());
    EXPECT_EQ(audio.substr(audio.size() - audioTail.size()), audioTail);
    EXPECT_EQ(audio.find('\r'), std::string::npos);

    // Compared in full, so the blank before the tab on the pin lines counts too. The GUI registers
    // by id alone, because the XML description already stands in the audio source.
    const std::string gui = R"(#include "helpers/VornPluginEditor.h"

using namespace vorn;
using namespace vorn::editor;
using namespace vorn::editor;
using namespace vorn::drawing;

class MyDist2Gui final : public PluginEditor
{
 	void onSetMode()
	{
		// pinMode changed
	}

 	Pin<int32_t> pinMode;
 	void onSetGain()
	{
		// pinGain changed
	}

 	Pin<float> pinGain;

public:
	MyDist2Gui()
	{
	}

	ReturnCode render(vorn::drawing::api::IDeviceContext *drawingContext) override
	{
		Graphics g(drawingContext);

		auto textFormat = g.getFactory().createTextFormat();
		auto brush = g.createSolidColorBrush(Colors::Red);

		g.drawTextU("Hello World!", textFormat, bounds, brush);

		return ReturnCode::Ok;
	}
};

namespace
{
	auto r = vorn::Register<MyDist2Gui>::withId(L"My my dist-2");
}
)";
    EXPECT_EQ(file("MyDist2/MyDist2Gui.cpp"), gui);

    const std::vector<std::string> help = lines(file("MyDist2/MyDist2.htm"));
    ASSERT_EQ(help.size(), 21u);
    EXPECT_EQ(help[4], "    <title>Skel Dist</title>");
    EXPECT_EQ(std::vector<std::string>(help.begin() + 11, help.begin() + 18),
              (std::vector<std::string>{"\t<li><b>Mode</b></li>", "\t<li><b>Gain</b></li>",
                                        "\t<li><b>Signal</b></li>", "\t<li><b>Gain</b></li>",
                                        "\t<li><b>MIDI</b></li>", "\t<li><b>Signal Out</b></li>",
                                        "\t<li><b>Level</b></li>"}));

    EXPECT_EQ(file("MyDist2/CMakeLists.txt"), "cmake_minimum_required(VERSION 3.30)\n\nproject(MyDist2)\n\n"
                                             "vorn_plugin(\n\tPROJECT_NAME ${PROJECT_NAME}\n\tHAS_DSP\n\tHAS_GUI\n"
                                             "\tSOURCE_FILES\n\t  MyDist2.cpp\n\t  MyDist2Gui.cpp\n)\n");
}

TEST_F(ModuleSkeletonTest, AnEmptyModuleGetsOnlyTheHelpPageAndTheCMakeFiles)
{
    CUG* module = add(L"Skel Empty");
    // The help page takes its title from the module's own name, and the file names come from the
    // name passed to build(), so the two are set apart here.
    module->SetName(L"Quiet One");
    build(module, L"Blank");

    // Without GUI or audio there is no source file, so CMakeLists.txt has neither HAS_DSP nor
    // HAS_GUI and lists nothing after SOURCE_FILES.
    EXPECT_EQ(listing(project() / "Blank"), (std::set<std::string>{"Blank.htm", "CMakeLists.txt"}));
    EXPECT_EQ(lines(file("Blank/CMakeLists.txt")),
              (std::vector<std::string>{"cmake_minimum_required(VERSION 3.30)", "", "project(Blank)", "",
                                        "vorn_plugin(", "\tPROJECT_NAME ${PROJECT_NAME}", "\tSOURCE_FILES", ")"}));
    EXPECT_EQ(file("Blank/Blank.htm"),
              "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
              "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\n"
              "<link rel=\"stylesheet\" type=\"text/css\" href=\"mv_topic.css\"/>\n"
              "<html xmlns=\"http://www.w3.org/1999/xhtml\" >\n<head>\n    <title>Quiet One</title>\n</head>\n"
              "<body>\n<h2>Quiet One</h2>\n<p>Does whatever.</p>\n<h2>Pins</h2>\n<ul>\n</ul>\n</body>\n</html>\n");
}

// With no audio source to carry the XML, the GUI source registers with withXml() and the full
// description, where the earlier two-part module used withId().
TEST_F(ModuleSkeletonTest, AGuiWithoutAudioPartRegistersItsOwnDescription)
{
    build(add(L"Skel Panel"), L"Panel");

    EXPECT_EQ(listing(project() / "Panel"), (std::set<std::string>{"CMakeLists.txt", "Panel.htm", "PanelGui.cpp"}));
    const std::vector<std::string> gui = lines(file("Panel/PanelGui.cpp"));
    ASSERT_GE(gui.size(), 25u);
    EXPECT_EQ(std::vector<std::string>(gui.begin() + 2, gui.begin() + 7),
              (std::vector<std::string>{"using namespace vorn;", "using namespace vorn::editor;", "",
                                        "class PanelGui final : public PluginEditorNoGui", "{"}));
    // Each pin takes six lines, four for its handler, a blank and the declaration, so the
    // declarations fall on 12 and 18. An enum becomes int32_t, while int64 leaves the type empty.
    EXPECT_EQ(gui[12], " \tPin<int32_t> pinChoice;");
    EXPECT_EQ(gui[18], " \tPin<> pinCount;");
    EXPECT_EQ(std::vector<std::string>(gui.begin() + 19, gui.begin() + 25),
              (std::vector<std::string>{"", "public:", "\tPanelGui()", "\t{", "\t}", ""}));
    // The class closes right after the constructor: an editor without drawing has no render().
    EXPECT_EQ(gui[25], "};");
    EXPECT_EQ(gui[29], "auto r = Register<PanelGui>::withXml(R\"XML(");
    EXPECT_EQ(gui[30], "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    EXPECT_NE(gui[31].find("<Plugin id=\"My Panel\" name=\"Panel\""), std::string::npos) << gui[31];
    EXPECT_NE(file("Panel/PanelGui.cpp").find("graphicsApi=\"VornUi\""), std::string::npos);
    EXPECT_EQ(gui[gui.size() - 2], ")XML\");");
    EXPECT_EQ(gui.back(), "}");
}

TEST_F(ModuleSkeletonTest, WhichPartsAModuleHasComesFromItsDescriptionAndItsPins)
{
    struct Case
    {
        const wchar_t* kind;
        bool gui;
        bool audio;
        bool noDrawing;
    };
    // Skel Pins Only and Skel Control are both registered with flags of 0, so their parts come
    // from the pins: a UI_PLUG pin means GUI, and the pin without that flag means audio. With no
    // pins, as in Skel Empty, both are false. Of the GUI kinds here, only the composited one has
    // noDrawingEditor set.
    for (const Case c : {Case{L"Skel Dist", true, true, false}, Case{L"Skel Panel", true, false, true},
                         Case{L"Skel Pins Only", true, false, false}, Case{L"Skel Control", false, true, false},
                         Case{L"Skel Empty", false, false, false}})
    {
        const SkeletonModule module = SkeletonModuleOf(*add(c.kind), L"X");
        EXPECT_EQ(module.hasGui, c.gui) << WStringToUtf8(c.kind);
        EXPECT_EQ(module.hasAudio, c.audio) << WStringToUtf8(c.kind);
        EXPECT_EQ(module.noDrawingEditor, c.noDrawing) << WStringToUtf8(c.kind);
    }
}

TEST_F(ModuleSkeletonTest, AnAudioPartWithoutAudioPinsHasNoSubProcess)
{
    const SkeletonTexts texts = SkeletonTextsFor(SkeletonModuleOf(*add(L"Skel Control"), L"Counter"));
    EXPECT_EQ(texts.audio.find("subProcess"), std::string::npos);
    EXPECT_NE(texts.audio.find("\tIntOutPin pinValue;\n"), std::string::npos);
    // An output control pin gets no update check, so onSetPins() stays empty.
    EXPECT_NE(texts.audio.find("\tvoid onSetPins() override\n\t{\n\t}\n};\n"), std::string::npos) << texts.audio;
}

// The shared CMakeLists.txt in the project folder is written when it is missing and then left
// alone, so later edits to it survive. The second module gets its folder, but the file still ends
// with add_subdirectory("First").
TEST_F(ModuleSkeletonTest, TheProjectFileIsWrittenOnceAndPinsEverySdkToAFixedRevision)
{
    build(add(L"Skel Empty"), L"First");
    const std::string first = file("CMakeLists.txt");
    build(add(L"Skel Empty"), L"Second");
    EXPECT_EQ(file("CMakeLists.txt"), first);
    EXPECT_TRUE(fs::exists(project() / "Second" / "Second.htm"));
    EXPECT_EQ(shown(), (std::vector<std::wstring>{written("First"), written("Second")}));

    const std::vector<std::string> text = lines(first);
    ASSERT_EQ(text.size(), 88u) << first;
    EXPECT_EQ(text.front(), "cmake_minimum_required(VERSION 3.30)");
    EXPECT_EQ(text[2], "set(CMAKE_CONFIGURATION_TYPES \"Debug;Release\" CACHE STRING \"\") ");
    EXPECT_EQ(text[text.size() - 2], "# Add you own modules here. One folder per module.");
    EXPECT_EQ(text.back(), "add_subdirectory(\"First\")");
    int tags = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        // rfind() with position 0 can match only at the start, so this skips lines that do not
        // begin with two blanks and GIT_TAG.
        if (text[i].rfind("  GIT_TAG ", 0) != 0)
            continue;
        ++tags;
        EXPECT_EQ(text[i].find("origin/"), std::string::npos) << text[i];
        EXPECT_EQ(text[i - 1].rfind("  GIT_REPOSITORY https://", 0), 0u) << text[i - 1];
    }
    EXPECT_EQ(tags, 3);
    // Gives the index of the first equal line, or text.size() when there is none, so the lines
    // asked for below must exist exactly as spelt.
    const auto at = [&text](const std::string& line) {
        return std::find(text.begin(), text.end(), line) - text.begin();
    };
    EXPECT_EQ(text[at("FetchContent_MakeAvailable(vorn_ui)") - 1], ")");
    EXPECT_EQ(text[at("set(VORN_SDK") + 3], "\t");
    EXPECT_EQ(text[at("include_directories(") - 1], "\t");
}

// ModuleIdToFilename turns "-- ?" into an empty name, so there would be no folder or file to name.
// The box quotes the name as typed, and the refusal comes before the project folder is made.
TEST_F(ModuleSkeletonTest, ANameWithoutLettersOrDigitsIsRefusedAndWritesNothing)
{
    build(add(L"Skel Dist"), L"-- ?");
    ASSERT_EQ(application.boxes.size(), 1u);
    EXPECT_EQ(application.boxes[0].flags, 16);
    EXPECT_NE(application.boxes[0].text.find(L"-- ?"), std::wstring::npos);
    EXPECT_FALSE(fs::exists(project()));
}

TEST_F(ModuleSkeletonTest, AFolderThatCannotBeMadeStopsBeforeAnyFile)
{
    // Without the parent, making the project folder fails. The last check shows that the parent is
    // not made instead.
    fs::remove_all(documents());
    build(add(L"Skel Dist"), L"Lost");
    ASSERT_EQ(application.boxes.size(), 1u);
    EXPECT_EQ(application.boxes[0].flags, 16);
    EXPECT_NE(application.boxes[0].text.find(Utf8ToWstring(project().string())), std::wstring::npos);
    EXPECT_FALSE(fs::exists(documents()));
}

TEST_F(ModuleSkeletonTest, FilesThatCannotBeWrittenAreNamedAndTheGoodOnesLeftAsTheyWere)
{
    fs::create_directories(project() / "MyDist2" / "MyDist2.htm"); // a folder where the help page goes
    Home::writeFile(project() / "MyDist2" / "MyDist2.cpp", "kept");
    build(add(L"Skel Dist"), L"my dist-2");
    ASSERT_EQ(application.boxes.size(), 1u);
    EXPECT_EQ(application.boxes[0].flags, 16);
    EXPECT_NE(application.boxes[0].text.find(L"MyDist2.htm"), std::wstring::npos);
    EXPECT_EQ(application.boxes[0].text.find(L"MyDist2.cpp"), std::wstring::npos);
    // The failed help page did not hold back the other files: this one was replaced.
    EXPECT_NE(file("MyDist2/MyDist2.cpp"), "kept");

    // Now every write fails past its first bytes: what was there stays, nothing half-written is left.
    application.boxes.clear();
    fs::remove_all(project() / "MyDist2" / "MyDist2.htm");
    Home::writeFile(project() / "MyDist2" / "MyDist2.cpp", "kept");
    // Taken after the help page folder is gone, so the later comparison also shows that no new
    // help page and no temporary file appeared.
    const std::set<std::string> before = listing(project() / "MyDist2");
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going over the file size limit raises SIGXFSZ, which ends the process by default. Ignored,
    // it lets the write fail with an error that the writer can report.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit drops to 16 bytes; the hard limit stays, so the old value can be set
    // again afterwards. The limit acts on writes, so the 4 bytes of "kept" already on disk are not
    // affected.
    small.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    build(add(L"Skel Dist"), L"my dist-2");
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    std::cout.clear(); // its report, captured into a file, failed too: later tests print again

    EXPECT_EQ(file("MyDist2/MyDist2.cpp"), "kept");
    EXPECT_EQ(listing(project() / "MyDist2"), before);
    ASSERT_EQ(application.boxes.size(), 1u);
    EXPECT_EQ(application.boxes[0].flags, 16);
    EXPECT_NE(application.boxes[0].text.find(L"MyDist2Gui.cpp"), std::wstring::npos);
}

TEST_F(ModuleSkeletonTest, TheModuleCommandWritesOnlyWhileAWriterIsInstalled)
{
    CUG* module = add(L"Skel Empty");
    // The writer is a shared hook. With none installed, BuildSkeletonCode() leaves no folder
    // behind.
    setSkeletonCodeWriter(nullptr);
    module->BuildSkeletonCode(L"Seam");
    EXPECT_FALSE(fs::exists(project()));

    installModuleSkeletonWriter();
    testing::internal::CaptureStdout();
    module->BuildSkeletonCode(L"Seam");
    testing::internal::GetCapturedStdout();
    // Cleared again, since the hook outlives this test and others in the same process would see
    // it.
    setSkeletonCodeWriter(nullptr);
    EXPECT_TRUE(fs::exists(project() / "Seam" / "Seam.htm"));
}

TEST(SkeletonFileUtilities, CopiesReplaceTheFirstMatchOfEachLine)
{
    OwnedHomeSandbox scratch;
    // A plain TEST has no fixture, so SetUp() and TearDown() of the sandbox are called by hand.
    scratch.SetUp();
    const fs::path from = scratch.root / "from";
    // Texts built by appending: GCC 12 at -O3 sees a bound error in sums that start with a literal.
    const std::string longLine(600, 'x');
    scratch.writeFile(from / "t.txt", std::string("NAME and NAME\nno match\nNAME").append(longLine).append("NAME\nNAME"));

    // The first line holds NAME twice and only the first turns into é, which the copy stores as
    // UTF-8. An empty result means success; an error gives a text.
    EXPECT_EQ(CopyFileWithReplace(from / "t.txt", scratch.root / "out.txt", std::wstring(L"NAME"), std::wstring(L"é")),
              "");
    // A line longer than a piece is two pieces, each with its own first match.
    EXPECT_EQ(scratch.readFile(scratch.root / "out.txt"),
              std::string("é and NAME\nno match\né").append(longLine).append("é\né"));
    const std::string copied = scratch.readFile(scratch.root / "out.txt");
    EXPECT_NE(CopyFileWithReplace(from / "missing", scratch.root / "out.txt", std::string("a"), std::string("b")), "");
    // A missing source leaves the earlier output as it was.
    EXPECT_EQ(scratch.readFile(scratch.root / "out.txt"), copied);

    fs::create_directories(scratch.root / "to");
    EXPECT_EQ(TpCopyFile(Utf8ToWstring(from.string()), Utf8ToWstring((scratch.root / "to/").string()), L"t.txt"), "");
    EXPECT_EQ(scratch.readFile(scratch.root / "to/t.txt"), scratch.readFile(from / "t.txt"));
    EXPECT_NE(TpCopyFile(Utf8ToWstring(from.string()), Utf8ToWstring(scratch.root.string()), L"none"), "");
    EXPECT_EQ(WriteFileFromString(scratch.root / "w.txt", L"Grüße\n"), "");
    // The literal is split because a hex escape takes as many hex digits as follow, and the e
    // would join \x9F.
    EXPECT_EQ(scratch.readFile(scratch.root / "w.txt"), "Gr\xC3\xBC\xC3\x9F" "e\n");
    scratch.TearDown();
}

} // namespace
