// The module cache file (writing, accepting, reading back) and the import of the
// module descriptions that documents and the clipboard carry.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tinyxml2.h>
#include <vector>

#include "registry/DocumentServices.h"
#include "registry/ModuleFactory_Editor.h"
#include "registry/UgDatabase.h"
#include "module_editor_support.h"

namespace fs = std::filesystem;

namespace
{
std::vector<std::string> childNames(const tinyxml2::XMLElement* element)
{
    std::vector<std::string> names;
    for (const auto* child = element->FirstChildElement(); child; child = child->NextSiblingElement())
        names.push_back(child->Name());
    return names;
}

// Skips elements with other tags. Each Plugin needs an id attribute, because a missing one comes
// back as a null pointer and a std::string can't be built from that.
std::vector<std::string> pluginIds(const tinyxml2::XMLElement* list)
{
    std::vector<std::string> ids;
    for (const auto* plugin = list->FirstChildElement("Plugin"); plugin; plugin = plugin->NextSiblingElement("Plugin"))
        ids.push_back(plugin->Attribute("id"));
    return ids;
}

class ModuleCache : public EditorTest
{
protected:
    void writeCache(const std::string& rootAttributes, const std::string& body)
    {
        writeFile(moduleCacheFilePath(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Document " + rootAttributes +
                                             ">" + body + "</Document>");
    }

    /// Reads a document's module descriptions (format 8) from a PluginList text.
    void importDocument(const std::string& pluginList, int fileFormat = 150000)
    {
        // The Root wrapper gives the import one parent element, whether a test passes a PluginList
        // or a bare Plugin.
        tinyxml2::XMLDocument document;
        ASSERT_EQ(document.Parse(("<Root>" + pluginList + "</Root>").c_str()), tinyxml2::XML_SUCCESS);
        editor.ImportModuleInfo(document.FirstChildElement("Root"), EXPORT_DOCUMENT, fileFormat);
    }
};

// Holds one plain kind that a test may already have registered under another name, one that is
// registered nowhere else, and one kept in a file. The Other element shows that prefab entries
// aren't picked by their tag: Pad turns up in the menu list too.
const char* const kCached = R"(
    <PluginList>
        <Plugin id="Builtin" class="1" name="Changed"/>
        <Plugin id="Gone" class="1" name="Gone"/>
        <Plugin id="Echo" name="Echo" file="/modules/Echo.mvm"><Audio><Pin name="In"/></Audio></Plugin>
    </PluginList>
    <Prefabs><Prefab name="Drums/Kick.mvprefab"/><Other name="Pad.mvprefab"/></Prefabs>)";

// Three descriptions go in and two come out. "No code" is left out because its code isn't
// available, and Echo precedes Plain though it was added later, since the list comes out in id
// order.
TEST_F(ModuleCache, StoreWritesEveryKindWithCode)
{
    // Marked beforehand so that the check after the store proves that storing clears the mark.
    addPlain(R"(<Plugin id="Plain" name="Plain" category="Tools"/>)")->serialise = true;
    addPlain(R"(<Plugin id="No code"/>)")->codeAvailable = false;
    addPluginFile(L"/modules/Echo.mvm", R"(<Plugin id="Echo"><Audio><Pin name="In"/></Audio></Plugin>)");
    registry.prefabs().push_back(L"Drums/Kick.mvprefab");

    editor.StoreModuleData();
    // The mode is static and steers later exports as well. Left at ModuleCache, an ordinary
    // document export would list the unmarked kinds too.
    EXPECT_EQ(MorvalentDocStatics::serializingMode, SerializingMode::Normal);
    EXPECT_FALSE(registry.GetById(L"Plain")->getSerialiseFlag());

    tinyxml2::XMLDocument document;
    ASSERT_EQ(document.LoadFile(moduleCacheFilePath().c_str()), tinyxml2::XML_SUCCESS);
    EXPECT_NE(document.FirstChild()->ToDeclaration(), nullptr);
    const tinyxml2::XMLElement* cacheRoot = document.FirstChildElement("Document");
    ASSERT_NE(cacheRoot, nullptr);
    EXPECT_STREQ(cacheRoot->Attribute("file_format"), "150000");
    EXPECT_STREQ(cacheRoot->Attribute("build_number"), "167");
    EXPECT_EQ(childNames(cacheRoot), (std::vector<std::string>{"PluginList", "Prefabs"}));
    EXPECT_EQ(pluginIds(cacheRoot->FirstChildElement("PluginList")), (std::vector<std::string>{"Echo", "Plain"}));
    EXPECT_STREQ(cacheRoot->FirstChildElement("PluginList")->FirstChildElement("Plugin")->Attribute("file"),
                 "/modules/Echo.mvm");
    EXPECT_STREQ(cacheRoot->FirstChildElement("Prefabs")->FirstChildElement("Prefab")->Attribute("name"),
                 "Drums/Kick.mvprefab");

    // Nothing is left beside the file.
    EXPECT_EQ(std::distance(fs::directory_iterator(moduleCacheFilePath().parent_path()), fs::directory_iterator()),
              1);
}

TEST_F(ModuleCache, StoredFileLoadsIntoAnotherRegistry)
{
    addPlain(R"(<Plugin id="Plain" name="Plain" category="Tools"><GUI><Pin name="g" datatype="int"/></GUI></Plugin>)");
    addPluginFile(L"/modules/Echo.mvm", R"(<Plugin id="Echo" category="Fx"><Audio><Pin name="In"/></Audio></Plugin>)");
    editor.StoreModuleData();
    const std::string first = readFile(moduleCacheFilePath());

    CModuleFactory other;
    ModuleFactory_Editor otherEditor(other);
    ASSERT_TRUE(otherEditor.LoadModuleData());
    // The SDK services are static, so the fixture's FakeSdk serves this second registry too. The
    // cast yields null both when Echo is missing and when it was rebuilt as some other description
    // type.
    auto* echo = dynamic_cast<FakePluginFile*>(other.GetById(L"Echo"));
    ASSERT_NE(echo, nullptr);
    EXPECT_EQ(echo->holder.path(), "/modules/Echo.mvm");
    EXPECT_EQ(echo->holder.handle(), 0); // loaded on first use, not now
    EXPECT_TRUE(echo->inRegistry);
    // Plain kinds from the cache have no code here.
    EXPECT_FALSE(other.GetById(L"Plain")->isDllAvailable());

    // Only descriptions with code are cached, so the plain kind drops out of the next file.
    otherEditor.StoreModuleData();
    const std::string second = readFile(moduleCacheFilePath());
    EXPECT_NE(second.find("id=\"Echo\""), std::string::npos);
    EXPECT_EQ(second.find("id=\"Plain\""), std::string::npos);
    // Keeps the check before it from passing for the wrong reason: Plain was in the first file, so
    // the reload is what removed it from the second.
    EXPECT_NE(first.find("id=\"Plain\""), std::string::npos);
}

// The format may be newer but not older: 150000 and 160000 pass, 149999 fails. Build 166 fails
// even with a current format. Absent or unreadable numbers count as a refusal, and so does a
// missing file.
TEST_F(ModuleCache, FileAcceptance)
{
    const struct
    {
        const char* shows;
        const char* content; // null: no file
        bool accepted;
    } cases[] = {
        {"current", R"(<Document file_format="150000" build_number="167"/>)", true},
        {"newer format", R"(<Document file_format="160000" build_number="167"/>)", true},
        {"older format", R"(<Document file_format="149999" build_number="167"/>)", false},
        {"other build", R"(<Document file_format="150000" build_number="166"/>)", false},
        {"no numbers", R"(<Document/>)", false},
        {"number not a number", R"(<Document file_format="many" build_number="167"/>)", false},
        {"other root", R"(<Cache file_format="150000" build_number="167"/>)", false},
        {"malformed", R"(<Document file_format="150000" build_number="167">)", false},
        {"missing", nullptr, false},
    };
    for (const auto& c : cases)
    {
        // Each case starts without a file, so the null case really has none and nothing is read
        // from the case before. The error_code overload keeps a failed removal from throwing.
        std::error_code ignored;
        fs::remove(moduleCacheFilePath(), ignored);
        if (c.content)
            writeFile(moduleCacheFilePath(), c.content);
        EXPECT_EQ(editor.LoadModuleData(), c.accepted) << c.shows;
        EXPECT_EQ(MorvalentDocStatics::serializingMode, SerializingMode::Normal) << c.shows;
        EXPECT_EQ(DocObStatics::m_loading_version, kNotLoadingVersion) << c.shows;
    }
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(ModuleCache, RejectedFileLeavesTheRegistryAlone)
{
    // The same body loads in the tests below with build 167, so the refused number alone is what
    // keeps its kinds and prefabs out.
    writeCache(R"(file_format="150000" build_number="166")", kCached);
    EXPECT_FALSE(editor.LoadModuleData());
    EXPECT_TRUE(registry.modules().empty());
    EXPECT_TRUE(registry.prefabs().empty());
}

TEST_F(ModuleCache, LoadKeepsBuiltInsAndKeepsUnknownKindsOffTheMenus)
{
    // Registered before the load so that the cached entry with this id, named "Changed", collides
    // with it. The registered object must survive with its own name.
    Module_Info* builtin = addPlain(R"(<Plugin id="Builtin" name="Built in"/>)");
    writeCache(R"(file_format="150000" build_number="167")", kCached);
    ASSERT_TRUE(editor.LoadModuleData());

    EXPECT_EQ(registry.GetById(L"Builtin"), builtin);
    EXPECT_EQ(builtin->name, L"Built in");
    // A document's description of a registered kind would be set aside here; a cached one is
    // simply dropped.
    EXPECT_TRUE(editor.m_in_use_old_module_list.empty());

    Module_Info* gone = registry.GetById(L"Gone");
    ASSERT_NE(gone, nullptr);
    EXPECT_FALSE(gone->isDllAvailable());
    EXPECT_TRUE(gone->inRegistry);

    // Gone is registered yet missing here because its code isn't available. Prefab ids are "*P="
    // plus the stored name. Pad follows Drums because a prefab without a folder goes into the
    // Prefabs group.
    std::vector<std::wstring> menuIds;
    for (const auto& entry : editor.ExportModuleNames())
        menuIds.push_back(entry.second.id);
    EXPECT_EQ(menuIds, (std::vector<std::wstring>{L"Builtin", L"Echo", L"*P=Drums/Kick.mvprefab",
                                                   L"*P=Pad.mvprefab"}));
    // A cache names no kinds whose code is missing.
    EXPECT_TRUE(MorvalentDocStatics::cantLoadList.empty());
}

TEST_F(ModuleCache, PrefabsOfTheCacheOnlyFillAnEmptyList)
{
    registry.prefabs().push_back(L"Mine.mvprefab");
    writeCache(R"(file_format="150000" build_number="167")", kCached);
    ASSERT_TRUE(editor.LoadModuleData());
    EXPECT_EQ(registry.prefabs(), (std::vector<std::wstring>{L"Mine.mvprefab"}));
}

TEST_F(ModuleCache, UnwritableFolderIsReportedOnceAndKeepsTheOldFile)
{
    addPlain(R"(<Plugin id="Plain"/>)");
    // A file where the folder should be.
    writeFile(moduleCacheFilePath().parent_path(), "in the way");
    EXPECT_NO_THROW(editor.StoreModuleData());
    EXPECT_NO_THROW(editor.StoreModuleData());
    // Two failed stores give one message, so the editor remembers that it has reported. ASSERT
    // ends the test before the index below could run past the list.
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].style, 48);
    EXPECT_EQ(MorvalentDocStatics::serializingMode, SerializingMode::Normal);

