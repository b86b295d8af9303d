/*
 * Saves and loads presets through a small document and checks which format is written, what the
 * user is told, and what state is left behind. The fixture builds a document with one registered
 * float parameter and a private temporary folder, and swaps the VST and Audio Unit preset readers
 * and writers for doubles that log to a shared record. XML presets and banks go to real files in
 * that folder, while plug-in presets end in the log. Message boxes and file dialogs are recorded,
 * and a test answers a dialog by calling the stored callback itself. The doubles are put back when
 * each test ends.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <tinyxml.h>

#include "parameters/PresetFileServices.h"
#include "parameters/patch_manager_fixture.h"

namespace fs = std::filesystem;

namespace
{
// An application that records boxes, keeps the last dialog's answer for the test to give, and fills in the
// vendor settings.
struct PresetApplication : RecordingApplication
{
    int MvMessageBox(const wchar_t* text, const wchar_t*, int) override
    {
        boxes.emplace_back(text);
        return 0;
    }
    void FileDialogAsync(bool open, std::wstring extension, std::wstring, std::function<void(int, std::wstring)> callback) override
    {
        // The callback is kept, not called, so a test can answer after a delay, more than once, or
        // after the module is gone.
        dialogs.push_back({open, extension, std::move(callback)});
    }
    std::string getVendor4charCode() override { return "Mrvl"; }

    struct Dialog
    {
        // False for a save dialog, as the sub-preset test checks.
        bool open;
        std::wstring extension;
        std::function<void(int, std::wstring)> answer;
    };
    std::vector<std::wstring> boxes;
    std::vector<Dialog> dialogs;
};

// What the preset-file doubles were asked to write, and what they give back on reading.
struct PresetFileLog
{
    // The arguments of the last writer call joined into one line, so a single comparison covers
    // them and their order.
    std::string call;
    std::string text;
    std::string readText;
    // The result both writer doubles return; set it to false to play a failed write.
    bool writes = true;
};
// Global because the doubles are lambdas that capture nothing. The fixture's constructor resets
// it, so nothing carries over from an earlier test.
PresetFileLog fileLog;

// Gives an empty string when the file cannot be opened, so a missing file and an empty one look
// alike here; tests that care ask fs::exists.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ContainerPresets : public PatchManagerTest
{
protected:
    ContainerPresets()
    {
        std::string pattern = (fs::temp_directory_path() / "morvalent-presets-XXXXXX").string();
        // mkdtemp writes the final name over the X characters in place, so the pattern has to be a
        // writable string and is copied to the folder only afterwards.
        EXPECT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        doc.setApplication(&presetApp);
        codeKind(factory, L"MV Patch Automator", 0, {});
        codeKind(factory, L"Keys", 0, {pin(L"MIDI Out", DR_OUT, DT_MIDI)});
        // Three characters on purpose: as a plug-in id the code is padded with a space, giving
        // bytes 41 62 63 20, while the Audio Unit writer is handed the unpadded text.
        doc.vst_4char_id = L"Abc";
        doc.vst_product = L"Synth";
        doc.vst_processor_id = "{01234567-89AB-CDEF-0123-456789ABCDEF}";
        gain = add(L"Gain");
        level = registered(gain, 0, DT_FLOAT, L"Level");

        // Taken before the doubles go in, because the destructor needs the earlier services to put
        // back.
        saved = presetFileServices();
        fileLog = {};
        PresetFileServices doubles;
        doubles.writeVstPreset = [](const std::wstring&, const std::string& category, const std::string& vendor,
                                    const std::string& name, const char* classId, const std::string& text) {
            // The brackets make an empty category visible in the logged line.
            fileLog.call = "vst [" + category + "] " + vendor + " " + name + " " + classId;
            fileLog.text = text;
            // Gives a failed write a known reason, which the error box is expected to spell out.
            errno = EACCES;
            return fileLog.writes;
        };
        doubles.writeAuPreset = [](const std::wstring&, const std::string& name, const std::string& type,
                                   const std::string& manufacturer, const std::string& subtype, const std::string& text) {
            fileLog.call = "au " + name + " " + type + " " + manufacturer + " " + subtype;
            fileLog.text = text;
            errno = EACCES;
            return fileLog.writes;
        };
        doubles.readVstPreset = [](const std::wstring&, std::string* category) {
            // A caller that does not want the category may pass null.
            if (category)
                *category = "Pads";
            return fileLog.readText;
        };
        doubles.readAuPreset = [](const std::wstring&) { return fileLog.readText; };
        setPresetFileServices(doubles);
    }
    ~ContainerPresets() override
    {
        setPresetFileServices(saved);
        // The overload with an error code does not report a failed removal by throwing, which
        // would end the program inside a destructor.
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    std::string path(const char* name) const { return (folder / name).string(); }
    // The sub-preset test relies on -1 meaning the current program; any other number addresses
    // that program directly.
    void setLevel(float value, int program = -1) { level->SetValueRaw(FT_VALUE, &value, sizeof value, 0, program); }
    float levelIn(int program = -1) const { return static_cast<float>(level->GetValueReal(FT_VALUE, 0, program)); }

    fs::path folder;
    PresetApplication presetApp;
    CUG* gain = nullptr;
    PatchParameter_base* level = nullptr;
    PresetFileServices saved;
};
} // namespace

TEST_F(ContainerPresets, TheExtensionChoosesWhatASaveWrites)
{
    manager().setProgramNameIndexed(L"Lead", 0);
    struct Case
    {
        const char* file;
        bool single;
        const char* root; // null: nothing is written
    };
    // The extension is matched without regard to case. An unknown one falls back to a bank when
    // the whole bank is saved, but writes nothing for a single preset, and neither does a bank
    // extension with a single preset.
    for (Case c : {Case{"a.xmlpreset", true, "Preset"}, Case{"b.XMLBANK", false, "Presets"},
                   Case{"c.txt", false, "Presets"}, Case{"d.txt", true, nullptr}, Case{"e.xmlbank", true, nullptr}})
    {
        root->ExportPreset(path(c.file), c.single, -1);
        const std::string text = readFile(folder / c.file);
        if (!c.root)
        {
            EXPECT_FALSE(fs::exists(folder / c.file)) << c.file;
            continue;
        }
        TiXmlDocument xml;
        xml.Parse(text.c_str());
        ASSERT_NE(xml.FirstChildElement(), nullptr) << c.file;
        EXPECT_STREQ(xml.FirstChildElement()->Value(), c.root) << c.file;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        EXPECT_EQ(text.rfind("<?xml version=\"1.0\" ?>\n<", 0), 0u) << text;
    }
    EXPECT_NE(readFile(folder / "a.xmlpreset").find("\n <Param id="), std::string::npos) << "one space per level";
    EXPECT_NE(readFile(folder / "a.xmlpreset").find("pluginId=\"41626320\""), std::string::npos)
        << "the id of the four-character code, padded with a space";
    EXPECT_TRUE(presetApp.boxes.empty());
}

TEST_F(ContainerPresets, VstAndAuPresetsGoThroughTheirWritersWhateverTheCase)
{
    root->ExportPreset(path("x.VSTPRESET"), true, -1);
    // The empty brackets show that no category was passed, and the name is the product's, not the
    // file's.
    EXPECT_EQ(fileLog.call, "vst [] Morvalent Synth {01234567-89AB-CDEF-0123-456789ABCDEF}");
    EXPECT_EQ(fileLog.text.find("name="), std::string::npos) << "an unnamed program has no name in a VST3 preset";
    EXPECT_NE(fileLog.text.find("<Preset pluginId=\"41626320\""), std::string::npos);

    CContainer* exported = add<CContainer>(L"Container");
    struct Case
    {
        int flags;
        bool midiIn;
        const char* type;
    };
    // Without MIDI input and flags the type is an effect, MIDI input alone turns it into aumf, and
    // flag 1 gives aumu. The order counts: the cable made in the second case is still there for
    // the third.
    for (Case c : {Case{0, false, "aufx"}, Case{0, true, "aumf"}, Case{1, true, "aumu"}})
    {
        doc.vst_flags = c.flags;
        if (c.midiIn && !exported->GetPlug(DR_IN, DT_MIDI, 0))
            wire(pinNamed(add(L"Keys"), L"MIDI Out"), exported->GetSparePlug());
        ASSERT_EQ(exported->GetPlug(DR_IN, DT_MIDI, 0) != nullptr, c.midiIn);
        root->ExportPreset(path("Bright Pad.aupreset"), true, -1);
        // Here the name comes from the file name without its extension, and the space in it
        // survives.
        EXPECT_EQ(fileLog.call, std::string("au Bright Pad ") + c.type + " Mrvl Abc") << c.type;
    }
    EXPECT_TRUE(presetApp.boxes.empty());
}

TEST_F(ContainerPresets, AFailedWriteIsReportedAndLeavesTheOldFile)
{
    // A name so long that no file beside it can be made (the check of permissions would not bind root).
    const std::string good = path((std::string(240, 'g') + ".xmlpreset").c_str());
    // 240 letters and the 10 characters of the extension make 250 bytes, inside the usual 255-byte
    // limit for a name, so the file itself can exist while a noticeably longer name beside it
    // cannot.
    std::ofstream(good) << "old preset";
    ASSERT_EQ(readFile(good), "old preset");
    root->ExportPreset(good, true, -1);
    EXPECT_EQ(readFile(good), "old preset");
    ASSERT_EQ(presetApp.boxes.size(), 1u);
    EXPECT_EQ(presetApp.boxes[0].rfind(L"File open error (", 0), 0u);
    EXPECT_NE(presetApp.boxes[0].find(L") : " + Utf8ToWstring(good)), std::wstring::npos);

    // A directory already holding the target name makes the second failure, and it must survive.
    fs::create_directory(folder / "folder.xmlbank");
    root->ExportPreset(path("folder.xmlbank"), false, -1);
    EXPECT_TRUE(fs::is_directory(folder / "folder.xmlbank"));
    EXPECT_EQ(presetApp.boxes.size(), 2u);

    fileLog.writes = false;
    root->ExportPreset(path("x.vstpreset"), true, -1);
    ASSERT_EQ(presetApp.boxes.size(), 3u);
    EXPECT_EQ(presetApp.boxes[2], L"File open error (" + Utf8ToWstring(std::strerror(EACCES)) + L") : " +
                                      Utf8ToWstring(path("x.vstpreset")));
}

TEST_F(ContainerPresets, ASavedPresetLoadsBackAndABadOneChangesNothing)
{
    setLevel(0.25f);
    root->ExportPreset(path("p.xmlpreset"), true, -1);
    setLevel(0.75f);
    root->ImportPreset(path("p.xmlpreset"), true);
    EXPECT_FLOAT_EQ(levelIn(), 0.25f);

    // Stops inside the start tag, so the document is not well formed although the id belongs to a
    // real parameter.
    std::ofstream(folder / "truncated.xmlpreset") << "<Preset pluginId=\"0\"><Param id=\"" << level->handle;
    std::ofstream(folder / "other.xmlpreset") << "<Other/>";
    // Ends inside a UTF-8 sequence: the parser once read past the file's bytes here.
    std::ofstream(folder / "cut.xmlpreset") << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>\xf3";
    setLevel(0.5f);
    for (const char* name :
         {"missing.xmlpreset", "truncated.xmlpreset", "other.xmlpreset", "empty.vstpreset", "cut.xmlpreset"})
        root->ImportPreset(path(name), true);
    EXPECT_FLOAT_EQ(levelIn(), 0.5f);
    // Five loads give four boxes: the well-formed file with another root stays silent. The empty
    // VST preset counts as an error because its reader double returns no text.
    ASSERT_EQ(presetApp.boxes.size(), 4u) << "a readable file of no preset layout is no error";
    EXPECT_EQ(presetApp.boxes[3].rfind(L"File open error (", 0), 0u) << presetApp.boxes[3];
    EXPECT_EQ(presetApp.boxes[0], L"File open error (" + Utf8ToWstring(std::strerror(ENOENT)) + L") : " +
                                      Utf8ToWstring(path("missing.xmlpreset")));
    EXPECT_NE(presetApp.boxes[1].find(L"line 1"), std::wstring::npos) << presetApp.boxes[1];
}

TEST_F(ContainerPresets, AVstPresetIsReadThroughItsReaderWhateverTheCase)
{
    setLevel(0.25f);
    root->ExportPreset(path("v.vstpreset"), true, -1);
    // The export left no file on disk, so the logged text is handed to the reader double to close
    // the round trip.
    fileLog.readText = fileLog.text;
    setLevel(0.75f);
    root->ImportPreset(path("V.VstPreset"), true);
    EXPECT_FLOAT_EQ(levelIn(), 0.25f);
    EXPECT_TRUE(presetApp.boxes.empty());
}

TEST_F(ContainerPresets, ASavedSubPresetLoadsBackIntoTheCurrentProgram)
{
    // A program other than the first, so that a load into a fixed program 0 would show.
    manager().SetProgram(3);
    setLevel(0.25f);
    manager().DoHostCommand(20);
    ASSERT_EQ(presetApp.dialogs.size(), 1u);
    EXPECT_FALSE(presetApp.dialogs[0].open);
    EXPECT_EQ(presetApp.dialogs[0].extension, L"xmlpreset");
    // Answer 0 means the user accepted; only now is the file written.
    presetApp.dialogs[0].answer(0, Utf8ToWstring(path("sub.xmlpreset")));

    TiXmlDocument xml;
    ASSERT_TRUE(xml.LoadFile(path("sub.xmlpreset").c_str()));
    TiXmlElement* entry = xml.FirstChildElement("Presets")->FirstChildElement("Parameters")->FirstChildElement("Parameter");
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(entry->Attribute("Name"), "Level");

    for (int command : {21, 22})
    {
        // The current program and program 4 get different values, so a load that reaches too far
        // changes the 0.5 as well.
        setLevel(0.75f);
        setLevel(0.5f, 4);
        manager().DoHostCommand(command);
        presetApp.dialogs.back().answer(0, Utf8ToWstring(path("sub.xmlpreset")));
        EXPECT_FLOAT_EQ(levelIn(), 0.25f) << command;
        EXPECT_FLOAT_EQ(levelIn(4), 0.5f) << "other programs keep theirs";
    }
}

TEST_F(ContainerPresets, ALateOrCancelledSubPresetAnswerDoesNothing)
{
    CContainer* sub = add<CContainer>(L"Container");
    // Adding this module gives the sub-container a patch manager of its own, which the next
    // assertion confirms.
    add(L"MV Patch Automator", sub);
    ASSERT_NE(sub->my_patch_manager(), nullptr);
    sub->SaveSubPreset();
    sub->LoadSubPreset(true);
    ASSERT_EQ(presetApp.dialogs.size(), 2u);
    // A result other than 0 means the dialog was cancelled, even though a path comes with it.
    presetApp.dialogs[0].answer(2, Utf8ToWstring(path("cancelled.xmlpreset")));
    EXPECT_FALSE(fs::exists(folder / "cancelled.xmlpreset"));

    // Both callbacks outlive the module, so each must notice the deletion before it touches the
    // module or a file.
    sub->OnDelete();
    presetApp.dialogs[0].answer(0, Utf8ToWstring(path("late.xmlpreset")));
    presetApp.dialogs[1].answer(0, Utf8ToWstring(path("late.xmlpreset")));
    EXPECT_FALSE(fs::exists(folder / "late.xmlpreset"));
    EXPECT_TRUE(presetApp.boxes.empty());
}
