#!/usr/bin/env bash
# Start-up and idle memory of the program against the smallest window
# program (tests/bench/MinimalWindow.cpp) under the same Wine session, and of
# the program with 1,000 and 10,000 finished downloads against the program
# with none. start_bench starts each once untimed (warm-up), then in turn,
# round after round, from one process (Wine's desktop and server stay up
# between starts), and times each from its start to its first window (shown)
# and to the last change of that window's picture on the screen (drawn: the
# picture has not changed for BENCH_QUIET_MS since); it reads its resident
# memory after it settled and ends it. The next start waits BENCH_GAP_MS after
# the last one ended; each round begins with the next program and every other
# round runs backwards, so no program always follows the same one. Prints
# every start, the medians with their spread, and the ratios to the minimal
# window. Asserts nothing.
#   benchmarks/startup.sh        (BENCH_RUNS=5, BENCH_SETTLE_MS=3000,
#                                 BENCH_GAP_MS=3000, BENCH_QUIET_MS=2000 by default)
# BENCH_TRACE=1 prints every change of a window's picture and the part that
# changed; BENCH_TRACE=<folder> also saves every picture there as BMP.
# Needs a build: bash scripts/build.sh
here=$(cd "$(dirname "$0")" && pwd)
. "$here/bench-env.sh" startbench
settle=${BENCH_SETTLE_MS:-3000}
gap=${BENCH_GAP_MS:-3000}
quiet=${BENCH_QUIET_MS:-2000}

# A copy of the program folder of its own: the program writes beside itself.
cp -r "$build/korvessa" "$work/program"
for n in 0 1000 10000; do
  python3 "$root/scripts/make-dlrecords.py" "$root/core/downloadtable.sql" "$work/records-$n.db" --finished "$n"
done
program=$(winpath "$work/program/korvessa.exe")
if [ -d "${BENCH_TRACE:-}" ]; then export BENCH_TRACE=$(winpath "$(cd "$BENCH_TRACE" && pwd)"); fi
echo "load before: $(uptime | sed 's/.*load/load/')"
"$root/scripts/wine-run" "$build/tests/start_bench.exe" "$runs" "$settle" "$gap" "$quiet" \
  "minimal=$(winpath "$build/tests/minimal_window.exe")" \
  "program=$program|$(winpath "$work/records-0.db")" \
  "program-1000=$program|$(winpath "$work/records-1000.db")" \
  "program-10000=$program|$(winpath "$work/records-10000.db")" | tr -d '\r'
echo "load after: $(uptime | sed 's/.*load/load/')"
