# Run as a script after a test program is built: lists the program's cases
# and writes a CTest file with one test per GoogleTest suite, named
# "<suite>.*" (the filter it runs). One process runs a suite's cases: a
# process of a test program loads the engine's system libraries (SDL, GTK,
# WebKit, Mesa) and the sanitizers' runtime before its first case, which cost
# more than most cases themselves when every case had its own process.
#
# Variables: TEST_EXECUTABLE, TEST_WORKING_DIR, CTEST_FILE, DISCOVERY_TIMEOUT,
# CASE_TIMEOUT (seconds a case may take; a suite may take that per case, up
# to SUITE_TIMEOUT: a case that hangs is named in the log of its suite's
# time-out, which must come before CI's own),
# CASE_SUITES (suites, separated by commas, whose cases run one a process, as
# "<suite>.<case>": cases that do not yet run after each other in a process).
cmake_minimum_required(VERSION 3.22)

execute_process(
  COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
  WORKING_DIRECTORY "${TEST_WORKING_DIR}"
  TIMEOUT ${DISCOVERY_TIMEOUT}
  OUTPUT_VARIABLE output
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Listing the cases of ${TEST_EXECUTABLE} failed (${result}):\n${output}")
endif()

# The listing: a suite line ("Suite." or "Prefix/Suite/0.  # TypeParam = ...")
# followed by its cases, each indented by two spaces. Semicolons, brackets and
# back slashes, which only the comments of parameterized cases hold, are
# replaced before the listing is cut into lines: a list element with an open
# bracket or a back slash would hold the lines after it.
string(REPLACE ";" "," output "${output}")
string(REPLACE "[" "(" output "${output}")
string(REPLACE "]" ")" output "${output}")
string(REPLACE "\\" "/" output "${output}")
string(REPLACE "\n" ";" lines "${output}")
set(suites)
set(current "")
foreach(line IN LISTS lines)
  if(line MATCHES "^  ")
    if(current STREQUAL "")
      continue()
    endif()
    string(STRIP "${line}" case)
    string(REGEX REPLACE " +#.*" "" case "${case}")
    if(NOT case MATCHES "^DISABLED_")
      math(EXPR count_${current} "${count_${current}} + 1")
      list(APPEND cases_${current} "${case}")
    endif()
  elseif(line MATCHES "^([^ #]+)\\.( +#.*)?$")
    set(current "${CMAKE_MATCH_1}")
    string(MAKE_C_IDENTIFIER "${current}" current)
    set(name_${current} "${CMAKE_MATCH_1}")
    if(NOT DEFINED count_${current})
      set(count_${current} 0)
      list(APPEND suites ${current})
    endif()
  else()
    set(current "")
  endif()
endforeach()

string(REPLACE "," ";" case_suites "${CASE_SUITES}")
set(script "")
foreach(id IN LISTS suites)
  if(count_${id} EQUAL 0 OR name_${id} MATCHES "(^|/)DISABLED_")
    continue()
  endif()
  if(name_${id} IN_LIST case_suites)
    foreach(case IN LISTS cases_${id})
      set(test "${name_${id}}.${case}")
      string(APPEND script
        "add_test([==[${test}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${test}]==])\n"
        "set_tests_properties([==[${test}]==] PROPERTIES WORKING_DIRECTORY [==[${TEST_WORKING_DIR}]==]"
        " TIMEOUT ${CASE_TIMEOUT})\n")
    endforeach()
    continue()
  endif()
  set(test "${name_${id}}.*")
  math(EXPR timeout "${CASE_TIMEOUT} * ${count_${id}}")
  if(timeout GREATER SUITE_TIMEOUT)
    set(timeout ${SUITE_TIMEOUT})
  endif()
  string(APPEND script
    "add_test([==[${test}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${test}]==])\n"
    "set_tests_properties([==[${test}]==] PROPERTIES WORKING_DIRECTORY [==[${TEST_WORKING_DIR}]==]"
    " TIMEOUT ${timeout})\n")
endforeach()
file(WRITE "${CTEST_FILE}" "${script}")
