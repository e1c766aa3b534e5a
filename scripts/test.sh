#!/usr/bin/env bash
# Sets everything up, builds, and runs every test under Wine.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bash "$here/build.sh"
. "$here/arch.sh"
cd "$(dirname "$here")/build/$KORVESSA_ARCH"
exec ctest -j "$(nproc)" --output-on-failure --timeout 600 "$@"
