/*
 * Runs one parameter as two live objects, an editor one and its twin in an engine built from a
 * small XML document, and carries the records between them by hand. Both sides must agree on ids
 * and layout, since nothing converts the bytes on the way. The two are matched by handle 30 alone.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/DspPatchManager.h"
#include "engine/dsp_patch_parameter_base.h"
#include "engine/harness/EngineHarness.h"
#include "engine/ug_container.h"
#include "foundation/my_streams.h"
#include "parameter_test_support.h"

using namespace parameters_test;
namespace p = engine_test::patch;

namespace
{
// Gives 0 when the size is not that of an int32_t, so a value of the wrong type fails the
// comparison with 7 instead of being read past its end.
int32_t intOf(RawView raw)
{
    int32_t value = 0;
    if (raw.size() == sizeof value)
        std::memcpy(&value, raw.data(), sizeof value);
    return value;
}
} // namespace

TEST(EngineRoundTrip, EditorAndEngineParametersAgreeOnTheRecords)
{
    engine_test::EngineHarness engine;
    ASSERT_TRUE(engine.build(p::document(p::patchManager("<Parameter DataType=\"24\" Handle=\"30\"><patch-list><s>1</s></patch-list></Parameter>"))));
    engine.open();
    auto* dspManager = dynamic_cast<DspPatchManager*>(engine.root()->get_patch_manager());
    ASSERT_NE(dspManager, nullptr);
    dsp_patch_parameter_base* twin = dspManager->GetParameter(30);
    ASSERT_NE(twin, nullptr);

    TestServices services;
    RecordingManager manager;
    // makeParameter uses handle 30 unless told otherwise, which matches the handle in the document
    // above.
    auto editor = makeParameter<IntParameter>(manager, describe(DT_INT, L"1", L"0,100"));

    // Editor to engine.
    setValue(*editor, int32_t{7});
    services.service();
    for (const Record& record : services.records())
        engine.sendToEngine(record.handle, record.id, record.payload);
    EXPECT_EQ(intOf(twin->GetValueRaw2(0, 0)), 7);

    // Engine to editor.
    const int32_t automated = 42;
    twin->vst_automate2(0, 0, RawView(&automated, sizeof automated), 1);
    // The engine has to process after the change, before its records for the editor are collected.
    engine.process(96);
    int delivered = 0;
    for (const engine_test::CapturedRecord& record : engine.shell().takeGuiRecords())
    {
        if (record.handle != 30)
            continue;
        vorn::hosting::memory_input_stream stream(record.payload);
        editor->OnDspMsg(record.id, stream);
        ++delivered;
    }
    // One record in all, so the earlier edit to 7 was not returned to the editor either.
    EXPECT_EQ(delivered, 1);
    EXPECT_EQ(editor->GetValueInt(FT_VALUE), 42);
    EXPECT_TRUE(editor->isGrabbed());
    EXPECT_EQ(services.users.head(), nullptr); // not echoed back
}
