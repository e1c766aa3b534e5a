#!/usr/bin/env bash
# Download rate of the program's own download request against a plain
# WinINet read loop in the same Wine process (downloads/tests/DownloadBench.cpp),
# both from one native HTTP server with range support on 127.0.0.1
# (benchmarks/rangeserver.py), so the server is never the slow side. The two
# alternate for BENCH_RUNS rounds; every round and the medians are printed,
# then BENCH_PARALLEL program downloads at once. Asserts nothing.
#   benchmarks/download.sh     (BENCH_SIZE_MB=200, BENCH_RUNS=5, BENCH_PARALLEL=10 by default)
# Needs a build: bash scripts/build.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
. "$root/scripts/arch.sh"
bin=$root/build/$KORVESSA_ARCH/tests
size_mb=${BENCH_SIZE_MB:-200}
runs=${BENCH_RUNS:-5}
parallel=${BENCH_PARALLEL:-10}
work=$(mktemp -d /tmp/korvessa-bench.XXXXXX)
winpath() { printf 'Z:%s' "${1//\//\\}"; }

# Packages start as zip files; the rest is noise.
{ printf 'PK\003\004'; head -c "$((size_mb * 1048576 - 4))" /dev/urandom; } >"$work/big.apk"
{ printf 'PK\003\004'; head -c 1020 /dev/urandom; } >"$work/small.apk"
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

echo "file: $size_mb MB from 127.0.0.1 (native server); load before: $(uptime | sed 's/.*load/load/')"
"$root/scripts/wine-run" "$bin/download_bench.exe" "http://127.0.0.1:$port/big.apk" "$runs" \
  "$(winpath "$work/scratch")" "http://127.0.0.1:$port/small.apk" "$parallel" | tr -d '\r'
echo "load after: $(uptime | sed 's/.*load/load/')"
