#!/usr/bin/env bash
# The download lists with 100, 1,000 and 10,000 finished downloads (and one paused
# task that finishes in every round), against a list control of as many rows
# in the same window: first show, a finished download until both lists show
# it, one wheel notch, memory and drawing objects
# (store/tests/lists/ListBench.cpp). Prints every round and the medians.
# Asserts nothing.
#   benchmarks/lists.sh          (BENCH_RUNS=5 by default)
# Needs a build: bash scripts/build.sh
here=$(cd "$(dirname "$0")" && pwd)
. "$here/bench-env.sh" listbench

echo "load before: $(uptime | sed 's/.*load/load/')"
for n in ${BENCH_COUNTS:-100 1000 10000}; do
  python3 "$root/scripts/make-dlrecords.py" "$root/core/downloadtable.sql" "$work/records-$n.db" --finished "$n" --paused 1
  echo "== $n finished downloads"
  "$root/scripts/wine-run" "$build/tests/download_list_bench.exe" "$(winpath "$work/records-$n.db")" "$runs" | tr -d '\r'
done
echo "load after: $(uptime | sed 's/.*load/load/')"
