/*
 * Checks what selecting, copying and categorising programs does to parameters, and how the host's
 * program controls reach the manager. The first test installs an engine whose list collects the
 * parameters that have values to send, then follows one program switch through that list, the
 * dirty flags, the modified mark and the message to the application. The other tests work without
 * that engine and read the results back through the manager or the parameters' value fields.
 */
#include "patch_manager_fixture.h"

#include "foundation/queued_users.h"
#include "parameters/ParameterServices.h"

namespace
{
/// An engine that runs: parameters with values to send join this list.
struct RunningEngine : ParameterServices
{
    // Installed for as long as the object lives, so a test needs only a local variable to have a
    // running engine.
    RunningEngine() { installParameterServices(this); }
    ~RunningEngine() override
    {
        // Emptied while the parameters in it still exist and before the services are withdrawn.
        senders.clear();
        installParameterServices(nullptr);
    }
    vorn::hosting::QueuedUsers* PendingDspClients(CPatchManager&) override { return &senders; }

    vorn::hosting::QueuedUsers senders{1, 1};
};

float valueAt(PatchParameter_base& p, int32_t patch)
{
    // Patch -1 reads the current program.
    return static_cast<float>(p.GetValueReal(FT_VALUE, 0, patch));
}
} // namespace

TEST_F(PatchManagerTest, ProgramSwitchSendsStatefulValuesOfTheNewProgramThenTellsTheApplication)
{
    RunningEngine engine;
    CUG* gain = add(L"Gain");
    PatchParameter_base* level = registered(gain, 0);
    // This parameter has one patch for all programs, which is why its dirty flag is looked up at
    // patch 0 further down.
    parameter_description fixedDescription = describeParameter(
        1, DT_FLOAT, L"", parameter_description::PERSISTANT | parameter_description::IGNORE_PATCH_CHANGE);
    PatchParameter_base* fixed = manager().RegisterParameter(gain, &fixedDescription);
    PatchParameter_base* pitch = manager().GetHostGeneratedParameter(HC_VOICE_PITCH, true, root, L"");
    PatchParameter_base* polyphony = manager().GetHostGeneratedParameter(HC_POLYPHONY, true, root, L"");
    const float five = 0.7f;
    // Written to program 5 while program 0 is current, so the switch has a value to bring in.
    level->SetValueRaw(FT_VALUE, &five, sizeof(five), 0, 5);
    // The false asks only for an existing parameter, so a result proves that the write above had
    // it made.
    PatchParameter_base* modified = manager().GetHostGeneratedParameter(HC_PROGRAM_MODIFIED, false, root, L"");
    ASSERT_NE(modified, nullptr) << "a stateful value marked the program modified";
    EXPECT_EQ(modified->GetValueInt(FT_VALUE), 1);
    // Setting up already queued parameters and sent messages. Both records are emptied so that
    // what follows shows the effect of SetProgram alone.
    engine.senders.clear();
    appLog.codes.clear();

    manager().SetProgram(0);
    EXPECT_FALSE(level->queued) << "the current program: nothing is sent";
    EXPECT_EQ(appLog.count(CPatchManager::ProgramChangedCode), 0);

    manager().SetProgram(5);
    EXPECT_EQ(manager().GetProgram(), 5);
    EXPECT_TRUE(level->queued);
    // The flag is set for the program switched to, the one whose value has to be sent.
    EXPECT_TRUE(level->voiceStorage(0)->isDirty(5));
    EXPECT_TRUE(fixed->voiceStorage(0)->isDirty(0)) << "one that ignores programs sends its only patch";
    EXPECT_TRUE(polyphony->queued);
    EXPECT_FALSE(pitch->queued) << "a polyphonic host control is not sent";
    ASSERT_EQ(appLog.count(CPatchManager::ProgramChangedCode), 1);
    for (auto& [code, data] : appLog.codes)
    {
        if (code == CPatchManager::ProgramChangedCode)
        {
            EXPECT_EQ(data, &manager());
        }
    }
    // The switch also clears the modified mark that the write had set, in the manager and in its
    // host parameter alike.
    EXPECT_FALSE(manager().isModified());
    EXPECT_EQ(modified->GetValueInt(FT_VALUE), 0);
    EXPECT_FLOAT_EQ(valueAt(*level, -1), 0.7f);

    // 128 is the first number past the end. None of these may change the program or send a second
    // message.
    for (int32_t outside : {200, 128, -1, -5})
        manager().SetProgram(outside);
    EXPECT_EQ(manager().GetProgram(), 5);
    EXPECT_EQ(appLog.count(CPatchManager::ProgramChangedCode), 1);
}

