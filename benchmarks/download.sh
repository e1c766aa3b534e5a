#!/usr/bin/env bash
# Download rate of the program's own download request (its package check
# included) against a plain WinINet read loop in the same Wine process
# (downloads/tests/DownloadBench.cpp), both from one native HTTP server with
# range support on 127.0.0.1 (benchmarks/rangeserver.py), so the server is
# never the slow side. The two alternate for BENCH_RUNS rounds; every round
# is printed, then each side's rates and the ratio of each round (program
# over the loop in the same round: the loop's own rate swings from round to
# round) with their median, quartiles and range, then BENCH_PARALLEL program
# downloads at once. BENCH_LOAD busy loops run beside it on the same CPUs
# (a loaded machine). The CPUs it may use and the load are printed.
# Asserts nothing.
#   flock /work/bench.lock taskset -c 6,7 benchmarks/download.sh
#     (BENCH_SIZE_MB=200, BENCH_RUNS=21, BENCH_PARALLEL=10, BENCH_LOAD=0 by default)
# Needs a build: bash scripts/build.sh
set -euo pipefail
size_mb=${BENCH_SIZE_MB:-200}
runs=${BENCH_RUNS:-21}
parallel=${BENCH_PARALLEL:-10}
. "$(dirname "$0")/package-server.sh"

load() { sed 's/ [^ ]*$//' /proc/loadavg; }
echo "machine: $(nproc --all) CPUs, this run on $(nproc) ($(taskset -pc $$ | sed 's/.*: //')) with ${BENCH_LOAD:-0} busy loops beside;" \
  "$KORVESSA_ARCH build"
echo "file: $size_mb MB from 127.0.0.1 (native server), $runs rounds; load before: $(load)"
"$root/scripts/wine-run" "$bin/download_bench.exe" "http://127.0.0.1:$port/big.apk" "$runs" \
  "$(winpath "$work/scratch")" "http://127.0.0.1:$port/small.apk" "$parallel" | tr -d '\r'
echo "load after: $(load)"
