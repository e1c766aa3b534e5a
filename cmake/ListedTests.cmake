# What ctest lists of a build's tests, read by the tests of the suite's set-up
# (cmake -P scripts given -DBUILD=<build folder>).

# listed_tests(var regex): ctest's listing (json-v1) of the tests whose names
# match; none listed is an error.
function(listed_tests var regex)
  execute_process(COMMAND ${CMAKE_CTEST_COMMAND} --show-only=json-v1 -R "${regex}"
    WORKING_DIRECTORY ${BUILD} OUTPUT_VARIABLE json RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "ctest could not list the tests")
  endif()
  string(JSON count LENGTH "${json}" tests)
  if(count EQUAL 0)
    message(FATAL_ERROR "no tests matching ${regex} listed")
  endif()
  set(${var} "${json}" PARENT_SCOPE)
endfunction()

# listed_property(var json index name): the values of a property of the
# listing's test at index (an empty list where it has none).
function(listed_property var json index name)
  set(values "")
  string(JSON count LENGTH "${json}" tests ${index} properties)
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    string(JSON property GET "${json}" tests ${index} properties ${i} name)
    if(property STREQUAL name)
      string(JSON n LENGTH "${json}" tests ${index} properties ${i} value)
      math(EXPR lastvalue "${n} - 1")
      foreach(j RANGE ${lastvalue})
        string(JSON value GET "${json}" tests ${index} properties ${i} value ${j})
        list(APPEND values "${value}")
      endforeach()
    endif()
  endforeach()
  set(${var} "${values}" PARENT_SCOPE)
endfunction()
