# Sourced by the benchmark scripts: the build of the tested architecture,
# the number of rounds and a work folder removed at exit ($1 names it).
# BENCH_LOAD=<n> runs n busy loops beside the benchmark, on its own cores
# ("loaded"; under `taskset -c 6,7` two loops load both cores). At exit every
# process the script started ends (the loops, and its jobs with all they
# started), and so do the program folders its bench programs made (see
# program_folders) with whatever still runs from them.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$root/scripts/arch.sh"
build=$root/build/$KORVESSA_ARCH
runs=${BENCH_RUNS:-${runs:-5}}   # a script may set its own default first
work=$(mktemp -d "/tmp/korvessa-$1.XXXXXX")
winpath() { printf 'Z:%s' "${1//\//\\}"; }

# Ends a process and everything it started, children first.
end_tree() {
  local child
  for child in $(pgrep -P "$1" 2>/dev/null || true); do end_tree "$child"; done
  kill "$1" 2>/dev/null || true
}

# A bench program that drives the real program makes a program folder beside
# itself (tests/prog-<name>-<pid>, phone/tests/FakeTools.cpp); one ended at
# once leaves it, and the fake adb its program started may still run from
# it. program_folders <name> marks those made from now on as the script's.
folder_name="" folders_before=""
program_folders() {
  folder_name=$1
  folders_before=$(ls -d "$build/tests/prog-$1-"* 2>/dev/null || true)
}
end_program_folders() {
  local dir pid
  [ -n "$folder_name" ] || return 0
  for dir in "$build/tests/prog-$folder_name-"*; do
    [ -d "$dir" ] && ! grep -qxF "$dir" <<<"$folders_before" || continue
    local windows; windows="$(winpath "$dir")\\"
    for pid in $(pgrep -f -- "prog-$folder_name-" 2>/dev/null || true); do
      tr '\0' ' ' < "/proc/$pid/cmdline" 2>/dev/null | grep -qF -- "$windows" && kill -9 "$pid" 2>/dev/null || true
    done
    rm -rf "$dir"
  done
}

load_pids=()
bench_exit() {
  local pid
  for pid in ${load_pids[@]+"${load_pids[@]}"} $(jobs -p); do end_tree "$pid"; done
  end_program_folders
  rm -rf "$work"
}
trap bench_exit EXIT
for _ in $(seq "${BENCH_LOAD:-0}"); do
  ( while :; do :; done ) &
  load_pids+=($!)
done
# The machine as a benchmark finds it: its cores, the busy loops beside it, the load.
machine_state() {
  echo "$KORVESSA_ARCH; cores $(taskset -pc $$ | sed 's/.*: //'); ${BENCH_LOAD:-0} busy loops beside it; load $(uptime | sed 's/.*load average: //')"
}
