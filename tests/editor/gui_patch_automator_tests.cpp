// The hidden "PatchAutomator" GUI module between a real patch manager and the
// module GUI pins bound to its parameters: which pins it makes, what it writes,
// what it sends out, and how it lets go of its host.
#include "modules/BuiltInModules.h"
#include "modules/GuiPatchAutomator.h"
#include "parameters/patch_manager_fixture.h"
#include "editor/recording_ui_host.h"
#include "registry/UgDatabase.h"
#include "sdk/IGuiPatchAutomator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

/// A patch manager that notes the host calls an automator makes.
class LoggingManager final : public CPatchManager {
public:
    using CPatchManager::CPatchManager;

    // The overrides note the call first and then forward it, so the real manager still does the
    // work and anything it calls in turn is logged afterwards.
    int32_t RegisterGui2(vorn::api::IParameterObserver* o) override {
        calls.emplace_back("RegisterGui2");
        return CPatchManager::RegisterGui2(o);
    }
    int32_t UnRegisterGui2(vorn::api::IParameterObserver* o) override {
        calls.emplace_back("UnRegisterGui2");
        return CPatchManager::UnRegisterGui2(o);
    }
    // The entry holds handle, field and voice, as in "setParameterValue 7 0 0" for handle 7. The
    // value is left out; a test reads it back from the parameter.
    int32_t setParameterValue(RawView value, int32_t handle, int32_t field, int32_t voice) override {
        calls.push_back("setParameterValue " + std::to_string(handle) + " " + std::to_string(field) + " " +
                        std::to_string(voice));
        return CPatchManager::setParameterValue(value, handle, field, voice);
    }
    int32_t initializeGui(vorn::api::IParameterObserver* o, int32_t handle, int32_t field) override {
        calls.push_back("initializeGui " + std::to_string(handle) + " " + std::to_string(field));
        return CPatchManager::initializeGui(o, handle, field);
    }
    // Calls a test makes itself are logged too, so count the entries before asking for a handle
    // directly.
    int32_t getParameterHandle(int32_t moduleHandle, int32_t parameterId) override {
        calls.emplace_back("getParameterHandle");
        return CPatchManager::getParameterHandle(moduleHandle, parameterId);
    }

    std::vector<std::string> calls;
};

/// An automator made by the module database, hosted by a recording view host.
class AutomatorTest : public PatchManagerTest {
protected:
    // Two different hosts are involved: setHost here attaches the view host that receives pin
    // values, while Sethost, which each test calls itself, attaches the patch manager. Until then
    // the automator knows no parameters.
    AutomatorTest() {
        linkBuiltInModules();
        gain = add(L"Gain");
        level = logging.RegisterParameter(gain, &levelDescription);
        automator = IGuiPatchAutomator::of(made());
        gui()->setHost(&uiHost);
    }
    // Runs while logging and uiHost are still alive, so an automator that is still attached can
    // unregister from its manager. A test that releases the automator itself must set the pointer
    // to null, or it would be released twice here.
    ~AutomatorTest() override {
        if (automator != nullptr)
            gui()->release();
    }

    /// A new GUI object of "PatchAutomator".
    static vorn::IMpUnknown* made() {
        Module_Info* info = CModuleFactory::Instance()->GetById(L"PatchAutomator");
        return info != nullptr ? info->Build(2, true) : nullptr;
    }
    // A cast across to a sibling interface of the same object, which needs dynamic_cast; a null
    // automator gives null.
    vorn::IMpUserInterface2B* gui() { return dynamic_cast<vorn::IMpUserInterface2B*>(automator); }
    vorn::api::IParameterObserver* observer() { return dynamic_cast<vorn::api::IParameterObserver*>(automator); }
    // Changes the parameter itself instead of going through the automator, so it acts as a change
    // from the host side that the automator has to hear about as an observer.
    void setLevel(float value) { level->SetValueRaw(FT_VALUE, &value, sizeof value, 0, -1); }
    // Control 0 becomes -1 and control 5 becomes -6, so these ids stay negative and apart from the
    // level's id 0.
    int32_t hostControl(HostControls control) { return -1 - static_cast<int32_t>(control); }

