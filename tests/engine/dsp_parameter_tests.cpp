/*
 * Checks how engine parameters store values, map them to the range 0 to 1 and exchange them as
 * byte records with the GUI. Parameters are built from small XML elements, records are assembled
 * byte by byte, and results are read back raw from the patch storage. The lower layers, metadata
 * and storage, are tested before the parameters that rest on them. A recurring rule is that a
 * malformed record leaves the old value in place.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include <tinyxml.h>

#include "engine/MessageIds.h"
#include "engine/ParameterMetadata.h"
#include "engine/PatchStorage.h"
#include "engine/dsp_patch_parameter.h"
#include "foundation/my_streams.h"
#include "harness/StandInShell.h"
#include "raw_value.h"

namespace
{
using engine_test::valueOf;
using vorn::hosting::memory_input_stream;
using vorn::hosting::memory_output_stream;

// Payload bytes built field by field.
struct Bytes
{
    // Each value is appended with its own size and in the machine's byte order, without padding,
    // so the type written in a test decides the record's layout. That is why the literals carry
    // explicit casts.
    std::vector<uint8_t> data;
    template <class T>
    Bytes& operator<<(T value)
    {
        const auto* p = reinterpret_cast<const uint8_t*>(&value);
        data.insert(data.end(), p, p + sizeof value);
        return *this;
    }
};


// Builds a parameter from an XML element, choosing the class by its DataType attribute. A missing
// attribute becomes -1, and the result is null if no class exists for the number. The XML document
// lives only inside this function.
std::unique_ptr<dsp_patch_parameter_base> parameter(const char* element)
{
    TiXmlDocument document;
    document.Parse(element);
    std::unique_ptr<dsp_patch_parameter_base> result =
        dsp_patch_parameter_base::create(document.RootElement()->Attribute("DataType") ? std::atoi(document.RootElement()->Attribute("DataType")) : -1);
    if (result)
        result->Initialize(document.RootElement());
    return result;
}

// The payload starts after the record header: id and handle are not part of the bytes.
void deliver(dsp_patch_parameter_base& target, int32_t id, const Bytes& payload)
{
    memory_input_stream stream(payload.data);
    target.OnUiMsg(id, stream);
}

TEST(ParameterMetadata, EnumPositionsMapToNormalisedAndBack)
{
    MetaData_enum oversampling;
    oversampling.setEnumList(L"Off=0,2x=2,4x=4,8x=8,16x=16,32x=32");
    // The mapping goes by position in the list, not by value: 8 is entry 3 of 0 to 5, so 3 / 5 =
    // 0.6.
    EXPECT_FLOAT_EQ(oversampling.NormalisedFromValue(8), 0.6f);
    int32_t value = -1;
    // 0.55 * 5 = 2.75 rounds to entry 3, whose value is 8.
    EXPECT_TRUE(oversampling.ValueFromNormalised(0.55f, value, true));
    EXPECT_EQ(value, 8);
    EXPECT_FLOAT_EQ(oversampling.NormalisedFromValue(3), 0.0f); // not in the list

    MetaData_enum spaced;
    spaced.setEnumList(L"a=0,b=5,c=10");
    EXPECT_FLOAT_EQ(spaced.NormalisedFromValue(0), 0.0f);
    EXPECT_FLOAT_EQ(spaced.NormalisedFromValue(5), 0.5f);
    EXPECT_FLOAT_EQ(spaced.NormalisedFromValue(10), 1.0f);
    // 0.3 * 2 = 0.6 rounds up to entry 1, the value 5. Cutting off the fraction would give entry
    // 0.
    EXPECT_TRUE(spaced.ValueFromNormalised(0.3f, value, true));
    EXPECT_EQ(value, 5);
}

// With equal bounds the usual formula would divide by zero. A value above the bound counts as 1
// and any other as 0, while normal ranges are clamped, so 12 in 0 to 10 gives 1.
TEST(ParameterMetadata, EmptyRangeNormalisesByComparison)
{
    EXPECT_FLOAT_EQ(RangedToNormalised(5.0, 3.0, 3.0), 1.0f);
    EXPECT_FLOAT_EQ(RangedToNormalised(3.0, 3.0, 3.0), 0.0f);
    EXPECT_FLOAT_EQ(RangedToNormalised(1.0, 3.0, 3.0), 0.0f);
    EXPECT_FLOAT_EQ(RangedToNormalised(12.0, 0.0, 10.0), 1.0f);
    EXPECT_FLOAT_EQ(RangedToNormalised(2.5, 0.0, 10.0), 0.25f);
}

TEST(PatchStorage, FixedSizeReportsChangesAndIgnoresOtherSlots)
{
    PatchStorageFixedSize storage(1, 4);
    const int32_t a = 7;
    const int32_t b = 8;
    storage.SetValue(RawView(&a, 4), 0); // the array starts unset: the owner writes a default first
    // The return value tells whether the slot changed, so writing 7 again gives false. An index
    // outside the single slot also gives false and must not write.
    EXPECT_FALSE(storage.SetValue(RawView(&a, 4), 0));
    EXPECT_TRUE(storage.SetValue(RawView(&b, 4), 0));
    EXPECT_FALSE(storage.SetValue(RawView(&a, 4), 1));
    EXPECT_FALSE(storage.SetValue(RawView(&a, 4), -1));

    storage.setPatchCount(128);
    // The new slots take over the value already stored, so the last of 128 reads 8 like the first.
    EXPECT_EQ(valueOf<int32_t>(storage.GetValueRaw(127)), 8);
}

TEST(PatchStorage, VariableSizeChangeRules)
{
    PatchStorageVariableSize storage(1);
    // A new slot is already empty, so an empty value is no change.
    EXPECT_FALSE(storage.SetValue(RawView("", 0), 0));
    EXPECT_TRUE(storage.SetValue(RawView("abc", 3), 0));
    EXPECT_FALSE(storage.SetValue(RawView("abc", 3), 0));
    EXPECT_TRUE(storage.SetValue(RawView("abcd", 4), 0));
    // Slot indexes are checked like the fixed form.
    EXPECT_FALSE(storage.SetValue(RawView("x", 1), 1));
    EXPECT_FALSE(storage.SetValue(RawView("x", 1), -3));

    Bytes twelve;
    // In a stream the value is preceded by its length: 12 announces the three integers that
    // follow.
    twelve << int32_t{12} << int32_t{1} << int32_t{2} << int32_t{3};
    memory_input_stream first(twelve.data);
    EXPECT_TRUE(storage.SetValue(first, 0));
    memory_input_stream second(twelve.data);
    // Unlike the view form above, reading from a stream reports a change even when the same bytes
    // arrive again.
    EXPECT_TRUE(storage.SetValue(second, 0));
    // The length prefix is consumed and not stored.
    EXPECT_EQ(storage.GetValueRaw(0).size(), 12u);
}

TEST(PatchStorage, VariableSizeRefusesImpossibleLengths)
{
    // The declared length is checked against what the stream still holds: 64 bytes are announced
    // with only 4 there. Without that check a huge or negative length would reach the allocation
    // or the copy.
    const struct
    {
        const char* what;
        int32_t length;
        size_t bytesFollowing;
    } cases[] = {{"negative", -4, 4}, {"past the payload", 64, 4}, {"huge", 0x7fffffff, 2}};
    for (const auto& c : cases)
    {
        PatchStorageVariableSize storage(1);
        storage.SetValue(RawView("keep", 4), 0);
        Bytes payload;
        payload << c.length;
        for (size_t i = 0; i < c.bytesFollowing; ++i)
            payload << uint8_t{'z'};
        memory_input_stream stream(payload.data);
        EXPECT_FALSE(storage.SetValue(stream, 0)) << c.what;
        // A refused record must leave the earlier value whole, neither emptied nor partly
        // overwritten.
        const RawView kept = storage.GetValueRaw(0);
        ASSERT_EQ(kept.size(), 4u) << c.what;
        EXPECT_EQ(std::memcmp(kept.data(), "keep", 4), 0) << c.what;
    }
}

TEST(DspParameter, ClassIdsMakeTheTypedParameters)
{
    // The size is given only for the fixed types; the variable ones have 0 here because it isn't
    // compared.
    const struct
    {
        int32_t classId;
        bool variable;
        int32_t size;
    } cases[] = {{19, true, 0}, {20, true, 0}, {21, false, 4}, {22, false, 4},
                 {23, false, 1}, {24, false, 4}, {28, true, 0}, {30, true, 0}};
    for (const auto& c : cases)
    {
        auto made = dsp_patch_parameter_base::create(c.classId);
        ASSERT_NE(made, nullptr) << c.classId;
        EXPECT_EQ(made->typeIsVariableSize(), c.variable) << c.classId;
        if (!c.variable)
        {
            EXPECT_EQ(made->typeSize(), c.size) << c.classId;
        }
    }
    // A number without a class yields null, which callers have to check before use.
    EXPECT_EQ(dsp_patch_parameter_base::create(25), nullptr);
}

TEST(DspParameter, InvertedIntRangeFollowsTheSourceOfAutomation)
{
    // The minimum 10 lies above the maximum 0. With flags 0 the position runs from the lower bound
    // to the upper, so 0.0 gives 0; with flags 1 it runs from minimum to maximum, so 0.0 gives 10.
    auto p = parameter("<Parameter DataType=\"24\" RangeMinimum=\"10\" RangeMaximum=\"0\"/>");
    const struct
    {
        float normalised;
        int32_t flags;
        int32_t expected;
    } cases[] = {{0.0f, 0, 0}, {1.0f, 0, 10}, {0.0f, 1, 10}, {1.0f, 1, 0}};
    for (const auto& c : cases)
    {
        p->vst_automate(0, 0, c.normalised, c.flags);
        EXPECT_EQ(valueOf<int32_t>(p->GetValueRaw2(0, 0)), c.expected) << c.normalised << " flags " << c.flags;
    }

    // The last case left the value at 0. The host's 0.0 would make it 10, so a value still at 0
    // shows that the call was ignored.
    p->SetGrabbed(true);
    p->vst_automate(0, 0, 0.0f, 1); // host: ignored while grabbed
    EXPECT_EQ(valueOf<int32_t>(p->GetValueRaw2(0, 0)), 0);
    p->vst_automate(0, 0, 1.0f, 0); // MIDI still applies
    EXPECT_EQ(valueOf<int32_t>(p->GetValueRaw2(0, 0)), 10);
}

TEST(DspParameter, EmptyRangeNormalisesAboveTheBoundToOne)
{
    auto f = parameter("<Parameter DataType=\"22\" RangeMinimum=\"3\" RangeMaximum=\"3\"><patch-list><s>4</s></patch-list></Parameter>");
    // The stored 4 lies above the single bound 3, so it normalises to 1. Automation then yields 3,
    // which is not above the bound, and the result drops to 0.
    EXPECT_FLOAT_EQ(f->GetValueNormalised(0), 1.0f);
    f->vst_automate(0, 0, 0.25f, 0);
    EXPECT_FLOAT_EQ(valueOf<float>(f->GetValueRaw2(0, 0)), 3.0f);
    EXPECT_FLOAT_EQ(f->GetValueNormalised(0), 0.0f);

    auto i = parameter("<Parameter DataType=\"24\" RangeMinimum=\"5\" RangeMaximum=\"5\"><patch-list><s>6</s></patch-list></Parameter>");
    EXPECT_FLOAT_EQ(i->GetValueNormalised(0), 1.0f);
}

TEST(DspParameter, ReportListsDirtySlotsInOrderAndResumesACutReport)
{
    engine_test::StandInShell shell;
    auto p = parameter("<Parameter DataType=\"22\" Handle=\"9\" isPolyphonic=\"1\" VoiceCount=\"128\"/>");
    p->setShell(&shell);
    // The slots are changed out of order, so the ascending order in the report can't come from the
    // order of the writes.
    for (int32_t slot : {7, 0, 5})
    {
        const float value = static_cast<float>(slot) + 0.5f;
        p->vst_automate2(0, slot, RawView(&value, sizeof value), 2); // from inside the engine
    }
    const int32_t length = p->queryQueMessageLength(0);
    // The length counts one leading byte, a slot number and a float for each changed slot, and a
    // closing -1: 1 + 3 * 8 + 4 = 29. The 12 header bytes are not included.
    EXPECT_EQ(length, 5 + 3 * 8);

    std::vector<uint8_t> buffer(64);
    memory_output_stream out(buffer);
    p->getQueMessage(out, length);
    Bytes expected;
    // The header holds the parameter's handle, the message id and the length of what follows.
    expected << int32_t{9} << engine_messages::parameterChange << length << uint8_t{0};
    for (int32_t slot : {0, 5, 7})
        expected << slot << (static_cast<float>(slot) + 0.5f);
    expected << int32_t{-1};
    // The buffer is larger than the report, so it is cut to the bytes written before the two are
    // compared.
    buffer.resize(out.position());
    EXPECT_EQ(buffer, expected.data);
    // A complete report clears the dirty marks, otherwise the same values would be sent again.
    EXPECT_FALSE(p->changedInEngine());

    // Cut after the first entry: the rest stays dirty for the next report.
    for (int32_t slot : {0, 5, 7})
    {
        const float value = static_cast<float>(slot) + 1.5f;
        p->vst_automate2(0, slot, RawView(&value, sizeof value), 2);
    }
    std::vector<uint8_t> small(64);
    memory_output_stream cut(small);
    // 17 bytes are room for the leading byte, one entry and the terminator. Slot 0 goes out and is
    // marked as sent, while 5 and 7 must stay marked or their changes would be lost to the GUI.
    p->getQueMessage(cut, 5 + 8 + 4);
    EXPECT_FALSE(p->isSlotDirty(0));
    EXPECT_TRUE(p->isSlotDirty(5));
    EXPECT_TRUE(p->isSlotDirty(7));
    EXPECT_TRUE(p->changedInEngine());
    int32_t terminator = 0;
    // The terminator follows the 12-byte header, the leading byte and the single 8-byte entry, so
    // it stands at byte 21.
    std::memcpy(&terminator, small.data() + 12 + 1 + 8, 4);
    EXPECT_EQ(terminator, -1);
    // The cut record declares exactly the bytes it carries, so the next record lines up.
    int32_t declared = 0;
    std::memcpy(&declared, small.data() + 8, 4);
    EXPECT_EQ(static_cast<size_t>(declared) + 12, cut.position());

    // The next report carries the rest.
    std::vector<uint8_t> rest(64);
    memory_output_stream next(rest);
    p->getQueMessage(next, p->queryQueMessageLength(0));
    std::memcpy(&declared, rest.data() + 8, 4);
    // Two entries are left: 5 + 2 * 8 = 21 bytes.
    EXPECT_EQ(declared, 5 + 2 * 8);
    EXPECT_EQ(static_cast<size_t>(declared) + 12, next.position());
    EXPECT_FALSE(p->changedInEngine());
}

TEST(DspParameter, GuiMessagesStoreValuesAndDropBadRecordsWhole)
{
    auto p = parameter("<Parameter DataType=\"22\"><patch-list><s>1</s></patch-list></Parameter>");
    deliver(*p, engine_messages::parameterChange, Bytes{} << 2.5f);
    EXPECT_FLOAT_EQ(valueOf<float>(p->GetValueRaw2(0, 0)), 2.5f);
    // Two bytes are too few for a float, so the record is dropped and 2.5 stays.
    deliver(*p, engine_messages::parameterChange, Bytes{} << uint8_t{1} << uint8_t{2}); // short
    EXPECT_FLOAT_EQ(valueOf<float>(p->GetValueRaw2(0, 0)), 2.5f);

    // The record carries the new minimum and maximum. With 0 to 20 in force, 0.5 gives 10.
    deliver(*p, engine_messages::metadata, Bytes{} << 0.0f << 20.0f);
    p->vst_automate(0, 0, 0.5f, 1);
    EXPECT_FLOAT_EQ(valueOf<float>(p->GetValueRaw2(0, 0)), 10.0f);
    deliver(*p, engine_messages::metadata, Bytes{} << 1.0f); // half a range: refused
    // The range is still 0 to 20, as 10 / 20 = 0.5. Had the lone minimum of 1 been taken, the
    // result would differ.
    EXPECT_FLOAT_EQ(p->GetValueNormalised(0), 0.5f);

    // Text arrives as a character count followed by one 32-bit integer for each character.
    deliver(*p, engine_messages::controllerSysex, Bytes{} << int32_t{2} << int32_t{'F'} << int32_t{'0'});
    EXPECT_EQ(p->sysexText(), L"F0");
    deliver(*p, engine_messages::controllerSysex, Bytes{} << int32_t{-1});
    // Nine characters are announced but only one follows, so the text stays F0, as it does after
    // the negative count before.
    deliver(*p, engine_messages::controllerSysex, Bytes{} << int32_t{9} << int32_t{'x'});
    EXPECT_EQ(p->sysexText(), L"F0");

    deliver(*p, engine_messages::controllerId, Bytes{} << int32_t{0x02000007});
    EXPECT_EQ(p->controllerId(), 0x02000007);

    auto text = parameter("<Parameter DataType=\"30\"><patch-list><s>old</s></patch-list></Parameter>");
    deliver(*text, engine_messages::parameterChange, Bytes{} << int32_t{-2} << int32_t{'n'});
    // The negative length is refused and the three characters of the old text remain.
    EXPECT_EQ(text->GetValueRaw2(0, 0).size(), 3u * sizeof(wchar_t));
}

TEST(DspParameter, PerVoiceRecordsSkipSlotsOutsideTheStorage)
{
    auto p = parameter("<Parameter DataType=\"22\" isPolyphonic=\"1\" VoiceCount=\"128\"/>");
    // Only -1 ends the list. Slots 200 and -5 are skipped along with their values, so the reader
    // stays aligned and still reaches slot 3.
    deliver(*p, engine_messages::parameterChange,
            Bytes{} << int32_t{200} << 9.0f << int32_t{-5} << 9.0f << int32_t{3} << 4.0f << int32_t{-1});
    EXPECT_FLOAT_EQ(valueOf<float>(p->GetValueRaw2(0, 3)), 4.0f);
    // Slot 200 must not be clamped to the last one, 127.
    EXPECT_FLOAT_EQ(valueOf<float>(p->GetValueRaw2(0, 127)), 0.0f);
}

// Each bad record begins with a complete entry for slot 3. That slot must stay at 0 too, so the
// whole record has to be checked before the first value is written.
TEST(DspParameter, APerVoiceRecordCutShortChangesNoSlot)
{
    auto p = parameter("<Parameter DataType=\"22\" isPolyphonic=\"1\" VoiceCount=\"128\"/>");
    const Bytes cases[] = {
        Bytes{} << int32_t{3} << 4.0f << int32_t{5} << uint8_t{1} << uint8_t{2}, // the last value cut
        Bytes{} << int32_t{3} << 4.0f << int32_t{5} << 6.0f,                   // no terminator
        Bytes{} << int32_t{3} << 4.0f << uint8_t{5},                           // the next slot cut
    };
    for (const Bytes& record : cases)
    {
        deliver(*p, engine_messages::parameterChange, record);
        EXPECT_FLOAT_EQ(valueOf<float>(p->GetValueRaw2(0, 3)), 0.0f);
        EXPECT_FLOAT_EQ(valueOf<float>(p->GetValueRaw2(0, 5)), 0.0f);
    }
    // The same two entries with their terminator are accepted, which shows that the earlier
    // records failed only because they were cut.
    deliver(*p, engine_messages::parameterChange, Bytes{} << int32_t{3} << 4.0f << int32_t{5} << 6.0f << int32_t{-1});
    EXPECT_FLOAT_EQ(valueOf<float>(p->GetValueRaw2(0, 3)), 4.0f);
    EXPECT_FLOAT_EQ(valueOf<float>(p->GetValueRaw2(0, 5)), 6.0f);
}

TEST(DspParameter, PolyphonyFromTheGuiRestartsTheEngine)
{
    engine_test::StandInShell shell;
    auto p = parameter("<Parameter DataType=\"24\" HostControl=\"21\" RangeMaximum=\"128\"><patch-list><s>8</s></patch-list></Parameter>");
    p->setShell(&shell);
    // The hook alone, with the value still at 8, asks for no restart. The message that brings 16
    // asks for exactly one.
    p->OnValueChangedFromGUI(0, true);
    EXPECT_EQ(shell.restartRequests, 0);
    deliver(*p, engine_messages::parameterChange, Bytes{} << int32_t{16});
    EXPECT_EQ(shell.restartRequests, 1);
}
} // namespace

namespace
{
struct CountingExtension : MetaData_filename8
{
    void OnMetaDataChanged() override { ++changes; }
    int changes = 0;
};

struct CountingEnum : MetaData_enum
{
    void OnMetaDataChanged() override { ++changes; }
    int changes = 0;
};

TEST(ParameterMetadata, ChangeHooksAndRawFieldSizes)
{
    CountingEnum list;
    list.setEnumList(L"a,b");
    // Setting an equal enum list again does not call the hook, so the count stays at 1.
    list.setEnumList(L"a,b");
    EXPECT_EQ(list.changes, 1);
    // The three characters of the list take 12 bytes, which means a wchar_t of 4 bytes and no
    // terminator in the raw value.
    EXPECT_EQ(list.GetValueRaw(ParameterFieldId::EnumList).size(), 12u);

    CountingExtension extension;
    extension.SetValueRaw(ParameterFieldId::FileExtension, RawView("wav;x", 5));
    extension.SetValueRaw(ParameterFieldId::FileExtension, RawView("wav;x", 5));
    // The file extension calls the hook on each set, even when the text is equal.
    EXPECT_EQ(extension.changes, 2);
    // This type keeps narrow text, so five characters are five bytes; the wide type below needs 5
    // * 4 = 20.
    EXPECT_EQ(extension.GetValueRaw(ParameterFieldId::FileExtension).size(), 5u);
    // A field this type doesn't hold reads as empty.
    EXPECT_TRUE(extension.GetValueRaw(ParameterFieldId::EnumList).empty());

    MetaData_filename wide;
    wide.SetValueRaw(ParameterFieldId::FileExtension, RawView(L"abcde", 5 * sizeof(wchar_t)));
    EXPECT_EQ(wide.GetValueRaw(ParameterFieldId::FileExtension).size(), 20u);
}
} // namespace
