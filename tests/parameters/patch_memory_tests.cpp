/*
 * Exercises the storage inside a parameter, which holds one value for each voice and program, and
 * the effects of writing to it. Each write ends in one of a few ways: a changed value in the
 * current program tells observers and watchers, queues the parameter for the engine and marks the
 * manager modified; a repeated value reaches observers alone; a value for another program only
 * marks it modified; and an invalid write does nothing. Tests write through the helpers or
 * SetValueRaw, then read back the value and what the services, manager and watchers recorded.
 * Later tests cover field datatypes, normalised values, metadata and settings.
 */
#include <gtest/gtest.h>

#include "parameter_test_support.h"

using namespace parameters_test;

namespace
{
class PatchMemory : public ::testing::Test
{
protected:
    // The services are declared first so that they are installed before the manager is built and
    // removed after it is destroyed.
    TestServices services;
    RecordingManager manager;
};
} // namespace

TEST_F(PatchMemory, SameValueAgainTellsTheObserversOnlyAndQueuesNothing)
{
    auto p = makeParameter<IntParameter>(manager, describe(DT_INT, L"2"));
    Watcher watcher;
    p->RegisterWatcher(&watcher);
    // Making the parameter may already have marked the document, so only the difference from this
    // count matters.
    const int modifiedBefore = services.docModified;

    // The value equals the default "2" from the description, so nothing in the memory changes.
    setValue(*p, int32_t{2});

    EXPECT_EQ(manager.count(FT_VALUE), 1);
    EXPECT_TRUE(watcher.updates.empty());
    EXPECT_EQ(services.users.head(), nullptr);
    EXPECT_FALSE(manager.isModified());
    EXPECT_EQ(services.docModified, modifiedBefore);
    p->UnRegisterWatcher(&watcher);
}

TEST_F(PatchMemory, ChangedValueNotifiesWatchersQueuesAndMarksModified)
{
    auto p = makeParameter<IntParameter>(manager, describe(DT_INT, L"2"));
    Watcher watcher;
    p->RegisterWatcher(&watcher);

    setValue(*p, int32_t{7});

    // One write produces two updates, the normalised form first and the plain value after it.
    ASSERT_EQ(watcher.updates.size(), 2u);
    EXPECT_EQ(watcher.updates[0].field, FT_NORMALIZED);
    EXPECT_EQ(watcher.updates[1].field, FT_VALUE);
    EXPECT_EQ(p->GetValueInt(FT_VALUE), 7);
    // The parameter itself is the waiting sender and writes its record later, when the list is
    // serviced.
    EXPECT_EQ(services.users.head(), p.get());
    EXPECT_TRUE(manager.isModified());
}

TEST_F(PatchMemory, ValueInAnotherProgramChangesOnlyThatProgram)
{
    auto p = makeParameter<IntParameter>(manager, describe(DT_INT, L"2"));
    Watcher watcher;
    p->RegisterWatcher(&watcher);

    // Program 5 is not the current one, so nobody needs to redraw, but what gets saved has
    // changed.
    setValue(*p, int32_t{9}, 0, 5);

    EXPECT_TRUE(watcher.updates.empty());
    EXPECT_TRUE(manager.updates.empty());
    EXPECT_TRUE(manager.isModified());
    EXPECT_EQ(p->value(0, 5), 9);
    EXPECT_EQ(p->value(0, 0), 2);
    EXPECT_EQ(p->value(0, 6), 2);
}

TEST_F(PatchMemory, EveryProgramStartsAtTheDefault)
{
    auto p = std::make_unique<FloatParameter>(nullptr, describe(DT_FLOAT, L"0.25"));
    p->setIgnoreProgramChange(false);
    // Memory about to be read from a file must not hold indeterminate bytes either.
    p->InitializePatchMemory(false);
    ASSERT_EQ(p->getPatchCount(), 128);
    // The first, second, a middle and the last program stand in for all 128.
    for (int32_t patch : {0, 1, 64, 127})
        EXPECT_FLOAT_EQ(p->value(0, patch), 0.25f);
}

