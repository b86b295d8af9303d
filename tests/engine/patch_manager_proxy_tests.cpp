// The parameter set a container inside an oversampler uses when it has none:
// the one around the oversampler, reached at outer times.

#include "engine/DspPatchManager.h"
#include "engine/DspPatchManagerProxy.h"
#include "engine/ug_container.h"
#include "engine/ug_oversampler.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// The outer set, keeping the times MIDI and automation reach it at.
class RecordingManager : public DspPatchManager
{
public:
    using DspPatchManager::DspPatchManager;
    void OnMidi(ug_container*, int64_t timestamp, const uint8_t*, int32_t, bool) override { times.push_back(timestamp); }
    void vst_Automation(ug_container* container, int64_t timestamp, int32_t, float, bool, bool) override
    {
        times.push_back(timestamp);
        containers.push_back(container);
    }
    std::vector<int64_t> times;
    std::vector<ug_container*> containers;
};
} // namespace

TEST(PatchManagerProxy, ForwardsMidiAndAutomationAtTheOuterTime)
{
    ug_container outer;
    auto* manager = new RecordingManager(&outer);
    outer.setPatchManager(manager);
    ug_oversampler oversampler;
    oversampler.parent_container = &outer;
    oversampler.factor = 4;
    oversampler.timeOffset = 7;
    DspPatchManagerProxy proxy(nullptr, &oversampler);

    const uint8_t controlChange[3] = {0xB0, 7, 100};
    // Every inner time of one group of four is one outer time, rounding toward zero.
    for (int64_t phase = 0; phase < 4; ++phase)
        proxy.OnMidi(nullptr, 7 + 4 * 25 + phase, controlChange, 3, false);
    ug_container inner;
    proxy.vst_Automation(&inner, 7 + 4 * 30 + 3, 0x13000000, 0.5f, true, true);
    EXPECT_EQ(manager->times, (std::vector<int64_t>{25, 25, 25, 25, 30}));
    EXPECT_EQ(manager->containers, std::vector<ug_container*>{&inner}) << "the same container";

    EXPECT_EQ(proxy.createPatchParameter(22), nullptr);
    EXPECT_EQ(proxy.Container(), nullptr);
    EXPECT_EQ(proxy.getMidiChannel(), 0);
    std::string text = "unchanged";
    proxy.getPresetState(text, true);
    EXPECT_EQ(text, "unchanged");
}
