#!/usr/bin/env bash
# Cross-builds the third-party libraries from Debian's source packages into a
# cache outside the clone. The cache is keyed by this script, the toolchain
# file and the source versions, so a warm run only prints the prefix.
# Prints the install prefix on its last line.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$here")
cache_root=${KORVESSA_CACHE:-/var/cache/korvessa}
. "$here/arch.sh"
toolchain=$top/cmake/mingw.cmake
triple=$KORVESSA_ARCH-w64-mingw32
packages=(sqlite3 libjsoncpp libxml2 minizip libpng1.6 libjpeg-turbo qrencode)

versions=$(for p in "${packages[@]}"; do
  printf '%s %s\n' "$p" "$(apt-cache showsrc --only-source "$p" 2>/dev/null | sed -n 's/^Version: //p' | sort -V | tail -1)"
done; dpkg-query -W -f='${Package} ${Version}\n' googletest libz-mingw-w64-dev "g++-mingw-w64-${KORVESSA_ARCH/_/-}-posix")
key=$( { cat "$0" "$toolchain"; echo "$KORVESSA_ARCH $versions"; } | sha256sum | cut -c1-16)
prefix=$cache_root/deps-$KORVESSA_ARCH-$key
if [ -f "$prefix/.complete" ]; then echo "$prefix"; exit 0; fi

log() { echo "build-deps: $*" >&2; }
mkdir -p "$cache_root"
# Another clone may be building this prefix right now: wait for it, then use
# its result.
exec 8>"$prefix.lock"
flock 8
if [ -f "$prefix/.complete" ]; then echo "$prefix"; exit 0; fi
work=$(mktemp -d "$cache_root/work.XXXXXX")
trap 'rm -rf "$work"' EXIT
rm -rf "$prefix"; mkdir -p "$prefix/include" "$prefix/lib"
jobs=$(nproc)

# Fetch one source package (one per call: a failed file spoils a multi-package
# call) and unpack its upstream tarball. Some current versions answer 404 on
# the mirror; older published versions are tried in turn.
fetch() {
  local pkg=$1 dir=$work/src/$1 v
  mkdir -p "$dir"
  for v in $(apt-cache showsrc --only-source "$pkg" | sed -n 's/^Version: //p' | sort -Vr | uniq); do
    (cd "$dir" && apt-get source -qq --download-only "$pkg=$v" >/dev/null 2>&1) || true
    if ls "$dir"/*.orig.tar.* >/dev/null 2>&1; then break; fi
  done
  local orig
  orig=$(ls "$dir"/*.orig.tar.* 2>/dev/null | grep -v '\.asc$' | head -1) || true
  [ -n "$orig" ] || { log "no source for $pkg"; return 1; }
  mkdir -p "$dir/tree"
  tar -xf "$orig" -C "$dir/tree" --strip-components=1
}

cmake_dep() {   # name source-dir [cmake options...]
  local name=$1 src=$2; shift 2
  cmake -S "$src" -B "$work/build/$name" -G Ninja -Wno-dev \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DKORVESSA_ARCH=$KORVESSA_ARCH -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
    -DCMAKE_POSITION_INDEPENDENT_CODE=OFF "$@" >"$work/$name.log" 2>&1
  cmake --build "$work/build/$name" -j "$jobs" >>"$work/$name.log" 2>&1
  cmake --install "$work/build/$name" >>"$work/$name.log" 2>&1
}

build_sqlite() {
  local t=$work/src/sqlite3/tree b=$work/build/sqlite-host
  mkdir -p "$b"
  (cd "$b" && "$t/configure" --disable-tcl >/dev/null 2>&1 && make -j"$jobs" sqlite3.c sqlite3.h >/dev/null 2>&1)
  $triple-gcc-posix -O2 -DSQLITE_THREADSAFE=1 -DSQLITE_ENABLE_FTS5=0 -c "$b/sqlite3.c" -o "$b/sqlite3.o"
  $triple-ar rcs "$prefix/lib/libsqlite3.a" "$b/sqlite3.o"
  cp "$b/sqlite3.h" "$prefix/include/"
}

build_minizip() {
  local t=$work/src/minizip/tree b=$work/build/minizip
  mkdir -p "$b" "$prefix/include/minizip"
  local f
  for f in ioapi unzip zip mztools iowin32; do
    $triple-gcc-posix -O2 -w -I/usr/$triple/include -c "$t/$f.c" -o "$b/$f.o"
  done
  $triple-ar rcs "$prefix/lib/libminizip.a" "$b"/*.o
  cp "$t"/{ioapi,unzip,zip,mztools,iowin32,crypt}.h "$prefix/include/minizip/"
}

log "fetching sources into $work"
for p in "${packages[@]}"; do fetch "$p"; done
[ -f "$work/src/minizip/tree/unzip.c" ] || {   # the orig tarball is zlib's tree
  mv "$work/src/minizip/tree" "$work/src/minizip/zlib"
  ln -s "$work/src/minizip/zlib/contrib/minizip" "$work/src/minizip/tree"; }

log "building (logs in $work while it runs)"
z=(-DZLIB_LIBRARY=/usr/$triple/lib/libz.a -DZLIB_INCLUDE_DIR=/usr/$triple/include)
pids=()
build_sqlite & pids+=($!)
build_minizip & pids+=($!)
cmake_dep jsoncpp "$work/src/libjsoncpp/tree" -DJSONCPP_WITH_TESTS=OFF \
  -DJSONCPP_WITH_POST_BUILD_UNITTEST=OFF -DJSONCPP_WITH_PKGCONFIG_SUPPORT=OFF \
  -DBUILD_STATIC_LIBS=ON -DBUILD_OBJECT_LIBS=OFF & pids+=($!)
cmake_dep libxml2 "$work/src/libxml2/tree" "${z[@]}" -DLIBXML2_WITH_ICONV=OFF \
  -DLIBXML2_WITH_LZMA=OFF -DLIBXML2_WITH_PYTHON=OFF -DLIBXML2_WITH_HTTP=OFF \
  -DLIBXML2_WITH_FTP=OFF -DLIBXML2_WITH_ICU=OFF -DLIBXML2_WITH_MODULES=OFF \
  -DLIBXML2_WITH_PROGRAMS=OFF -DLIBXML2_WITH_TESTS=OFF -DHAVE_PTHREAD_H=0 & pids+=($!)
cmake_dep libpng "$work/src/libpng1.6/tree" "${z[@]}" -DPNG_SHARED=OFF \
  -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF & pids+=($!)
cmake_dep libjpeg "$work/src/libjpeg-turbo/tree" -DENABLE_SHARED=OFF \
  -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF & pids+=($!)
cmake_dep qrencode "$work/src/qrencode/tree" -DWITH_TOOLS=OFF -DWITH_TESTS=OFF \
  -DBUILD_TESTING=OFF & pids+=($!)
cmake_dep googletest /usr/src/googletest -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON & pids+=($!)
fail=0
for pid in "${pids[@]}"; do wait "$pid" || fail=1; done
if [ $fail != 0 ]; then
  for f in "$work"/*.log; do log "--- $f"; tail -20 "$f" >&2; done
  exit 1
fi
echo "$versions" > "$prefix/VERSIONS"
touch "$prefix/.complete"
log "done"
echo "$prefix"
