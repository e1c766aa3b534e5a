#!/usr/bin/env bash
# What the program costs the machine at rest: the real program with the fake
# adb and a fake phone (app/tests/PhoneIdleBench.cpp) after a plain start
# ("plain"), and after a phone was linked and its pages (app management,
# updatable apps) opened, then unplugged from the my-phone view with a store
# page shown after ("store") or unplugged on its updatable apps page, which
# stays ("pages"); the CPU
# time of the program and of the prefix's wineserver (and, apart, of Wine's
# other processes) read from /proc over BENCH_SECONDS (10) once it has been
# left alone for BENCH_SETTLE (3) s, as a share of one core. Each round
# runs the three in another order; every round and the medians are printed. Asserts
# nothing.
#   flock /work/bench.lock taskset -c 6,7 benchmarks/idle.sh
#       (BENCH_RUNS=5, BENCH_SECONDS=10, BENCH_SETTLE=3; BENCH_LOAD=2 beside two busy loops)
# Needs a build: bash scripts/build.sh
here=$(cd "$(dirname "$0")" && pwd)
. "$here/bench-env.sh" idlebench
program_folders idlebench
. "$root/scripts/wine-env.sh"
. "$here/wine-cpu.sh"
seconds=${BENCH_SECONDS:-10}
settle=${BENCH_SETTLE:-3}
"$root/scripts/wine-session" up >/dev/null

# One round: prints "<program> <wineserver> <other>" shares of one core, in per cent.
round() {
  local mode=$1 scratch=$work/$1-$RANDOM
  mkdir -p "$scratch"
  "$root/scripts/wine-run" "$build/tests/phone_idle_bench.exe" "$mode" "$(winpath "$scratch")" \
    $((settle + seconds + 5)) > "$scratch/out" &
  local runner=$!
  for _ in $(seq 1800); do [ -e "$scratch/ready" ] || ! kill -0 "$runner" 2>/dev/null && break; sleep 0.1; done
  if [ ! -e "$scratch/ready" ]; then
    wait "$runner" || true
    echo "the $mode round did not come to rest: $(tr -d '\r' < "$scratch/out")" >&2
    return 1
  fi
  sleep "$settle"
  local procs name; name=$(tr -d '\r\n' < "$scratch/ready")
  procs=$(prefix_processes)
  local program server other
  program=$(grep -F "$name" <<<"$procs" || true)
  server=$(grep 'wineserver' <<<"$procs" || true)
  other=$(grep -v -F -e "$name" -e 'wineserver' -e 'phone_idle_bench' <<<"$procs" || true)
  local p0 s0 o0 p1 s1 o1 from to
  p0=$(ticks_of <<<"$program"); s0=$(ticks_of <<<"$server"); o0=$(ticks_of <<<"$other")
  from=$(date +%s.%N)
  sleep "$seconds"
  p1=$(ticks_of <<<"$program"); s1=$(ticks_of <<<"$server"); o1=$(ticks_of <<<"$other")
  to=$(date +%s.%N)
  wait "$runner" || true
  local span; span=$(awk -v a="$from" -v b="$to" 'BEGIN { print b - a }')
  echo "$(core_share "$(ticks_between "$p0" "$p1")" "$span") $(core_share "$(ticks_between "$s0" "$s1")" "$span")" \
    "$(core_share "$(ticks_between "$o0" "$o1")" "$span")"
}

echo "at rest for $seconds s after $settle s; $(machine_state)"
modes=(plain store pages)
declare -A totals=()
for r in $(seq "$runs"); do
  for i in 0 1 2; do
    mode=${modes[$(( (r + i) % 3 ))]}
    read -r p s o < <(round "$mode") || continue
    total=$(awk -v p="$p" -v s="$s" 'BEGIN { printf "%.1f", p + s }')
    printf 'round %d, %-7s program %5.1f%%  wineserver %5.1f%%  together %5.1f%% of a core  (Wine'"'"'s other processes %4.1f%%)\n' \
      "$r" "$mode:" "$p" "$s" "$total" "$o"
    totals[$mode]+="$total "
  done
done
for mode in "${modes[@]}"; do
  printf 'median of %d, %-7s %s%% of a core (program and wineserver)\n' "$runs" "$mode:" \
    "$(printf '%s\n' ${totals[$mode]:-} | median)"
done
echo "goal <= 2%; load after: $(uptime | sed 's/.*load average: //')"
