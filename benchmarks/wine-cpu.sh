# Sourced by the benchmarks that read CPU time from /proc (WINEPREFIX set):
# the processes of the prefix and their CPU ticks.
ticks=$(getconf CLK_TCK)

# Processes of this prefix: "<pid> <command line>" (the programs, wineserver,
# Wine's own), among those that run Wine.
prefix_processes() {
  local pid
  for pid in $(pgrep -f 'wine|[.]exe'); do
    tr '\0' '\n' 2>/dev/null < /proc/$pid/environ | grep -qxF "WINEPREFIX=$WINEPREFIX" || continue
    case $(cat /proc/$pid/comm 2>/dev/null) in bash|sh|env|timeout|sleep|cat|tr|grep|flock) continue ;; esac
    local name; name=$(tr '\0' ' ' < /proc/$pid/cmdline 2>/dev/null | head -c 300) || continue
    echo "$pid ${name// /_}"
  done
}

# "<pid> <ticks> <name>" (user + system, all threads) of the processes given as "<pid> <name>" lines.
ticks_of() {
  local pid name
  while read -r pid name; do
    [ -n "$pid" ] && [ -r "/proc/$pid/stat" ] || continue
    echo "$pid $(sed 's/.*) //' /proc/$pid/stat 2>/dev/null | awk '{ print $12 + $13 }') $name"
  done
}

# Their sum.
cpu_of() { ticks_of | awk '{ sum += $2 } END { print sum + 0 }'; }

# The ticks spent between two ticks_of readings, by the processes in both.
ticks_between() {
  awk 'NR == FNR { before[$1] = $2; next } ($1 in before) && $2 != "" { sum += $2 - before[$1] } END { print sum + 0 }' \
    <(printf '%s\n' "$1") <(printf '%s\n' "$2")
}

# Ticks over seconds as a share of one core, in per cent.
core_share() { awk -v n="$1" -v t="$ticks" -v s="$2" 'BEGIN { printf "%.1f", 100 * n / t / s }'; }

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
