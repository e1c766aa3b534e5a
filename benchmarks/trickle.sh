#!/usr/bin/env bash
# What slow downloads cost the machine in the program a user runs: BENCH_COUNT
# (5) store links handed to korvessa.exe by later starts, as a web page hands
# them, each to benchmarks/rangeserver.py on 127.0.0.1 sending its body at
# BENCH_RATE bytes a second (1024, a piece every 50 ms); the program on its
# first page (download manager closed) and with the download manager open
# (tests/bench/TrickleBench.cpp drives it). Once every download's partial
# file holds bytes, the processes of the prefix are listed and their CPU time
# read from /proc over BENCH_SECONDS (20), and listed again at the end (a
# process that began meanwhile counts whole), as a share of one core: the
# program, the prefix's wineserver and Wine's other processes (the bench
# driver among them); the bytes that reached the partial files in that window
# are printed too. A round with no download gives the idle figure. Cases
# alternate from round to round; every round and the medians are printed.
# Asserts nothing.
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
# A copy of the program folder of its own: the program writes beside itself.
program=$work/program
cp -r "$root/build/$KORVESSA_ARCH/korvessa" "$program"

# Bytes in the partial files of the program's download folder.
partial_bytes() {
  find "$program/download" -maxdepth 1 -name '*.df!' -printf '%s\n' 2>/dev/null | awk '{ s += $1 } END { print s + 0 }'
}

# One round: `n` downloads, the download manager open (1) or not (0). Prints
# "<program> <wineserver> <other> <bytes> <seconds>" (shares of one core in per cent).
round() {
  local n=$1 open=$2 markers=$work/markers-$RANDOM
  mkdir -p "$markers"
  rm -rf "$program/download" "$program/dlrecords.db"
  "$root/scripts/wine-run" "$bin/trickle_bench.exe" "$(winpath "$program/korvessa.exe")" \
    "http://127.0.0.1:$port/big.apk?rate=$rate" "$n" "$open" $((seconds + 10)) "$(winpath "$markers")" >&2 &
  local runner=$!
  for _ in $(seq 1800); do
    [ -e "$markers/trickling" ] || ! kill -0 "$runner" 2>/dev/null && break
    sleep 0.1
  done
  [ -e "$markers/trickling" ] || { wait "$runner" || true; echo "- - - - -"; return; }
  sleep 1
  local before after from to bytes0 bytes1
  before=$(prefix_processes | ticks_of)
  bytes0=$(partial_bytes)
  from=$(date +%s.%N)
  sleep "$seconds"
  after=$(prefix_processes | ticks_of)
  bytes1=$(partial_bytes)
  to=$(date +%s.%N)
  wait "$runner" || true
  # A process listed at the end only began in the window: all its time counts.
  awk -v t="$ticks" -v from="$from" -v to="$to" -v bytes=$((bytes1 - bytes0)) '
    NR == FNR { start[$1] = $2; next }
    { used = $2 - ($1 in start ? start[$1] : 0)
      if ($3 ~ /trickle_bench/) o += used; else if ($3 ~ /korvessa[.]exe/) p += used; else if ($3 ~ /wineserver/) s += used; else o += used }
    END { w = to - from; printf "%.1f %.1f %.1f %d %.1f\n", 100 * p / t / w, 100 * s / t / w, 100 * o / t / w, bytes, w }
  ' <(echo "$before") <(echo "$after")
  rm -rf "$markers"
}

echo "$count downloads at $rate B/s, about $seconds s measured; $KORVESSA_ARCH; cores: $(taskset -pc $$ | sed 's/.*: //'); load before: $(uptime | sed 's/.*load average: //')"
cases=("0 0" "$count 0" "$count 1")
declare -A figures
for r in $(seq "$runs"); do
  for i in 0 1 2; do
    read -r n open <<<"${cases[$(( (r + i) % 3 ))]}"
    read -r p s o bytes w < <(round "$n" "$open")
    label="$n downloads, manager $([ "$open" = 1 ] && echo open || echo closed)"
    if [ "$p" = - ]; then echo "round $r, $label: the program or its downloads never showed"; continue; fi
    total=$(awk -v p="$p" -v s="$s" 'BEGIN { printf "%.1f", p + s }')
    arrived=$(awk -v b="$bytes" -v w="$w" -v n="$n" 'BEGIN { printf "%d bytes, %.0f B/s a download", b, n ? b / w / n : 0 }')
    printf 'round %d, %-28s program %5.1f%%  wineserver %5.1f%%  together %5.1f%% of a core  (Wine'"'"'s other processes %4.1f%%)  in %.1f s: %s\n' \
      "$r" "$label:" "$p" "$s" "$total" "$o" "$w" "$arrived"
    figures[$label]+="$total "
  done
done
for label in "0 downloads, manager closed" "$count downloads, manager closed" "$count downloads, manager open"; do
  values=(${figures[$label]:-})
  [ ${#values[@]} -gt 0 ] || continue
  printf 'median of %d, %s: %s%% of a core (program and wineserver; rounds %s)\n' "${#values[@]}" "$label" \
    "$(printf '%s\n' "${values[@]}" | median)" "$(echo ${values[@]} | tr ' ' '/')"
done
echo "goal: $count downloads <= 10% of a core; load after: $(uptime | sed 's/.*load average: //')"