TEST_F(PatchManagerTest, CopyPatchFillsTheRangeWithTheCurrentProgramAndIgnoresAnEmptyRange)
{
    CUG* gain = add(L"Gain");
    PatchParameter_base* level = registered(gain, 0);
    manager().SetProgram(2);
    const float value = 0.9f;
    // Patch -1 writes to the current program, here 2, which is the source of the copy.
    level->SetValueRaw(FT_VALUE, &value, sizeof(value), 0, -1);
    const float before = valueAt(*level, 1);

    // A range that starts after its end copies nothing, and the two ends are not swapped.
    manager().CopyPatch(3, 1);
    EXPECT_FLOAT_EQ(valueAt(*level, 1), before);
    EXPECT_FLOAT_EQ(valueAt(*level, 3), before);

    // Both ends belong to the range, so programs 0 and 127 are checked as well as some between.
    manager().CopyPatch(0, 127);
    for (int32_t patch : {0, 1, 64, 127})
        EXPECT_FLOAT_EQ(valueAt(*level, patch), 0.9f) << patch;
}

TEST_F(PatchManagerTest, CategoriesLiveInTheirHostParameterAndListAsCommaSeparatedText)
{
    const std::size_t count = manager().parameterCount();
    EXPECT_EQ(manager().getProgramCategoryIndexed(-1), L"");
    manager().setProgramCategoryIndexed(L"Drums", 2);
    // 128 empty entries need 127 commas between them. The category written above went nowhere,
    // because its host parameter does not exist yet.
    EXPECT_EQ(manager().programCategoriesListText(), std::wstring(127, L','));
    EXPECT_EQ(manager().parameterCount(), count) << "nothing is made for reading or writing categories";

    ASSERT_NE(manager().GetHostGeneratedParameter(HC_PROGRAM_CATEGORY, true, root, L""), nullptr);
    manager().setProgramCategoryIndexed(L"Drums", 2);
    // No program has been selected, so -1 means program 0, and Bass comes first in the list.
    // Program 1 stays empty, which gives the two commas in a row.
    manager().setProgramCategoryIndexed(L"Bass", -1);
    EXPECT_EQ(manager().getProgramCategoryIndexed(2), L"Drums");
    EXPECT_EQ(manager().programCategoriesListText().substr(0, 12), L"Bass,,Drums,");
    manager().SetProgram(2);
    EXPECT_EQ(manager().getProgramCategoryIndexed(-1), L"Drums");
}

TEST_F(PatchManagerTest, HostProgramParametersWorkThroughTheirValueField)
{
    auto* program = dynamic_cast<PatchParameter_host_Program*>(
        manager().GetHostGeneratedParameter(HC_PROGRAM, true, root, L""));
    ASSERT_NE(program, nullptr);
    const int32_t seven = 7;
    // Writing the value selects the program in the manager, and reading it asks for the same
    // number, so the two agree.
    program->SetValueRaw(FT_VALUE, &seven, sizeof(seven));
    EXPECT_EQ(manager().GetProgram(), 7);
    EXPECT_EQ(program->GetValueInt(FT_VALUE), 7);
    const char shortValue = 3;
    // One byte where an int32_t is expected.
    program->SetValueRaw(FT_VALUE, &shortValue, 1);
    EXPECT_EQ(manager().GetProgram(), 7) << "a value of the wrong size is dropped";

    manager().setProgramNameIndexed(L"Lead", -1);
    PatchParameter_base* name = manager().GetHostGeneratedParameter(HC_PROGRAM_NAME, true, root, L"");
    EXPECT_EQ(name->GetValueString(FT_VALUE), L"Lead");
    EXPECT_TRUE(name->instansiateDsp());
    EXPECT_FALSE(program->instansiateDsp());

    PatchParameter_base* channel = manager().GetHostGeneratedParameter(HC_MIDI_CHANNEL_IN, true, root, L"");
    const int32_t three = 3;
    channel->SetValueRaw(FT_VALUE, &three, sizeof(three));
    EXPECT_EQ(manager().getMidiChannel(), 3);

    PatchParameter_base* commands = manager().GetHostGeneratedParameter(HC_PATCH_COMMANDS, true, root, L"");
    // The value 1 is the one the enum list below gives to Copy Patch.
    const int32_t copy = 1;
    commands->SetValueRaw(FT_VALUE, &copy, sizeof(copy));
    EXPECT_EQ(commands->GetValueInt(FT_VALUE), 0) << "a command is not a state";
    EXPECT_EQ(commands->GetValueString(FT_ENUM_LIST),
              L"Copy Patch=1,Load Preset,Save Preset,Load Bank,Save Bank,Load MIDI,Save MIDI");
    EXPECT_EQ(program->GetValueInt(FT_RANGE_MAXIMUM), 127);
    EXPECT_EQ(channel->GetValueInt(FT_RANGE_MAXIMUM), 16);
}
