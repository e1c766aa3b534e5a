#!/usr/bin/env bash
# Sets everything up, builds, and runs every test under Wine.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bash "$here/build.sh"
. "$here/arch.sh"
cd "$(dirname "$here")/build/$KORVESSA_ARCH"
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
slots=$(for slot in $(seq 0 $((displays - 1))); do printf '{"id":"%s","slots":1}\n' "$slot"; done | paste -sd,)
printf '{"version":{"major":1,"minor":0},"local":[{"display":[%s]}]}\n' "$slots" > displays.json
exec ctest -j "$cores" --resource-spec-file displays.json --output-on-failure --timeout 600 "${retry[@]}" "$@"
