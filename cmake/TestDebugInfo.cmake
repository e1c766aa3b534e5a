# The test code (every target that links gtest) carries line tables only: a
# backtrace still names file and line. Full debug information is a fifth of
# a test source's compile time and nothing reads it; the code compiled is
# the same. What ships keeps its full debug information (symbols/ of the build).

# korvessa_test_debug_info(dir): for the targets in dir and the folders below.
function(korvessa_test_debug_info dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|STATIC_LIBRARY|OBJECT_LIBRARY|MODULE_LIBRARY)$")
      get_target_property(libs ${target} LINK_LIBRARIES)
      if(libs MATCHES "GTest::")
        target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo>:-g1>)
      endif()
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    korvessa_test_debug_info(${sub})
  endforeach()
endfunction()
