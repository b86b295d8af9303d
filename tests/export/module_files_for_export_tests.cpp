/*
 * Checks how the plug-in files behind used modules are collected into records, read, written out
 * again, and examined for Mac processor types. The fixture ties a document to an application that
 * resolves names below a temporary modules folder, and kind() fills the map that is handed to
 * GetMvmsForExport. Results gather in the shared list, which records() flattens into comparable
 * pairs. The Mach-O tests build their headers with bytes() and littleEndian() instead of using
 * real binaries.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "document/DocumentApplication.h"
#include "document/MorvalentDoc.h"
#include "export/ExportAsPlugin.h"
#include "foundation/conversion.h"
#include "foundation/home_sandbox.h"
#include "sdk/Module_Info3.h"

namespace fs = std::filesystem;

namespace
{
// Resolves names relative to the module folder, as the application does.
struct ModuleFolderApplication : DocumentApplication
{
    fs::path modules;
    void invalidateDsp() override {}
    void OpenView(CContainer*, int) override {}
    std::wstring ResolveFilename(const std::wstring& name, const std::wstring&) override
    {
        const fs::path path(WStringToUtf8(name));
        // An absolute path passes unchanged; a relative one such as a/Same.mvm is placed below the
        // modules folder. The second argument is ignored.
        return Utf8ToWstring((path.is_absolute() ? path : modules / path).string());
    }
};

class ModuleFilesForExport : public HomeSandbox
{
protected:
    void SetUp() override
    {
        HomeSandbox::SetUp();
        app.modules = root / "modules";
        doc.setApplication(&app);
    }

    /// A kind in the plug-in file `file`, marked for serialising unless `used` is false.
    void kind(const wchar_t* id, const std::wstring& file, bool used = true)
    {
        auto description = std::make_unique<Module_Info3>(file, L"");
        description->serialise = used;
        // The map holds a bare pointer; the object lives in owned until the fixture goes. The
        // pointer is taken before the move below, which leaves description null.
        modules[id] = description.get();
        owned.push_back(std::move(description));
    }

    std::vector<std::pair<std::wstring, std::string>> records() const
    {
        std::vector<std::pair<std::wstring, std::string>> result;
        for (const auto& record : list)
            result.emplace_back(record->sourcePath + L" " + record->filename, record->contents);
        return result;
    }

    std::wstring wide(const fs::path& path) const { return Utf8ToWstring(path.string()); }

    // Declared before doc, so it outlives doc, which is given its address in SetUp().
    ModuleFolderApplication app;
    MorvalentDoc doc;
    std::map<std::wstring, Module_Info*> modules;
    std::vector<std::unique_ptr<Module_Info>> owned;
    EmbeddedFileList list;
};

std::string bytes(std::initializer_list<uint32_t> bigEndianWords, size_t size = 80)
{
    std::string result;
    for (uint32_t word : bigEndianWords)
        for (int shift = 24; shift >= 0; shift -= 8)
            result += char((word >> shift) & 0xFF);
    // Zeros fill the header up to size, but longer input is not cut. With the default, 3 words
    // make 12 bytes and 68 zeros follow.
    result.resize(std::max(size, result.size()), '\0');
    return result;
}

// The same words in the byte order of a thin Mach-O file.
std::string littleEndian(std::initializer_list<uint32_t> words)
{
    std::string result;
    for (uint32_t word : words)
        for (int shift = 0; shift <= 24; shift += 8)
            result += char((word >> shift) & 0xFF);
    result.resize(80, '\0');
    return result;
}
} // namespace

// The letters in front of the ids fix the order of the map. Filters.mvm serves two kinds and gives
// one record. b/Same.mvm gives none because a/Same.mvm already took that file name, and the empty
// path, the missing file, the unmarked kind and the plain Module_Info give none either. A bundle
// folder keeps its record, with empty contents.
TEST_F(ModuleFilesForExport, OneRecordPerUsedPluginFileInModuleIdOrder)
{
    writeFile(root / "modules/Filters.mvm", "filters code");
    writeFile(root / "modules/a/Same.mvm", "first same");
    writeFile(root / "modules/b/Same.mvm", "second same");
    writeFile(root / "modules/Bundle.mvm/Contents/x86_64-linux/Bundle.so", "bundle code");
    writeFile(root / "modules/Unused.mvm", "unused code");
    kind(L"A Low Pass", wide(root / "modules/Filters.mvm"));
    kind(L"B High Pass", wide(root / "modules/Filters.mvm"));
    kind(L"C Same", L"a/Same.mvm");
    kind(L"D Same", L"b/Same.mvm");
    kind(L"E Bundle", wide(root / "modules/Bundle.mvm"));
    kind(L"F Empty Path", L"");
    kind(L"G Missing", L"Missing.mvm");
    kind(L"H Unused", L"Unused.mvm", false);
    auto builtIn = std::make_unique<Module_Info>(L"I Built In");
    builtIn->serialise = true;
    modules[L"I Built In"] = builtIn.get();
    owned.push_back(std::move(builtIn));

    EXPECT_EQ(GetMvmsForExport(modules, &doc, list), L"");
    const std::vector<std::pair<std::wstring, std::string>> expected = {
        {wide(root / "modules/Filters.mvm") + L" Filters.mvm", "filters code"},
        {L"a/Same.mvm Same.mvm", "first same"},
        {wide(root / "modules/Bundle.mvm") + L" Bundle.mvm", ""},
    };
    EXPECT_EQ(records(), expected);
    EXPECT_TRUE(FilenameIsEmbedded(list, L"Same.mvm"));
    EXPECT_FALSE(FilenameIsEmbedded(list, L"same.mvm")) << "names compare exactly";
    EXPECT_FALSE(FilenameIsEmbedded({}, L"Same.mvm"));
}

TEST_F(ModuleFilesForExport, ListedFilesAreReadAndUnloadedWithoutTheirFolderParts)
{
    writeFile(root / "modules/sub/readme.txt", "read me");
    const imbedded_file listed(&app, L"sub/readme.txt", L"");
    EXPECT_EQ(listed.sourcePath, L"");
    EXPECT_EQ(listed.filename, L"sub/readme.txt");
    EXPECT_EQ(listed.contents, "read me");
    EXPECT_EQ(imbedded_file(&app, L"absent.txt", L"").contents, "") << "the exporter drops an empty record";
    EXPECT_EQ(imbedded_file(&app, L"", L"sub/readme.txt").contents, "") << "an empty name reads nothing";

    fs::create_directories(root / "bundle/Resources");
    writeFile(root / "bundle/Resources/readme.txt", "old text");
    // The folder part sub/ is dropped at the target, and the file already there is replaced.
    EXPECT_EQ(listed.Unload(root / "bundle/Resources"), wide(root / "bundle/Resources/readme.txt"));
    EXPECT_EQ(readFile(root / "bundle/Resources/readme.txt"), "read me");
    // A count of 1 shows that no temporary or second file stays beside the target.
    EXPECT_EQ(std::distance(fs::directory_iterator(root / "bundle/Resources"), fs::directory_iterator()), 1);

    writeFile(root / "outside.txt", "not ours");
    fs::remove(root / "bundle/Resources/readme.txt");
    fs::create_symlink(root / "outside.txt", root / "bundle/Resources/readme.txt");
    listed.Unload(root / "bundle/Resources");
    EXPECT_EQ(readFile(root / "outside.txt"), "not ours") << "a link at the target is replaced, not written through";
    EXPECT_EQ(readFile(root / "bundle/Resources/readme.txt"), "read me");

    // With no folder to write to, the path is returned all the same, so the return value does not
    // tell whether the file was written.
    EXPECT_EQ(listed.Unload(root / "no such folder"), wide(root / "no such folder/readme.txt"));
    EXPECT_FALSE(fs::exists(root / "no such folder"));
}

TEST_F(ModuleFilesForExport, ArchitecturesOfAMacBundle)
{
    struct Case
    {
        const char* shows;
        std::string header;
        const char* architectures;
    };
    // Fat headers hold the magic word, the count and then the entries, so the second 20-byte entry
    // begins at byte 8 + 20 = 28, which is word 7, and the second 32-byte one at byte 40, word 10.
    // In 80 bytes the types of four short entries fit, at 8, 28, 48 and 68, but of only three long
    // ones, at 8, 40 and 72.
    const std::vector<Case> cases = {
        {"fat, 20-byte entries", bytes({0xCAFEBABE, 2, 0x01000007, 3, 0x1000, 0x2000, 14, 0x0100000C}), "X86_64, ARM64"},
        {"fat, 32-byte entries", bytes({0xCAFEBABF, 2, 0x0100000C, 0, 0, 0, 0, 0, 0, 0, 0x01000007}), "ARM64, X86_64"},
        {"thin arm64", littleEndian({0xFEEDFACF, 0x0100000C}), "ARM64"},
        {"thin 32-bit", littleEndian({0xFEEDFACE, 7}), "OTHER"},
        {"a fat header with one architecture reads as thin", bytes({0xCAFEBABE, 1, 0x01000007}), "OTHER"},
        {"20-byte entries report the first four",
         bytes({0xCAFEBABE, 6, 0x01000007, 0, 0, 0, 0, 0x0100000C, 0, 0, 0, 0, 7, 0, 0, 0, 0, 0x0100000C}),
         "X86_64, ARM64, OTHER, ARM64"},
        {"32-byte entries stop at the bytes read",
         bytes({0xCAFEBABF, 4, 0x01000007, 0, 0, 0, 0, 0, 0, 0, 0x0100000C, 0, 0, 0, 0, 0, 0, 0, 0x01000007}),
         "X86_64, ARM64, X86_64"},
        {"a count above the signed range", bytes({0xCAFEBABE, 0x80000000, 0x01000007}), ""},
    };
    for (const Case& c : cases)
    {
        // The case text becomes the folder name, so each case gets its own bundle.
        const fs::path bundle = root / (std::string(c.shows) + ".mvm");
        writeFile(bundle / "Contents/MacOS/Module", c.header);
        EXPECT_EQ(isFatMacMvm(bundle), c.architectures) << c.shows;
        // The same bytes go straight to the parser, so a failure here as well points at the
        // parsing and not at the file search.
        EXPECT_EQ(MacArchitecturesFromHeader(std::span(reinterpret_cast<const uint8_t*>(c.header.data()),
                                                       c.header.size())),
                  c.architectures)
            << c.shows;
    }
}

TEST_F(ModuleFilesForExport, BundlesThatCannotBeReadGiveNoArchitectures)
{
    fs::create_directories(root / "NoMacOS.mvm/Contents");
    // A missing MacOS folder is no error: the result is empty and stderr stays silent, unlike the
    // short file below.
    testing::internal::CaptureStderr();
    EXPECT_EQ(isFatMacMvm(root / "NoMacOS.mvm"), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    fs::create_directories(root / "Folders.mvm/Contents/MacOS/sub");
    EXPECT_EQ(isFatMacMvm(root / "Folders.mvm"), "") << "only regular files are read";

    const fs::path shortFile = root / "Short.mvm/Contents/MacOS/Module";
    // Passing 12 as the size turns off the padding, so the file ends after its third word and the
    // header read fails.
    writeFile(shortFile, bytes({0xCAFEBABE, 2, 0x01000007}, 12));
    testing::internal::CaptureStderr();
    EXPECT_EQ(isFatMacMvm(root / "Short.mvm"), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Failed to read file: " + shortFile.string() + "\n");
}