TEST_F(PatchMemory, ShapeFollowsPolyphonyAndProgramChangeSetting)
{
    // A polyphonic parameter keeps 128 voices for each of 128 programs; a monophonic one that
    // ignores program changes keeps a single value.
    auto poly = makeParameter<FloatParameter>(manager, describe(DT_FLOAT, L"1", L"", parameter_description::POLYPHONIC));
    EXPECT_EQ(poly->getVoiceCount(), 128);
    EXPECT_EQ(poly->getPatchCount(), 128);

    auto single = makeParameter<IntParameter>(manager, describe(DT_INT, L"4", L"", parameter_description::IGNORE_PATCH_CHANGE));
    EXPECT_EQ(single->getVoiceCount(), 1);
    EXPECT_EQ(single->getPatchCount(), 1);
}

TEST_F(PatchMemory, IgnoringProgramChangeKeepsPatchZeroBothWays)
{
    auto p = makeParameter<IntParameter>(manager, describe(DT_INT, L"0"));
    setValue(*p, int32_t{3}, 0, 0);
    setValue(*p, int32_t{8}, 0, 1);

    // Only program 0 survives the shrinking, and the change of shape costs one rebuild of the
    // engine.
    p->setIgnoreProgramChange(true);
    EXPECT_EQ(p->getPatchCount(), 1);
    EXPECT_EQ(services.rebuilds, 1);
    p->setIgnoreProgramChange(false);
    ASSERT_EQ(p->getPatchCount(), 128);
    // Growing again copies program 0 into all programs, so program 1 reads 3 and its earlier 8 is
    // lost.
    EXPECT_EQ(p->value(0, 1), 3);
    EXPECT_EQ(p->value(0, 127), 3);
}

TEST_F(PatchMemory, ProgramArgumentIsKeptByTheRawReadAndZeroedByTheTypedReads)
{
    auto p = makeParameter<IntParameter>(manager, describe(DT_INT, L"6", L"", parameter_description::IGNORE_PATCH_CHANGE));
    // The raw read takes program 3 literally, and with memory for program 0 alone it finds
    // nothing. The typed read turns the program into 0 first and returns 6.
    EXPECT_TRUE(p->GetValueImpl(FT_VALUE, 0, 3).empty());
    EXPECT_EQ(p->GetValueInt(FT_VALUE, 0, 3), 6);
}

TEST_F(PatchMemory, OutOfRangeWritesChangeNothing)
{
    auto p = makeParameter<IntParameter>(manager, describe(DT_INT, L"1"));
    setValue(*p, int32_t{5}, 1);      // a voice it does not have
    setValue(*p, int32_t{5}, -1);
    setValue(*p, int32_t{5}, 0, 128); // a program outside the memory
    // The size must match the four bytes of the value exactly. Eight bytes are not cut down and
    // two are not widened; both writes are dropped.
    const int64_t wide = 5;
    p->SetValueRaw(FT_VALUE, &wide, sizeof wide); // not the kind's size
    const int16_t narrow = 5;
    p->SetValueRaw(FT_VALUE, &narrow, sizeof narrow);

    EXPECT_EQ(p->GetValueInt(FT_VALUE), 1);
    EXPECT_EQ(services.users.head(), nullptr);
    EXPECT_FALSE(manager.isModified());
}

TEST_F(PatchMemory, CopyPatchFillsTheRangeFromTheCurrentProgram)
{
    auto p = makeParameter<IntParameter>(manager, describe(DT_INT, L"0"));
    // With no program given, this goes to the current one, program 0, which is the source of the
    // copies below.
    setValue(*p, int32_t{4});
    // The range runs backwards from 5 to 3, so it is empty and nothing is copied.
    p->CopyPatch(9, 5, 3);
    EXPECT_EQ(p->value(0, 4), 0);
    // Both ends are included, so programs 2, 3 and 4 change and 5 does not. The argument 9 does
    // not pick the source: program 9 holds 0, yet the range receives 4.
    p->CopyPatch(9, 2, 4);
    for (int32_t patch : {2, 3, 4})
        EXPECT_EQ(p->value(0, patch), 4);
    EXPECT_EQ(p->value(0, 5), 0);
}

