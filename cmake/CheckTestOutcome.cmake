# A test of the suite's set-up: a failed check fails its test even where the
# program then ends at once with exit code 0 (a destroyed main window ends
# the process so), and no passed or skipped test's output looks failed. The
# patterns are those ctest holds for the main window's tests.
# cmake -DBUILD=<build folder> -DARCH=<arch> -DWINE_RUN=<wine-run> -DPROBE=<outcome_probe.exe> -P CheckTestOutcome.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/ListedTests.cmake)
listed_tests(json "^MainWindowPhone\\.")
listed_property(patterns "${json}" 0 FAIL_REGULAR_EXPRESSION)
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
