# Environment of the project's own Wine session; sourced by the scripts.
. "$(dirname "${BASH_SOURCE[0]}")/arch.sh"
cache_root=${KORVESSA_CACHE:-/var/cache/korvessa}
if [ "$KORVESSA_ARCH" = i686 ]; then
  export WINEARCH=win32; wine_bin=wine
else
  # Debian's wine launcher prefers wine32 whenever it is installed.
  export WINEARCH=win64 WINELOADER=/usr/lib/wine/wine64; wine_bin=$WINELOADER
fi
export WINEPREFIX=${KORVESSA_WINEPREFIX:-$cache_root/wineprefix-$WINEARCH}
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
export DISPLAY=${KORVESSA_DISPLAY:-:87}
# 32-bit Wine through qemu-user (kernels that cannot execute 32-bit code):
# tests of what it cannot do (a debugger or dump writer reading another
# process's memory) see this and skip.
if [ "$KORVESSA_ARCH" = i686 ] && grep -qsx 'enabled' /proc/sys/fs/binfmt_misc/qemu-i386; then
  export KORVESSA_EMULATED_CPU=1
fi