    // A cache that can't be replaced stays as it was, with no leftovers beside it.
    fs::remove(moduleCacheFilePath().parent_path());
    // A new editor on the same registry reports afresh, which is why the total at the end is two.
    ModuleFactory_Editor fresh(registry);
    // Writing a file below the cache path turns that path into a non-empty folder, so a finished
    // cache file can't take its place.
    writeFile(moduleCacheFilePath() / "keep", "x");
    fresh.StoreModuleData();
    EXPECT_EQ(readFile(moduleCacheFilePath() / "keep"), "x");
    EXPECT_EQ(std::distance(fs::directory_iterator(moduleCacheFilePath().parent_path()), fs::directory_iterator()),
              1);
    EXPECT_EQ(messages.messages.size(), 2u);
}

TEST_F(ModuleCache, ClearRemovesTheFile)
{
    // No file exists yet and clearing still succeeds: true means that no cache remains, not that
    // something was deleted.
    EXPECT_TRUE(editor.ClearModuleDataCache());
    editor.StoreModuleData();
    ASSERT_TRUE(fs::exists(moduleCacheFilePath()));
    EXPECT_TRUE(editor.ClearModuleDataCache());
    EXPECT_FALSE(fs::exists(moduleCacheFilePath()));
}

// ---------------------------------------------------------------------------
// Descriptions carried by documents

