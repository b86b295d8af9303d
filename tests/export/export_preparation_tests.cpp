/*
 * Checks preExport(), the step that readies a document before its plug-in is written. It looks for
 * a container that takes part in the export, fills in the plug-in's identity when the file name is
 * still empty, and numbers parameters that have no number yet. The tests build containers with
 * chosen pins, take a snapshot of the identity fields, run the step and compare. They also watch
 * the modified mark, which should be set only when something really changed.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "export/ExportPreparation.h"
#include "foundation/conversion.h"
#include "parameters/patch_manager_fixture.h"

namespace
{
class ExportPreparation : public PatchManagerTest
{
protected:
    // Registers a module kind with a MIDI output, which exported() needs as a source when it gives
    // a container a MIDI input.
    ExportPreparation() { codeKind(factory, L"Keys", 0, {pin(L"MIDI Out", DR_OUT, DT_MIDI)}); }

    /// A container named "Synth" with that many audio outputs and, when asked, a MIDI input.
    CContainer* exported(int audioOutputs, bool midiIn)
    {
        auto* c = add<CContainer>(L"Container");
        c->SetName(L"Synth");
        // Each wire to the spare plug of the inner IO module creates one more output on the
        // container, and the next round asks for the new spare plug.
        for (int i = 0; i < audioOutputs; ++i)
            wire(pinNamed(add(L"Gain", c), L"Out"), c->GetIoModule(DR_IN)->GetSparePlug(), c);
        // Keys is added outside the container, so the wire comes in through the container's own
        // spare plug.
        if (midiIn)
            wire(pinNamed(add(L"Keys"), L"MIDI Out"), c->GetSparePlug());
        // Confirms the pins before a test relies on them: with two outputs, plug 1 must exist and
        // plug 2 must not.
        EXPECT_EQ(c->GetPlug(DR_OUT, DT_AUDIO, audioOutputs - 1) != nullptr, audioOutputs > 0);
        EXPECT_EQ(c->GetPlug(DR_OUT, DT_AUDIO, audioOutputs), nullptr);
        EXPECT_EQ(c->GetPlug(DR_IN, DT_MIDI, 0) != nullptr, midiIn);
        return c;
    }

    /// An exported parameter of a module inside the container, without a plug-in number yet.
    PatchParameter_base* parameterIn(CContainer* c) { return registered(add(L"Gain", c), 0, DT_FLOAT, L"Cutoff"); }

    // A snapshot of the fields the first export fills in. The defaulted comparison covers each
    // member, so a change to one of them is enough to fail a check.
    struct Identity
    {
        std::wstring name, product, code;
        int32_t flags;
        bool mono;
        std::string processor, controller;
        bool operator==(const Identity&) const = default;
    };
    Identity identity() const
    {
        // Values are matched to members by position, so the order here must follow the declaration
        // above.
        return {doc.vst_dll_name, doc.vst_product, doc.vst_4char_id, doc.vst_flags, doc.vst_mono_use_ok,
                doc.vst_processor_id, doc.vst_controller_id};
    }
};

// The length of 38 is 32 hex digits, 4 hyphens and 2 braces. Lower-case digits are refused.
bool isClassId(const std::string& id)
{
    static const std::regex form("\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}");
    return id.size() == 38 && std::regex_match(id, form);
}
} // namespace

TEST_F(ExportPreparation, WithoutAnExportingContainerNothingChanges)
{
    // This parameter belongs to a module outside the muted container; -1 is what it reads while it
    // has no number.
    PatchParameter_base* cutoff = registered(add(L"Gain"), 0, DT_FLOAT, L"Cutoff");
    exported(2, true)->SetMute(true);
    const Identity before = identity();
    doc.SetModified(false);
    preExport(&doc);
    EXPECT_EQ(identity(), before);
    EXPECT_EQ(cutoff->vstParameterNumber(), -1);
    EXPECT_FALSE(doc.IsModified());
}

TEST_F(ExportPreparation, TheFirstExportGivesTheIdentity)
{
    CContainer* c = exported(1, false);
    PatchParameter_base* cutoff = parameterIn(c);
    doc.SetModified(false);
    preExport(&doc);

    EXPECT_EQ(doc.vst_dll_name, L"Synth");
    EXPECT_EQ(doc.vst_product, L"Synth");
    ASSERT_EQ(doc.vst_4char_id.size(), 4u);
    // The limit of 128 is needed because iswalnum can also accept letters outside ASCII, depending
    // on the locale.
    for (wchar_t ch : doc.vst_4char_id)
        EXPECT_TRUE(std::iswalnum(ch) && ch < 128) << WStringToUtf8(doc.vst_4char_id);
    EXPECT_TRUE(isClassId(doc.vst_processor_id)) << doc.vst_processor_id;
    EXPECT_TRUE(isClassId(doc.vst_controller_id)) << doc.vst_controller_id;
    EXPECT_NE(doc.vst_processor_id, doc.vst_controller_id);
    EXPECT_NE(cutoff->vstParameterNumber(), -1);
    EXPECT_TRUE(doc.IsModified());
}

TEST_F(ExportPreparation, OptionBitsComeFromTheContainersPins)
{
    struct Case
    {
        int outputs;
        bool midiIn;
        int32_t flagsBefore;
        int32_t flags;
        bool mono;
    };
    // A MIDI input adds 1 and two or more outputs add 2, while bits already set are kept: 0x10
    // with both becomes 0x13. Mono use is switched on only in the case with two outputs and no
    // MIDI.
    for (Case c : {Case{1, true, 0, 1, false}, Case{2, false, 0, 2, true}, Case{3, true, 0, 3, false},
                   Case{1, false, 0x10, 0x10, false}, Case{2, true, 0x10, 0x13, false}})
    {
        SCOPED_TRACE(testing::Message() << c.outputs << " outputs, MIDI " << c.midiIn << ", flags " << c.flagsBefore);
        if (CContainer* previous = doc.GetFirstContainer())
            previous->SetMute(true); // a muted container takes no part in export
        // An empty name makes each round count as a first export; otherwise the options would be
        // left alone.
        doc.vst_dll_name.clear();
        doc.vst_flags = c.flagsBefore;
        doc.vst_mono_use_ok = false;
        exported(c.outputs, c.midiIn);
        preExport(&doc);
        EXPECT_EQ(doc.vst_flags, c.flags);
        EXPECT_EQ(doc.vst_mono_use_ok, c.mono);
    }
}

TEST_F(ExportPreparation, LaterExportsOnlyNumberNewParameters)
{
    CContainer* c = exported(2, true);
    doc.vst_dll_name = L"Old Name"; // exported before, its code lost: the name check comes first
    doc.vst_product = L"Old Product";
    doc.vst_processor_id = "{00000000-0000-0000-0000-000000000001}";
    PatchParameter_base* cutoff = parameterIn(c);
    // Taken with the code still empty, so the comparison also shows that no new code is made up
    // for a document that already has a name.
    const Identity before = identity();

    preExport(&doc);
    EXPECT_EQ(identity(), before);
    EXPECT_EQ(doc.vst_4char_id, L"");
    const int32_t number = cutoff->vstParameterNumber();
    EXPECT_NE(number, -1);

    doc.SetModified(false); // the new number itself is an edit of the parameter
    preExport(&doc);
    // A number, once given, must stay the same on later exports.
    EXPECT_EQ(cutoff->vstParameterNumber(), number);
    EXPECT_EQ(identity(), before);
    EXPECT_FALSE(doc.IsModified());
}

TEST_F(ExportPreparation, AnEmptyNameWithACodeKeepsTheCodeAndTheIds)
{
    exported(1, true);
    doc.vst_4char_id = L"Ab12";
    doc.vst_processor_id = "{00000000-0000-0000-0000-000000000001}";
    doc.vst_controller_id = "{00000000-0000-0000-0000-000000000002}";
    doc.SetModified(false);
    preExport(&doc);
    EXPECT_EQ(doc.vst_dll_name, L"Synth");
    EXPECT_EQ(doc.vst_product, L"Synth");
    // The options are still worked out from the pins here: one output and a MIDI input give 1.
    // Only the code and the ids are kept.
    EXPECT_EQ(doc.vst_flags, 1);
    EXPECT_EQ(doc.vst_4char_id, L"Ab12");
    EXPECT_EQ(doc.vst_processor_id, "{00000000-0000-0000-0000-000000000001}");
    EXPECT_EQ(doc.vst_controller_id, "{00000000-0000-0000-0000-000000000002}");
    EXPECT_TRUE(doc.IsModified());
}

TEST_F(ExportPreparation, NewClassIdsDifferFromEachOtherAndFromTheLastOnes)
{
    reGenerateUUID(&doc);
    const std::string processor = doc.vst_processor_id;
    const std::string controller = doc.vst_controller_id;
    reGenerateUUID(&doc);
    EXPECT_NE(doc.vst_processor_id, doc.vst_controller_id);
    EXPECT_NE(doc.vst_processor_id, processor);
    EXPECT_NE(doc.vst_controller_id, controller);
    EXPECT_TRUE(isClassId(doc.vst_processor_id) && isClassId(doc.vst_controller_id));
}
