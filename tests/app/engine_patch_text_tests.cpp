// The engine patch written straight into its text gives the bytes the printer
// makes of the tree the engine is given, and so does the plug-in's patch: for
// every document the tree keeps for tests and for large generated designs
// (nested and polyphonic containers, every module kind, wires, programs).

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <tinyxml.h>

#include "app_fixture.h"
#include "foundation/PathText.h"
#include "parameters/XmlTextWriter.h"
#include "parameters/XmlTreeOut.h"

namespace fs = std::filesystem;

namespace
{
const fs::path kTreeRoot = fs::path(MORVALENT_SOURCE_TREE);

std::vector<fs::path> keptDocuments()
{
    std::vector<fs::path> found;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(kTreeRoot / "tests"))
    {
        const std::string extension = entry.path().extension().string();
        if (entry.is_regular_file() && (extension == ".morvalent" || extension == ".morvalentprefab") &&
            entry.path().filename() != "broken.morvalent")
            found.push_back(entry.path());
    }
    std::sort(found.begin(), found.end());
    return found;
}

std::string readWhole(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every module kind, once, as the fuzz corpus lists them.
std::vector<std::string> everyModuleKind()
{
    const std::string text = readWhole(kTreeRoot / "tests/fuzz/corpus/fuzz_project_file/every_module_kind.morvalent");
    std::vector<std::string> kinds;
    const std::regex module("<module type=\"([^\"]*)\" handle=\"[0-9]+\"/>");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), module); it != std::sregex_iterator(); ++it)
        kinds.push_back((*it)[1]);
    return kinds;
}

// `containers` containers, each inside the one before, each with every kind (an empty container and a
// note source among them: each is a polyphonic synth) and a chain of wired oscillators.
std::string generatedLargeDesign(int containers, int oscillators)
{
    const std::vector<std::string> kinds = everyModuleKind();
    int handle = 100;
    std::string inner;
    for (int c = containers - 1; c >= 0; --c)
    {
        std::string modules = inner;
        std::string lines;
        for (const std::string& kind : kinds)
            modules += "<module type=\"" + kind + "\" handle=\"" + std::to_string(handle++) + "\"/>";
        int previous = 0;
        for (int i = 0; i < oscillators; ++i)
        {
            const int oscillator = handle++;
            modules += "<module type=\"Oscillator\" handle=\"" + std::to_string(oscillator) +
                       "\"><plugs><plug idx=\"1\" default=\"0." + std::to_string(i % 10) + "5\"/></plugs></module>";
            if (previous != 0)
                lines += "<line type=\"Line\" handle=\"" + std::to_string(handle++) + "\" fMod=\"" +
                         std::to_string(previous) + "\" fPlg=\"3\" tMod=\"" + std::to_string(oscillator) +
                         "\" tPlg=\"" + std::to_string(i % 3) + "\"/>";
            previous = oscillator;
        }
        inner = "<module type=\"Container\" handle=\"" + std::to_string(handle++) + "\" name=\"Synth " +
                std::to_string(c) + "\"><modules>" + modules + "</modules><lines>" + lines + "</lines></module>";
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Document file_format=\"150000\">\n"
           "<master_container type=\"Container\" handle=\"7\"><PatchManager><ProgramNames>"
           "<Name idx=\"0\" text=\"Läufer &amp; Co\"/><Name idx=\"1\" text=\"Ωmega\"/></ProgramNames>"
           "</PatchManager><modules>" +
           inner + "<module type=\"1 KHz Tone\" handle=\"8\"/></modules><lines/></master_container></Document>\n";
}

std::string printedPatch(TiXmlDocument& patch)
{
    TiXmlPrinter printer;
    patch.Accept(&printer);
    return printer.Str();
}

class EnginePatchText : public AppTest
{
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        start();
    }

    /// Opens the document and compares the written text with the printed tree, which it returns.
    std::string expectTextIsPrintedTree(const fs::path& file)
    {
        SCOPED_TRACE(file.string());
        if (!app->OpenDocumentFile(pathText(file).c_str()))
        {
            ADD_FAILURE() << "did not open";
            return {};
        }
        // The first export makes the host controls a note source needs; both below see them.
        app->exportEnginePatch();
        XmlTextWriter text;
        text.declaration();
        app->writeEnginePatch(text);
        const std::string tree = printedPatch(*app->exportEnginePatch());
        EXPECT_EQ(text.str(), tree);
        EXPECT_NE(tree.find("<Module "), std::string::npos);

        // The plug-in's patch as the plug-in export writes it, two spaces an indent.
        CContainer* design = app->Document()->root();
        TiXmlDocument plugin;
        plugin.LinkEndChild(new TiXmlDeclaration("1.0", "", ""));
        XmlTreeOut pluginTree(&plugin);
        pluginTree.open("Document");
        pluginTree.open("DSP");
        design->ExportXml(pluginTree.treeElement(), EXPORT_PLUGIN_PATCH);
        TiXmlPrinter printer;
        printer.SetIndent("  ");
        plugin.Accept(&printer);
        XmlTextWriter pluginText("  ");
        pluginText.declaration();
        pluginText.open("Document");
        pluginText.open("DSP");
        design->writeXml(pluginText, EXPORT_PLUGIN_PATCH);
        pluginText.close();
        pluginText.close();
        EXPECT_EQ(pluginText.str(), printer.Str());
        pluginPatch = printer.Str();
        return tree;
    }

    std::string pluginPatch;
};
} // namespace

TEST_F(EnginePatchText, EveryFixtureDocumentWritesThePrintedTree)
{
    const std::vector<fs::path> documents = keptDocuments();
    ASSERT_GE(documents.size(), 6u);
    for (const fs::path& document : documents)
        expectTextIsPrintedTree(document);
}

TEST_F(EnginePatchText, LargeGeneratedDesignsWriteThePrintedTree)
{
    for (const auto& [containers, oscillators] : {std::pair{1, 3}, std::pair{4, 60}, std::pair{8, 200}})
    {
        const fs::path file = root / "songs" / ("generated-" + std::to_string(containers) + ".morvalent");
        writeFile(file, generatedLargeDesign(containers, oscillators));
        const std::string tree = expectTextIsPrintedTree(file);
        // The design is what it claims to be: every kind in every container, the synth, the wires.
        const auto countIn = [](const std::string& text, const std::string& part) {
            int n = 0;
            for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
                ++n;
            return n;
        };
        const auto count = [&](const std::string& part) { return countIn(tree, part); };
        EXPECT_GE(count("<Module "), containers * (100 + oscillators));
        EXPECT_EQ(count(" Type=\"Container\""), 2 * containers + 1);
        EXPECT_EQ(count("Polyphonic=\"1\""), containers);
        EXPECT_GE(count("<Line "), containers * (oscillators - 1));
        EXPECT_GT(count("<Parameter "), 4);
        EXPECT_GE(countIn(pluginPatch, "<Module "), containers * 100) << "the plug-in is the outermost synth";
    }
}