    // RegisterParameter gets this member's address. Declared before the manager, it is destroyed
    // after it.
    parameter_description levelDescription = describeParameter(0, DT_FLOAT, L"Level");
    LoggingManager logging{root};
    CUG* gain = nullptr;
    PatchParameter_base* level = nullptr;
    stub::RecordingUiHost uiHost;
    IGuiPatchAutomator* automator = nullptr;
};

}  // namespace

TEST_F(AutomatorTest, IsAHiddenDebugModuleWithAnEmptyGuiSection) {
    Module_Info* info = CModuleFactory::Instance()->GetById(L"PatchAutomator");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->name, L"PatchAutomator3");
    EXPECT_EQ(info->group, L"Debug");
    EXPECT_TRUE(info->guiSectionRead);
    EXPECT_TRUE(info->guiPins.empty());
    EXPECT_FALSE(info->hasDspModule());

    ASSERT_NE(automator, nullptr);
    struct Case {
        vorn::MpGuid iid;
        vorn::ReturnCode answer;
        void* face;
    };
    for (const Case& c : {Case{vorn::api::iid::IParameterObserver, 0, observer()},
                          Case{vorn::MP_IID_GUI_PLUGIN2, 0, static_cast<vorn::IMpUserInterface2*>(gui())},
                          Case{vorn::MP_IID_GUI_PLUGIN2B, 0, gui()}, Case{vorn::MP_IID_GUI_PLUGIN, -2, nullptr}}) {
        // Starts out non-null so that the refused id has to overwrite it with null to pass.
        void* face = &uiHost;
        EXPECT_EQ(gui()->queryInterface(c.iid, &face), c.answer);
        EXPECT_EQ(face, c.face);
        // A successful query adds a reference. It is given back here so that the single release in
        // the fixture's destructor is still the last one.
        if (face != nullptr)
            gui()->release();
    }
}

TEST_F(AutomatorTest, HostControlViewsShareAPinWhileARegisteredParameterGetsANewOne) {
    const int32_t cables = hostControl(HC_PATCH_CABLES);
    EXPECT_EQ(automator->Register(gain->handle, 0, FT_VALUE), -1) << "without a host nothing is known";
    automator->Sethost(&logging);
    logging.calls.clear();

    struct Step {
        int32_t module, id, field, pin;
    };
    // Pins are numbered from 0 in the order they are made. The repeated host control makes none
    // and the failed lookup uses up no number, so six steps leave four pins.
    const Step steps[] = {
        {-1, cables, FT_VALUE, 0},
        {gain->handle, 0, FT_VALUE, 1},
        {-1, cables, FT_VALUE, 0},             // the same host control: the same pin
        {gain->handle, 0, FT_VALUE, 2},        // registered again: a pin of its own
        {gain->handle, 0, FT_SHORT_NAME, 3},   // same module and id: the handle comes from the cache
        {4242, 0, FT_VALUE, -1},               // no such parameter
    };
    for (const Step& s : steps)
        EXPECT_EQ(automator->Register(s.module, s.id, s.field), s.pin) << s.module << " " << s.id << " " << s.field;
    // Six steps make five lookups. Only the short name step is spared, as it follows a step with
    // the same module and id; the second level registration comes after a host control and has to
    // ask again, and the unknown module asks as well.
    EXPECT_EQ(std::count(logging.calls.begin(), logging.calls.end(), "getParameterHandle"), 5);

    const auto& pins = static_cast<GuiPatchAutomator3*>(automator)->pins();
    ASSERT_EQ(pins.size(), 4u);
    EXPECT_EQ(pins[1].parameterHandle, level->handle);
    EXPECT_EQ(pins[2].parameterHandle, level->handle);
    EXPECT_EQ(pins[3].field, FT_SHORT_NAME);
    // Placed after the count above, because this direct call adds a getParameterHandle entry of
    // its own.
    EXPECT_EQ(pins[0].parameterHandle, logging.getParameterHandle(-1, cables));

    // A change of the level goes out of its newest pin only.
    setLevel(0.75f);
    // Pins 1 and 2 both stand for the level's value, and the later registration takes over the
    // outgoing route. Other sends may follow the first, so the loop only rules out pin 1.
    ASSERT_FALSE(uiHost.sent.empty());
    for (const stub::RecordingUiHost::Sent& s : uiHost.sent)
        EXPECT_NE(s.pin, 1);
    ASSERT_EQ(uiHost.sent.front().pin, 2);
    EXPECT_EQ(stub::floatOf(uiHost.sent.front().bytes), 0.75f);
}

