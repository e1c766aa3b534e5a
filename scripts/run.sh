#!/usr/bin/env bash
# Sets everything up, builds, and starts the program under Wine.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
KORVESSA_SKIP_32=1 bash "$here/build.sh"
. "$here/arch.sh"
exec "$here/wine-run" "$(dirname "$here")/build/$KORVESSA_ARCH/korvessa/korvessa.exe" "$@"