const char* const kRegisteredKind = R"(<Plugin id="Gain" name="Gain" flags="4100">
    <Audio><Pin name="In"/><Pin name="Out" direction="out" default="0"/></Audio></Plugin>)";

TEST_F(ModuleCache, DocumentDescriptionOfARegisteredKindIsSetAside)
{
    Module_Info* registered = addPlain(kRegisteredKind);
    registered->flags |= CF_FLAGS::FEEDBACK;

    importDocument(R"(<PluginList><Plugin id="Gain" class="1" name="Gain" flags="0">
        <Audio><Pin name="In"/><Pin name="Out" direction="out" default="0.3"/></Audio></Plugin></PluginList>)");
    EXPECT_EQ(registry.GetById(L"Gain"), registered);
    ASSERT_EQ(editor.m_in_use_old_module_list.count(L"Gain"), 1u);
    const Module_Info* stored = editor.m_in_use_old_module_list.at(L"Gain").get();
    // The output's default is 0.3 here and 0 in the registered kind, which doesn't count as a
    // difference for an ordinary output.
    EXPECT_FALSE(stored->incompatibleDescription);
    EXPECT_FALSE(stored->inRegistry);
    // The document gives flags 0 and the registered text 4100, which is 0x1004 and lies wholly
    // inside the mask. The match means that these bits are taken over from the registered
    // description.
    EXPECT_EQ(stored->flags & 0x21064, registered->flags & 0x21064);
    EXPECT_TRUE(MorvalentDocStatics::upgradeLoadList.empty());
    EXPECT_EQ(editor.GetByIdSerializing(L"Gain"), stored);

    // An incompatible one in another document: the first set-aside stays, the upgrade is asked for.
    editor.m_in_use_old_module_list.clear();
    importDocument(R"(<Plugin id="Gain" class="1"><Audio><Pin name="In"/><Pin name="Out" direction="out"/>
        <Pin name="Extra"/></Audio></Plugin>)");
    EXPECT_TRUE(editor.m_in_use_old_module_list.at(L"Gain")->incompatibleDescription);
    EXPECT_EQ(MorvalentDocStatics::upgradeLoadList, (std::vector<std::wstring>{L"Gain"}));

    // Each import starts a new upgrade list.
    importDocument("<PluginList/>");
    EXPECT_TRUE(MorvalentDocStatics::upgradeLoadList.empty());
}

