# Helpers shared by every area.

# Unity builds make cold builds fast; tools that read one file at a time (clangd, clang-tidy,
# refactoring scripts) want a compile command per source: configure with -DMORVA_UNITY=OFF.
option(MORVA_UNITY "Compile sources a few to a unit" ON)

# Code that holds game functions: 16-byte aligned entries (the jump patch writes 12 bytes
# at a function's first byte) and no identical-code folding (every console address keeps
# its own native entry).
function(morva_game_code target)
  target_compile_options(${target} PRIVATE -falign-functions=16 -fno-ipa-icf -fno-ipa-icf-functions)
endfunction()

# Compiles a target's sources a few to a unit, the files of one folder together: a unit reads the
# headers its files share once for all of them. morva_unity_by_folder(TARGET BATCH n)
# Files of one folder are batched in name order, at most `n` to a unit, and never with another
# folder's files: code of one area shares its names and `using namespace` lines, which would make
# another area's names ambiguous. So file-local names (anonymous namespaces, statics) must not
# repeat between files of one folder; a file that cannot follow that is named in SKIP and
# compiles alone.
function(morva_unity_by_folder target)
  if(NOT MORVA_UNITY)
    return()
  endif()
  cmake_parse_arguments(U "" "BATCH" "SKIP" ${ARGN})
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  # At the end of the folder's list file, so that sources added later (generated shader
  # tables) are grouped too: a source left out of every group would compile alone.
  cmake_language(EVAL CODE "cmake_language(DEFER CALL _morva_unity_groups [[${target}]] [[${U_BATCH}]] [[${U_SKIP}]])")
endfunction()
function(_morva_unity_groups target batch skip)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  list(SORT sources)
  foreach(source ${sources})
    if(NOT source MATCHES "\\.(cpp|cc|cxx)$")
      continue()
    endif()
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${source_dir})
    file(RELATIVE_PATH relative ${source_dir} ${path})
    if(relative IN_LIST skip)
      continue()
    endif()
    get_filename_component(folder ${relative} DIRECTORY)
    string(MAKE_C_IDENTIFIER "dir_${folder}" key)
    if(NOT DEFINED _count_${key})
      set(_count_${key} 0)
    endif()
    math(EXPR group "${_count_${key}} / ${batch}")
    math(EXPR _count_${key} "${_count_${key}} + 1")
    set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP "${key}_${group}")
  endforeach()
endfunction()

# A GoogleTest executable: morva_test(NAME SOURCES ... LIBS ... [PROPERTIES ...] [SANITIZE]
#                                     [SANITIZE_FILTER filter] [PER_CASE])
#
# Each test suite is one CTest entry, its cases run in one process (morva_suite_tests): most
# cases take a few milliseconds, and starting a process for each (loading the program, and in
# the sanitizer build setting up its shadow memory) took far longer than the cases themselves;
# a test program ran in a third of a second where its cases one by one took twenty. PER_CASE
# gives each case its own entry and process, for programs whose cases need a fresh process
# (process-wide state they set and do not put back).
#
# SANITIZE puts the test in the sanitizer set: every test that reads outside data (archives,
# settings, update lists, packed streams, images, saves, mods, display lists) or runs a
# fuzzer. Its cases carry the CTest label `sanitize`, and the target morva_sanitize_tests
# builds the whole set, so a MORVA_SANITIZE=ON folder builds and runs only these:
#   cmake --build build-asan --target morva_sanitize_tests
#   ctest --test-dir build-asan -L sanitize
# SANITIZE_FILTER <GoogleTest filter> puts only the matching cases in the set: the sanitizer
# build discovers only them (for programs whose other cases are slow there and read nothing
# from outside).
#
# MORVA_SKIP_SANITIZE_SET=ON (a plain build beside a sanitizer build, as the test script makes)
# leaves the set out of the plain build: its programs are not built by default and register no
# tests, and a SANITIZE_FILTER program runs only its other cases. Each test then runs once, the
# set under the sanitizers, which check more than the plain build does; compiling the set's test
# code twice was a quarter of the test script's time.
option(MORVA_SKIP_SANITIZE_SET "Leave the sanitizer set out of this plain build (a sanitizer build runs it)" OFF)
add_custom_target(morva_sanitize_tests)

