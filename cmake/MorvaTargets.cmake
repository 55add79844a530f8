# Helpers shared by every area.

# Code that holds game functions: 16-byte aligned entries (the jump patch writes 12 bytes
# at a function's first byte) and no identical-code folding (every console address keeps
# its own native entry).
function(morva_game_code target)
  target_compile_options(${target} PRIVATE -falign-functions=16 -fno-ipa-icf -fno-ipa-icf-functions)
endfunction()

# A GoogleTest executable: morva_test(NAME SOURCES ... LIBS ... [PROPERTIES ...] [SANITIZE])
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
  cmake_parse_arguments(T "SANITIZE" "SANITIZE_FILTER" "SOURCES;LIBS;PROPERTIES" ${ARGN})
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
  set(filter)
  if(T_SANITIZE OR T_SANITIZE_FILTER)
    add_dependencies(morva_sanitize_tests ${name})
    set(labels LABELS sanitize)
  endif()
  if(T_SANITIZE_FILTER AND MORVA_SANITIZE)
    set(filter TEST_FILTER ${T_SANITIZE_FILTER})
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 ${filter} PROPERTIES ${labels} ${T_PROPERTIES})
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
  morva_test(${name} SOURCES ${T_SOURCES} LIBS morva_rhi_testkit ${T_LIBS} ${sanitize}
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
