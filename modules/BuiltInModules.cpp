/*
 * Gathers link anchors into one function. What matters is the reference to each symbol rather than
 * the work done by the call: the linker has to bring in the object file that defines it, and the
 * static initialisers there come along. Registration belongs to static initialisation, not to the
 * moment this function runs.
 */
#include "modules/BuiltInModules.h"

#include "registry/ModuleAnchors.h"

// A module file that nothing refers to can be dropped from a static library link, and its module
// kind then never registers. Adding the file's anchor to this list prevents that.
void linkBuiltInModules()
{
    mv_static_library_init_ug_test_tone();
    mv_static_library_init_ug_soundcard_in();
    mv_static_library_init_ug_soundcard_out();
    mv_static_library_init_ug_adder2();
    mv_static_library_init_ug_default_setter();
    mv_static_library_init_ug_feedback_delays();
    mv_static_library_init_ug_float_to_volts();
    mv_static_library_init_ug_io_mod();
    mv_static_library_init_ug_oscillator2();
    mv_static_library_init_ug_oscillator_pd();
    mv_static_library_init_ug_random();
    mv_static_library_init_ug_system_modules();
    mv_static_library_init_ug_volts_to_float();
    mv_static_library_init_ug_wave_player();
    mv_static_library_init_ug_wave_recorder();
    mv_static_library_init_DAWSampleRate();
    mv_static_library_init_SnapshotTimer();
    mv_static_library_init_ug_filter_sv();
    mv_static_library_init_ug_filter_biquad();
    mv_static_library_init_ug_filter_1pole();
    mv_static_library_init_ug_filter_1pole_hp();
    mv_static_library_init_ug_filter_allpass();
    mv_static_library_init_ug_delay();
    mv_static_library_init_ug_vca();
    mv_static_library_init_ug_pan();
    mv_static_library_init_ug_cross_fade();
    mv_static_library_init_PatchPoints();
    mv_static_library_init_Blob2Test();
    mv_static_library_init_VoiceMute();
    mv_static_library_init_ug_patch_param_setter();
    mv_static_library_init_ug_patch_param_watcher();
    mv_static_library_init_ug_voice_host_control_fanout();
    mv_static_library_init_ug_voice_monitor();
    mv_static_library_init_ug_voice_splitter();
    mv_static_library_init_PolyToMonoA();
    mv_static_library_init_VoiceParameterWatcher();
    mv_static_library_init_ug_patch_automator();
}