TEST_F(AutomatorTest, APinValueIsWrittenIntoItsParameterFieldForItsVoice) {
    automator->Sethost(&logging);
    const int32_t pin = automator->Register(gain->handle, 0, FT_VALUE);
    logging.calls.clear();

    const float value = 0.125f;
    EXPECT_EQ(gui()->setPin(pin, 0, sizeof value, &value), 0);
    // Comparing the whole log shows that one pin value makes exactly one manager call. The
    // trailing "0 0" is the field, then the voice.
    EXPECT_EQ(logging.calls, std::vector<std::string>{"setParameterValue " + std::to_string(level->handle) + " 0 0"});
    EXPECT_FLOAT_EQ(static_cast<float>(level->GetValueReal(FT_VALUE, 0, -1)), 0.125f);

    // Unknown pins and broken values reach nothing.
    logging.calls.clear();
    // With a single pin registered, pin + 1 is the first number past the end, and -1 is what a
    // failed Register returns. Both must be refused before the manager is touched, as must a null
    // pointer with a size of 4.
    EXPECT_EQ(gui()->setPin(pin + 1, 0, sizeof value, &value), -1);
    EXPECT_EQ(gui()->setPin(-1, 0, sizeof value, &value), -1);
    EXPECT_EQ(gui()->setPin(pin, 0, 4, nullptr), -1);
    EXPECT_TRUE(logging.calls.empty());
}

TEST_F(AutomatorTest, HostChangesGoOutOfTheMappedPinAndOthersAreIgnored) {
    automator->Sethost(&logging);
    const int32_t pin = automator->Register(gain->handle, 0, FT_VALUE);
    const float value = 2.5f;
    const auto* bytes = reinterpret_cast<const uint8_t*>(&value);

    // Only this first call matches both handle and field. The next two miss on the field and on
    // the handle, yet also answer 0: an observer hears of changes that are not its own, and that
    // is no error.
    EXPECT_EQ(observer()->setParameter(level->handle, FT_VALUE, 3, sizeof value, bytes), 0);
    EXPECT_EQ(observer()->setParameter(level->handle, FT_MENU_ITEMS, 0, sizeof value, bytes), 0);
    EXPECT_EQ(observer()->setParameter(level->handle + 1000, FT_VALUE, 0, sizeof value, bytes), 0);
    ASSERT_EQ(uiHost.sent.size(), 1u);
    EXPECT_EQ(uiHost.sent[0].pin, pin);
    // The voice travels through unchanged; 3 is used because a dropped voice would read as 0.
    EXPECT_EQ(uiHost.sent[0].voice, 3);
    EXPECT_EQ(stub::floatOf(uiHost.sent[0].bytes), 2.5f);
}

TEST_F(AutomatorTest, InitializeAsksForEachCarriedFieldOnceAndStartsThePinsWithTheirValues) {
    automator->Sethost(&logging);
    logging.calls.clear();
    EXPECT_EQ(gui()->initialize(), 0);
    EXPECT_TRUE(logging.calls.empty()) << "no pins, no host calls";

    setLevel(0.5f);
    // Two pins on one field: initialize asks the manager once for the field, not once for each
    // pin, and the answer leaves by the newer pin.
    automator->Register(gain->handle, 0, FT_VALUE);
    const int32_t newest = automator->Register(gain->handle, 0, FT_VALUE);
    logging.calls.clear();
    // Cleared so that whatever is found below was sent by initialize.
    uiHost.sent.clear();
    EXPECT_EQ(gui()->initialize(), 0);
    EXPECT_EQ(logging.calls, std::vector<std::string>{"initializeGui " + std::to_string(level->handle) + " 0"});
    ASSERT_FALSE(uiHost.sent.empty());
    EXPECT_EQ(uiHost.sent[0].pin, newest);
    EXPECT_EQ(stub::floatOf(uiHost.sent[0].bytes), 0.5f);
}

