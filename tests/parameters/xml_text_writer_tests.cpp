// The patch text writer against TinyXML's printer: the same writing into a tree
// and printed must give the very bytes the writer gives.

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include <tinyxml.h>

#include "parameters/XmlTextWriter.h"
#include "parameters/XmlTreeOut.h"

namespace
{
using Script = std::function<void(XmlOut&)>;

// Runs the script against a real TinyXML tree and prints that tree, which gives the expected text.
// The document is declared first because the tree writer works on it by pointer.
std::string printedTree(const Script& script, const char* indent)
{
    TiXmlDocument xml;
    XmlTreeOut tree(&xml);
    script(tree);
    TiXmlPrinter printer;
    // The indent has to be set before Accept, which does the printing. The text is then copied
    // into the returned string before the printer goes out of scope.
    printer.SetIndent(indent);
    xml.Accept(&printer);
    return printer.Str();
}

// The other half of the comparison: the same script writes straight to text, with no tree in
// between. The indent goes in at construction.
std::string written(const Script& script, const char* indent)
{
    XmlTextWriter text(indent);
    script(text);
    return text.take();
}

struct Case
{
    // Names the behaviour in the failure trace.
    const char* shows;
    Script script;
};

const std::vector<Case>& cases()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<Case> all = {
        {"an element without children closes itself",
         [](XmlOut& out) {
             out.open("Lines");
             out.close();
         }},
        {"nested elements and siblings indent by depth",
         [](XmlOut& out) {
             // Plug 2 has an attribute and its sibling has none, and the second Module follows one
             // with children, so the indent must step back after a nested element closes.
             out.open("Document");
             out.open("DSP");
             out.open("Module");
             out.intAttribute("Id", 7);
             out.attribute("Type", "Gain");
             out.open("Plugs");
             out.open("Plug");
             out.intAttribute("Idx", 2);
             out.close();
             out.open("Plug");
             out.close();
             out.close();
             out.close();
             out.open("Module");
             out.close();
             out.close();
             out.close();
         }},
        {"an attribute set again keeps its place and takes the new value",
         [](XmlOut& out) {
             // The values grow and then shrink while other attributes stand behind them. The end
             // state is Default empty, Id 12345 and Tail empty, still in the order in which they
             // were first set.
             out.open("Plug");
             out.attribute("Default", "0.5");
             out.intAttribute("Id", 3);
             out.attribute("Tail", "x");
             out.attribute("Default", "a much longer value than before");
             out.intAttribute("Id", 12345);
             out.attribute("Tail", "");
             out.attribute("Default", "");
             out.close();
         }},
        {"an attribute set again in a start tag after an element with children",
         [](XmlOut& out) {
             out.open("Modules");
             out.open("Module");
             out.open("Plugs");
             out.close();
             out.close();
             out.open("Module");
             // The first value needs single quotes around it and the second does not, so replacing
             // it must change the delimiters along with the text.
             out.attribute("Type", "a\"b");
             out.attribute("Type", "plain");
             out.intAttribute("Id", 1);
             out.close();
             out.close();
         }},
        {"markup characters, control characters and quotes are escaped as TinyXML escapes them",
         [](XmlOut& out) {
             out.open("Parameter");
             out.attribute("hint", "a<b & c>d");
             out.attribute("MetaData", "it's \"quoted\"");
             out.attribute("apostrophe", "l'eau");
             out.attribute("controls", "tab\there\nline\r\x01\x1f");
             // One value mixes a complete character reference, one without its semicolon and a
             // named entity, as an ampersand may be treated differently in each.
             out.attribute("reference", "&#x41; &#x42 and &amp;");
             out.attribute("utf8", "Synthé ∑ 音");
             out.close();
         }},
        {"a value with a double quote is delimited by single quotes",
         [](XmlOut& out) {
             out.open("Plug");
             out.attribute("Default", "say \"hi\"");
             out.close();
         }},
        {"a sole text child stays on the element's line, escaped",
         [](XmlOut& out) {
             out.open("patch-list");
             out.open("s");
             out.text("0.25");
             out.close();
             out.open("s");
             out.text("");
             out.close();
             out.open("s");
             // Markup, quotes and a trailing newline in one text; the s before it has an empty
             // text rather than no child.
             out.text("<a & \"b\">\n");
             out.close();
             out.close();
         }},
        {"numbers are written as TinyXML writes them",
         [](XmlOut& out) {
             out.open("Parameter");
             out.intAttribute("zero", 0);
             out.intAttribute("negative", -17);
             // INT_MIN has no positive counterpart in int, so a writer that negates first would
             // overflow.
             out.intAttribute("lowest", INT_MIN);
             out.intAttribute("highest", INT_MAX);
             out.doubleAttribute("half", 0.5);
             out.doubleAttribute("whole", 13.0);
             out.doubleAttribute("small", 1e-7);
             out.doubleAttribute("large", 1e20);
             out.doubleAttribute("long", -2.718281828);
             out.close();
         }},
    };
    return all;
}
} // namespace

TEST(XmlTextWriter, WritesWhatThePrinterMakesOfTheSameTree)
{
    // The empty indent removes only the leading spaces; line breaks are a separate printer
    // setting.
    for (const char* indent : {"    ", "  ", ""})
    {
        for (const Case& c : cases())
        {
            SCOPED_TRACE(std::string(c.shows) + ", indent \"" + indent + "\"");
            EXPECT_EQ(written(c.script, indent), printedTree(c.script, indent));
        }
    }
}

TEST(XmlTextWriter, TheDeclarationIsTheOneTinyXmlPrints)
{
    TiXmlDocument xml;
    // The document takes ownership of the declaration, so nothing deletes it here. It is linked
    // before the tree writer adds the root, which puts it first in the output.
    xml.LinkEndChild(new TiXmlDeclaration("1.0", "", ""));
    XmlTreeOut tree(&xml);
    tree.open("Document");
    tree.close();
    TiXmlPrinter printer;
    xml.Accept(&printer);

    // Neither side is given an indent: a lone root without children sits at depth 0, so there is
    // nothing to indent.
    XmlTextWriter text;
    text.declaration();
    text.open("Document");
    text.close();
    EXPECT_EQ(text.str(), printer.Str());
}
