/*
 * Checks what a parameter tells the plug-in export: whether its display is normalised, which
 * decimals and step suit a range, and whether it is exported at all. The first answer depends on
 * the module, which the parameter asks about through the installed ParameterServices. The other
 * two come from the arguments and from the parameter's own kind, flags and host control.
 */
#include <gtest/gtest.h>

#include "parameter_test_support.h"

using namespace parameters_test;

namespace
{
// Plays the module behind the parameter. It installs itself for its lifetime and leaves no
// services installed afterwards. The fields are read on each call, so a test can change the module
// between two queries.
class SliderServices final : public ParameterServices
{
public:
    SliderServices() { installParameterServices(this); }
    ~SliderServices() override { installParameterServices(nullptr); }
    std::wstring moduleTypeId(const void*) override { return typeId; }
    bool pinDefault(const void*, const std::wstring& pin, std::wstring& text) override
    {
        // The text is filled in even when the result is false, so a caller that ignored the result
        // would take the row without a pin for normalised.
        text = appearance;
        return pin == L"Appearance" && hasPin;
    }
    std::wstring typeId = L"Slider";
    std::wstring appearance;
    bool hasPin = true;
};
} // namespace

TEST(ExportHints, SliderAppearanceDecidesNormalisedDisplay)
{
    SliderServices services;
    RecordingManager manager;
    auto p = makeParameter<FloatParameter>(manager, describe(DT_FLOAT));
    // On a slider, appearances 9 and 5 mean normalised and 7 does not. The last two rows keep the
    // 9 but change the module type or take the pin away, which shows that both are needed.
    const struct
    {
        const wchar_t* typeId;
        const wchar_t* appearance;
        bool hasPin;
        bool normalised;
    } cases[] = {{L"Slider", L"9", true, true},  {L"Slider", L"5", true, true},  {L"Slider", L"7", true, false},
                 {L"Knob", L"9", true, false},   {L"Slider", L"9", false, false}};
    for (const auto& c : cases)
    {
        services.typeId = c.typeId;
        services.appearance = c.appearance;
        services.hasPin = c.hasPin;
        EXPECT_EQ(p->WavesIsParamNormalized(), c.normalised) << c.typeId << " " << c.appearance;
    }
}

TEST(ExportHints, PrecisionFollowsTheRange)
{
    RecordingManager manager;
    auto f = makeParameter<FloatParameter>(manager, describe(DT_FLOAT));
    // Narrower ranges get more decimals, and the step is a tenth of the last decimal: -1 to 2
    // shows one decimal, 0.1, and steps by 0.01.
    const struct
    {
        float minimum, maximum;
        int32_t decimals;
        float step;
    } cases[] = {{0, 100, 0, 0.1f}, {-1, 2, 1, 0.01f}, {0, 0.5f, 2, 0.001f}, {0, 0.1f, 3, 0.0001f}};
    for (const auto& c : cases)
    {
        float step = 0;
        EXPECT_EQ(f->WavesGetPrecision(c.minimum, c.maximum, &step), c.decimals);
        EXPECT_FLOAT_EQ(step, c.step);
    }
    auto i = makeParameter<IntParameter>(manager, describe(DT_INT));
    // An integer parameter answers -1, and the step pointer may be null here.
    EXPECT_EQ(i->WavesGetPrecision(0, 100, nullptr), -1);
}

TEST(ExportHints, WhichParametersReachThePlugin)
{
    RecordingManager manager;
    auto plain = makeParameter<IntParameter>(manager, describe(DT_INT));
    EXPECT_TRUE(plain->doesExportToPlugin(EXPORT_PLUGIN_PATCH));

    auto hidden = makeParameter<IntParameter>(manager, describe(DT_INT, L"", L"", parameter_description::PRIVATE));
    EXPECT_FALSE(hidden->doesExportToPlugin(EXPORT_PLUGIN_PATCH));
    bool canAutomate = true;
    hidden->CanAutomate(&canAutomate);
    EXPECT_FALSE(canAutomate);

    auto poly = makeParameter<IntParameter>(manager, describe(DT_INT, L"", L"", parameter_description::POLYPHONIC));
    EXPECT_FALSE(poly->doesExportToPlugin(EXPORT_PLUGIN_PATCH));

    // Polyphonic like the parameter above, yet this blob with id 0 is exported.
    parameter_description blob = describe(DT_BLOB, L"", L"", parameter_description::POLYPHONIC);
    blob.id = 0;
    EXPECT_TRUE(makeParameter<BlobParameter>(manager, blob)->doesExportToPlugin(EXPORT_PLUGIN_PATCH));

    // plain was exported above and nothing but its host control changes here, so the control alone
    // decides.
    for (int32_t hostControl : {14, 23, 24})
    {
        plain->setHostControl(hostControl);
        EXPECT_FALSE(plain->doesExportToPlugin(EXPORT_PLUGIN_PATCH)) << hostControl;
    }
}
