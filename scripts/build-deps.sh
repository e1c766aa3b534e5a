#!/usr/bin/env bash
# Cross-builds the third-party libraries from Debian's source packages into a
# cache outside the clone. The cache is keyed by this script, the toolchain
# file and the source versions, so a warm run only prints the prefix. The
# upstream tarballs and SQLite's one-file source (made by a host build) are
# kept beside the prefixes: the other architecture uses them again.
# Prints the install prefix on its last line.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$here")
cache_root=${KORVESSA_CACHE:-/var/cache/korvessa}
. "$here/arch.sh"
toolchain=$top/cmake/mingw.cmake
triple=$KORVESSA_ARCH-w64-mingw32
packages=(sqlite3 libjsoncpp libxml2 minizip libpng1.6 libjpeg-turbo qrencode)

# Every published version of each source package, from one apt-cache call
# (each call reads the whole source index).
published=$(apt-cache showsrc --only-source "${packages[@]}" 2>/dev/null | awk '/^Package: /{p=$2} /^Version: /{print p, $2}')
published_of() { printf '%s\n' "$published" | awk -v p="$1" '$1 == p {print $2}' | sort -Vr | uniq; }
source_versions=$(for p in "${packages[@]}"; do printf '%s %s\n' "$p" "$(published_of "$p" | head -1)"; done)
versions=$(echo "$source_versions"; dpkg-query -W -f='${Package} ${Version}\n' googletest libz-mingw-w64-dev "g++-mingw-w64-${KORVESSA_ARCH/_/-}-posix")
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
sources=$cache_root/sources-$( { cat "$0"; echo "$source_versions"; } | sha256sum | cut -c1-16)

upstream_tarball() { ls "$sources/$1"/*.orig.tar.* 2>/dev/null | grep -v '\.asc$' | head -1; }

# Fetch one source package's upstream tarball alone (a failed file spoils a
# multi-package call). Some current versions answer 404 on the mirror; older
# published versions are tried in turn.
fetch() {
  local pkg=$1 dir=$sources/$1 v
  for v in $(published_of "$pkg"); do
    (cd "$dir" && apt-get source -qq --download-only "$pkg=$v" >/dev/null 2>&1) || true
    if [ -n "$(upstream_tarball "$pkg")" ]; then break; fi
  done
  [ -n "$(upstream_tarball "$pkg")" ] || { log "no source for $pkg"; return 1; }
  find "$dir" -type f ! -name '*.orig.tar.*' -delete
}

# The tarballs, by the first architecture: the newest versions in one call
# (apt spends most of a call reading its index; a file that fails still
# leaves the others'), then alone each package whose tarball did not come.
fetch_all() (
  exec 7>"$sources.lock"
  flock 7
  [ -f "$sources/.complete" ] && exit 0
  log "fetching sources into $sources"
  rm -rf "$sources"
  mkdir -p "$sources/all"
  (cd "$sources/all" && apt-get source -qq --download-only \
    $(for p in "${packages[@]}"; do echo "$p=$(published_of "$p" | head -1)"; done) >/dev/null 2>&1) || true
  for p in "${packages[@]}"; do
    mkdir -p "$sources/$p"
    mv "$sources/all/${p}_"*.orig.tar.* "$sources/$p/" 2>/dev/null || true
    [ -n "$(upstream_tarball "$p")" ] || fetch "$p"
  done
  rm -rf "$sources/all"
  touch "$sources/.complete"
)

unpack() {   # package
  mkdir -p "$work/src/$1/tree"
  tar -xf "$(upstream_tarball "$1")" -C "$work/src/$1/tree" --strip-components=1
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

# SQLite's one-file source (sqlite3.c and sqlite3.h), made from its tree by a
# host build, once for both architectures.
amalgamate_sqlite() {
  local s=$sources/sqlite3 t=$work/src/sqlite3/tree b=$work/build/sqlite-host
  exec 6>"$s.lock"
  flock 6
  [ -f "$s/sqlite3.c" ] && return 0
  unpack sqlite3
  mkdir -p "$b"
  (cd "$b" && "$t/configure" --disable-tcl >/dev/null 2>&1 && make -j"$jobs" sqlite3.c sqlite3.h >/dev/null 2>&1)
  cp "$b/sqlite3.h" "$s/"
  cp "$b/sqlite3.c" "$s/sqlite3.c.part" && mv "$s/sqlite3.c.part" "$s/sqlite3.c"
}

build_sqlite() {
  local s=$sources/sqlite3 b=$work/build/sqlite
  amalgamate_sqlite
  mkdir -p "$b"
  $triple-gcc-posix -O2 -DSQLITE_THREADSAFE=1 -DSQLITE_ENABLE_FTS5=0 -c "$s/sqlite3.c" -o "$b/sqlite3.o"
  $triple-ar rcs "$prefix/lib/libsqlite3.a" "$b/sqlite3.o"
  cp "$s/sqlite3.h" "$prefix/include/"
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

fetch_all
for p in "${packages[@]}"; do [ "$p" = sqlite3 ] || unpack "$p"; done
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
cmake_dep googletest /usr/src/googletest -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON & pids+=($!)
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
