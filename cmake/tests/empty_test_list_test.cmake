# A GoogleTest program whose kept test list is empty or cut short fails the ctest run,
# and the run after it lists the program's tests again: a small project with one
# program registered as every test program is (qx_discover_tests), its list damaged
# in each way a full disk leaves it.
#   cmake -DWORK=<scratch folder> -DMODULES=<QxModule.cmake> -P empty_test_list_test.cmake

cmake_minimum_required(VERSION 3.25)

set(tree "${WORK}/tree")
set(build "${WORK}/build")
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${tree}")
file(WRITE "${tree}/CMakeLists.txt" "cmake_minimum_required(VERSION 3.25)
project(listed C)
enable_testing()
include(GoogleTest)
include([==[${MODULES}]==])
add_executable(lister lister.c)
qx_discover_tests(lister unit)
")
# Lists three tests as a GoogleTest program does and passes each.
file(WRITE "${tree}/lister.c" [=[
#include <stdio.h>
#include <string.h>
int main(int argc, char** argv) {
  if (argc > 1 && strcmp(argv[1], "--gtest_list_tests") == 0) printf("Suite.\n  One\n  Two\n  Three\n");
  return 0;
}
]=])

function(run_or_die)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${ARGN} failed:\n${out}")
  endif()
endfunction()
run_or_die("${CMAKE_COMMAND}" -S "${tree}" -B "${build}" -G Ninja)
run_or_die("${CMAKE_COMMAND}" --build "${build}")

set(failures "")
# Runs ctest on the small project: rc and output.
function(run_tests)
  execute_process(COMMAND "${CMAKE_CTEST_COMMAND}" --test-dir "${build}" --output-on-failure
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  set(rc "${rc}" PARENT_SCOPE)
  set(out "${out}" PARENT_SCOPE)
endfunction()
macro(expect_all_pass when)
  run_tests()
  if(NOT rc EQUAL 0 OR NOT out MATCHES "100% tests passed, 0 tests failed out of 3\n")
    list(APPEND failures "${when}: expected the three tests to pass (rc ${rc}):\n${out}")
  endif()
endmacro()

expect_all_pass("a fresh run")
set(list_file "${build}/lister[1]_tests.cmake")
file(READ "${list_file}" whole)
# The list without its last command, which names the tests: what a write that stopped
# between two of its pieces leaves.
string(REGEX REPLACE "set\\( *lister_TESTS[^\n]*\n$" "" cut "${whole}")
if(cut STREQUAL whole)
  message(FATAL_ERROR "the test list has no closing set(lister_TESTS ...):\n${whole}")
endif()

foreach(damage empty cut)
  if(damage STREQUAL "empty")
    file(WRITE "${list_file}" "")
  else()
    file(WRITE "${list_file}" "${cut}")
  endif()
  run_tests()
  if(rc EQUAL 0)
    list(APPEND failures "the list ${damage}: the run passed:\n${out}")
  elseif(NOT out MATCHES "lister listed no tests")
    list(APPEND failures "the list ${damage}: the run failed without naming the program:\n${out}")
  endif()
  if(EXISTS "${list_file}")
    list(APPEND failures "the list ${damage}: it was kept")
  endif()
  expect_all_pass("the run after the list was ${damage}")
endforeach()

file(REMOVE_RECURSE "${WORK}")
if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "${text}")
endif()
message(STATUS "an empty or cut list fails the run, and the next run lists the tests again")
