/*
 * Checks the text that ExportLibraryMacros builds from a module factory: one INIT_STATIC_FILE line
 * for each part, audio or GUI, of the kinds whose serialise flag is set. The fixture registers
 * five kinds from XML, mark() sets the flag on a chosen one, and the tests compare the whole
 * returned string, so order, repeats and line ends all count.
 */
#include <gtest/gtest.h>

#include <string>

#include "export/LibraryMacros.h"
#include "registry/UgDatabase.h"

namespace
{
// Kinds described as module files describe them: an Audio section, a GUI section, or both.
constexpr const char* kKinds = R"(<PluginList>
  <Plugin id="MV ADSR" name="ADSR"><Audio><Pin name="Out" datatype="float" rate="audio" direction="out"/></Audio>
    <GUI><Pin name="Shape" datatype="float"/></GUI></Plugin>
  <Plugin id="Morvalent Delay" name="Delay"><Audio><Pin name="Out" datatype="float" rate="audio" direction="out"/></Audio></Plugin>
  <Plugin id="Image Gui Knob" name="Knob"><GUI><Pin name="Value" datatype="float"/></GUI></Plugin>
  <Plugin id="ADSR" name="ADSR plain"><Audio><Pin name="Out" datatype="float" rate="audio" direction="out"/></Audio></Plugin>
  <Plugin id="Unused" name="Unused"><Audio><Pin name="Out" datatype="float" rate="audio" direction="out"/></Audio></Plugin>
</PluginList>)";

class LibraryMacros : public ::testing::Test
{
protected:
    LibraryMacros() { factory.RegisterPluginsXml(kKinds); }

    void mark(const wchar_t* id)
    {
        Module_Info* description = factory.GetById(id);
        // ASSERT_NE returns from mark() alone, so after an unknown id the calling test still goes
        // on to its next statement.
        ASSERT_NE(description, nullptr);
        description->serialise = true;
    }

    CModuleFactory factory;
};
} // namespace

TEST_F(LibraryMacros, NoMarkedModuleGivesNoText)
{
    EXPECT_EQ(ExportLibraryMacros(factory), "");
}

TEST_F(LibraryMacros, OneLinePerPartOfEachMarkedKindInIdOrder)
{
    // Marking order is not output order: ADSR is marked last here yet comes out first. Unused
    // stays unmarked and must give no line.
    for (const wchar_t* id : {L"MV ADSR", L"Morvalent Delay", L"Image Gui Knob", L"ADSR"})
        mark(id);
    // A kind with neither part, and one whose GUI part comes from its flags alone.
    auto* empty = new Module_Info(L"Bare");
    empty->serialise = true;
    factory.RegisterModule(empty);
    auto* panel = new Module_Info(L"Panel Meter");
    panel->flags = CF_FLAGS::PANEL_VIEW;
    panel->serialise = true;
    factory.RegisterModule(panel);

    // Ids sort by character code, so MV ADSR comes before Morvalent Delay because 'V' is below
    // 'o'. The leading MV or Morvalent and the blanks are dropped, which lets ADSR appear twice;
    // Bare gives no line.
    EXPECT_EQ(ExportLibraryMacros(factory), "INIT_STATIC_FILE(ADSR);\n"        // ADSR
                                            "INIT_STATIC_FILE(ImageGuiKnob);\n" // Image Gui Knob: already "Gui"
                                            "INIT_STATIC_FILE(ADSR);\n"        // MV ADSR, audio first
                                            "INIT_STATIC_FILE(ADSR_Gui);\n"
                                            "INIT_STATIC_FILE(Delay);\n"       // Morvalent Delay
                                            "INIT_STATIC_FILE(PanelMeter_Gui);\n");
}
