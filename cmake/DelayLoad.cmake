# Libraries that most starts never call are loaded at their first call, which
# keeps them (and the libraries they load) out of the program's start. Each
# is linked through a delay import library made from the functions the
# program calls from it, cmake/delayload/<library>.def: a target that names
# the library (crypt32, ...) gets it. A call to a function the list lacks
# fails the link; add the function there, as the 32-bit linker names it
# (the XP check reads these lists).
# 64-bit only: the 32-bit linker (binutils 2.40) drops the call stubs of some
# delay import libraries' functions, whose calls then jump to address 0.
set(KORVESSA_DELAY_LOADED)
if(KORVESSA_ARCH STREQUAL x86_64)
  set(KORVESSA_DELAY_LOADED comdlg32 crypt32 dbghelp iphlpapi wininet wintrust ws2_32)
endif()

string(REPLACE objdump dlltool KORVESSA_DLLTOOL ${CMAKE_OBJDUMP})
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/delayload)
foreach(library ${KORVESSA_DELAY_LOADED})
  set(def ${CMAKE_SOURCE_DIR}/cmake/delayload/${library}.def)
  set(archive ${CMAKE_BINARY_DIR}/delayload/lib${library}_delay.a)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${def})
  # 64-bit names carry no argument size.
  file(READ ${def} text)
  string(REGEX REPLACE "@[0-9]+" "" text "${text}")
  set(def ${CMAKE_BINARY_DIR}/delayload/${library}.def)
  file(WRITE ${def} "${text}")
  execute_process(COMMAND ${KORVESSA_DLLTOOL} --input-def ${def} --output-delaylib ${archive}
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cannot make the delay import library of ${library}")
  endif()
  add_library(${library} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${library} PROPERTIES INTERFACE_LINK_LIBRARIES "${archive};delayimp")
endforeach()
