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
exec ctest -j "$(nproc)" --output-on-failure --timeout 600 "${retry[@]}" "$@"