TEST_F(PatchMemory, KindsAnswerTheirFieldDatatypes)
{
    auto enumKind = makeParameter<EnumParameter>(manager, describe(DT_ENUM, L"1", L"Off,On"));
    auto text = makeParameter<TextParameter>(manager, describe(DT_TEXT));
    auto blob = makeParameter<BlobParameter>(manager, describe(DT_BLOB));
    auto number = makeParameter<FloatParameter>(manager, describe(DT_FLOAT));

    EXPECT_EQ(enumKind->GetDatatype(FT_VALUE), DT_INT);
    EXPECT_EQ(enumKind->GetDatatype(FT_DEFAULT), DT_INT);
    EXPECT_EQ(enumKind->GetDatatype(FT_ENUM_LIST), DT_TEXT);
    EXPECT_EQ(enumKind->GetDatatype(FT_RANGE_MINIMUM), -1);
    // Range and file-extension fields answer with the kind's own value type where that kind has
    // metadata to read them from, even for a number asked about an extension. The enum has no
    // range and the blob no metadata, so both give -1.
    EXPECT_EQ(number->GetDatatype(FT_FILE_EXTENSION), DT_FLOAT);
    EXPECT_EQ(text->GetDatatype(FT_RANGE_MAXIMUM), DT_TEXT);
    EXPECT_EQ(blob->GetDatatype(FT_ENUM_LIST), -1);
    EXPECT_EQ(number->GetDatatype(FT_HINT), DT_STRING_UTF8);
    // Field 30 is unknown to the parameter: its datatype is -1 and its value, read further down,
    // is empty.
    EXPECT_EQ(number->GetDatatype(30), -1);

    EXPECT_EQ(enumKind->GetValueString(FT_MENU_ITEMS), L"Learn=1, UnLearn, Edit...");
    EXPECT_TRUE(text->GetValueImpl(FT_MENU_ITEMS).empty());
    EXPECT_TRUE(blob->GetValueImpl(FT_MENU_ITEMS).empty());
    EXPECT_EQ(enumKind->GetValueInt(FT_MENU_SELECTION), -1);
    EXPECT_EQ(enumKind->GetValueString(FT_ENUM_LIST), L"Off,On");
    EXPECT_TRUE(number->GetValueImpl(30).empty());
}

TEST_F(PatchMemory, NormalisedValuesMapThroughTheRange)
{
    // The range "0,10" scales 0.25 to 2.5, which rounds up to 3, and 0.04 to 0.4, which rounds
    // down to 0. In the other direction 4 becomes 0.4.
    auto p = makeParameter<IntParameter>(manager, describe(DT_INT, L"0", L"0,10"));
    const struct
    {
        float normalised;
        int32_t value;
    } cases[] = {{0.25f, 3}, {0.5f, 5}, {0.04f, 0}, {1.0f, 10}};
    for (const auto& c : cases)
    {
        p->SetValueRaw(FT_NORMALIZED, &c.normalised, sizeof c.normalised);
        EXPECT_EQ(p->GetValueInt(FT_VALUE), c.value) << c.normalised;
    }
    setValue(*p, int32_t{4});
    EXPECT_FLOAT_EQ(static_cast<float>(p->GetValueReal(FT_NORMALIZED)), 0.4f);

    auto onOff = makeParameter<BoolParameter>(manager, describe(DT_BOOL));
    // For a bool the halfway point 0.5 already counts as on.
    onOff->setValueNormalised(0.5f, false);
    EXPECT_EQ(onOff->GetValueInt(FT_VALUE), 1);
}

