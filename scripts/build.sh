#!/usr/bin/env bash
# Sets the machine up (first time only), builds the third-party libraries
# (cached) and the project. The tested build goes to build/<arch>; when that is
# not the shipped 32-bit build, the whole 32-bit build (tests included) is
# compiled too, so that a 32-bit-only break still fails.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$here")
bash "$here/setup-machine.sh"
. "$here/arch.sh"
"$here/wine-session" up

build_arch() {   # arch [targets...]
  local arch=$1; shift
  local deps dir=$top/build/$arch
  deps=$(KORVESSA_ARCH=$arch bash "$here/build-deps.sh" | tail -1)
  if [ ! -f "$dir/build.ninja" ] || ! grep -q "KORVESSA_DEPS:PATH=$deps\$" "$dir/CMakeCache.txt" 2>/dev/null; then
    cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw.cmake" \
      -DKORVESSA_ARCH="$arch" -DKORVESSA_DEPS:PATH="$deps" >/dev/null
  fi
  cmake --build "$dir" -j "$(nproc)" ${1:+--target "$@"}
}

build_arch "$KORVESSA_ARCH"
if [ "$KORVESSA_ARCH" != i686 ] && [ "${KORVESSA_SKIP_32:-0}" != 1 ]; then
  build_arch i686
fi
