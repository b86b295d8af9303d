# Shared helpers: one library target per folder, one test executable per folder.

# Warnings are errors in our own code, never in the headers of dependencies
# (those come in through SYSTEM include directories).
set(MORVALENT_WARNINGS -Wall -Wextra -Wshadow -Werror
    # GCC 12's optimiser reports overflows and overlaps inside the standard library that
    # cannot happen (a fresh vector filled by a loop, std::string's own copies; at -O2 every
    # `std::string(a) + "text"` reads to it as a copy past the string's inline buffer). The
    # overflow and bounds checks are left to the sanitizer builds; overlaps stay visible.
    $<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>>:-Wno-stringop-overflow$<SEMICOLON>-Wno-array-bounds$<SEMICOLON>-Wno-error=restrict>)
# GCC is the warning gate; the clang builds (sanitizers, fuzz targets) show their own warnings without failing on them.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    list(APPEND MORVALENT_WARNINGS -Wno-error)
endif()

# The standard headers most files include, parsed once per target instead of once per
# file: in the sanitizer tree parsing them was half of each file's compile time.
set(MORVALENT_PCH_HEADERS <algorithm> <atomic> <cmath> <cstdint> <cstring> <functional> <list>
    <map> <memory> <mutex> <set> <sstream> <string> <unordered_map> <vector>)

