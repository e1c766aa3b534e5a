#!/usr/bin/env bash
# Installs the cross toolchain, Wine and the tools the build and tests need.
# Where the kernel cannot execute 32-bit code, runs 32-bit Linux programs (and
# so wine32) through qemu-user. Idempotent: does nothing when all is in place.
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

# Some kernels cannot enter 32-bit mode at all; there qemu-user runs the
# 32-bit loader. Bookworm's own qemu (7.2) is far too slow for Wine: the one
# of bookworm-backports (10) is used.
runs_32bit() { /lib/ld-linux.so.2 --version >/dev/null 2>&1; }
qemu_ok() {
  local v
  v=$(dpkg-query -W -f='${Status} ${Version}\n' qemu-user 2>/dev/null | sed -n 's/^install ok installed //p')
  [ -n "$v" ] && dpkg --compare-versions "$v" ge 1:10
}
binfmt=/proc/sys/fs/binfmt_misc
i386_entry=$binfmt/qemu-i386
# The kernel forgets the entry at a reboot: it is made again on every run.
# F: the kernel opens qemu at registration, so the entry holds in any mount view.
register_i386() {
  mountpoint -q "$binfmt" || mount -t binfmt_misc binfmt_misc "$binfmt"
  if [ -f "$i386_entry" ] && ! grep -q '^flags: .*F' "$i386_entry"; then echo -1 > "$i386_entry"; fi
  [ -f "$i386_entry" ] || printf '%s' ':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/bin/qemu-i386:F' > "$binfmt/register"
  runs_32bit || { echo "setup-machine: 32-bit programs still do not run through qemu-i386" >&2; exit 1; }
}

if have_all && runs_32bit; then exit 0; fi

[ "$(id -u)" = 0 ] || { echo "setup-machine: run as root (apt-get and binfmt_misc need it)" >&2; exit 1; }
export DEBIAN_FRONTEND=noninteractive
if ! have_all; then
  dpkg --add-architecture i386
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed -i 's/^Types: deb$/Types: deb deb-src/' /etc/apt/sources.list.d/debian.sources
  fi
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${packages[@]}"
  has_zh_locale || localedef -i zh_CN -f UTF-8 zh_CN.UTF-8
fi
if ! runs_32bit; then
  if ! qemu_ok; then
    backports=/etc/apt/sources.list.d/bookworm-backports.sources
    if [ ! -f "$backports" ]; then
      printf '%s\n' 'Types: deb' 'URIs: http://deb.debian.org/debian' 'Suites: bookworm-backports' \
        'Components: main' 'Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg' > "$backports"
      apt-get update -q
    fi
    apt-get install -y -q --no-install-recommends -t bookworm-backports qemu-user
  fi
  register_i386
fi
