# Run after a test program is built (see morva_test's PER_SUITE): lists its GoogleTest cases and
# writes one CTest entry per test suite, running that suite's cases in one process
# (--gtest_filter=Suite.*). Inputs: TEST_EXECUTABLE, TEST_WORKING_DIR, TEST_PROPERTIES,
# CTEST_FILE; TEST_FILTER (a GoogleTest filter, may be empty) keeps only the matching cases, and
# each suite's entry then names its matching cases instead of the whole suite.
#
# Device tests pay for a Vulkan instance and device under the validation layers in every
# process, most of a second on lavapipe, which is more than most of their cases take: run one
# process per case, the device test programs spent several times their cases' own time starting
# up. A suite in one process keeps the device its fixture shares (tests/support/rhi), each case
# still checks only the validation errors it caused, and a case that fails or crashes still
# fails its suite's entry with the case named in the output.
cmake_minimum_required(VERSION 3.25)

set(list_filter "")
if(TEST_FILTER)
  set(list_filter "--gtest_filter=${TEST_FILTER}")
endif()
execute_process(
  COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests ${list_filter}
  WORKING_DIRECTORY "${TEST_WORKING_DIR}"
  TIMEOUT 60
  OUTPUT_VARIABLE output
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Listing the tests of ${TEST_EXECUTABLE} failed (${result}):\n${output}")
endif()

string(REPLACE ";" "\\;" output "${output}")
string(REPLACE "\n" ";" lines "${output}")
set(properties "")
foreach(property IN LISTS TEST_PROPERTIES)
  string(APPEND properties " [==[${property}]==]")
endforeach()
set(script "")
set(suite "")
set(cases "")
macro(add_suite_entry)
  if(suite)
    if(TEST_FILTER)
      list(JOIN cases ":" entry_filter)
    else()
      set(entry_filter "${suite}.*")
    endif()
    if(NOT TEST_FILTER OR cases)
      string(APPEND script
        "add_test([==[${suite}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${entry_filter}]==])\n"
        "set_tests_properties([==[${suite}]==] PROPERTIES WORKING_DIRECTORY [==[${TEST_WORKING_DIR}]==]${properties})\n")
    endif()
  endif()
endmacro()
foreach(line IN LISTS lines)
  # Suites are the unindented lines ("Suite." or "Prefix/Suite/0.  # TypeParam = ..."); their
  # cases follow indented ("  Case" or "  Case/0  # GetParam() = ...").
  if(line MATCHES "^([^ #][^ ]*)\\.( *#.*)?$")
    add_suite_entry()
    set(suite "${CMAKE_MATCH_1}")
    set(cases "")
  elseif(suite AND line MATCHES "^  ([^ #]+)")
    list(APPEND cases "${suite}.${CMAKE_MATCH_1}")
  endif()
endforeach()
add_suite_entry()
file(WRITE "${CTEST_FILE}" "${script}")
