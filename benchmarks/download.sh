#!/usr/bin/env bash
# Download rate of the program's own download request (under Wine) against
# curl (Linux), both from one native HTTP server with range support on
# 127.0.0.1 (benchmarks/rangeserver.py), so neither client is favoured. The
# two clients alternate for BENCH_RUNS rounds; every run and the medians are
# printed, then ten program downloads at once. Each program run starts with
# one small untimed download (WinINet loaded, connection state known), as a
# running program has. Asserts nothing.
#   benchmarks/download.sh            (BENCH_SIZE_MB=200, BENCH_RUNS=5 by default)
# Needs a build: bash scripts/build.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
. "$root/scripts/arch.sh"
bin=$root/build/$KORVESSA_ARCH/tests
size_mb=${BENCH_SIZE_MB:-200}
runs=${BENCH_RUNS:-5}
work=$(mktemp -d /tmp/korvessa-bench.XXXXXX)
winpath() { printf 'Z:%s' "${1//\//\\}"; }

head -c "${size_mb}M" /dev/urandom >"$work/big.bin"
head -c 1024 /dev/urandom >"$work/small.bin"
python3 "$here/rangeserver.py" "$work" "$work/port" &
server=$!
port=""
stop() {
  [ -n "$port" ] && curl -s "http://127.0.0.1:$port/__quit" >/dev/null || true
  wait "$server" 2>/dev/null || true
  rm -rf "$work"
}
trap stop EXIT
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
port=$(cat "$work/port")
url=http://127.0.0.1:$port/big.bin

curl_mbps() {   # body written to a file as the program does
  curl -s -o "$work/curl.bin" -w '%{speed_download}' "$url" | awk '{printf "%.1f", $1 / 1048576}'
  rm -f "$work/curl.bin"
}
program_mbps() {   # $1 downloads at once, after one small warm-up download; total rate
  "$root/scripts/wine-run" "$bin/download_bench.exe" "$url" "$1" "$(winpath "$work/scratch")" \
    "http://127.0.0.1:$port/small.bin" |
    tr -d '\r' | sed -n 's/.*rate_MBps=\([0-9.]*\).*/\1/p'
}
median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

echo "file: $size_mb MB from 127.0.0.1 (native server); load before: $(uptime | sed 's/.*load/load/')"
curl_runs=() program_runs=()
for i in $(seq "$runs"); do
  c=$(curl_mbps)
  p=$(program_mbps 1)
  curl_runs+=("$c") program_runs+=("$p")
  printf 'run %d: curl %8.1f MB/s   program %8.1f MB/s   (%.2f)\n' "$i" "$c" "$p" "$(awk -v p="$p" -v c="$c" 'BEGIN {print p / c}')"
done
c=$(printf '%s\n' "${curl_runs[@]}" | median)
p=$(printf '%s\n' "${program_runs[@]}" | median)
t=$(program_mbps 10)
awk -v c="$c" -v p="$p" -v t="$t" -v n="$runs" 'BEGIN {
  printf "median of %d, curl:       %8.1f MB/s\n", n, c
  printf "median of %d, program:    %8.1f MB/s  (%.2f of curl, goal >= 0.80)\n", n, p, p / c
  printf "program, ten at once:    %8.1f MB/s in total  (%.2f of one, goal >= 1.00)\n", t, t / p
}'
echo "load after: $(uptime | sed 's/.*load/load/')"
