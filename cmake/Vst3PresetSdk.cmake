# The preset-file part of the VST3 SDK, from the sources that Debian's JUCE module
# package carries: only what PresetFile, ReadOnlyBStream and FUID need, without any
# JUCE module, so that both programs can link it.

set(MORVALENT_VST3_SDK_DIR
    "/usr/share/juce/modules/juce_audio_processors/format_types/VST3_SDK" CACHE PATH
    "Folder of the VST3 SDK sources (Debian package juce-modules-source)")
if(NOT EXISTS "${MORVALENT_VST3_SDK_DIR}/public.sdk/source/vst/vstpresetfile.cpp")
    message(FATAL_ERROR "VST3 SDK sources not found in ${MORVALENT_VST3_SDK_DIR}: install juce-modules-source")
endif()

add_library(vst3_preset_sdk STATIC
    "${MORVALENT_VST3_SDK_DIR}/public.sdk/source/vst/vstpresetfile.cpp"
    "${MORVALENT_VST3_SDK_DIR}/public.sdk/source/vst/vstinitiids.cpp"
    "${MORVALENT_VST3_SDK_DIR}/pluginterfaces/base/coreiids.cpp"
    "${MORVALENT_VST3_SDK_DIR}/pluginterfaces/base/funknown.cpp"
    "${MORVALENT_VST3_SDK_DIR}/base/source/baseiids.cpp"
    "${MORVALENT_VST3_SDK_DIR}/base/source/fbuffer.cpp"
    "${MORVALENT_VST3_SDK_DIR}/base/source/fstring.cpp"
    "${MORVALENT_VST3_SDK_DIR}/base/source/fobject.cpp"
    "${MORVALENT_VST3_SDK_DIR}/base/thread/source/flock.cpp")
set_target_properties(vst3_preset_sdk PROPERTIES UNITY_BUILD OFF)
target_include_directories(vst3_preset_sdk SYSTEM PUBLIC "${MORVALENT_VST3_SDK_DIR}")
# The SDK's debug build adds its own checks and output; every user sees the same choice.
target_compile_definitions(vst3_preset_sdk PUBLIC RELEASE=1)
# The SDK's own warnings are not ours to fix.
target_compile_options(vst3_preset_sdk PRIVATE -w)
