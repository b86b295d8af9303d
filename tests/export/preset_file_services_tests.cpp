/*
 * Installs the preset file services and checks that both kinds of preset file can be written and
 * read back through the shared functions.
 */
#include <gtest/gtest.h>
#include <string>

#include "export/InstallPresetFileServices.h"
#include "parameters/PresetFileServices.h"
#include "preset_folder.h"

TEST(InstalledPresetFileServices, PresetCommandsReachBothFileKinds)
{
    // The services are shared by the whole program, so the previous set is kept and put back at
    // the end.
    const PresetFileServices saved = presetFileServices();
    installPresetFileServices();
    PresetFolder folder;

    ASSERT_TRUE(writeVstPresetFile(folder.wide("p.vstpreset"), "Bass", "Morvalent", "Synth",
                                   "{12345678-9ABC-DEF0-1234-56789abcdef0}", "<Preset/>"));
    std::string category;
    EXPECT_EQ(readVstPresetFile(folder.wide("p.vstpreset"), &category), "<Preset/>");
    EXPECT_EQ(category, "Bass");

    ASSERT_TRUE(writeAuPresetFile(folder.wide("p.aupreset"), "p", "aumu", "Mrvl", "Abcd", "<Preset a=\"&\"/>"));
    EXPECT_EQ(readAuPresetFile(folder.wide("p.aupreset")), "<Preset a=\"&\"/>");

    // The subfolder does not exist, and both writers must report that with false.
    EXPECT_FALSE(writeVstPresetFile(folder.wide("missing/p.vstpreset"), "", "V", "P", "", "t"));
    EXPECT_FALSE(writeAuPresetFile(folder.wide("missing/p.aupreset"), "p", "aumu", "Mrvl", "Abcd", "t"));
    setPresetFileServices(saved);
}
