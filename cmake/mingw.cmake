# Cross toolchain for Windows through MinGW-w64 (posix thread model).
# KORVESSA_ARCH: i686 (the shipped 32-bit build) or x86_64 (the same code as
# 64-bit, for machines whose Wine cannot run 32-bit programs).
if(NOT KORVESSA_ARCH)
  set(KORVESSA_ARCH i686)
endif()
set(KORVESSA_ARCH ${KORVESSA_ARCH} CACHE STRING "i686 or x86_64")
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${KORVESSA_ARCH})

set(triple ${KORVESSA_ARCH}-w64-mingw32)
set(CMAKE_C_COMPILER   ${triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triple}-g++-posix)
set(CMAKE_RC_COMPILER  ${triple}-windres)
set(CMAKE_AR           /usr/bin/${triple}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB       /usr/bin/${triple}-ranlib CACHE FILEPATH "")
set(CMAKE_OBJDUMP      /usr/bin/${triple}-objdump CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# zlib is the static one of libz-mingw-w64-dev, never its import library.
set(ZLIB_USE_STATIC_LIBS ON)
set(ZLIB_LIBRARY /usr/${triple}/lib/libz.a CACHE FILEPATH "")
set(ZLIB_INCLUDE_DIR /usr/${triple}/include CACHE PATH "")