# The test command's trees are unity builds (CMAKE_UNITY_BUILD): a target's files compile a
# batch at a time, which parses the headers they share once. morvalent_compile_alone(<files...>)
# keeps out the files whose file-local names clash with a neighbour's.
function(morvalent_compile_alone)
    set_source_files_properties(${ARGN} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# Every header compiles on its own: morvalent_headers_of(<library> <headers...>) records a
# library's headers, and morvalent_header_checks(), called once every library exists, makes
# <library>_headers: one file per header that includes only it, compiled with the library's
# include folders and definitions but without its precompiled headers or a unity batch (either
# would bring in what the header forgot). The target header_checks builds them all.
function(morvalent_headers_of name)
    if(ARGN)
        set_property(GLOBAL APPEND PROPERTY MORVALENT_HEADER_LIBRARIES ${name})
        set_property(GLOBAL PROPERTY MORVALENT_HEADERS_${name} ${ARGN})
    endif()
endfunction()

function(morvalent_header_checks)
    add_custom_target(header_checks ALL)
    get_property(_libraries GLOBAL PROPERTY MORVALENT_HEADER_LIBRARIES)
    foreach(_library IN LISTS _libraries)
        get_property(_headers GLOBAL PROPERTY MORVALENT_HEADERS_${_library})
        set(_files)
        foreach(_header IN LISTS _headers)
            file(RELATIVE_PATH _relative "${PROJECT_SOURCE_DIR}" "${_header}")
            set(_file "${CMAKE_BINARY_DIR}/header_checks/${_relative}.cpp")
            set(_text "#include \"${_relative}\"\n")
            if(EXISTS "${_file}")
                file(READ "${_file}" _old)
            else()
                set(_old "")
            endif()
            if(NOT _old STREQUAL _text)
                file(WRITE "${_file}" "${_text}")
            endif()
            list(APPEND _files "${_file}")
        endforeach()
        set(_check ${_library}_headers)
        add_library(${_check} OBJECT ${_files})
        target_link_libraries(${_check} PRIVATE ${_library})
        get_target_property(_type ${_library} TYPE)
        if(NOT _type STREQUAL "INTERFACE_LIBRARY")
            target_include_directories(${_check} PRIVATE $<TARGET_PROPERTY:${_library},INCLUDE_DIRECTORIES>)
            target_compile_definitions(${_check} PRIVATE $<TARGET_PROPERTY:${_library},COMPILE_DEFINITIONS>)
        endif()
        # Compiling is the whole check: no sanitizer code is needed for it.
        target_compile_options(${_check} PRIVATE ${MORVALENT_WARNINGS} -fno-sanitize=all)
        set_target_properties(${_check} PROPERTIES UNITY_BUILD OFF DISABLE_PRECOMPILE_HEADERS ON)
        add_dependencies(header_checks ${_check})
    endforeach()
endfunction()

# morvalent_program_resources(<target> <name> <source> <folder>): before <target> builds, a target
# <target>_<name> copies the files of the tree's folder <source> into <folder>/Resources/<name>,
# where a program looks for them beside itself.
function(morvalent_program_resources target name source folder)
    file(GLOB_RECURSE _files CONFIGURE_DEPENDS "${source}/*")
    add_custom_target(${target}_${name}
        COMMAND ${CMAKE_COMMAND} -E copy_directory "${source}" "${folder}/Resources/${name}"
        DEPENDS ${_files} VERBATIM)
    add_dependencies(${target} ${target}_${name})
endfunction()

# morvalent_library(<name> [DEPENDS <targets...>] [PCH <headers...>])
# Every .cpp in the calling folder belongs to the library; the folder's parent
# is on the include path so code includes "foundation/conversion.h". PCH names
# further headers that most of the folder's files include.
function(morvalent_library name)
    cmake_parse_arguments(ARG "" "" "DEPENDS;PCH" ${ARGN})
    file(GLOB _sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
    file(GLOB _headers CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
    morvalent_headers_of(${name} ${_headers})
    if(_sources)
        add_library(${name} STATIC ${_sources} ${_headers})
        target_compile_options(${name} PRIVATE ${MORVALENT_WARNINGS} ${MORVALENT_FUZZ_COVERAGE})
        target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
        target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
        target_precompile_headers(${name} PRIVATE ${MORVALENT_PCH_HEADERS} ${ARG_PCH})
    else()
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE "${PROJECT_SOURCE_DIR}")
        target_link_libraries(${name} INTERFACE ${ARG_DEPENDS})
    endif()
endfunction()

# One CTest entry per executable: starting a sanitized process per test case
# costs far more than the cases themselves. GoogleTest still names each failure,
# and its report (test-results/gtest/<exe>.xml) names each skipped case and why.
set(MORVALENT_GTEST_RESULTS "${CMAKE_BINARY_DIR}/test-results/gtest")
function(morvalent_add_test exe labels)
    add_test(NAME ${exe} COMMAND ${exe} --gtest_brief=1 "--gtest_output=xml:${MORVALENT_GTEST_RESULTS}/${exe}.xml")
    set_tests_properties(${exe} PROPERTIES LABELS "${labels}")
endfunction()

# GoogleTest's header is most of what a test file parses: it is compiled once per executable.
function(morvalent_test_pch exe)
    target_precompile_headers(${exe} PRIVATE <gtest/gtest.h> <gmock/gmock.h> ${MORVALENT_PCH_HEADERS} ${ARGN})
endfunction()

# morvalent_tests(<folder> [DEPENDS <targets...>] [PCH <headers...>])
# Builds <folder>_tests from tests/<folder>/*.cpp; each test carries the label
# <folder>, so `ctest -L <folder>` runs one folder's tests.
function(morvalent_tests folder)
    cmake_parse_arguments(ARG "" "" "DEPENDS;PCH" ${ARGN})
    file(GLOB _sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
    if(NOT _sources)
        return()
    endif()
    set(_exe ${folder}_tests)
    add_executable(${_exe} ${_sources})
    target_compile_options(${_exe} PRIVATE ${MORVALENT_WARNINGS})
    target_include_directories(${_exe} PRIVATE "${PROJECT_SOURCE_DIR}" "${PROJECT_SOURCE_DIR}/tests")
    target_link_libraries(${_exe} PRIVATE ${ARG_DEPENDS} GTest::gtest GTest::gtest_main GTest::gmock)
    morvalent_test_pch(${_exe} ${ARG_PCH})
    morvalent_add_test(${_exe} ${folder})
endfunction()

# morvalent_lockfree_tests(<name> <folder> SOURCES <files...> DEPENDS <targets...>)
# A test executable of code shared between threads without locks. It carries the
# labels <folder> and "lockfree"; the ThreadSanitizer pass of the test command
# builds the `lockfree_tests` target and runs the label.
function(morvalent_lockfree_tests name folder)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_compile_options(${name} PRIVATE ${MORVALENT_WARNINGS})
    target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}" "${PROJECT_SOURCE_DIR}/tests")
    target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} GTest::gtest GTest::gtest_main)
    morvalent_test_pch(${name})
    morvalent_add_test(${name} "${folder};lockfree")
    add_dependencies(lockfree_tests ${name})
endfunction()
