# A test of the suite's set-up: every lock a program gives korvessa_test
# reaches each of its tests (ctest keeps such tests from running side by
# side). The settings dialog's tests hold three.
# cmake -DBUILD=<build folder> -P CheckTestLocks.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/ListedTests.cmake)
listed_tests(json "^SettingsDlgTest\\.")
string(JSON count LENGTH "${json}" tests)
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  string(JSON name GET "${json}" tests ${i} name)
  listed_property(locks "${json}" ${i} RESOURCE_LOCK)
  foreach(want config.ini program-folder settings_dialog_tests)
    if(NOT want IN_LIST locks)
      message(FATAL_ERROR "${name} holds the locks '${locks}', without ${want}")
    endif()
  endforeach()
endforeach()
message(STATUS "${count} tests hold all their locks")
