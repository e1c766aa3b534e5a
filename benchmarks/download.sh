#!/usr/bin/env bash
# Download rate of the program's own download request (under Wine) against
# curl (Linux), both from the test suite's HTTP server on 127.0.0.1; then ten
# downloads at once against one. Prints the figures; asserts nothing.
#   benchmarks/download.sh            (BENCH_SIZE_MB=200 by default)
# Needs a build: bash scripts/build.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
. "$root/scripts/arch.sh"
bin=$root/build/$KORVESSA_ARCH/tests
size_mb=${BENCH_SIZE_MB:-200}
work=$(mktemp -d /tmp/korvessa-bench.XXXXXX)
winpath() { printf 'Z:%s' "${1//\//\\}"; }

head -c "${size_mb}M" /dev/urandom >"$work/big.bin"
"$root/scripts/wine-run" "$bin/httpserver.exe" --root "$(winpath "$work")" \
  --portfile "$(winpath "$work/port")" --seconds 1800 >/dev/null &
server=$!
port=""
stop() {
  [ -n "$port" ] && curl -s "http://127.0.0.1:$port/__quit" >/dev/null || true
  wait "$server" 2>/dev/null || true
  rm -rf "$work"
}
trap stop EXIT
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
port=$(tr -d '\r\n' <"$work/port")
url=http://127.0.0.1:$port/big.bin

curl_rate() {   # bytes per second, body written to a file as the program does
  curl -s -o "$work/curl.bin" -w '%{speed_download}' "$url"
  rm -f "$work/curl.bin"
}
program_rate() {   # $1 downloads at once; total bytes per second
  "$root/scripts/wine-run" "$bin/download_bench.exe" "$url" "$1" "$(winpath "$work/scratch")" |
    tr -d '\r' | sed -n 's/.*rate_MBps=\([0-9.]*\).*/\1/p'
}

curl_mbps=$(curl_rate | awk '{printf "%.1f", $1 / 1048576}')
one_mbps=$(program_rate 1)
ten_mbps=$(program_rate 10)
awk -v c="$curl_mbps" -v o="$one_mbps" -v t="$ten_mbps" -v s="$size_mb" 'BEGIN {
  printf "file: %d MB from 127.0.0.1\n", s
  printf "curl:                  %8.1f MB/s\n", c
  printf "program, one at once:  %8.1f MB/s  (%.2f of curl, goal >= 0.80)\n", o, o / c
  printf "program, ten at once:  %8.1f MB/s in total  (%.2f of one, goal >= 1.00)\n", t, t / o
}'
