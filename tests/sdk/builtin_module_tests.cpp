// A built-in module written to the older SDK, registered from its description
// XML and run by the engine through the older-interface wrapper: its audio,
// its sleep once its output has settled, and its messages with its GUI part.

#include "wrapper_test_support.h"

#include <gtest/gtest.h>

#include "engine/CUGLookupList.h"
#include "engine/ug_container.h"
#include "sdk/mvsdk_register.h"

namespace {

using namespace sdk_wrapper_test;
using engine_test::EngineHarness;
using engine_test::TestRecorder;
namespace p = engine_test::patch;

/// Writes a constant 0.5 and reports it as constant, so it may sleep after one block;
/// answers each GUI message by sending it back with the id plus one.
class ConstantSdkModule : public MpBase2 {
public:
    AudioOutPin out;

    // Pin numbers follow the order of the pins in the registration XML, where the output is the
    // only pin and so number 0.
    ConstantSdkModule() { initializePin(0, out); }

    vorn::ReturnCode open() override {
        setSubProcess<&ConstantSdkModule::subProcess>();
        return MpBase2::open();
    }
    // Marking the output as not streaming is what lets the wrapper sleep. The samples are still
    // written by subProcess, so the buffer holds 0.5 by then.
    void onGraphStart() noexcept override {
        MpBase2::onGraphStart();
        out.setStreaming(false);
    }
    vorn::ReturnCode receiveMessageFromGui(std::int32_t messageId, std::int32_t size, const void* data) override {
        return getHost()->sendMessageToGui(messageId + 1, size, data);
    }

private:
    void subProcess(int sampleFrames) noexcept {
        // The buffer pointer is for the whole block. When a block is processed in pieces, the
        // block position moves each piece to its own place instead of overwriting the start.
        float* target = out.getBuffer() + getBlockPosition();
        for (int i = 0; i < sampleFrames; ++i)
            target[i] = 0.5f;
    }
};

// Runs during static initialisation, before any test, so the id is already known when SetUp builds
// a patch with it.
const bool registeredConstant = mvsdk::Register<ConstantSdkModule>::withXml(R"XML(<PluginList>
    <Plugin id="Test SDK Constant" name="Constant"><Audio>
        <Pin name="Out" datatype="float" rate="audio" direction="out"/>
    </Audio></Plugin></PluginList>)XML");

// Module handles in the patch, used again to find modules, to address messages and to check which
// module replied.
constexpr int constant = 2;
constexpr int recorder = 3;

class BuiltInSdkModuleTest : public ::testing::Test {
protected:
    // The SDK services are installed before the patch is built. A failed assertion here keeps the
    // test body from running, so tests can use wrapper without a null check.
    void SetUp() override {
        installSdkServices();
        ASSERT_TRUE(registeredConstant);
        ASSERT_TRUE(engine.build(p::document(
            p::modules(p::module("Test SDK Constant", constant) + p::module("Test Recorder", recorder)) +
            p::lines(p::line(constant, 0, recorder, 0)))));
        wrapper = engine.module<ug_plugin3_v2>(constant);
        ASSERT_NE(wrapper, nullptr);
    }

    EngineHarness engine{44100.0f, 96};
    ug_plugin3_v2* wrapper = nullptr;
};

TEST_F(BuiltInSdkModuleTest, RunsThroughTheOlderWrapperAndSleepsOnceSettled) {
    EXPECT_EQ(wrapper->getModuleType(), CModuleFactory::Instance()->GetById(L"Test SDK Constant"));
    engine.open();
    for (int block = 0; block < 4; ++block)
        engine.process(96);

    // Four blocks of 96 make 384 samples. All must be 0.5 although the module falls asleep on the
    // way, so its settled output goes on being read.
    const auto& samples = engine.module<TestRecorder>(recorder)->samples;
    ASSERT_EQ(samples.size(), 384u);
    for (float sample : samples)
        ASSERT_FLOAT_EQ(sample, 0.5f);
    EXPECT_TRUE(wrapper->sleeping);
}

TEST_F(BuiltInSdkModuleTest, GuiMessagesGoBothWaysAndWakeTheModule) {
    engine.open();
    for (int block = 0; block < 4; ++block)
        engine.process(96);
    ASSERT_TRUE(wrapper->sleeping);
    // Drops whatever was sent so far, so that the single record counted below is the reply.
    engine.shell().takeGuiRecords();

    // No block is processed after this: the message itself wakes the module and the reply is ready
    // at once. Id 41 comes back as 42 with the same two bytes.
    engine.sendToEngine(constant, sdkId, sdkPayload(41, {1, 2}));
    EXPECT_FALSE(wrapper->sleeping);
    const auto records = engine.shell().takeGuiRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].handle, constant);
    EXPECT_EQ(records[0].id, sdkId);
    EXPECT_EQ(records[0].payload, sdkPayload(42, {1, 2}));
}

TEST_F(BuiltInSdkModuleTest, AClonePerVoiceHasAModuleObjectOfItsOwn) {
    CUGLookupList list;
    ug_base* clone = wrapper->Clone(list);
    auto* cloned = dynamic_cast<ug_plugin3_v2*>(clone);
    ASSERT_NE(cloned, nullptr);
    engine.root()->AddUG(clone);
    // The clone shares the module type but not the module object, so state kept in one voice's
    // module cannot leak into another's.
    EXPECT_NE(cloned->module(), wrapper->module());
    EXPECT_EQ(cloned->CloneOf(), wrapper);
    EXPECT_EQ(cloned->getModuleType(), wrapper->getModuleType());
}

}  // namespace
