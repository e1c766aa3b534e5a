# Sourced by the benchmark scripts: the build of the tested architecture,
# the number of rounds and a work folder removed at exit ($1 names it).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$root/scripts/arch.sh"
build=$root/build/$KORVESSA_ARCH
runs=${BENCH_RUNS:-5}
work=$(mktemp -d "/tmp/korvessa-$1.XXXXXX")
trap 'rm -rf "$work"' EXIT
winpath() { printf 'Z:%s' "${1//\//\\}"; }
