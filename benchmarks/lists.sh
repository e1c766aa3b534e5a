#!/usr/bin/env bash
# The download lists with 100, 1,000 and 10,000 finished downloads (and one paused
# task that finishes in every round), against a list control of as many rows
# in the same window: first show, a finished download until both lists show
# it, one wheel notch, memory and drawing objects
# (store/tests/lists/ListBench.cpp). Prints every round and the medians.
# Then the program itself: the download manager first opened from its item in
# the main window, with no record and with 10,000 (5,000 finished and 5,000
# paused), timed from the click until the page shows and is drawn, with the
# longest the window did not answer meanwhile, against the my-games page
# first opened in the same program (tests/bench/OpenBench.cpp).
# Asserts nothing.
#   benchmarks/lists.sh          (BENCH_RUNS=5, BENCH_SETTLE_MS=2000 and
#                                 BENCH_QUIET_MS=1000 by default; BENCH_COUNTS
#                                 the list sizes, BENCH_OPEN=0 skips the program)
# Needs a build: bash scripts/build.sh
here=$(cd "$(dirname "$0")" && pwd)
. "$here/bench-env.sh" listbench

echo "load before: $(uptime | sed 's/.*load/load/')"
for n in ${BENCH_COUNTS:-100 1000 10000}; do
  python3 "$root/scripts/make-dlrecords.py" "$root/core/downloadtable.sql" "$work/records-$n.db" --finished "$n" --paused 1
  echo "== $n finished downloads"
  "$root/scripts/wine-run" "$build/tests/download_list_bench.exe" "$(winpath "$work/records-$n.db")" "$runs" | tr -d '\r'
done
if [ "${BENCH_OPEN:-1}" != 0 ]; then
  echo "== the download manager first opened in the program"
  # A copy of the program folder of its own: the program writes beside itself.
  cp -r "$build/korvessa" "$work/program"
  python3 "$root/scripts/make-dlrecords.py" "$root/core/downloadtable.sql" "$work/open-0.db"
  python3 "$root/scripts/make-dlrecords.py" "$root/core/downloadtable.sql" "$work/open-10000.db" \
    --finished 5000 --paused 5000
  "$root/scripts/wine-run" "$build/tests/open_bench.exe" "$runs" "${BENCH_SETTLE_MS:-2000}" "${BENCH_QUIET_MS:-1000}" \
    "$(winpath "$work/program/korvessa.exe")" "0=$(winpath "$work/open-0.db")" \
    "10000=$(winpath "$work/open-10000.db")" | tr -d '\r'
fi
echo "load after: $(uptime | sed 's/.*load/load/')"
