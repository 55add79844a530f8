# Run after a test program is built (see morva_test): lists its GoogleTest cases and
# writes one CTest entry per test suite (<program>:<suite>), running that suite's cases in one process
# (--gtest_filter=Suite.*). Inputs: TEST_EXECUTABLE, TEST_WORKING_DIR, TEST_PROPERTIES,
# CTEST_FILE.
#
# A case mostly takes milliseconds; starting a process for it (loading the program, in the
# sanitizer build setting up its shadow memory, in device tests making a Vulkan device under the
# validation layers, most of a second on lavapipe) took far longer. A suite in one process runs
# the same cases with the same checks; device cases share the device the fixture keeps and each
# still checks only the validation errors it caused; a case that fails or crashes fails its
# suite's entry with the case named in the output.
cmake_minimum_required(VERSION 3.25)

execute_process(
  COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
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
get_filename_component(program "${TEST_EXECUTABLE}" NAME_WE)
set(script "")
foreach(line IN LISTS lines)
  # Suites are the unindented lines ("Suite." or "Prefix/Suite/0.  # TypeParam = ..."); their
  # cases follow indented.
  if(line MATCHES "^([^ #][^ ]*)\\.( *#.*)?$")
    set(suite "${CMAKE_MATCH_1}")
    # Named after the program as well: programs share suite names (DrawTest, FrameTest), and
    # CTest gives a name's properties to every entry of that name.
    set(entry "${program}:${suite}")
    string(APPEND script
      "add_test([==[${entry}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties([==[${entry}]==] PROPERTIES WORKING_DIRECTORY [==[${TEST_WORKING_DIR}]==]${properties})\n")
  endif()
endforeach()
file(WRITE "${CTEST_FILE}" "${script}")
