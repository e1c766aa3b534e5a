#!/usr/bin/env bash
# What slow downloads cost the machine: BENCH_COUNT (5) downloads at
# BENCH_RATE bytes a second (1024) at once, through the program's download
# request (download_bench.exe --trickle), from benchmarks/rangeserver.py on
# 127.0.0.1, which sends each body a piece every 50 ms. Once every download
# has its first bytes, the CPU time of the bench's Wine process, of the
# prefix's wineserver and of Wine's other processes of the prefix is read
# from /proc over BENCH_SECONDS (20), as a share of one core; a round with
# no download gives the idle figure. Rounds alternate; every round and the
# medians are printed. Asserts nothing.
#   benchmarks/trickle.sh     (BENCH_COUNT=5, BENCH_RATE=1024, BENCH_SECONDS=20, BENCH_RUNS=3)
# Needs a build: bash scripts/build.sh
set -euo pipefail
size_mb=1
count=${BENCH_COUNT:-5}
rate=${BENCH_RATE:-1024}
seconds=${BENCH_SECONDS:-20}
runs=${BENCH_RUNS:-3}
. "$(dirname "$0")/package-server.sh"
. "$root/scripts/wine-env.sh"
"$root/scripts/wine-session" up >/dev/null
. "$(dirname "$0")/wine-cpu.sh"

# One round with `n` downloads: prints "<bench> <wineserver> <other>" shares of one core, in per cent.
round() {
  local n=$1 scratch=$work/scratch-$RANDOM
  mkdir -p "$scratch"
  "$root/scripts/wine-run" "$bin/download_bench.exe" --trickle "http://127.0.0.1:$port/big.apk?rate=$rate" \
    "$n" 600 "$(winpath "$scratch")" >/dev/null &
  local runner=$!
  for _ in $(seq 1200); do [ -e "$scratch/trickling" ] && break; sleep 0.1; done
  sleep 1
  local procs; procs=$(prefix_processes)
  local bench server other
  bench=$(grep 'download_bench' <<<"$procs" || true)
  server=$(grep 'wineserver' <<<"$procs" || true)
  other=$(grep -v -e 'download_bench' -e 'wineserver' <<<"$procs" || true)
  local b0 s0 o0 b1 s1 o1
  b0=$(cpu_of <<<"$bench"); s0=$(cpu_of <<<"$server"); o0=$(cpu_of <<<"$other")
  local from=$(date +%s.%N)
  sleep "$seconds"
  b1=$(cpu_of <<<"$bench"); s1=$(cpu_of <<<"$server"); o1=$(cpu_of <<<"$other")
  local to=$(date +%s.%N)
  touch "$scratch/stop"
  wait "$runner" || true
  awk -v b=$((b1 - b0)) -v s=$((s1 - s0)) -v o=$((o1 - o0)) -v t="$ticks" -v w="$(awk -v a="$from" -v b="$to" 'BEGIN { print b - a }')" \
    'BEGIN { printf "%.1f %.1f %.1f\n", 100 * b / t / w, 100 * s / t / w, 100 * o / t / w }'
  rm -rf "$scratch"
}

echo "$count downloads at $rate B/s, about $seconds s measured; $KORVESSA_ARCH; cores: $(taskset -pc $$ | sed 's/.*: //'); load before: $(uptime | sed 's/.*load average: //')"
loaded=() idle=()
for r in $(seq "$runs"); do
  for n in $([ $((r % 2)) = 1 ] && echo "$count 0" || echo "0 $count"); do
    read -r b s o < <(round "$n")
    total=$(awk -v b="$b" -v s="$s" 'BEGIN { printf "%.1f", b + s }')
    printf 'round %d, %d downloads: program %5.1f%%  wineserver %5.1f%%  together %5.1f%% of a core  (Wine'"'"'s other processes %4.1f%%)\n' \
      "$r" "$n" "$b" "$s" "$total" "$o"
    if [ "$n" = 0 ]; then idle+=("$total"); else loaded+=("$total"); fi
  done
done
printf 'median of %d: %d downloads %s%% of a core (program and wineserver), no download %s%%; goal <= 10%%; load after: %s\n' \
  "$runs" "$count" "$(printf '%s\n' "${loaded[@]}" | median)" "$(printf '%s\n' "${idle[@]}" | median)" \
  "$(uptime | sed 's/.*load average: //')"
