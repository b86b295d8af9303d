/*
 * Declares functions that exist to be referred to, so that a linker pulls in the object files that
 * define them. They take no arguments, return nothing and pass no data to each other, so no order
 * of calls is needed. A declaration here links nothing by itself; the reference has to come from a
 * call, as in the module factory's initialise function.
 */
#pragma once

// Link anchors of the built-in module files. Each module file defines its anchor
// as an empty function; referring to it (CModuleFactory::initialise_morvalent_modules)
// keeps the file, and with it the static initialiser that registers its module
// kinds, in the linked program.

void mv_static_library_init_ug_denormal_detect();
// The definition must have the same name and an empty parameter list, and must stand at global
// scope. One that is static or inside a namespace is a different function, and a call to this one
// then ends in an unresolved symbol at link time.
void mv_static_library_init_ug_denormal_stop();
void mv_static_library_init_ug_filter_allpass();
void mv_static_library_init_ug_filter_biquad();
void mv_static_library_init_ug_filter_sv();
void mv_static_library_init_ug_logic_decade();
void mv_static_library_init_ug_logic_shift();
void mv_static_library_init_ug_math_ceil();
void mv_static_library_init_ug_math_floor();
void mv_static_library_init_ug_test_tone();
void mv_static_library_init_ug_logic_Bin_Count();
void mv_static_library_init_ug_soundcard_in();
void mv_static_library_init_ug_soundcard_out();
void mv_static_library_init_ug_midi_out();
// The ug_ part is not a rule of the scheme. What counts is that the declaration, the definition
// and the call spell the name alike, including upper and lower case.
void mv_static_library_init_MidiInGui();
void mv_static_library_init_MidiToCv2();
void mv_static_library_init_PatchPointsGui();
void mv_static_library_init_CpuMeterGui();
void mv_static_library_init_PatchPoints();
void mv_static_library_init_VoiceMute();
void mv_static_library_init_ug_adsr();
void mv_static_library_init_ug_adder2();
void mv_static_library_init_ug_clipper();
void mv_static_library_init_ug_combobox();
void mv_static_library_init_ug_comparator();
void mv_static_library_init_ug_container();
void mv_static_library_init_ug_cross_fade();
void mv_static_library_init_ug_cv_midi();
void mv_static_library_init_ug_default_setter();
void mv_static_library_init_ug_delay();
void mv_static_library_init_ug_feedback_delays();
void mv_static_library_init_ug_filter_1pole();
void mv_static_library_init_ug_filter_1pole_hp();
void mv_static_library_init_ug_fixed_values();
void mv_static_library_init_ug_float_to_volts();
void mv_static_library_init_ug_generic_1_1();
void mv_static_library_init_ug_io_mod();
void mv_static_library_init_ug_logic_counter();
// Similar names such as StepSequencer2 and StepSequencer3 are separate anchors, and referring to
// one does not bring in the other's file.
void mv_static_library_init_StepSequencer2();
void mv_static_library_init_StepSequencer3();
void mv_static_library_init_ug_logic_gate();
void mv_static_library_init_ug_logic_not();
void mv_static_library_init_ug_math_base();
void mv_static_library_init_ug_midi_automator();
void mv_static_library_init_ug_midi_controllers();
void mv_static_library_init_ug_midi_filter();
void mv_static_library_init_ug_midi_keyboard();
void mv_static_library_init_ug_midi_to_cv();
void mv_static_library_init_ug_monostable();
void mv_static_library_init_ug_multiplier();
void mv_static_library_init_ug_oscillator2();
void mv_static_library_init_ug_oscillator_pd();
void mv_static_library_init_ug_pan();
void mv_static_library_init_ug_patch_param_setter();
void mv_static_library_init_ug_patch_param_watcher();
void mv_static_library_init_ug_voice_host_control_fanout();
void mv_static_library_init_ug_peak_det();
void mv_static_library_init_ug_quantiser();
void mv_static_library_init_ug_random();
void mv_static_library_init_ug_sample_hold();
void mv_static_library_init_ug_slider();
void mv_static_library_init_ug_switch();
void mv_static_library_init_ug_system_modules();
void mv_static_library_init_ug_text_entry();
void mv_static_library_init_ug_vca();
void mv_static_library_init_ug_voice_monitor();
void mv_static_library_init_ug_voice_splitter();
void mv_static_library_init_ug_voltage_to_enum();
void mv_static_library_init_ug_volts_to_float();
void mv_static_library_init_ug_vst_in();
void mv_static_library_init_ug_vst_out();
void mv_static_library_init_ug_wave_player();
void mv_static_library_init_ug_wave_recorder();
void mv_static_library_init_DAWSampleRate();
// C++ needs a definition for a declared function only once something uses it, so a declaration may
// stand here without adding a link dependency.
void mv_static_library_init_SnapshotTimer();
void mv_static_library_init_MIDI2Converter();
void mv_static_library_init_MPEToMIDI2();
void mv_static_library_init_Blob2Test();
void mv_static_library_init_PolyToMonoA();
void mv_static_library_init_VoiceParameterWatcher();

/// Hook of a generated file of extra modules; does nothing.
void initialise_morvalent_extra_modules(bool linkModules);
// The position in this header carries no meaning; anchors after the hook work like those before
// it.
void mv_static_library_init_ug_patch_automator();
void mv_static_library_init_ug_rectifier();
void mv_static_library_init_GuiPatchAutomator();
