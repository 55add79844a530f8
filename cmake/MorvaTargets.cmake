# Helpers shared by every area.

# Code that holds game functions: 16-byte aligned entries (the jump patch writes 12 bytes
# at a function's first byte) and no identical-code folding (every console address keeps
# its own native entry).
function(morva_game_code target)
  target_compile_options(${target} PRIVATE -falign-functions=16 -fno-ipa-icf -fno-ipa-icf-functions)
endfunction()

# A GoogleTest executable: morva_test(NAME SOURCES ... LIBS ...)
function(morva_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${T_PROPERTIES})
endfunction()

# A GoogleTest executable on the shared Vulkan device fixture (tests/support/rhi): the
# validation layers are on, synchronization validation included, and any validation error
# fails the test that caused it. morva_gpu_test(NAME SOURCES ... LIBS ...)
function(morva_gpu_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  morva_test(${name} SOURCES ${T_SOURCES} LIBS morva_rhi_testkit ${T_LIBS}
    PROPERTIES ENVIRONMENT "VK_LAYER_ENABLES=VK_VALIDATION_FEATURE_ENABLE_SYNCHRONIZATION_VALIDATION_EXT")
endfunction()

find_package(Threads REQUIRED)

# A Google Benchmark executable: morva_bench(NAME SOURCES ... LIBS ...)
function(morva_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(bench_${name} ${B_SOURCES})
  target_include_directories(bench_${name} PRIVATE ${CMAKE_SOURCE_DIR}/bench/support)
  target_link_libraries(bench_${name} PRIVATE ${B_LIBS} benchmark::benchmark Threads::Threads)
endfunction()
