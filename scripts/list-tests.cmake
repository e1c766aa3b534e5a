# cmake -DINCLUDE_FILE=<program>[1]_include.cmake -P list-tests.cmake: lists a
# test program's tests into the file that ctest reads, as ctest itself would
# when it starts (scripts/test.sh runs these side by side). ctest's own
# commands, which that file also calls, do nothing here; and the listing
# module, included by it, must not take this for a script run of its own.
unset(CMAKE_SCRIPT_MODE_FILE)
macro(add_test)
endmacro()
macro(set_tests_properties)
endmacro()
include("${INCLUDE_FILE}")
