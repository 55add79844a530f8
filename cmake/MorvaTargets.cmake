# Helpers shared by every area.

# Code that holds game functions: 16-byte aligned entries (the jump patch writes 12 bytes
# at a function's first byte) and no identical-code folding (every console address keeps
# its own native entry).
function(morva_game_code target)
  target_compile_options(${target} PRIVATE -falign-functions=16 -fno-ipa-icf -fno-ipa-icf-functions)
endfunction()

# A GoogleTest executable: morva_test(NAME SOURCES ... LIBS ... [PROPERTIES ...] [SANITIZE] [PER_SUITE])
#
# Each case is its own CTest entry and process; PER_SUITE makes each suite one entry and one
# process instead (morva_suite_tests), for programs whose every process pays a costly start.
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
add_custom_target(morva_sanitize_tests)
function(morva_test name)
  cmake_parse_arguments(T "SANITIZE;PER_SUITE" "SANITIZE_FILTER" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  # Test sources share their heavy headers (GoogleTest, JSON): compiled a few at a time in one
  # unit, each header is read and its templates instantiated once per unit, not once per file.
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 6)
  if(MORVA_SANITIZE)
    # Sanitizer reports reach the real standard error even where a test captures it.
    target_link_libraries(${name} PRIVATE morva_sanitizer_reports)
  endif()
  set(labels)
  if(T_SANITIZE OR T_SANITIZE_FILTER)
    add_dependencies(morva_sanitize_tests ${name})
    set(labels LABELS sanitize)
  endif()
  set(filter "")
  if(T_SANITIZE_FILTER AND MORVA_SANITIZE)
    set(filter ${T_SANITIZE_FILTER})
  endif()
  if(T_PER_SUITE)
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
function(morva_suite_tests name)
  cmake_parse_arguments(S "" "FILTER" "PROPERTIES" ${ARGN})
  set(tests_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake)
  add_custom_command(TARGET ${name} POST_BUILD
    BYPRODUCTS ${tests_file}
    COMMAND ${CMAKE_COMMAND} -D TEST_EXECUTABLE=$<TARGET_FILE:${name}> -D TEST_WORKING_DIR=${CMAKE_CURRENT_BINARY_DIR}
            -D "TEST_PROPERTIES=${S_PROPERTIES}" -D "TEST_FILTER=${S_FILTER}" -D CTEST_FILE=${tests_file} -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/MorvaGTestSuites.cmake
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
# [SANITIZE_FILTER filter])
function(morva_gpu_test name)
  cmake_parse_arguments(T "SANITIZE" "SANITIZE_FILTER" "SOURCES;LIBS" ${ARGN})
  set(sanitize)
  if(T_SANITIZE)
    set(sanitize SANITIZE)
  endif()
  if(T_SANITIZE_FILTER)
    list(APPEND sanitize SANITIZE_FILTER ${T_SANITIZE_FILTER})
  endif()
  # Per suite: the device is made once per suite rather than once per case.
  morva_test(${name} SOURCES ${T_SOURCES} LIBS morva_rhi_testkit ${T_LIBS} ${sanitize} PER_SUITE
    PROPERTIES ENVIRONMENT "VK_LAYER_ENABLES=VK_VALIDATION_FEATURE_ENABLE_SYNCHRONIZATION_VALIDATION_EXT")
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
