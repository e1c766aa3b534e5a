#!/usr/bin/env bash
# Installs the cross toolchain, Wine and the tools the build and tests need.
# Idempotent: does nothing when every package is already there.
set -euo pipefail

packages=(
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix libz-mingw-w64-dev mingw-w64-tools
  wine wine32:i386 wine64 xvfb x11-apps xdotool imagemagick
  fonts-wqy-microhei fonts-liberation
  ninja-build cmake dpkg-dev tcl googletest python3 curl locales openssl osslsigncode
)

have_all() {
  dpkg --print-foreign-architectures | grep -qx i386 || return 1
  grep -q '^Types:.*deb-src' /etc/apt/sources.list.d/debian.sources 2>/dev/null || return 1
  local p
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q 'install ok installed' || return 1
  done
  has_zh_locale
}

# Wine takes code page 936 from the zh_CN locale, and file names with Chinese
# characters only reach the disk when that locale is really installed.
has_zh_locale() { locale -a 2>/dev/null | grep -qix 'zh_CN.utf8'; }

if have_all; then exit 0; fi

[ "$(id -u)" = 0 ] || { echo "setup-machine: run as root (apt-get is needed)" >&2; exit 1; }
export DEBIAN_FRONTEND=noninteractive
dpkg --add-architecture i386
if [ -f /etc/apt/sources.list.d/debian.sources ]; then
  sed -i 's/^Types: deb$/Types: deb deb-src/' /etc/apt/sources.list.d/debian.sources
fi
apt-get update -q
apt-get install -y -q --no-install-recommends "${packages[@]}"
has_zh_locale || localedef -i zh_CN -f UTF-8 zh_CN.UTF-8
