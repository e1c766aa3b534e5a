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
size_mb=${BENCH_SIZE_MB:-200}
runs=${BENCH_RUNS:-5}
parallel=${BENCH_PARALLEL:-10}
. "$(dirname "$0")/package-server.sh"

echo "file: $size_mb MB from 127.0.0.1 (native server); load before: $(uptime | sed 's/.*load/load/')"
"$root/scripts/wine-run" "$bin/download_bench.exe" "http://127.0.0.1:$port/big.apk" "$runs" \
  "$(winpath "$work/scratch")" "http://127.0.0.1:$port/small.apk" "$parallel" | tr -d '\r'
echo "load after: $(uptime | sed 's/.*load/load/')"
