// The module-file anchors: initialise_morvalent_modules(true) refers to every
// built-in module file in a fixed order. The anchors are defined here (the module
// files are not linked into the registry tests) and record their calls; the
// container's is the engine's real one and records nothing.

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "registry/ModuleAnchors.h"
#include "registry/UgDatabase.h"

namespace
{
// Views of the anchors' names, which are literals: GCC 12 at -O3 misreads a long literal made into a
// string in place as an overrun.
std::vector<std::string_view>& calls()
{
    // A static inside a function is built on first use, so the list exists whenever an anchor is
    // called, whatever the order in which the program's globals are set up. It is one list for the
    // whole test program and outlives a single test, so a test that reads it has to empty it
    // first. The anchors add to it through the reference returned here.
    static std::vector<std::string_view> list;
    return list;
}
} // namespace

// Each use expands to a complete function definition, which is why no semicolon follows it. The #
// turns the argument into a string literal, so the recorded text is exactly the function's name
// and cannot drift from it. The literal lives as long as the program, so the string_view kept in
// the list never dangles; a view of a temporary std::string would.
#define MORVALENT_TEST_ANCHOR(name) \
    void name() { calls().push_back(#name); }

// The anchors are defined at global scope, outside the unnamed namespaces around them, because the
// code that calls them is compiled separately and finds them by name when linking. Inside an
// unnamed namespace they would be private to this file and the link would fail, as it would if a
// called anchor had no definition at all. A second definition of the same name is a link error
// too, which is why ug_container has no line here. The order of these lines has no effect on the
// test; only the order of the calls is recorded.
MORVALENT_TEST_ANCHOR(mv_static_library_init_ug_denormal_detect)
MORVALENT_TEST_ANCHOR(mv_static_library_init_ug_denormal_stop)
MORVALENT_TEST_ANCHOR(mv_static_library_init_ug_filter_allpass)
MORVALENT_TEST_ANCHOR(mv_static_library_init_ug_filter_biquad)
MORVALENT_TEST_ANCHOR(mv_static_library_init_ug_filter_sv)
MORVALENT_TEST_ANCHOR(mv_static_library_init_ug_logic_decade)
MORVALENT_TEST_ANCHOR(mv_static_library_init_ug_logic_shift)
MORVALENT_TEST_ANCHOR(mv_static_library_init_ug_math_ceil)
MORVALENT_TEST_ANCHOR(mv_static_library_init_ug_math_floor)
MORVALENT_TEST_ANCHOR(mv_static_library_init_ug_test_tone)
MORVALENT_TEST_ANCHOR(mv_static_library_init_ug_logic_Bin_Count)
MORVALENT_TEST_ANCHOR(mv_static_library_init_ug_soundcard_in)
MORVALENT_TEST_ANCHOR(mv_static_library_init_ug_soundcard_out)
MORVALENT_TEST_ANCHOR(mv_static_library_init_ug_midi_out)
MORVALENT_TEST_ANCHOR(mv_static_library_init_MidiInGui)
MORVALENT_TEST_ANCHOR(mv_static_library_init_MidiToCv2)
MORVALENT_TEST_ANCHOR(mv_static_library_init_PatchPointsGui)
MORVALENT_TEST_ANCHOR(mv_static_library_init_CpuMeterGui)
MORVALENT_TEST_ANCHOR(mv_static_library_init_PatchPoints)
MORVALENT_TEST_ANCHOR(mv_static_library_init_VoiceMute)
MORVALENT_TEST_ANCHOR(mv_static_library_init_ug_adsr)
MORVALENT_TEST_ANCHOR(mv_static_library_init_ug_adder2)
MORVALENT_TEST_ANCHOR(mv_static_library_init_ug_clipper)
MORVALENT_TEST_ANCHOR(mv_static_library_init_ug_combobox)
MORVALENT_TEST_ANCHOR(mv_static_library_init_ug_comparator)
// ug_container's anchor is the engine's own (the engine library is linked for the module base).
MORVALENT_TEST_ANCHOR(mv_static_library_init_ug_cross_fade)
MORVALENT_TEST_ANCHOR(mv_static_library_init_ug_cv_midi)
MORVALENT_TEST_ANCHOR(mv_static_library_init_ug_default_setter)
MORVALENT_TEST_ANCHOR(mv_static_library_init_ug_delay)
MORVALENT_TEST_ANCHOR(mv_static_library_init_ug_feedback_delays)
MORVALENT_TEST_ANCHOR(mv_static_library_init_ug_filter_1pole)
MORVALENT_TEST_ANCHOR(mv_static_library_init_ug_filter_1pole_hp)
MORVALENT_TEST_ANCHOR(mv_static_library_init_ug_fixed_values)
MORVALENT_TEST_ANCHOR(mv_static_library_init_ug_float_to_volts)
MORVALENT_TEST_ANCHOR(mv_static_library_init_ug_generic_1_1)
MORVALENT_TEST_ANCHOR(mv_static_library_init_ug_io_mod)
MORVALENT_TEST_ANCHOR(mv_static_library_init_ug_logic_counter)
MORVALENT_TEST_ANCHOR(mv_static_library_init_StepSequencer2)
MORVALENT_TEST_ANCHOR(mv_static_library_init_StepSequencer3)
MORVALENT_TEST_ANCHOR(mv_static_library_init_ug_logic_gate)
MORVALENT_TEST_ANCHOR(mv_static_library_init_ug_logic_not)
MORVALENT_TEST_ANCHOR(mv_static_library_init_ug_math_base)
MORVALENT_TEST_ANCHOR(mv_static_library_init_ug_midi_automator)
MORVALENT_TEST_ANCHOR(mv_static_library_init_ug_midi_controllers)
MORVALENT_TEST_ANCHOR(mv_static_library_init_ug_midi_filter)
MORVALENT_TEST_ANCHOR(mv_static_library_init_ug_midi_keyboard)
MORVALENT_TEST_ANCHOR(mv_static_library_init_ug_midi_to_cv)
MORVALENT_TEST_ANCHOR(mv_static_library_init_ug_monostable)
MORVALENT_TEST_ANCHOR(mv_static_library_init_ug_multiplier)
MORVALENT_TEST_ANCHOR(mv_static_library_init_ug_oscillator2)
MORVALENT_TEST_ANCHOR(mv_static_library_init_ug_oscillator_pd)
MORVALENT_TEST_ANCHOR(mv_static_library_init_ug_pan)
MORVALENT_TEST_ANCHOR(mv_static_library_init_ug_patch_param_setter)
MORVALENT_TEST_ANCHOR(mv_static_library_init_ug_patch_param_watcher)
MORVALENT_TEST_ANCHOR(mv_static_library_init_ug_voice_host_control_fanout)
MORVALENT_TEST_ANCHOR(mv_static_library_init_ug_peak_det)
MORVALENT_TEST_ANCHOR(mv_static_library_init_ug_quantiser)
MORVALENT_TEST_ANCHOR(mv_static_library_init_ug_random)
MORVALENT_TEST_ANCHOR(mv_static_library_init_ug_sample_hold)
MORVALENT_TEST_ANCHOR(mv_static_library_init_ug_slider)
MORVALENT_TEST_ANCHOR(mv_static_library_init_ug_switch)
MORVALENT_TEST_ANCHOR(mv_static_library_init_ug_system_modules)
MORVALENT_TEST_ANCHOR(mv_static_library_init_ug_text_entry)
MORVALENT_TEST_ANCHOR(mv_static_library_init_ug_vca)
MORVALENT_TEST_ANCHOR(mv_static_library_init_ug_voice_monitor)
MORVALENT_TEST_ANCHOR(mv_static_library_init_ug_voice_splitter)
MORVALENT_TEST_ANCHOR(mv_static_library_init_ug_voltage_to_enum)
MORVALENT_TEST_ANCHOR(mv_static_library_init_ug_volts_to_float)
MORVALENT_TEST_ANCHOR(mv_static_library_init_ug_vst_in)
MORVALENT_TEST_ANCHOR(mv_static_library_init_ug_vst_out)
MORVALENT_TEST_ANCHOR(mv_static_library_init_ug_wave_player)
MORVALENT_TEST_ANCHOR(mv_static_library_init_ug_wave_recorder)
MORVALENT_TEST_ANCHOR(mv_static_library_init_DAWSampleRate)
MORVALENT_TEST_ANCHOR(mv_static_library_init_MIDI2Converter)
MORVALENT_TEST_ANCHOR(mv_static_library_init_MPEToMIDI2)
MORVALENT_TEST_ANCHOR(mv_static_library_init_Blob2Test)

namespace
{
// Covers both values of the argument: false must call none of the anchors defined above, and true
// must call each of them once, in the listed order. When a module file is added, its anchor needs
// a definition above and a row below, at the place where it is called. With the definition missing
// the program does not link; with the row missing the comparison fails because the recorded list
// is longer. The container's anchor records nothing, so this test cannot tell whether or where it
// is called.
TEST(ModuleAnchors, EveryModuleFileIsReferredToInOrder)
{
    // A factory of the test's own, so the result does not depend on what other code has done with
    // another instance.
    CModuleFactory factory;
    // Emptied before the first call, so that whatever is recorded from here on comes from this
    // test.
    calls().clear();
    // The false case runs first, while the list is still empty. After the true call the list would
    // be full and emptiness would prove nothing without clearing it again.
    factory.initialise_morvalent_modules(false);
    EXPECT_TRUE(calls().empty());

    // The same factory is used again on purpose or not, the effect is that an earlier call with
    // false must not keep a later call with true from reaching the anchors.
    factory.initialise_morvalent_modules(true);
    // The names are written out by hand instead of being gathered from the macro lines, so the
    // expected order stands on its own. An anchor that is defined above but never called would go
    // unnoticed by the compiler and the linker; its row here is what makes the test fail. There
    // are 76 rows, one for each macro line.
    const std::vector<std::string_view> expected = {
        "mv_static_library_init_ug_denormal_detect",
        "mv_static_library_init_ug_denormal_stop",
        "mv_static_library_init_ug_filter_allpass",
        "mv_static_library_init_ug_filter_biquad",
        "mv_static_library_init_ug_filter_sv",
        "mv_static_library_init_ug_logic_decade",
        "mv_static_library_init_ug_logic_shift",
        "mv_static_library_init_ug_math_ceil",
        "mv_static_library_init_ug_math_floor",
        "mv_static_library_init_ug_test_tone",
        "mv_static_library_init_ug_logic_Bin_Count",
        "mv_static_library_init_ug_soundcard_in",
        "mv_static_library_init_ug_soundcard_out",
        "mv_static_library_init_ug_midi_out",
        "mv_static_library_init_MidiInGui",
        "mv_static_library_init_MidiToCv2",
        "mv_static_library_init_PatchPointsGui",
        "mv_static_library_init_CpuMeterGui",
        "mv_static_library_init_PatchPoints",
        "mv_static_library_init_VoiceMute",
        "mv_static_library_init_ug_adsr",
        "mv_static_library_init_ug_adder2",
        "mv_static_library_init_ug_clipper",
        "mv_static_library_init_ug_combobox",
        "mv_static_library_init_ug_comparator",
        "mv_static_library_init_ug_cross_fade",
        "mv_static_library_init_ug_cv_midi",
        "mv_static_library_init_ug_default_setter",
        "mv_static_library_init_ug_delay",
        "mv_static_library_init_ug_feedback_delays",
        "mv_static_library_init_ug_filter_1pole",
        "mv_static_library_init_ug_filter_1pole_hp",
        "mv_static_library_init_ug_fixed_values",
        "mv_static_library_init_ug_float_to_volts",
        "mv_static_library_init_ug_generic_1_1",
        "mv_static_library_init_ug_io_mod",
        "mv_static_library_init_ug_logic_counter",
        "mv_static_library_init_StepSequencer2",
        "mv_static_library_init_StepSequencer3",
        "mv_static_library_init_ug_logic_gate",
        "mv_static_library_init_ug_logic_not",
        "mv_static_library_init_ug_math_base",
        "mv_static_library_init_ug_midi_automator",
        "mv_static_library_init_ug_midi_controllers",
        "mv_static_library_init_ug_midi_filter",
        "mv_static_library_init_ug_midi_keyboard",
        "mv_static_library_init_ug_midi_to_cv",
        "mv_static_library_init_ug_monostable",
        "mv_static_library_init_ug_multiplier",
        "mv_static_library_init_ug_oscillator2",
        "mv_static_library_init_ug_oscillator_pd",
        "mv_static_library_init_ug_pan",
        "mv_static_library_init_ug_patch_param_setter",
        "mv_static_library_init_ug_patch_param_watcher",
        "mv_static_library_init_ug_voice_host_control_fanout",
        "mv_static_library_init_ug_peak_det",
        "mv_static_library_init_ug_quantiser",
        "mv_static_library_init_ug_random",
        "mv_static_library_init_ug_sample_hold",
        "mv_static_library_init_ug_slider",
        "mv_static_library_init_ug_switch",
        "mv_static_library_init_ug_system_modules",
        "mv_static_library_init_ug_text_entry",
        "mv_static_library_init_ug_vca",
        "mv_static_library_init_ug_voice_monitor",
        "mv_static_library_init_ug_voice_splitter",
        "mv_static_library_init_ug_voltage_to_enum",
        "mv_static_library_init_ug_volts_to_float",
        "mv_static_library_init_ug_vst_in",
        "mv_static_library_init_ug_vst_out",
        "mv_static_library_init_ug_wave_player",
        "mv_static_library_init_ug_wave_recorder",
        "mv_static_library_init_DAWSampleRate",
        "mv_static_library_init_MIDI2Converter",
        "mv_static_library_init_MPEToMIDI2",
        "mv_static_library_init_Blob2Test",
    };
    // Comparing the vectors checks length, content and order together. A swap of StepSequencer2
    // and StepSequencer3 fails, and so does one anchor called twice, which would give 77 entries
    // against 76. The views compare by their characters, not by address, so it does not matter
    // that the two lists refer to different literals.
    EXPECT_EQ(calls(), expected);
}
} // namespace
