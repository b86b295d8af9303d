// Obsolete kinds of older documents give way to their successors; wires move to
// the best-matching pins; "Delete (keep wires)" joins sources to destinations.

#include <stdlib.h>

#include <filesystem>

#include "dialog_application.h"
#include "document/ModuleUpgrade.h"
#include "foundation/conversion.h"

namespace
{
// Puts small designs through the ways a module can be replaced or mended, and checks that wires,
// settings and handles come through. Some tests save the design and open it again with reopen(),
// then look modules up afresh with only(), since the loaded objects are new ones. Others call
// Upgrade, MoveConnectorsFrom, DeleteBypass or UpGradeIncompatibleModules on a live design. The
// fixture supplies old and successor kinds as XML descriptions and a scratch folder for the saved
// file.
class ModuleUpgradeTest : public DialogTest
{
protected:
    ModuleUpgradeTest()
    {
        // The successor lists Gate before Pitch and puts a MIDI pin first, so a wire carried over
        // by pin position would land on the wrong pin. The Octave defaults, 3 and 0, differ so
        // that a value that was not carried over shows.
        factory.RegisterPluginsXml(R"xml(<PluginList>
            <Plugin id="KeyBoard" name="KeyBoard"><Audio>
              <Pin name="Pitch" datatype="float" rate="audio" direction="out"/>
              <Pin name="Gate" datatype="float" rate="audio" direction="out"/>
              <Pin name="Octave" datatype="int" default="3"/>
            </Audio></Plugin>
            <Plugin id="MV Keyboard (MIDI)" name="MV Keyboard (MIDI)"><Audio>
              <Pin name="MIDI In" datatype="midi"/>
              <Pin name="Gate" datatype="float" rate="audio" direction="out"/>
              <Pin name="Pitch" datatype="float" rate="audio" direction="out"/>
              <Pin name="Octave" datatype="int" default="0"/>
            </Audio></Plugin>
            <Plugin id="Inverter" name="Inverter"><Audio>
              <Pin name="Out" datatype="float" rate="audio" direction="out"/>
            </Audio></Plugin>
            <Plugin id="Stereo" name="Stereo"><Audio>
              <Pin name="Out L" datatype="float" rate="audio" direction="out"/>
              <Pin name="Out R" datatype="float" rate="audio" direction="out"/>
            </Audio></Plugin>
            <Plugin id="LeftRight" name="LeftRight"><Audio>
              <Pin name="Left" datatype="float" rate="audio" direction="out"/>
              <Pin name="Right" datatype="float" rate="audio" direction="out"/>
            </Audio></Plugin>
            <Plugin id="Swapped" name="Swapped"><Audio>
              <Pin name="Out R" datatype="float" rate="audio" direction="out"/>
              <Pin name="Out L" datatype="float" rate="audio" direction="out"/>
            </Audio></Plugin>
          </PluginList>)xml");
        // mkdtemp writes the finished name over the six X characters, so the string must be
        // writable and holds the real folder path afterwards.
        std::string pattern = (std::filesystem::temp_directory_path() / "morvalent-upgrade-XXXXXX").string();
        EXPECT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    ~ModuleUpgradeTest() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    /// Saves the design and opens it again into the same document.
    void reopen()
    {
        const std::wstring file = (folder / "song.morvalent").wstring();
        ASSERT_TRUE(doc.OnSaveDocument2(file.c_str())) << doc.lastError();
        ASSERT_TRUE(doc.OnOpenDocument2(file.c_str())) << doc.lastError();
    }

    // Searches the direct children of the root, not those of nested containers. Returns null when
    // there is no match; a second match fails the test but does not stop it, and the later module
    // is the one returned.
    CUG* only(const wchar_t* id)
    {
        CUG* found = nullptr;
        for (CDocOb* child : doc.root()->childList())
        {
            if (child->moduleId() == id)
            {
                EXPECT_EQ(found, nullptr) << "two of " << WStringToUtf8(id);
                found = dynamic_cast<CUG*>(child);
            }
        }
        return found;
    }

    std::filesystem::path folder;
};
} // namespace

// Substitution, insertion and deletion cost one each: cat to cut changes one letter, cat to cart
// adds one, cat to dog changes three and cat to an empty string removes three. Case counts too, so
// a and A are 1 apart.
TEST(EditDistance, CountsSingleCharacterEdits)
{
    struct Case
    {
        const wchar_t* a;
        const wchar_t* b;
        unsigned distance;
    };
    for (const Case& c : {Case{L"cat", L"cut", 1}, Case{L"cat", L"cart", 1}, Case{L"cat", L"dog", 3},
                          Case{L"cat", L"", 3}, Case{L"", L"", 0}, Case{L"Out L", L"Out L", 0}, Case{L"a", L"A", 1}})
        EXPECT_EQ(levenshtein_distance(c.a, c.b), c.distance) << WStringToUtf8(c.a) << "/" << WStringToUtf8(c.b);
}

TEST_F(ModuleUpgradeTest, AnOldKeyboardLoadsAsItsSuccessorWithWiresPlaceNameAndMute)
{
    CUG* keyboard = add(L"KeyBoard");
    CUG* gain = add(L"Gain");
    wire(pinNamed(keyboard, L"Pitch"), pinNamed(gain, L"Signal"));
    RectL place{120, 240, 220, 300};
    keyboard->setViewObRect(kStructureView, place);
    keyboard->SetName(L"Lower manual");
    keyboard->SetMute(true);
    // 5 is neither the old default 3 nor the successor's 0, so the check below passes only if the
    // user's value was carried over.
    pinNamed(keyboard, L"Octave")->SetDefault(L"5");
    // The list is static and so outlives this document; the test also checks that the load leaves
    // it empty for whoever comes next.
    CMorvalentDocBase::cantLoadList = {L"KeyBoard"};

    reopen();

    EXPECT_EQ(only(L"KeyBoard"), nullptr) << "the old module is gone";
    CUG* successor = only(L"MV Keyboard (MIDI)");
    ASSERT_NE(successor, nullptr);
    CUG* loadedGain = only(L"Gain");
    ASSERT_NE(loadedGain, nullptr);
    IPlug* pitch = pinNamed(successor, L"Pitch");
    ASSERT_EQ(pitch->GetNumConnections(), 1);
    EXPECT_EQ(pitch->Connectors().front()->to, pinNamed(loadedGain, L"Signal"));
    EXPECT_EQ(pinNamed(successor, L"Gate")->GetNumConnections(), 0);
    const RectL r = successor->getViewObRect(kStructureView);
    EXPECT_EQ(r.left, 120);
    EXPECT_EQ(r.top, 240);
    EXPECT_EQ(r.right, 220);
    EXPECT_EQ(r.bottom, 300);
    EXPECT_EQ(successor->GetName(), L"Lower manual");
    EXPECT_TRUE(successor->GetMute());
    EXPECT_EQ(pinNamed(successor, L"Octave")->GetDefault(), L"5");
    EXPECT_EQ(doc.handleOwner()->HandleToObjectWithNull(successor->handle), successor);
    EXPECT_TRUE(CMorvalentDocBase::cantLoadList.empty());
    EXPECT_FALSE(doc.IsModified());
}

TEST_F(ModuleUpgradeTest, ASuccessorTheDatabaseLacksKeepsTheOldModule)
{
    CUG* inverter = add(L"Inverter");
    CUG* gain = add(L"Gain");
    wire(pinNamed(inverter, L"Out"), pinNamed(gain, L"Signal"));
    // The fixture registers no successor for Inverter, so the load must fall back to the old
    // module and leave its wire in place.
    reopen();
    CUG* kept = only(L"Inverter");
    ASSERT_NE(kept, nullptr) << "no \"Morvalent Inverter2\" here";
    EXPECT_EQ(pinNamed(kept, L"Out")->GetNumConnections(), 1);
}

TEST_F(ModuleUpgradeTest, AModuleGainsThePinsItsDescriptionGained)
{
    CUG* gain = add(L"Gain");
    const int pins = gain->plugCount();
    // The module was made from an older description that lacked its last audio pin.
    gain->RemovePlug(pinNamed(gain, L"MIDI"));
    ASSERT_EQ(gain->plugCount(), pins - 1);
    // Upgrade puts back the pin that the description has and the module lacks: with n pins in the
    // description the module goes from n - 1 to n, and MIDI returns to index n - 1.
    gain->Upgrade(0);
    ASSERT_EQ(gain->plugCount(), pins);
    EXPECT_NE(pinNamed(gain, L"MIDI"), nullptr);
    EXPECT_EQ(gain->getPinNumber(pinNamed(gain, L"MIDI")), pins - 1) << "in sort order";
    gain->Upgrade(0);
    EXPECT_EQ(gain->plugCount(), pins) << "nothing twice";
}

TEST_F(ModuleUpgradeTest, WiresMoveByOrderWhenNamesTieAndByNameOtherwise)
{
    struct Case
    {
        const wchar_t* kind;
        const wchar_t* left;
        const wchar_t* right;
    };
    // By levenshtein_distance, Out L and Out R are each 5 away from both Left and Right, so names
    // cannot decide and order must. For Swapped, Out L is 0 from its namesake and 1 from Out R, so
    // the name must win although the pin stands second there.
    for (const Case& c : {Case{L"LeftRight", L"Left", L"Right"}, Case{L"Swapped", L"Out L", L"Out R"}})
    {
        CUG* stereo = add(L"Stereo");
        CUG* g1 = add(L"Gain");
        CUG* g2 = add(L"Gain");
        wire(pinNamed(stereo, L"Out L"), pinNamed(g1, L"Signal"));
        wire(pinNamed(stereo, L"Out R"), pinNamed(g2, L"Signal"));
        CUG* successor = add(c.kind);
        successor->MoveConnectorsFrom(stereo);
        IPlug* left = pinNamed(successor, c.left);
        IPlug* right = pinNamed(successor, c.right);
        ASSERT_EQ(left->GetNumConnections(), 1) << WStringToUtf8(c.kind);
        ASSERT_EQ(right->GetNumConnections(), 1) << WStringToUtf8(c.kind);
        EXPECT_EQ(left->Connectors().front()->to, pinNamed(g1, L"Signal"));
        EXPECT_EQ(right->Connectors().front()->to, pinNamed(g2, L"Signal"));
        EXPECT_EQ(pinNamed(stereo, L"Out L")->GetNumConnections(), 1) << "the old wires stay for the caller";
        for (CUG* m : {stereo, g1, g2, successor})
            m->OnDelete();
    }
}

TEST_F(ModuleUpgradeTest, AWiredInputMovesOntoAnAudioInputButNotOntoAWiredFloatInput)
{
    CUG* sourceA = add(L"Gain");
    CUG* sourceB = add(L"Gain");
    CUG* old = add(L"Gain");
    CUG* successor = add(L"Gain");
    wire(pinNamed(sourceA, L"Out"), pinNamed(old, L"Level"));
    wire(pinNamed(sourceA, L"Out"), pinNamed(old, L"Signal"));
    // The successor's two inputs are occupied before the move, so each is offered a second wire:
    // Signal goes from 1 to 2, Level stays at 1.
    wire(pinNamed(sourceB, L"Out"), pinNamed(successor, L"Level"));
    wire(pinNamed(sourceB, L"Out"), pinNamed(successor, L"Signal"));
    successor->MoveConnectorsFrom(old);
    EXPECT_EQ(pinNamed(successor, L"Signal")->GetNumConnections(), 2) << "audio inputs take more wires";
    EXPECT_EQ(pinNamed(successor, L"Level")->GetNumConnections(), 1) << "a wired float input takes no more";
}

TEST_F(ModuleUpgradeTest, DeleteKeepingWiresJoinsEverySourceToEveryDestination)
{
    CUG* a = add(L"Gain");
    CUG* b = add(L"Gain");
    CUG* middle = add(L"Gain");
    CUG* c = add(L"Gain");
    CUG* d = add(L"Gain");
    wire(pinNamed(a, L"Out"), pinNamed(middle, L"Signal"));
    wire(pinNamed(b, L"Out"), pinNamed(middle, L"Level"));
    wire(pinNamed(middle, L"Out"), pinNamed(c, L"Signal"));
    wire(pinNamed(middle, L"Out"), pinNamed(d, L"Signal"));
    // Taken beforehand, since middle must not be used once DeleteBypass has removed the module.
    const int middleHandle = middle->handle;
    const int invalidations = dialogs.invalidations;

    middle->DeleteBypass();

    EXPECT_EQ(object(middleHandle), nullptr);
    // Two sources times two destinations gives four wires. The design also held four before, two
    // into middle and two out of it, so the count alone proves nothing and the pairs are checked
    // as well.
    int wires = 0;
    for (CDocOb* child : root->childList())
        wires += dynamic_cast<CLine2*>(child) ? 1 : 0;
    EXPECT_EQ(wires, 4);
    for (CUG* source : {a, b})
    {
        EXPECT_TRUE(pinNamed(source, L"Out")->IsConnectedTo(pinNamed(c, L"Signal")));
        EXPECT_TRUE(pinNamed(source, L"Out")->IsConnectedTo(pinNamed(d, L"Signal")));
    }
    EXPECT_GT(dialogs.invalidations, invalidations);
}

TEST_F(ModuleUpgradeTest, OlderNoteSourceSettingsMoveToTheContainerOnce)
{
    factory.RegisterPluginsXml(R"xml(<PluginList><Plugin id="MIDI to CV" name="MIDI to CV" polyphonicSource="true"><Audio>
        <Pin name="Polyphony Mode" datatype="int" default="2"/>
        <Pin name="Mono Note Priority" datatype="int" default="1"/>
        <Pin name="Retrigger" datatype="bool"/>
        <Pin name="Mono Mode" datatype="int" default="0"/>
        <Pin name="Out" datatype="float" rate="audio" direction="out"/>
      </Audio></Plugin></PluginList>)xml");
    CUG* wired = add(L"MIDI to CV");
    CUG* source = add(L"Gain");
    // A wire on one of the settings is enough to keep the unwired Polyphony Mode from being
    // converted.
    wire(pinNamed(source, L"Out"), pinNamed(wired, L"Retrigger"));
    wired->Upgrade(0);
    EXPECT_EQ(pinNamed(wired, L"Polyphony Mode")->GetDefault(), L"2") << "a wired setting is left alone";

    CUG* module = add(L"MIDI to CV");
    module->Upgrade(0);
    EXPECT_EQ(pinNamed(module, L"Polyphony Mode")->GetDefault(), L"-1") << "marked converted";
    // The container holds both settings in one number: Polyphony Mode 2 in the low part plus Mono
    // Note Priority 1 times 256, which makes 258.
    const int mode = root->GetHostControlInt(HC_VOICE_ALLOCATION_MODE);
    EXPECT_EQ(mode, 2 + 256 * 1);

    // A second conversion would pick up the changed priority, so an unchanged value shows that the
    // module was not converted again.
    pinNamed(module, L"Mono Note Priority")->SetDefault(L"0");
    module->Upgrade(0);
    EXPECT_EQ(root->GetHostControlInt(HC_VOICE_ALLOCATION_MODE), mode) << "not converted twice";
}

TEST_F(ModuleUpgradeTest, QueuedModulesStillInTheDesignAreReplacedByFreshOnes)
{
    CUG* queued = add(L"Gain");
    CUG* gone = add(L"Gain");
    CUG* sink = add(L"Gain");
    wire(pinNamed(queued, L"Out"), pinNamed(sink, L"Signal"));
    const int handle = queued->handle;
    queued->Highlight(4); // a replacement starts without highlight
    doc.modulesToUpgrade = {queued, gone};
    gone->OnDelete(); // the queue keeps plain pointers; this one must not be touched
    doc.UpGradeIncompatibleModules();
    EXPECT_TRUE(doc.modulesToUpgrade.empty());
    auto* fresh = dynamic_cast<CUG*>(object(handle));
    ASSERT_NE(fresh, nullptr);
    // Handle, kind and wires are the same as before; the cleared highlight is what shows that this
    // is a new object.
    EXPECT_EQ(fresh->highlightFlags, 0);
    EXPECT_EQ(fresh->moduleId(), L"Gain");
    EXPECT_TRUE(pinNamed(fresh, L"Out")->IsConnectedTo(pinNamed(sink, L"Signal")));
}
