# Sourced: picks the Windows architecture the tests and the run command use.
# The shipped build is 32-bit. Some kernels cannot execute 32-bit Linux
# programs at all (and so cannot run wine32); there the same code is built
# 64-bit and runs under wine64. KORVESSA_ARCH overrides the choice.
if [ -z "${KORVESSA_ARCH:-}" ]; then
  if [ -x /lib/ld-linux.so.2 ] && /lib/ld-linux.so.2 --version >/dev/null 2>&1; then
    KORVESSA_ARCH=i686
  else
    KORVESSA_ARCH=x86_64
  fi
fi
export KORVESSA_ARCH
