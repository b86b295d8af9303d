// Kinds held in plug-in files: which interface builds the audio part, what is
// reported when nothing can be made, completing shell summaries, descriptions
// that must never load code, and the services the SDK installs in the registry.

#include "wrapper_test_support.h"

#include <gtest/gtest.h>

#include "registry/SdkServices.h"
#include "sdk/ug_vorn.h"

namespace {

using namespace sdk_wrapper_test;

// The latency of 7 and the polyphonic mark are read back from the finished wrapper, so changing
// them here means changing those checks. Other tests pair this description with files that have no
// factory or may not be opened.
constexpr const char* gainXml = R"(<Plugin id="Fixture Gain" name="Gain" polyphonic="true"><Audio latency="7">
    <Pin name="In" datatype="float" rate="audio"/>
    <Pin name="Out" datatype="float" rate="audio" direction="out"/>
    <Pin name="Gain" datatype="float"/>
    <Pin name="Echo" datatype="float" direction="out"/>
</Audio></Plugin>)";

/// The counters of interest, to compare before and after.
struct Counts {
    // The order must match the braces in of(), which fill these fields by position. All have the
    // same type, so a swapped pair would compile and compare the wrong counters.
    std::int32_t alive, references, create2, create1, current, hosts, setHosts, xmlById;

    static Counts of(const sdk_fixture::State& s) {
        return {s.objectsAlive, s.references,          s.createInstance2Calls, s.createInstanceCalls,
                s.currentCreateCalls, s.hostsAtCreation, s.setHostCalls,      s.xmlByIdCalls};
    }
};

// Tests compare differences from the counts noted in load() rather than absolute numbers, because
// a file's record of calls may already hold earlier activity.
class PluginFileKindTest : public ::testing::Test {
protected:
    void SetUp() override { installSdkServices(); }

    /// Loads the kind and notes the counts before the test's calls.
    sdk_fixture::State& load(Module_Info3& kind) {
        // The record of calls belongs to the loaded file, so the file must be loaded before
        // stateOf() can find it.
        EXPECT_TRUE(kind.LoadDllOnDemand());
        sdk_fixture::State* state = stateOf(kind);
        EXPECT_NE(state, nullptr);
        // Taken after loading, so whatever the load itself counted does not show up in the test's
        // differences.
        before = Counts::of(*state);
        return *state;
    }

    // Holds zeros until load() has run, so comparisons against it only make sense after that call.
    Counts before{};
};

TEST(PluginFileTechnologyTest, FollowsTheLowerCasedExtension) {
    struct Case {
        const wchar_t* file;
        int technology;
    };
    // Only the last extension counts, in any mix of cases: "a.vorn.mvm" gives 2, as does a name
    // without an extension.
    const Case cases[] = {
        {L"/modules/a.vorn", 3}, {L"/modules/a.VORN", 3}, {L"/modules/a.Vorn", 3},
        {L"/modules/a.mvm", 2},  {L"/modules/a", 2},      {L"/modules/a.vorn.mvm", 2},
    };
    for (const Case& c : cases) {
        const Module_Info3 kind(c.file, L"");
        EXPECT_EQ(kind.ModuleTechnology(), c.technology) << WStringToUtf8(c.file);
        // Lower-casing serves the comparison alone; the file name is kept as it was given.
        EXPECT_EQ(kind.Filename(), c.file);
    }
}

