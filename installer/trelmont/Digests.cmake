# Writes the header with the SHA-256 digests of the kit and the skin package
# that the host accepts:  cmake -DKIT=... -DSKIN=... -DOUT=... -P Digests.cmake
file(SHA256 ${KIT} kit)
file(SHA256 ${SKIN} skin)
set(text "#pragma once\n// Made by the build: the digests of the files built with this program.\n")
string(APPEND text "inline constexpr char kKitDigest[] = \"${kit}\";\ninline constexpr char kSkinDigest[] = \"${skin}\";\n")
if(EXISTS ${OUT})
  file(READ ${OUT} old)
endif()
if(NOT "${old}" STREQUAL "${text}")
  file(WRITE ${OUT} "${text}")
endif()
