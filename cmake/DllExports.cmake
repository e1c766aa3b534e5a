# korvessa_dll_exports(target library entries...): the DLL target, which
# names itself <library>.dll, exports the entries (name@bytes of arguments)
# undecorated. On i686 each names its stdcall symbol: a bare name could bind
# to the same entry of a system import library (the linker warns then).
function(korvessa_dll_exports target library)
  set(text "LIBRARY ${library}.dll\nEXPORTS\n")
  foreach(entry ${ARGN})
    string(REGEX REPLACE "@.*" "" bare ${entry})
    if(KORVESSA_ARCH STREQUAL i686)
      string(APPEND text "    ${bare} = ${entry} PRIVATE\n")
    else()
      string(APPEND text "    ${bare} PRIVATE\n")
    endif()
  endforeach()
  set(def ${CMAKE_CURRENT_BINARY_DIR}/${target}.def)   # one per target: copies of a library share its name
  file(GENERATE OUTPUT ${def} CONTENT "${text}")
  target_sources(${target} PRIVATE ${def})
endfunction()
