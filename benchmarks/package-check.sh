#!/usr/bin/env bash
# What reading a downloaded package back whole (its zip end record, central
# directory and every entry's CRC) costs against the download itself: one
# package shaped like a large game (benchmarks/make-package.py) downloaded
# through the program's own request from a native server on 127.0.0.1
# (benchmarks/rangeserver.py), then the check alone on the file it got
# (downloads/tests/DownloadBench.cpp --check). Every round and the medians are
# printed. Asserts nothing.
#   benchmarks/package-check.sh     (BENCH_SIZE_MB=1024, BENCH_RUNS=5 by default)
# Needs a build: bash scripts/build.sh
set -euo pipefail
size_mb=${BENCH_SIZE_MB:-1024}
runs=${BENCH_RUNS:-5}
. "$(dirname "$0")/package-server.sh"

echo "package: $size_mb MB from 127.0.0.1 (native server); load before: $(uptime | sed 's/.*load/load/')"
"$root/scripts/wine-run" "$bin/download_bench.exe" --check "http://127.0.0.1:$port/big.apk" "$runs" \
  "$(winpath "$work/scratch")" "http://127.0.0.1:$port/small.apk" | tr -d '\r'
echo "load after: $(uptime | sed 's/.*load/load/')"
