#!/usr/bin/env bash
# Sets everything up, builds, and starts the program under Wine. The window
# shows on your own X display when DISPLAY names one that answers; without
# one it goes to the project's virtual display, and this says how to look.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
user_display=${DISPLAY:-}
KORVESSA_ONLY_ARCH=1 bash "$here/build.sh"
. "$here/wine-env.sh"   # sets DISPLAY to the project's virtual display
"$here/wine-session" up
program="$(dirname "$here")/build/$KORVESSA_ARCH/korvessa/korvessa.exe"

if [ -n "$user_display" ] && xdpyinfo -display "$user_display" >/dev/null 2>&1; then
  # Only this program's windows go to your display; the Wine session stays
  # on the virtual one.
  exec env DISPLAY="$user_display" LC_ALL="$wine_locale" "$wine_bin" "$program" "$@"
fi
cat >&2 <<INFO
run.sh: no reachable X display${user_display:+ at $user_display}; the window opens on the
virtual display $DISPLAY. To look at it:
  import -display $DISPLAY -window root /tmp/korvessa.png
and to click: DISPLAY=$DISPLAY xdotool mousemove <x> <y> click 1
INFO
exec "$here/wine-run" "$program" "$@"
