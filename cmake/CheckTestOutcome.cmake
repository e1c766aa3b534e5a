# A test of the suite's set-up: a failed check fails its test even where the
# program then ends at once with exit code 0 (a destroyed main window ends
# the process so), and no passed or skipped test's output looks failed. The
# patterns are those ctest holds for the main window's tests.
# cmake -DBUILD=<build folder> -DARCH=<arch> -DWINE_RUN=<wine-run> -DPROBE=<outcome_probe.exe> -P CheckTestOutcome.cmake
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${CMAKE_CTEST_COMMAND} --show-only=json-v1 -R "^MainWindowPhone\\."
  WORKING_DIRECTORY ${BUILD} OUTPUT_VARIABLE json RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "ctest could not list the tests")
endif()
string(JSON properties ERROR_VARIABLE missing GET "${json}" tests 0 properties)
if(missing)
  message(FATAL_ERROR "no main window tests listed")
endif()
set(patterns "")
string(JSON count LENGTH "${properties}")
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  string(JSON name GET "${properties}" ${i} name)
  if(name STREQUAL "FAIL_REGULAR_EXPRESSION")
    string(JSON n LENGTH "${properties}" ${i} value)
    math(EXPR lastpattern "${n} - 1")
    foreach(j RANGE ${lastpattern})
      string(JSON pattern GET "${properties}" ${i} value ${j})
      list(APPEND patterns "${pattern}")
    endforeach()
  endif()
endforeach()
if(NOT patterns)
  message(FATAL_ERROR "the main window's tests pass on their exit code alone")
endif()

# probe(test exit_code failed): the probe's test, run alone, ends with the
# exit code given and its output matches a pattern exactly when failed.
function(probe test want_exit want_failed)
  execute_process(COMMAND env KORVESSA_ARCH=${ARCH} ${WINE_RUN} ${PROBE} --gtest_filter=OutcomeProbe.${test}
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE exit)
  set(output "${out}${err}")
  set(failed NO)
  foreach(pattern IN LISTS patterns)
    if(output MATCHES "${pattern}")
      set(failed YES)
    endif()
  endforeach()
  if(NOT exit STREQUAL want_exit OR NOT failed STREQUAL want_failed)
    message(FATAL_ERROR "${test}: exit code ${exit} (expected ${want_exit}), seen as failed: ${failed}"
      " (expected ${want_failed}); its output:\n${output}")
  endif()
  message(STATUS "${test}: exit code ${exit}, seen as failed: ${failed}")
endfunction()
probe(FailsThenEndsAtOnce 0 YES)
probe(PassesThenEndsAtOnce 0 NO)
probe(Fails 1 YES)
probe(Passes 0 NO)
probe(IsSkipped 0 NO)