TEST_F(PatchMemory, MetadataFieldsAreWrittenAndTold)
{
    auto p = makeParameter<FloatParameter>(manager, describe(DT_FLOAT));
    const float maximum = 20.0f;
    p->SetValueRaw(FT_RANGE_MAXIMUM, &maximum, sizeof maximum);
    EXPECT_FLOAT_EQ(p->metaData().getRangeMaximum(), 20.0f);
    EXPECT_FLOAT_EQ(static_cast<float>(p->GetValueReal(FT_RANGE_MAXIMUM)), 20.0f);
    EXPECT_EQ(manager.count(FT_RANGE_MAXIMUM), 2); // the view refresh and the write itself

    const float value = 2.5f;
    p->SetValueRaw(FT_DEFAULT, &value, sizeof value);
    EXPECT_FLOAT_EQ(p->defaultValue(), 2.5f);
    // setDefault parses text, whereas the raw write above takes the bytes of a float; both end in
    // the same default.
    p->setDefault(L"1.5");
    EXPECT_FLOAT_EQ(static_cast<float>(p->GetValueReal(FT_DEFAULT)), 1.5f);
}

TEST_F(PatchMemory, WatcherMayLeaveWhileTheWalkRuns)
{
    auto p = makeParameter<IntParameter>(manager, describe(DT_INT));
    // On its first call this watcher removes itself and `second`, which is next in line, while the
    // parameter is still walking its list.
    struct Leaving final : IPluginGui
    {
        PatchParameter_base* parameter = nullptr;
        IPluginGui* alsoRemove = nullptr;
        int calls = 0;
        void OnParamUpdateFromHost(int32_t, int32_t, int32_t, const void*, int32_t) override
        {
            ++calls;
            parameter->UnRegisterWatcher(this);
            parameter->UnRegisterWatcher(alsoRemove);
        }
    } first;
    Watcher second, third;
    first.parameter = p.get();
    first.alsoRemove = &second;
    p->RegisterWatcher(&first);
    p->RegisterWatcher(&second);
    p->RegisterWatcher(&third);

    p->UpdateGui(FT_VALUE, 0);

    EXPECT_EQ(first.calls, 1);
    EXPECT_TRUE(second.updates.empty());
    // `third` has moved from the third place to the first by now, and it must still be reached
    // once.
    EXPECT_EQ(third.updates.size(), 1u);
}

TEST_F(PatchMemory, SettingsFieldsReadBackAndMarkTheDocument)
{
    auto p = makeParameter<IntParameter>(manager, describe(DT_INT));
    const std::wstring name = L"Cut-off";
    // The length is given in bytes, not in characters.
    p->SetValueRaw(FT_SHORT_NAME, name.data(), static_cast<int32_t>(name.size() * sizeof(wchar_t)));
    const bool on = true;
    p->SetValueRaw(FT_PRIVATE, &on, 1);
    const bool off = false;
    p->SetValueRaw(FT_STATEFUL, &off, 1);
    // Taken after the earlier settings, so the check below covers the hint alone. The hint is
    // stored even though it no longer marks the document.
    const int before = services.docModified;
    p->SetValueRaw(FT_HINT, "x", 1); // no longer stateful: no mark

    EXPECT_EQ(p->getName(), L"Cut-off");
    EXPECT_EQ(p->GetValueInt(FT_PRIVATE), 1);
    EXPECT_EQ(p->GetValueInt(FT_STATEFUL), 0);
    EXPECT_EQ(p->hint(), "x");
    EXPECT_EQ(services.docModified, before);
    EXPECT_EQ(p->GetValueInt(FT_IS_HOST_CONTROL), 0);
    // The path here is a slash followed by the short name written above.
    EXPECT_EQ(p->GetValueString(FT_FULL_PATH), L"/Cut-off");
}
