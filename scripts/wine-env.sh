# Environment of the project's own Wine session; sourced by the scripts.
. "$(dirname "${BASH_SOURCE[0]}")/arch.sh"
cache_root=${KORVESSA_CACHE:-/var/cache/korvessa}
if [ "$KORVESSA_ARCH" = i686 ]; then
  export WINEARCH=win32; wine_bin=wine
else
  # Debian's wine launcher prefers wine32 whenever it is installed.
  export WINEARCH=win64 WINELOADER=/usr/lib/wine/wine64; wine_bin=$WINELOADER
fi
# Quiet, but a missing DLL is still named.
export WINEDEBUG=${WINEDEBUG:--all,err+module}
# Never offer to install Mono or the browser engine.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}

# The program's narrow texts assume code page 936; under Wine this locale
# selects it. It must be installed (setup-machine.sh does so), or file names
# with Chinese characters cannot be created. Passed through env so that the
# shell itself does not try to load it.
wine_locale=zh_CN.UTF-8
kwine() { env LC_ALL=$wine_locale "$wine_bin" "$@"; }
# The X display and Wine prefix (KORVESSA_DISPLAY, KORVESSA_WINEPREFIX). A
# window test that ctest gave display slot i of its resource file
# (scripts/test.sh writes one) has a display and prefix of its own instead:
# slot 0 keeps them, slot i has display <number>*10+i and the prefix
# <prefix>-display<i>, so that window tests run side by side.
base_display=${KORVESSA_DISPLAY:-:87}
base_prefix=${KORVESSA_WINEPREFIX:-$cache_root/wineprefix-$WINEARCH}
display_slot=${CTEST_RESOURCE_GROUP_0_DISPLAY:-id:0}
display_slot=${display_slot#id:}; display_slot=${display_slot%%,*}
if [ "$display_slot" = 0 ]; then
  export DISPLAY=$base_display WINEPREFIX=$base_prefix
else
  export DISPLAY=:$(( ${base_display#:} * 10 + display_slot )) WINEPREFIX=$base_prefix-display$display_slot
fi
# 32-bit Wine through qemu-user (kernels that cannot execute 32-bit code):
# tests of what it cannot do (a debugger or dump writer reading another
# process's memory) see this and skip.
if [ "$KORVESSA_ARCH" = i686 ] && grep -qsx 'enabled' /proc/sys/fs/binfmt_misc/qemu-i386; then
  export KORVESSA_EMULATED_CPU=1
fi
