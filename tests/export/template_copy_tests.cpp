/*
 * Drives CopyFileWithSubstitutions and two document writers against real files and compares the
 * bytes or error texts that come back. A fixture keeps template and result below a sandbox folder,
 * and its helper writes the template, runs the copy and returns one string, so most behaviour fits
 * into a table of inputs and expected outputs. Separate tests look at what a failed or refused
 * copy leaves on disk. The last test reads the templates in the running program's bundle and
 * checks them against the substitution lists the exporters use.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "export/ExportFormFiles.h"
#include "export/TemplateCopy.h"
#include "foundation/BundleInfo.h"
#include "foundation/conversion.h"
#include "foundation/home_sandbox.h"

namespace fs = std::filesystem;

namespace
{
class TemplateCopy : public HomeSandbox
{
protected:
    fs::path source() const { return root / "template.txt"; }
    fs::path destination() const { return root / "out" / "result.txt"; }

    /// Copies `text` as a template with the pairs; the destination's text, or the error.
    std::string copy(const std::string& text, const TemplateSubstitutions& pairs)
    {
        writeFile(source(), text);
        // The copy does not make missing folders, which a test below checks with an unmakeable
        // path, so the folder has to exist before the call.
        fs::create_directories(destination().parent_path());
        const std::wstring error = CopyFileWithSubstitutions(source().wstring(), destination().wstring(), pairs);
        // An error shares the return value with the text, so a failing copy shows up as a mismatch
        // that prints its own reason.
        return error.empty() ? readFile(destination()) : "error: " + WStringToUtf8(error);
    }
};

using Form = TemplateValueForm;
} // namespace

TEST_F(TemplateCopy, PairsApplyInOrderLineByLine)
{
    struct Case
    {
        const char* shows;
        std::string text;
        // A pair without a third member takes the default form, which the property-list row shows
        // to be XML escaping.
        TemplateSubstitutions pairs;
        std::string expected;
    };
    // Pairs run one after another over the line: "[A] [B]" becomes "1 [B]" and then "1 [A]",
    // because the pass for [A] is already over. Within a pass the search goes on behind the
    // inserted value, otherwise [N] to [N][N] would never end. In the identifier row the two-byte
    // letter gives one underscore, not two.
    const Case cases[] = {
        {"a placeholder twice on one line is replaced twice", "[N] and [N]\n", {{"[N]", "Synth"}},
         "Synth and Synth\n"},
        {"a value holding its own placeholder is inserted once", "x [N] y\n", {{"[N]", "[N][N]"}},
         "x [N][N] y\n"},
        {"a later pair sees an earlier value", "<string>[COPYRIGHT]</string>\n",
         {{"[COPYRIGHT]", "2024 [WEBSITE]"}, {"[WEBSITE]", "example.org"}}, "<string>2024 example.org</string>\n"},
        {"an earlier pair does not see a later value", "[A] [B]\n", {{"[A]", "1"}, {"[B]", "[A]"}}, "1 [A]\n"},
        {"placeholders are matched within one line only", "[NA\nME]\n", {{"[NAME]", "x"}}, "[NA\nME]\n"},
        {"a last line without newline gets one", "one\ntwo", {}, "one\ntwo\n"},
        {"an empty template gives an empty file", "", {{"[N]", "x"}}, ""},
        {"CR LF lines keep their CR", "a [N]\r\nb\r\n", {{"[N]", "x"}}, "a x\r\nb\r\n"},
        {"empty lines stay", "\n\n[N]\n", {{"[N]", "x"}}, "\n\nx\n"},
        {"property list values are XML-escaped", "[V]\n", {{"[V]", "A&B <\"it's\">"}},
         "A&amp;B &lt;&quot;it&apos;s&quot;&gt;\n"},
        {"a CMake string cannot end its quotes or expand", "PLUGIN_CODE \"[V]\"\n",
         {{"[V]", "a\") $ENV{X};\\", Form::QuotedString}}, "PLUGIN_CODE \"a\\\") \\$ENV{X}\\;\\\\\"\n"},
        {"an identifier keeps only letters, digits and underscores", "project([V])\n",
         {{"[V]", "My-Synth (2) \xC3\xBC_x", Form::Identifier}}, "project(My_Synth__2____x)\n"},
        {"an ampersand stays an ampersand outside property lists", "\"[V]\" [W]\n",
         {{"[V]", "A&B", Form::QuotedString}, {"[W]", "A&B", Form::Identifier}}, "\"A&B\" A_B\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.shows);
        EXPECT_EQ(copy(c.text, c.pairs), c.expected);
    }
}

TEST_F(TemplateCopy, FilesThatCannotBeOpenedAreNamed)
{
    // The older text makes the empty file below meaningful: it can only come from the failed call
    // having cleared the destination.
    writeFile(destination(), "older");
    const fs::path missing = root / "no such template";
    EXPECT_EQ(CopyFileWithSubstitutions(missing.wstring(), destination().wstring(), {}),
              L"File open error : " + missing.wstring());
    EXPECT_TRUE(fs::is_regular_file(destination()));
    EXPECT_EQ(readFile(destination()), "") << "a missing template leaves an empty destination";

    writeFile(source(), "text\n");
    // Now the template is fine and the destination's folder is absent, so the error must name the
    // destination instead.
    const fs::path unmakeable = root / "no such folder" / "result.txt";
    EXPECT_EQ(CopyFileWithSubstitutions(source().wstring(), unmakeable.wstring(), {}),
              L"File open error : " + unmakeable.wstring());
    EXPECT_FALSE(fs::exists(unmakeable.parent_path()));

    // A file stream may open a folder without complaint on Linux and fail only on reading, so a
    // successful open is not proof of a template.
    EXPECT_EQ(CopyFileWithSubstitutions(root.wstring(), destination().wstring(), {}),
              L"File open error : " + root.wstring())
        << "a folder is no template";
}

TEST_F(TemplateCopy, AValueWithAControlCharacterIsRefusedBeforeAnyFileIsTouched)
{
    using namespace std::string_literals;
    // The s suffix keeps the bytes after the embedded zero. The last text holds U+0085, a control
    // character that takes two bytes in UTF-8.
    for (const std::string& text : {"two\nlines"s, "tab\there"s, "nul\0x"s, "bell\x07"s, "del\x7F"s, "c1\xC2\x85"s})
    {
        SCOPED_TRACE(text);
        writeFile(source(), "[V]\n");
        writeFile(destination(), "good");
        // The bad value is in the second pair, so the check has to go through the list before the
        // destination is opened and cleared.
        const std::wstring error = CopyFileWithSubstitutions(
            source().wstring(), destination().wstring(), {{"[N]", "fine"}, {"[V]", text, Form::QuotedString}});
        EXPECT_NE(error.find(L"[V]"), std::wstring::npos) << WStringToUtf8(error);
        EXPECT_EQ(readFile(destination()), "good");
    }
    // The accented letter and the dash contain bytes such as 0x80 and 0x94, which a byte-by-byte
    // test would take for control characters.
    EXPECT_FALSE(HoldsControlCharacter("caf\xC3\xA9 \xE2\x80\x94 ok"));
}

TEST_F(TemplateCopy, DocumentWritersWriteTheBytesWhole)
{
    // The explicit length carries the string past the zero byte, where a plain literal would end.
    const std::string text("<a>\r\n\0\xFF</a>", 10);
    for (auto writer : {&InsertXmlIntoPluginResourcesMac, &SaveJuceResourceFile})
    {
        fs::remove_all(root / "Resources");
        // The old content is longer than the new text, so a writer that did not truncate would
        // leave a tail behind.
        writeFile(root / "Resources" / "dsp.mv.xml", "an older, longer document");
        EXPECT_EQ(writer((root / "Resources").wstring(), L"dsp.mv.xml", text), "");
        EXPECT_EQ(readFile(root / "Resources" / "dsp.mv.xml"), text);

        EXPECT_NE(writer((root / "missing").wstring(), L"dsp.mv.xml", text), "");
        EXPECT_FALSE(fs::exists(root / "missing"));
    }
}

// The templates the program ships hold every placeholder their lists replace.
TEST(ShippedTemplates, HoldEveryPlaceholderOfTheirLists)
{
    const fs::path templates = BundleInfo::instance().getBundleContentsFolder() / "Resources" / "templates";
    // Default texts are enough, as the test looks at the placeholders of the lists and not at
    // their values.
    const ExportFormTexts texts;
    struct Case
    {
        std::string file;
        TemplateSubstitutions pairs;
    };
    std::vector<Case> cases = {{"Morvalent_VST3.vst3/Contents/Info.plist", Vst3PropertyList(texts)},
                               {"Info.plist", AudioUnitPropertyList(texts)},
                               {"MV2JUCE_CMakeLists.txt", JuceCMakeList(texts)}};
    for (int n = 0; n <= 5; ++n)
        cases.push_back({"P_0" + std::to_string(n) + ".yml", JucePipelineList(texts)});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        std::ifstream in(templates / c.file, std::ios::binary);
        ASSERT_TRUE(in) << (templates / c.file);
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        // The check runs one way: a list entry missing from the template fails, a placeholder in
        // the template that no list replaces does not.
        for (const TemplateSubstitution& pair : c.pairs)
            EXPECT_NE(text.find(pair.placeholder), std::string::npos) << pair.placeholder;
    }
    EXPECT_TRUE(fs::is_regular_file(templates / "License.txt"));
}
