# JUCE 7 from the Debian module sources, as one static library `juce` of the
# eight modules the JUCE front end uses. Each module's .cpp is compiled once per
# build tree (and cached by ccache); everything that uses JUCE links this target
# and sees the same module settings through its public definitions.

set(MORVALENT_JUCE_MODULES_DIR /usr/share/juce/modules CACHE PATH
    "Folder of the JUCE module sources (Debian package juce-modules-source)")
if(NOT EXISTS "${MORVALENT_JUCE_MODULES_DIR}/juce_core/juce_core.h")
    message(FATAL_ERROR "JUCE module sources not found in ${MORVALENT_JUCE_MODULES_DIR}: "
        "install juce-modules-source or configure with -DMORVALENT_JUCE=OFF")
endif()

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
# X11 is needed as headers only: JUCE loads the X libraries at run time.
pkg_check_modules(MORVALENT_JUCE_X11 REQUIRED IMPORTED_TARGET x11 xext xrandr xinerama xrender xcursor)
# Debian's package switches JUCE's bundled zlib, libpng and libjpeg off, so the
# system libraries are linked instead.
pkg_check_modules(MORVALENT_JUCE_LIBS REQUIRED IMPORTED_TARGET freetype2 alsa zlib libpng libjpeg)

set(_juce_modules juce_core juce_events juce_data_structures juce_graphics
                  juce_gui_basics juce_gui_extra juce_audio_basics juce_audio_devices)

add_library(juce STATIC)
# Each module's .cpp is already a unity file of its own.
set_target_properties(juce PROPERTIES UNITY_BUILD OFF)
foreach(_module IN LISTS _juce_modules)
    target_sources(juce PRIVATE "${MORVALENT_JUCE_MODULES_DIR}/${_module}/${_module}.cpp")
    target_compile_definitions(juce PUBLIC JUCE_MODULE_AVAILABLE_${_module}=1)
endforeach()

target_include_directories(juce SYSTEM PUBLIC "${MORVALENT_JUCE_MODULES_DIR}")
target_compile_definitions(juce PUBLIC
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    JUCE_STANDALONE_APPLICATION=1
    JUCE_USE_CURL=0
    JUCE_LOAD_CURL_SYMBOLS_LAZILY=0
    JUCE_WEB_BROWSER=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_USE_DARK_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_ALSA=1
    JUCE_JACK=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    # JUCE's debug checks change class layouts, so every user sees the same choice.
    $<$<CONFIG:Debug>:DEBUG=1>
    $<$<CONFIG:Debug>:_DEBUG=1>
    $<$<NOT:$<CONFIG:Debug>>:NDEBUG=1>)
# JUCE's own warnings are not ours to fix; the project's code stays strict.
target_compile_options(juce PRIVATE -w)
# Under AddressSanitizer JUCE's module files are not instrumented: checking a dependency's
# insides is not this tree's job, and instrumented they took most of its build time.
# The project's own code, JUCE's inline code in its headers included, stays checked.
if("address" IN_LIST MORVALENT_SANITIZE)
    target_compile_options(juce PRIVATE -fno-sanitize=all -O1)
endif()
target_link_libraries(juce PUBLIC
    PkgConfig::MORVALENT_JUCE_X11 PkgConfig::MORVALENT_JUCE_LIBS Threads::Threads ${CMAKE_DL_LIBS} rt)

# JUCE's headers are most of what a file of the JUCE front end parses (nine tenths of a
# sanitizer build's time for one such file): its targets parse them once, in their
# precompiled header.
set(MORVALENT_JUCE_PCH <juce_gui_basics/juce_gui_basics.h> <juce_audio_devices/juce_audio_devices.h>)
set(MORVALENT_JUCE_AUDIO_PCH <juce_audio_devices/juce_audio_devices.h>)