TEST_F(AutomatorTest, OneHostAtATimeAndDestructionUnregisters) {
    automator->Sethost(&logging);
    // Attaching the manager that is already attached does nothing; a second registration would
    // show up as another log entry.
    automator->Sethost(&logging);
    EXPECT_EQ(logging.calls, std::vector<std::string>{"RegisterGui2"});
    automator->Register(gain->handle, 0, FT_VALUE);
    logging.calls.clear();

    LoggingManager other(root);
    // Switching managers has to leave the old one before the automator forgets it, or the old one
    // would go on notifying it.
    automator->Sethost(&other);
    EXPECT_EQ(logging.calls, std::vector<std::string>{"UnRegisterGui2"});
    EXPECT_EQ(other.calls, std::vector<std::string>{"RegisterGui2"});
    setLevel(0.25f);
    EXPECT_TRUE(uiHost.sent.empty()) << "the first host is no longer observed";

    // Moves off the local manager, which is destroyed at the end of this test, before the
    // fixture's members are.
    automator->Sethost(&logging);
    logging.calls.clear();
    // Drops the last reference, so the automator's destructor runs here and must unregister from
    // its current manager only.
    gui()->release();
    automator = nullptr;
    EXPECT_EQ(logging.calls, std::vector<std::string>{"UnRegisterGui2"});
    EXPECT_EQ(other.calls, (std::vector<std::string>{"RegisterGui2", "UnRegisterGui2"}));
    setLevel(0.25f);  // reaches no automator
}

TEST_F(AutomatorTest, DetachedAutomatorsKeepTheirPinsButWriteAndHearNothing) {
    automator->Sethost(&logging);
    const int32_t pin = automator->Register(gain->handle, 0, FT_VALUE);
    // Detaching starts from the manager's side here: the automator loses its host but not its
    // pins.
    logging.DeregisterAllGuiPatchAutomators();
    EXPECT_EQ(static_cast<GuiPatchAutomator3*>(automator)->host(), nullptr);
    EXPECT_EQ(static_cast<GuiPatchAutomator3*>(automator)->pins().size(), 1u);

    logging.calls.clear();
    const float value = 0.9f;
    // Still answers 0 because the pin number is known; -1 is kept for unknown pins and broken
    // values. The value simply goes nowhere.
    EXPECT_EQ(gui()->setPin(pin, 0, sizeof value, &value), 0);
    EXPECT_TRUE(logging.calls.empty());
    EXPECT_NE(static_cast<float>(level->GetValueReal(FT_VALUE, 0, -1)), 0.9f);
    uiHost.sent.clear();
    setLevel(0.3f);
    EXPECT_TRUE(uiHost.sent.empty());
}

TEST_F(AutomatorTest, AContainerThatLosesItsProgramsDetachesTheAutomatorsOfItsManager) {
    codeKind(factory, L"MV Patch Automator", 0, {});
    auto* sub = add<CContainer>(L"Container");
    // With this module inside, the container has a patch manager, which the next line makes sure
    // of before the automator is attached to it.
    CUG* selector = add(L"MV Patch Automator", sub);
    ASSERT_NE(sub->my_patch_manager(), nullptr);
    automator->Sethost(sub->my_patch_manager());

    // Deleting the module takes the container's manager away. The automator lives on, so its host
    // pointer must be cleared at that point, or it would call a manager that its container has
    // given up.
    selector->OnDelete();
    EXPECT_EQ(sub->my_patch_manager(), nullptr);
    EXPECT_EQ(static_cast<GuiPatchAutomator3*>(automator)->host(), nullptr);
}

TEST_F(AutomatorTest, AManagerFreedBeforeItsAutomatorIsNotCalledAgain) {
    // A full-snapshot undo frees a container's own manager while the canvas of its panel still lives.
    auto* own = new CPatchManager(root);
    automator->Sethost(own);
    ASSERT_EQ(automator->Register(gain->handle, 0, FT_VALUE), -1) << "the manager knows none of the root's parameters";
    // Deleting the manager has to clear the automator's host pointer, since nothing else tells the
    // automator.
    delete own;
    EXPECT_EQ(dynamic_cast<GuiPatchAutomator3*>(automator)->host(), nullptr);
    // The automator's destructor unregisters from any host it still has, so a stale pointer would
    // be used right here, after the manager is gone.
    gui()->release();
    automator = nullptr;
}
