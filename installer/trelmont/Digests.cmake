# Writes the header with the SHA-256 digests of the files the host accepts:
#   cmake -DKIT=... -DSKIN=... -DOBJECT=... [-DENGINE=...] -DOUT=... -P Digests.cmake
# OBJECT is the download control library the skin creates its object from,
# ENGINE the library it imports (loaded first).
file(SHA256 ${KIT} kit)
file(SHA256 ${SKIN} skin)
file(SHA256 ${OBJECT} object)
set(text "#pragma once\n// Made by the build: the digests of the files built with this program.\n")
string(APPEND text "inline constexpr char kKitDigest[] = \"${kit}\";\ninline constexpr char kSkinDigest[] = \"${skin}\";\n")
string(APPEND text "struct PinnedLibrary {\n    const wchar_t* name;\n    const char* digest;\n};\n")
string(APPEND text "// In load order: what a library imports comes before it.\n")
string(APPEND text "inline constexpr PinnedLibrary kObjectLibraries[] = {\n")
if(ENGINE)
  file(SHA256 ${ENGINE} engine)
  get_filename_component(name ${ENGINE} NAME)
  string(APPEND text "    {L\"${name}\", \"${engine}\"},\n")
endif()
string(APPEND text "    {L\"plenuvia.dll\", \"${object}\"},\n};\n")
if(EXISTS ${OUT})
  file(READ ${OUT} old)
endif()
if(NOT "${old}" STREQUAL "${text}")
  file(WRITE ${OUT} "${text}")
endif()
