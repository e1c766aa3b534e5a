#!/usr/bin/env bash
# How the program's download request follows a link whose rate changes,
# against a plain WinINet read loop in the same Wine process
# (download_bench.exe --pace), both from benchmarks/rangeserver.py on
# 127.0.0.1, for three shapes of link:
#   pause    5 MB: 8 KB, then nothing for 1 s, then the rest at full speed
#   steady   1 MB at 50 KB/s (the plain loop reads it at the link's rate)
#   silence  3 MB: 1 MB, then nothing for 25 s, then the rest at full speed
# The two alternate for BENCH_RUNS rounds of each shape (BENCH_SILENCE_RUNS
# of the last, which lasts half a minute a download); every round and the
# medians are printed, in KB/s. Asserts nothing.
#   benchmarks/pace.sh     (BENCH_RUNS=3, BENCH_SILENCE_RUNS=1)
# Needs a build: bash scripts/build.sh
set -euo pipefail
size_mb=5
runs=${BENCH_RUNS:-3}
silence_runs=${BENCH_SILENCE_RUNS:-1}
. "$(dirname "$0")/package-server.sh"
python3 "$here/make-package.py" "$work/three.apk" 3

echo "$KORVESSA_ARCH; cores: $(taskset -pc $$ | sed 's/.*: //'); load before: $(uptime | sed 's/.*load average: //')"
shape() {
  local name=$1 address=$2 rounds=$3
  echo "$name:"
  "$root/scripts/wine-run" "$bin/download_bench.exe" --pace "$address" "$rounds" "$(winpath "$work/scratch")" \
    "http://127.0.0.1:$port/small.apk" | tr -d '\r' | sed 's/^/  /'
}
shape "pause (8 KB, 1 s, then full speed; 5 MB)" "http://127.0.0.1:$port/big.apk?pause=8192&pausems=1000" "$runs"
shape "steady (50 KB/s; 1 MB)" "http://127.0.0.1:$port/small.apk?rate=51200" "$runs"
shape "silence (1 MB, 25 s, then full speed; 3 MB)" \
  "http://127.0.0.1:$port/three.apk?pause=1048576&pausems=25000" "$silence_runs"
echo "load after: $(uptime | sed 's/.*load average: //')"
