#!/usr/bin/env bash
# Sets the machine up (first time only), builds the third-party libraries
# (cached) and the project. The tested build goes to build/<arch>; the other
# architecture is compiled too, so that a break of either the shipped 32-bit
# build or pointer-size cleanness still fails: everything (tests included) on
# four cores or more, its deliverables alone on fewer (the tests then compile
# once, for the suite). KORVESSA_ONLY_ARCH=1 builds the tested architecture
# alone, KORVESSA_ONLY_ARCH=other the other one alone (scripts/test.sh runs it
# beside the suite on fewer than four cores); KORVESSA_JOBS limits the
# parallel compilations (default: one per core); KORVESSA_WERROR=1 (CI) makes
# the compiler's warnings of the text errors.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$here")
bash "$here/setup-machine.sh"
. "$here/arch.sh"
# The Wine session (a new prefix takes a minute under qemu) is made while the
# libraries and the project compile: building never runs Wine.
session=""
[ "${KORVESSA_ONLY_ARCH:-0}" = other ] || { "$here/wine-session" up </dev/null & session=$!; }

build_arch() {   # arch [targets...]
  local arch=$1; shift
  local deps dir=$top/build/$arch werror=OFF
  [ "${KORVESSA_WERROR:-0}" = 1 ] && werror=ON
  deps=$(KORVESSA_ARCH=$arch bash "$here/build-deps.sh" | tail -1)
  if [ ! -f "$dir/build.ninja" ] || ! grep -q "KORVESSA_DEPS:PATH=$deps\$" "$dir/CMakeCache.txt" 2>/dev/null ||
     ! grep -q "KORVESSA_WERROR:BOOL=$werror\$" "$dir/CMakeCache.txt"; then
    cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw.cmake" \
      -DKORVESSA_ARCH="$arch" -DKORVESSA_DEPS:PATH="$deps" -DKORVESSA_WERROR=$werror >/dev/null
  fi
  cmake --build "$dir" -j "${KORVESSA_JOBS:-$(nproc)}" ${1:+--target "$@"}
}

[ "${KORVESSA_ONLY_ARCH:-0}" = other ] || build_arch "$KORVESSA_ARCH"
if [ "${KORVESSA_ONLY_ARCH:-0}" != 1 ]; then
  other=i686
  [ "$KORVESSA_ARCH" = i686 ] && other=x86_64
  if [ "$(nproc)" -ge 4 ]; then build_arch "$other"; else build_arch "$other" deliverables; fi
fi
[ -z "$session" ] || wait "$session" || { echo "build.sh: the Wine session did not start" >&2; exit 1; }