function(morva_test name)
  cmake_parse_arguments(T "SANITIZE;PER_CASE" "SANITIZE_FILTER" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  set(skipped FALSE)
  if(MORVA_SKIP_SANITIZE_SET AND NOT MORVA_SANITIZE AND T_SANITIZE)
    set(skipped TRUE)
  endif()
  if(skipped)
    # Still a target, so that lines after the call (definitions, dependencies) hold.
    add_executable(${name} EXCLUDE_FROM_ALL ${T_SOURCES})
  else()
    add_executable(${name} ${T_SOURCES})
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  target_precompile_headers(${name} REUSE_FROM morva_test_pch)
  # Test sources share their heavy headers (JSON, the areas' own, the folders' fixtures):
  # compiled up to twelve to a unit, each header is read and its templates instantiated once per
  # unit, not once per file, and the precompiled header (about two seconds of processor time a
  # unit) is loaded once.
  set_target_properties(${name} PROPERTIES UNITY_BUILD ${MORVA_UNITY} UNITY_BUILD_BATCH_SIZE 12)
  if(MORVA_SANITIZE)
    # Sanitizer reports reach the real standard error even where a test captures it.
    target_link_libraries(${name} PRIVATE morva_sanitizer_reports)
  endif()
  set(labels)
  if(T_SANITIZE OR T_SANITIZE_FILTER)
    add_dependencies(morva_sanitize_tests ${name})
    set(labels LABELS sanitize)
  endif()
  if(skipped)
    return()
  endif()
  set(filter "")
  if(T_SANITIZE_FILTER AND MORVA_SANITIZE)
    set(filter ${T_SANITIZE_FILTER})
  elseif(T_SANITIZE_FILTER AND MORVA_SKIP_SANITIZE_SET)
    set(filter "-${T_SANITIZE_FILTER}")
    set(labels)
  endif()
  if(NOT T_PER_CASE)
    morva_suite_tests(${name} FILTER "${filter}" PROPERTIES ${labels} ${T_PROPERTIES})
  elseif(filter)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER ${filter} PROPERTIES ${labels} ${T_PROPERTIES})
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${labels} ${T_PROPERTIES})
  endif()
endfunction()

