# Imported targets for the cross-built third-party libraries (scripts/build-deps.sh).
if(NOT KORVESSA_DEPS)
  message(FATAL_ERROR "Set KORVESSA_DEPS to the prefix printed by scripts/build-deps.sh")
endif()
list(PREPEND CMAKE_FIND_ROOT_PATH ${KORVESSA_DEPS})
list(PREPEND CMAKE_PREFIX_PATH ${KORVESSA_DEPS})

function(korvessa_import name lib)
  add_library(${name} STATIC IMPORTED GLOBAL)
  set_target_properties(${name} PROPERTIES
    IMPORTED_LOCATION ${KORVESSA_DEPS}/lib/${lib}
    INTERFACE_INCLUDE_DIRECTORIES ${KORVESSA_DEPS}/include)
  if(ARGN)
    set_target_properties(${name} PROPERTIES INTERFACE_LINK_LIBRARIES "${ARGN}")
  endif()
endfunction()

korvessa_import(dep::zlib ../../../usr/i686-w64-mingw32/lib/libz.a)
set_target_properties(dep::zlib PROPERTIES IMPORTED_LOCATION ${ZLIB_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${ZLIB_INCLUDE_DIR})
korvessa_import(dep::sqlite3 libsqlite3.a)
korvessa_import(dep::jsoncpp libjsoncpp.a)
korvessa_import(dep::minizip libminizip.a dep::zlib)
korvessa_import(dep::png libpng16.a dep::zlib)
korvessa_import(dep::jpeg libjpeg.a)
korvessa_import(dep::qrencode libqrencode.a)
korvessa_import(dep::xml2 libxml2.a dep::zlib ws2_32 bcrypt)
set_property(TARGET dep::xml2 APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS LIBXML_STATIC)
set_property(TARGET dep::xml2 APPEND PROPERTY INTERFACE_INCLUDE_DIRECTORIES ${KORVESSA_DEPS}/include/libxml2)

find_package(GTest CONFIG REQUIRED)