TEST_F(PluginFileKindTest, AFactoryOfBothInterfacesBuildsTheAudioPartThroughTheOlderOne) {
    auto kind = describe(fixtureFile("Older.mvm"), gainXml);
    sdk_fixture::State& state = load(*kind);

    std::unique_ptr<ug_base> module(kind->BuildSynthOb());
    // The type of wrapper shows which route was taken: ug_plugin3_v2 goes with an object made by
    // createInstance2, and the current factory's counter must not move.
    auto* wrapper = dynamic_cast<ug_plugin3_v2*>(module.get());
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(state.createInstance2Calls - before.create2, 1);
    EXPECT_EQ(state.currentCreateCalls, before.current);
    // The object gets its host through one setHost call after it has been created.
    EXPECT_EQ(state.setHostCalls - before.setHosts, 1);
    EXPECT_EQ(wrapper->getModuleType(), kind.get());
    EXPECT_EQ(wrapper->flags, 0x4u); // the description's polyphonic flag
    EXPECT_EQ(wrapper->latencySamples, 7);
    // The wrapper holds the one reference to the module object; the factory's are all given back.
    EXPECT_EQ(state.objectsAlive - before.alive, 1);
    EXPECT_EQ(state.references - before.references, 1);

    // Destroying the wrapper has to give back its reference, which ends the module object and
    // brings both counters back to where they started.
    module.reset();
    EXPECT_EQ(state.objectsAlive, before.alive);
    EXPECT_EQ(state.references, before.references);
}

// Two creations happen. createInstance2 yields an object that offers the first version alone, so
// it is dropped and createInstance makes another that is given the host as it is created. That is
// why hostsAtCreation rises by one while setHostCalls stays put.
TEST_F(PluginFileKindTest, AnObjectOfTheFirstVersionOnlyIsReplacedByOneCreatedWithTheHost) {
    auto kind = describe(fixtureFile("Older.mvm"), R"(<Plugin id="Fixture V1"><Audio>
        <Pin name="In" datatype="float" rate="audio"/></Audio></Plugin>)");
    sdk_fixture::State& state = load(*kind);

    std::unique_ptr<ug_base> module(kind->BuildSynthOb());
    auto* wrapper = dynamic_cast<ug_plugin3_v1*>(module.get());
    ASSERT_NE(wrapper, nullptr);
    EXPECT_NE(wrapper->module(), nullptr);
    EXPECT_EQ(state.createInstance2Calls - before.create2, 1);
    EXPECT_EQ(state.createInstanceCalls - before.create1, 1);
    EXPECT_EQ(state.hostsAtCreation - before.hosts, 1);
    EXPECT_EQ(state.setHostCalls, before.setHosts);
    EXPECT_EQ(state.objectsAlive - before.alive, 1); // the object of createInstance2 is gone
    EXPECT_EQ(state.references - before.references, 1);

    module.reset();
    EXPECT_EQ(state.objectsAlive, before.alive);
    EXPECT_EQ(state.references, before.references);
}

TEST_F(PluginFileKindTest, AFirstVersionCreateCallThatFailsIsReported) {
    auto kind = describe(fixtureFile("Older.mvm"), R"(<Plugin id="Fixture V1 Refused"><Audio/></Plugin>)");
    sdk_fixture::State& state = load(*kind);
    // Must exist before the call under test, since it collects the texts and styles of the
    // messages raised from then on.
    MessageBoxes boxes;

    EXPECT_EQ(kind->BuildSynthOb(), nullptr);
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], L"Fail to instansiate module audio class (Fixture V1 Refused). check RegisterPlugin() "
                              L"matches XML file module id");
    EXPECT_EQ(boxes.styles[0], 16);
    // The refused creation must leave nothing behind: neither the object tried first nor any
    // factory reference may survive.
    EXPECT_EQ(state.objectsAlive, before.alive);
    EXPECT_EQ(state.references, before.references);
}