TEST_F(ModuleCache, DocumentDescriptionOfAnUnknownKindIsRegisteredWithoutCode)
{
    importDocument(R"(<PluginList><Plugin id="Lost" class="1" name="Lost"/>
        <Plugin id="Lost plug-in" name="Lost plug-in" file="../../../../tmp/anything.mvm"/></PluginList>)");
    ASSERT_NE(registry.GetById(L"Lost"), nullptr);
    EXPECT_FALSE(registry.GetById(L"Lost")->isDllAvailable());
    // Unlike a cache load, a document import names the kinds it has no code for, here in document
    // order.
    EXPECT_EQ(MorvalentDocStatics::cantLoadList, (std::vector<std::wstring>{L"Lost", L"Lost plug-in"}));

    // A document never names a library for the editor to load.
    auto* plugin = dynamic_cast<FakePluginFile*>(registry.GetById(L"Lost plug-in"));
    ASSERT_NE(plugin, nullptr);
    EXPECT_TRUE(plugin->holder.path().empty());
    // The fake reports success only when its holder has a handle after loading, so false confirms
    // that nothing was loaded.
    EXPECT_FALSE(plugin->OnDemandLoad());
}

TEST_F(ModuleCache, OldDocumentsNeedTheirKindsRegistered)
{
    addPlain(kRegisteredKind);
    const char* oldList = R"(<PluginList><Plugin id="Gain"/><Plugin id="Unknown"/></PluginList>)";
    try
    {
        // Gain is registered and Unknown isn't, so the import fails on the second entry. The
        // exception passes through the helper, and catching it by hand lets its text be checked.
        importDocument(oldList, 130000);
        FAIL() << "no error";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "Can't load old file-format without module-info available.");
    }
    // An old document's description of a registered plain kind is not kept.
    EXPECT_TRUE(editor.m_in_use_old_module_list.empty());

    // In the cache such elements are passed over.
    tinyxml2::XMLDocument document;
    document.Parse(oldList);
    // Passes the PluginList itself, where the helper passes its parent. The same list and format
    // now neither throw nor register Unknown.
    editor.ImportModuleInfo(document.FirstChildElement("PluginList"), EXPORT_MODULE_CACHE, 130000);
    EXPECT_EQ(registry.GetById(L"Unknown"), nullptr);
}

TEST_F(ModuleCache, SummaryThatCannotCompleteItselfIsReplaced)
{
    // With no pins or parameters it counts as a summary, and with an empty path its one load
    // attempt fails. That leaves the document's fuller description to take its place.
    FakePluginFile* summary = addPluginFile(L"", R"(<Plugin id="Shell kind"/>)");
    importDocument(R"(<Plugin id="Shell kind" name="Full"><Audio><Pin name="In"/></Audio></Plugin>)");

    Module_Info* now = registry.GetById(L"Shell kind");
    ASSERT_NE(now, summary);
    EXPECT_EQ(now->name, L"Full");
    EXPECT_TRUE(now->inRegistry);
    // The old one is kept for whoever still holds it.
    EXPECT_FALSE(summary->inRegistry);
    EXPECT_EQ(summary->onDemandLoads, 1);
}
} // namespace
