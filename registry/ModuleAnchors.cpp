// Only the program links this file: it refers to every built-in module file.
// Nothing else in the registry refers to it, so users of the registry that do not
// call initialise_morvalent_modules link no module code.

#include "registry/ModuleAnchors.h"
#include "registry/UgDatabase.h"

// The calls matter for the link, not for what they do at run time. A linker takes an object file
// out of a static library when something refers to a symbol in it, and the file's static
// initialisers come along with it. Registration is done by those initialisers, not by this
// function.
void CModuleFactory::initialise_morvalent_modules(bool linkModules)
{
    // The flag skips the calls at run time, but the references below are compiled in either way.
    // Passing false therefore does not keep the module files out of the program.
    if (!linkModules)
        return;

    // The order of these calls has no effect on which files are linked. A new module file needs
    // its anchor declared in ModuleAnchors.h and called here; without the call, a file in a static
    // library can be left out with no build error, and its kinds would be missing from the
    // registry.
    mv_static_library_init_ug_denormal_detect();
    mv_static_library_init_ug_denormal_stop();
    mv_static_library_init_ug_filter_allpass();
    mv_static_library_init_ug_filter_biquad();
    mv_static_library_init_ug_filter_sv();
    mv_static_library_init_ug_logic_decade();
    mv_static_library_init_ug_logic_shift();
    mv_static_library_init_ug_math_ceil();
    mv_static_library_init_ug_math_floor();
    mv_static_library_init_ug_test_tone();
    mv_static_library_init_ug_logic_Bin_Count();
    mv_static_library_init_ug_soundcard_in();
    mv_static_library_init_ug_soundcard_out();
    mv_static_library_init_ug_midi_out();
    mv_static_library_init_MidiInGui();
    mv_static_library_init_MidiToCv2();
    mv_static_library_init_PatchPointsGui();
    mv_static_library_init_CpuMeterGui();
    mv_static_library_init_PatchPoints();
    mv_static_library_init_VoiceMute();
    mv_static_library_init_ug_adsr();
    mv_static_library_init_ug_adder2();
    mv_static_library_init_ug_clipper();
    mv_static_library_init_ug_combobox();
    mv_static_library_init_ug_comparator();
    mv_static_library_init_ug_container();
    mv_static_library_init_ug_cross_fade();
    mv_static_library_init_ug_cv_midi();
    mv_static_library_init_ug_default_setter();
    mv_static_library_init_ug_delay();
    // One anchor stands for one source file, however many module kinds that file registers.
    mv_static_library_init_ug_feedback_delays();
    mv_static_library_init_ug_filter_1pole();
    mv_static_library_init_ug_filter_1pole_hp();
    mv_static_library_init_ug_fixed_values();
    mv_static_library_init_ug_float_to_volts();
    mv_static_library_init_ug_generic_1_1();
    mv_static_library_init_ug_io_mod();
    mv_static_library_init_ug_logic_counter();
    mv_static_library_init_StepSequencer2();
    mv_static_library_init_StepSequencer3();
    mv_static_library_init_ug_logic_gate();
    mv_static_library_init_ug_logic_not();
    mv_static_library_init_ug_math_base();
    mv_static_library_init_ug_midi_automator();
    mv_static_library_init_ug_midi_controllers();
    mv_static_library_init_ug_midi_filter();
    mv_static_library_init_ug_midi_keyboard();
    mv_static_library_init_ug_midi_to_cv();
    mv_static_library_init_ug_monostable();
    mv_static_library_init_ug_multiplier();
    mv_static_library_init_ug_oscillator2();
    mv_static_library_init_ug_oscillator_pd();
    mv_static_library_init_ug_pan();
    mv_static_library_init_ug_patch_param_setter();
    mv_static_library_init_ug_patch_param_watcher();
    mv_static_library_init_ug_voice_host_control_fanout();
    mv_static_library_init_ug_peak_det();
    mv_static_library_init_ug_quantiser();
    mv_static_library_init_ug_random();
    mv_static_library_init_ug_sample_hold();
    mv_static_library_init_ug_slider();
    mv_static_library_init_ug_switch();
    mv_static_library_init_ug_system_modules();
    mv_static_library_init_ug_text_entry();
    mv_static_library_init_ug_vca();
    mv_static_library_init_ug_voice_monitor();
    mv_static_library_init_ug_voice_splitter();
    mv_static_library_init_ug_voltage_to_enum();
    mv_static_library_init_ug_volts_to_float();
    mv_static_library_init_ug_vst_in();
    mv_static_library_init_ug_vst_out();
    mv_static_library_init_ug_wave_player();
    mv_static_library_init_ug_wave_recorder();
    mv_static_library_init_DAWSampleRate();
    mv_static_library_init_MIDI2Converter();
    mv_static_library_init_MPEToMIDI2();
    mv_static_library_init_Blob2Test();

    // Reached only when linkModules is true, so the hook is given a plain true.
    initialise_morvalent_extra_modules(true);
}

// The parameter is left unnamed because the body does not use it. The function has external
// linkage, so a generated file with its own body has to replace this definition; two definitions
// in one program break the one-definition rule and normally fail to link.
void initialise_morvalent_extra_modules(bool /*linkModules*/)
{
}
