#!/usr/bin/env bash
# Sets everything up, builds, and runs every test under Wine.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bash "$here/setup-machine.sh"
. "$here/arch.sh"
# Under qemu-user a 32-bit process now and then crashes inside the emulator
# as it exits, after its tests have passed: there a failed test runs once more.
retry=()
if [ "$KORVESSA_ARCH" = i686 ] && grep -qsx 'enabled' /proc/sys/fs/binfmt_misc/qemu-i386; then
  retry=(--repeat until-pass:2)
fi
# Window tests run side by side, each on an X display and Wine prefix of its
# own (slots of the resource "display", see scripts/wine-env.sh): one display
# for two cores, at least two; KORVESSA_DISPLAYS sets the number (1 to 9).
cores=$(nproc)
displays=${KORVESSA_DISPLAYS:-$(( cores < 4 ? 2 : cores > 18 ? 9 : cores / 2 ))}
if ! [ "$displays" -ge 1 -a "$displays" -le 9 ] 2>/dev/null; then
  echo "test.sh: KORVESSA_DISPLAYS is a number from 1 to 9" >&2
  exit 2
fi
# The window tests' own sessions are made while the build runs.
sessions=()
for slot in $(seq 1 $((displays - 1))); do
  CTEST_RESOURCE_GROUP_0_DISPLAY=id:$slot "$here/wine-session" up </dev/null & sessions+=($!)
done
# On fewer than four cores the other architecture's build (its deliverables)
# runs beside the suite at the lowest priority: it takes the time that
# the tests leave the cores while they wait, and its failure still fails.
beside=0
[ "$cores" -lt 4 ] && [ "${KORVESSA_ONLY_ARCH:-0}" != 1 ] && beside=1
if [ $beside = 1 ]; then KORVESSA_ONLY_ARCH=1 bash "$here/build.sh"; else bash "$here/build.sh"; fi
for pid in "${sessions[@]}"; do wait "$pid" || { echo "test.sh: a window tests' Wine session did not start" >&2; exit 1; }; done
# A disk of a few megabytes for the test of a download that fills its disk
# (a tmpfs; where none can be mounted, that test skips).
small_disk=/tmp/korvessa-small-disk
if [ -z "${KORVESSA_SMALL_DISK:-}" ] && { mountpoint -q "$small_disk" ||
     { mkdir -p "$small_disk" && mount -t tmpfs -o size=4m,mode=1777 tmpfs "$small_disk" 2>/dev/null; }; }; then
  export KORVESSA_SMALL_DISK="Z:${small_disk//\//\\}"
fi
cd "$(dirname "$here")/build/$KORVESSA_ARCH"
# ctest lists each program's tests (a Wine start) as it starts, one program
# after another: they are listed side by side first. A listing that fails
# here is made again by ctest, which reports it.
grep -rhoE --include=CTestTestfile.cmake 'include\("[^"]*_include\.cmake"\)' . | sed 's/^include("//; s/")$//' |
  xargs -r -d '\n' -P "$cores" -I{} cmake -DINCLUDE_FILE={} -P "$here/list-tests.cmake" >/dev/null 2>&1 || true
slots=$(for slot in $(seq 0 $((displays - 1))); do printf '{"id":"%s","slots":1}\n' "$slot"; done | paste -sd,)
printf '{"version":{"major":1,"minor":0},"local":[{"display":[%s]}]}\n' "$slots" > displays.json
suite=(ctest -j "$cores" --resource-spec-file displays.json --output-on-failure --timeout 600 "${retry[@]}" "$@")
[ $beside = 1 ] || exec "${suite[@]}"
other_log=$(mktemp)
trap 'rm -f "$other_log"' EXIT
KORVESSA_ONLY_ARCH=other nice -n 19 bash "$here/build.sh" </dev/null >"$other_log" 2>&1 & other=$!
rc=0
"${suite[@]}" || rc=$?
if wait "$other"; then
  echo "test.sh: the other architecture's deliverables built"
else
  cat "$other_log" >&2
  echo "test.sh: the other architecture's build failed" >&2
  rc=1
fi
exit $rc
