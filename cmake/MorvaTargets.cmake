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

find_package(Threads REQUIRED)

# A Google Benchmark executable: morva_bench(NAME SOURCES ... LIBS ...)
function(morva_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(bench_${name} ${B_SOURCES})
  target_include_directories(bench_${name} PRIVATE ${CMAKE_SOURCE_DIR}/bench/support)
  target_link_libraries(bench_${name} PRIVATE ${B_LIBS} benchmark::benchmark Threads::Threads)
endfunction()