TEST_F(PluginFileKindTest, BuildTriesTheOlderFactoryThenTheCurrentOneThenReports) {
    struct Case {
        const char* xml;
        int subType;
        bool quiet;
        bool made;
        bool throughCurrent;
        const wchar_t* message;
    };
    // "Fixture Gain" is found by the older factory, so the current one is not asked. "Fixture Gui"
    // is found by the current one after the older has failed. "Fixture None" is found by neither,
    // and the quiet argument alone decides whether that is reported.
    const Case cases[] = {
        {R"(<Plugin id="Fixture Gain"/>)", 0, false, true, false, nullptr},
        {R"(<Plugin id="Fixture Gui"/>)", 2, true, true, true, nullptr},
        {R"(<Plugin id="Fixture None"/>)", 2, true, false, true, nullptr},
        {R"(<Plugin id="Fixture None"/>)", 0, false, false, true,
         L"Fail to instansiate module class (Fixture None). check RegisterPlugin() matches XML file module id"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        auto kind = describe(fixtureFile("Older.mvm"), c.xml);
        sdk_fixture::State& state = load(*kind);
        MessageBoxes boxes;

        vorn::IMpUnknown* object = kind->Build(c.subType, c.quiet);
        EXPECT_EQ(object != nullptr, c.made);
        // The current factory counts as tried even when it makes nothing, so the two "Fixture
        // None" rows also expect one call.
        EXPECT_EQ(state.currentCreateCalls - before.current, c.throughCurrent ? 1 : 0);
        if (c.message) {
            ASSERT_EQ(boxes.texts.size(), 1u);
            EXPECT_EQ(boxes.texts[0], c.message);
        } else {
            EXPECT_TRUE(boxes.texts.empty());
        }
        // Handed over as created, with the creator's reference.
        if (object && c.throughCurrent)
            reinterpret_cast<vorn::api::IUnknown*>(object)->release();
        else if (object)
            object->release();
        EXPECT_EQ(state.objectsAlive, before.alive);
        EXPECT_EQ(state.references, before.references);
    }
}

TEST_F(PluginFileKindTest, AKindWithoutAnAudioPartMakesNoEngineModule) {
    auto kind = describe(fixtureFile("Older.mvm"), R"(<Plugin id="Fixture Gain"><GUI/></Plugin>)");
    sdk_fixture::State& state = load(*kind);

    // The description lists a GUI alone, so the build stops before asking the factory; the
    // unchanged counter below shows it.
    EXPECT_EQ(kind->BuildSynthOb(), nullptr);
    EXPECT_EQ(state.createInstance2Calls, before.create2);
}

TEST_F(PluginFileKindTest, AFileWithoutAFactorySaysSoForTheAudioPartOnly) {
    auto kind = describe(fixtureFile("NoFactory.mvm"), gainXml);
    // A missing factory does not make loading fail. It comes to light when an object is requested.
    ASSERT_TRUE(kind->LoadDllOnDemand());
    MessageBoxes boxes;

    testing::internal::CaptureStdout();
    EXPECT_EQ(kind->BuildSynthOb(), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Couldn't get a pointer to plugin's factory function\n");

    // The capture starts afresh because only the audio route prints the message. Build() with
    // quiet set to false still returns null without printing or raising a box.
    testing::internal::CaptureStdout();
    EXPECT_EQ(kind->Build(2, false), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(boxes.texts.empty());
}

TEST_F(PluginFileKindTest, ACurrentInterfaceFileBuildsAWrapperThatGivesBackEveryReference) {
    auto kind = describe(fixtureFile("Current.vorn"), R"(<Plugin id="Current Kind"><Audio>
        <Pin name="In" datatype="float" rate="audio"/></Audio></Plugin>)");
    EXPECT_EQ(kind->ModuleTechnology(), 3);
    sdk_fixture::State& state = load(*kind);

    std::unique_ptr<ug_base> module(kind->BuildSynthOb());
    ASSERT_NE(dynamic_cast<ug_vorn*>(module.get()), nullptr);
    EXPECT_EQ(module->moduleType, kind.get());
    // One creation through the current factory is enough, and the object it makes lives exactly as
    // long as the wrapper.
    EXPECT_EQ(state.currentCreateCalls - before.current, 1);
    EXPECT_EQ(state.objectsAlive, before.alive + 1);
    module.reset();
    EXPECT_EQ(state.objectsAlive, before.alive);
    EXPECT_EQ(state.references, before.references);
}

TEST_F(PluginFileKindTest, DescriptionsThatMayNotLoadCodeNeverOpenTheirFile) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*mark)(Module_Info3&);
        bool withFile;
    };
    // Each row blocks loading for a different reason: a mark on the description, a flag saying the
    // code is gone, or an empty file name. The first two point at a file that does exist, so a
    // missing check would really load it.
    const Case cases[] = {
        {"mismatch mark", [](Module_Info3& kind) { kind.incompatibleDescription = true; }, true},
        {"file gone at the last rescan", [](Module_Info3& kind) { kind.codeAvailable = false; }, true},
        {"from a document (no file)", [](Module_Info3&) {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto kind = describe(c.withFile ? fixtureFile("Older.mvm") : std::wstring(), gainXml);
        c.mark(*kind);
        MessageBoxes boxes;
        // Output is captured as well as message boxes, since refusing to load has to be silent on
        // both.
        testing::internal::CaptureStdout();

        EXPECT_FALSE(kind->LoadDllOnDemand());
        EXPECT_FALSE(kind->OnDemandLoad());
        EXPECT_EQ(kind->BuildSynthOb(), nullptr);
        EXPECT_EQ(kind->Build(0, false), nullptr);
        EXPECT_FALSE(kind->getFactory2());
        // A handle of 0 means that nothing is loaded, so none of the calls above opened the file
        // along the way.
        EXPECT_EQ(kind->holder().handle(), 0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_TRUE(boxes.texts.empty());
    }
}

TEST_F(PluginFileKindTest, AShellSummaryIsCompletedFromItsFileOnce) {
    // Keeps the file loaded, so that its record of calls lasts through the test.
    auto keeper = describe(fixtureFile("Shell.mvm"), R"(<Plugin id="Keeper"/>)");
    sdk_fixture::State& state = load(*keeper);

    auto kind = describe(fixtureFile("Shell.mvm"), R"(<Plugin id="Shell Full" name="Shell Full" category="Shells"/>)");
    // The mark together with the absence of pins makes this a summary; the kind with pins in the
    // next test is marked too but is not one.
    kind->setShellPlugin();
    ASSERT_TRUE(kind->isSummary());

    ASSERT_TRUE(kind->LoadDllOnDemand());
    // Loading asks the file once for the full description of this id. The two pins and the audio
    // part checked below come from that answer, since the summary had neither.
    EXPECT_EQ(state.xmlByIdCalls - before.xmlById, 1);
    EXPECT_FALSE(kind->isSummary());
    EXPECT_EQ(kind->dspPins.size(), 2u);
    EXPECT_TRUE(kind->hasDspModule());
    EXPECT_EQ(kind->group, L"Shells");

    EXPECT_TRUE(kind->LoadDllOnDemand());
    std::unique_ptr<ug_base> module(kind->BuildSynthOb());
    EXPECT_NE(dynamic_cast<ug_plugin3_v2*>(module.get()), nullptr);
    // Neither the second load nor the build asked again: the total is still one because the
    // completed description is no longer a summary.
    EXPECT_EQ(state.xmlByIdCalls - before.xmlById, 1);
}

TEST_F(PluginFileKindTest, AShellKindThatHasPinsIsNotSentToTheShellFactory) {
    auto keeper = describe(fixtureFile("Shell.mvm"), R"(<Plugin id="Keeper"/>)");
    sdk_fixture::State& state = load(*keeper);

    auto kind = describe(fixtureFile("Shell.mvm"), R"(<Plugin id="Shell Full"><Audio>
        <Pin name="In" datatype="float" rate="audio"/></Audio></Plugin>)");
    kind->setShellPlugin();
    // A single pin is enough to make the description complete, so loading succeeds without
    // requesting XML from the file.
    ASSERT_FALSE(kind->isSummary());
    EXPECT_TRUE(kind->LoadDllOnDemand());
    EXPECT_EQ(state.xmlByIdCalls, before.xmlById);
    // The description held by the file for this id has two pins, so a count of 1 shows that the
    // kind's own was not replaced.
    EXPECT_EQ(kind->dspPins.size(), 1u);
}

TEST_F(PluginFileKindTest, AShellDescriptionThatCannotBeUsedLeavesTheSummary) {
    struct Case {
        const char* id;
        const wchar_t* message;
    };
    // A description that cannot be parsed is reported with the parser's error, while the other two
    // ids fail without a message. All three must end in the same state: still a summary and not
    // loaded.
    const Case cases[] = {
        {"Shell Bad", L"Module XML Error: [Morvalent.exe]XML_ERROR_MISMATCHED_ELEMENT."},
        {"Shell Other", nullptr},
        {"Shell Unknown", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        auto kind = describe(fixtureFile("Shell.mvm"), ("<Plugin id=\"" + std::string(c.id) + "\"/>").c_str());
        kind->setShellPlugin();
        MessageBoxes boxes;

        EXPECT_FALSE(kind->LoadDllOnDemand());
        EXPECT_TRUE(kind->isSummary());
        EXPECT_EQ(kind->BuildSynthOb(), nullptr);
        if (c.message) {
            // The count is left open and the first text checked, because the load and the build
            // after it can each try to complete the summary.
            ASSERT_FALSE(boxes.texts.empty());
            EXPECT_EQ(boxes.texts[0], c.message);
            EXPECT_EQ(boxes.styles[0], 16);
        } else {
            EXPECT_TRUE(boxes.texts.empty());
        }
        // Not left loaded as if it could be used.
        EXPECT_EQ(kind->holder().handle(), 0);
    }
}

TEST_F(PluginFileKindTest, ReLoadDllUnloadsUntilTheNextUse) {
    auto kind = describe(fixtureFile("Older.mvm"), gainXml);
    ASSERT_TRUE(kind->LoadDllOnDemand());
    // ReLoadDll() unloads without loading again, so the handle is 0 until BuildSynthOb() needs the
    // file and brings it back.
    kind->ReLoadDll();
    EXPECT_EQ(kind->holder().handle(), 0);
    std::unique_ptr<ug_base> module(kind->BuildSynthOb());
    EXPECT_NE(module, nullptr);
    EXPECT_NE(kind->holder().handle(), 0);
}

TEST_F(PluginFileKindTest, TheInstalledServicesMakeFileKindsAndBothWrappers) {
    const SdkServices& services = CModuleFactory::sdkServices();
    // These entries are function pointers that the tests below call, so a missing one has to stop
    // the test here.
    ASSERT_NE(services.newPluginFileDescription, nullptr);
    ASSERT_NE(services.pluginHolderOf, nullptr);
    ASSERT_NE(services.wrapPlugin2, nullptr);
    ASSERT_NE(services.wrapProcessor, nullptr);

    // The service returns a new object through a plain base pointer that the caller must own; the
    // unique_ptr takes it at once.
    std::unique_ptr<Module_Info3_base> made(services.newPluginFileDescription(L"/modules/Some.mvm", L"Filters"));
    auto* kind = dynamic_cast<Module_Info3*>(made.get());
    ASSERT_NE(kind, nullptr);
    EXPECT_EQ(kind->Filename(), L"/modules/Some.mvm");
    EXPECT_EQ(kind->group, L"Filters");
    EXPECT_EQ(kind->getClassType(), 0);
    EXPECT_TRUE(kind->fromExternalDll());
    // The holder is the kind's own member and not a copy. A description that is not a plug-in file
    // has none, so the same call gives null for it.
    EXPECT_EQ(services.pluginHolderOf(kind), &kind->holder());
    Module_Info plain(L"plain");
    EXPECT_EQ(services.pluginHolderOf(&plain), nullptr);
}

}  // namespace