# One CTest entry per GoogleTest suite of a built test program, the suite's cases in one process
# (why: cmake/MorvaGTestSuites.cmake). The list is written after each build of the program, as
# gtest_discover_tests does for single cases.
# FILTER (a GoogleTest filter) keeps only the matching cases, each suite's entry running just those.
# The script's digest is on the command line, so a change to the script writes the lists again.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/MorvaGTestSuites.cmake)
file(MD5 ${CMAKE_CURRENT_LIST_DIR}/MorvaGTestSuites.cmake MORVA_SUITE_TESTS_DIGEST)
function(morva_suite_tests name)
  cmake_parse_arguments(S "" "FILTER" "PROPERTIES" ${ARGN})
  set(tests_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake)
  add_custom_command(TARGET ${name} POST_BUILD
    BYPRODUCTS ${tests_file}
    COMMAND ${CMAKE_COMMAND} -D TEST_EXECUTABLE=$<TARGET_FILE:${name}> -D TEST_WORKING_DIR=${CMAKE_CURRENT_BINARY_DIR}
            -D "TEST_PROPERTIES=${S_PROPERTIES}" -D "TEST_FILTER=${S_FILTER}" -D CTEST_FILE=${tests_file} -D DIGEST=${MORVA_SUITE_TESTS_DIGEST} -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/MorvaGTestSuites.cmake
    VERBATIM)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_suites_include.cmake)
  file(WRITE ${include_file}
    "if(EXISTS \"${tests_file}\")\n"
    "  include(\"${tests_file}\")\n"
    "else()\n"
    "  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# A GoogleTest executable on the shared Vulkan device fixture (tests/support/rhi): the
# validation layers are on, synchronization validation included, and any validation error
# fails the test that caused it. morva_gpu_test(NAME SOURCES ... LIBS ... [SANITIZE]
# [SANITIZE_FILTER filter] [PROPERTIES ...])
# Its suites run one process each, like every test program's, so the device (most of a second to
# make under the validation layers) is made once per suite, not once per case.
function(morva_gpu_test name)
  cmake_parse_arguments(T "SANITIZE" "SANITIZE_FILTER" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  set(sanitize)
  if(T_SANITIZE)
    set(sanitize SANITIZE)
  endif()
  if(T_SANITIZE_FILTER)
    list(APPEND sanitize SANITIZE_FILTER ${T_SANITIZE_FILTER})
  endif()
  morva_test(${name} SOURCES ${T_SOURCES} LIBS morva_rhi_testkit ${T_LIBS} ${sanitize}
    PROPERTIES ENVIRONMENT "VK_LAYER_ENABLES=VK_VALIDATION_FEATURE_ENABLE_SYNCHRONIZATION_VALIDATION_EXT" ${T_PROPERTIES})
  if(MORVA_SANITIZE)
    # The leak checker ignores what the Vulkan loader, the validation layer and the software
    # driver keep past the end of the program (tests/support/rhi/driver_leaks.supp).
    target_link_libraries(${name} PRIVATE morva_driver_leak_suppressions)
  endif()
endfunction()

find_package(Threads REQUIRED)

# A Google Benchmark executable: morva_bench(NAME SOURCES ... LIBS ...)
function(morva_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(bench_${name} ${B_SOURCES})
  target_include_directories(bench_${name} PRIVATE ${CMAKE_SOURCE_DIR}/bench/support)
  target_link_libraries(bench_${name} PRIVATE ${B_LIBS} benchmark::benchmark Threads::Threads)
endfunction()

# The standard headers most units read, precompiled: reading them took over a second of a
# library unit's processor time, an eighth of the libraries' compile. Listed once for every
# precompiled header of the build.
set(MORVA_PCH_STANDARD_HEADERS
  <algorithm> <array> <atomic> <chrono> <cmath> <condition_variable> <cstdint> <cstdio>
  <cstdlib> <cstring> <deque> <filesystem> <fstream> <functional> <map> <memory> <mutex>
  <optional> <set> <span> <string> <string_view> <thread> <unordered_map> <unordered_set>
  <vector>)

# A static library with no code of its own whose precompiled header the libraries of one
# directory tree share (morva_share_pch): made in the calling directory, so that it has the
# flags of the libraries there. It has a C unit too, since a library with C sources looks for a
# C header as well (empty there: the list is C++).
function(morva_pch_library name)
  # A system header, like the headers it reads. Even so, at -O2 GCC 12 reports false
  # out-of-bounds copies in the temporaries of std::string's `+` inlined from a precompiled
  # header, which it leaves unsaid for headers read as text: such texts are appended to one
  # string instead.
  set(header "#pragma GCC system_header\n#ifdef __cplusplus\n")
  foreach(h ${MORVA_PCH_STANDARD_HEADERS})
    string(APPEND header "#include ${h}\n")
  endforeach()
  string(APPEND header "#endif\n")
  file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${name}.h CONTENT "${header}")
  file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp CONTENT "// The precompiled header's own unit.\n")
  file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${name}_c.c CONTENT "/* The precompiled C header's own unit. */\n")
  add_library(${name} STATIC ${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp ${CMAKE_CURRENT_BINARY_DIR}/${name}_c.c)
  target_precompile_headers(${name} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${name}.h)
endfunction()

# Gives every C++ library under `dir` that has no precompiled header of its own the header of
# `pch` (a morva_pch_library). A header is used only where the unit's flags match the ones it
# was made with (GCC checks, and -Winvalid-pch makes a mismatch an error), so libraries built
# with ThreadSanitizer, whose flags change the standard headers, keep reading them as text.
function(morva_share_pch dir pch)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC|SHARED|MODULE|OBJECT)_LIBRARY$" OR target STREQUAL pch)
      continue()
    endif()
    get_target_property(own ${target} PRECOMPILE_HEADERS)
    get_target_property(reused ${target} PRECOMPILE_HEADERS_REUSE_FROM)
    get_target_property(options ${target} COMPILE_OPTIONS)
    get_target_property(links ${target} LINK_LIBRARIES)
    get_target_property(sources ${target} SOURCES)
    if(own OR reused OR "${options}" MATCHES "sanitize=thread" OR "${links}" MATCHES "tsan"
       OR NOT "${sources}" MATCHES "\\.(cpp|cc|cxx)(;|$)")
      continue()
    endif()
    set_property(TARGET ${target} PROPERTY PRECOMPILE_HEADERS_REUSE_FROM ${pch})
    add_dependencies(${target} ${pch})
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir ${subdirs})
    morva_share_pch(${subdir} ${pch})
  endforeach()
endfunction()
