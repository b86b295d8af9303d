/*
 * Checks the replaceable set of calls through which preset files are read and written. With
 * nothing installed, the free functions fall back to an empty text for a read and to false with
 * errno set for a write. With calls installed, they pass the arguments on and hand back the
 * result. The set is shared by the whole process, so the fixture saves it, empties it for the test
 * and puts it back afterwards.
 */
#include <cerrno>
#include <gtest/gtest.h>
#include <string>

#include "parameters/PresetFileServices.h"

namespace
{
// Kept at namespace scope so that the lambdas below can write it without a capture.
std::string lastCall;

// Restores whatever was installed before the test.
class PresetFileServicesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved = presetFileServices();
        setPresetFileServices({});
        lastCall.clear();
    }
    void TearDown() override { setPresetFileServices(saved); }

    PresetFileServices saved;
};
} // namespace

TEST_F(PresetFileServicesTest, UnsetAReadFindsNothingAndAWriteFails)
{
    // A non-empty start value shows that the fallback leaves the caller's category alone instead
    // of clearing it.
    std::string category = "kept";
    EXPECT_EQ(readVstPresetFile(L"/tmp/any.vstpreset", &category), "");
    EXPECT_EQ(category, "kept");
    EXPECT_EQ(readAuPresetFile(L"/tmp/any.aupreset"), "");

    // Cleared before each write, so the ENOSYS found afterwards must come from that very call.
    errno = 0;
    EXPECT_FALSE(writeVstPresetFile(L"/tmp/any.vstpreset", "", "V", "P", "{}", "text"));
    EXPECT_EQ(errno, ENOSYS);
    errno = 0;
    EXPECT_FALSE(writeAuPresetFile(L"/tmp/any.aupreset", "n", "aumu", "Mrvl", "Abcd", "text"));
    EXPECT_EQ(errno, ENOSYS);
}

TEST_F(PresetFileServicesTest, InstalledCallsReceiveTheArgumentsAndGiveTheirResults)
{
    PresetFileServices services;
    services.readVstPreset = [](const std::wstring& path, std::string* category) {
        lastCall = "readVst " + std::string(path.begin(), path.end());
        // The category pointer is optional, and the test below also passes null.
        if (category)
            *category = "Pad";
        return std::string("vst text");
    };
    services.writeVstPreset = [](const std::wstring&, const std::string& category, const std::string& vendor,
                                 const std::string& name, const char* classId, const std::string& text) {
        lastCall = "writeVst " + category + "|" + vendor + "|" + name + "|" + classId + "|" + text;
        return true;
    };
    services.readAuPreset = [](const std::wstring&) { return std::string("au text"); };
    services.writeAuPreset = [](const std::wstring&, const std::string& name, const std::string& type,
                                const std::string& manufacturer, const std::string& subtype, const std::string& text) {
        lastCall = "writeAu " + name + "|" + type + "|" + manufacturer + "|" + subtype + "|" + text;
        // Returns false while the other writer returns true, so a wrapper with a fixed result
        // would be noticed.
        return false;
    };
    setPresetFileServices(services);

    std::string category;
    EXPECT_EQ(readVstPresetFile(L"a.vstpreset", &category), "vst text");
    EXPECT_EQ(lastCall, "readVst a.vstpreset");
    EXPECT_EQ(category, "Pad");
    EXPECT_EQ(readVstPresetFile(L"a.vstpreset", nullptr), "vst text");
    EXPECT_TRUE(writeVstPresetFile(L"a.vstpreset", "Keys", "V", "P", "{id}", "t"));
    EXPECT_EQ(lastCall, "writeVst Keys|V|P|{id}|t");
    EXPECT_EQ(readAuPresetFile(L"a.aupreset"), "au text");
    EXPECT_FALSE(writeAuPresetFile(L"a.aupreset", "n", "aumu", "Mrvl", "Abcd", "t"));
    EXPECT_EQ(lastCall, "writeAu n|aumu|Mrvl|Abcd|t");

    // An empty set uninstalls the calls, and reads fall back to the empty text again.
    setPresetFileServices({});
    EXPECT_EQ(presetFileServices().readVstPreset, nullptr);
    EXPECT_EQ(readAuPresetFile(L"a.aupreset"), "");
}
