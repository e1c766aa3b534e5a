# Sourced by the download benchmarks ($size_mb set): a work folder with two
# whole zip archives shaped like game packages (big.apk of $size_mb MB,
# small.apk of 1 MB), served by benchmarks/rangeserver.py on 127.0.0.1 at
# $port; $bin names the test programs (this build's, or another's named by
# BENCH_BIN), winpath turns a path into Wine's. All of it stops at exit.
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/bench-env.sh" bench
bin=${BENCH_BIN:-$build/tests}

python3 "$here/make-package.py" "$work/big.apk" "$size_mb"
python3 "$here/make-package.py" "$work/small.apk" 1
python3 "$here/rangeserver.py" "$work" "$work/port" &
server=$!
port=""
stop() {
  [ -n "$port" ] && curl -s "http://127.0.0.1:$port/__quit" >/dev/null || true
  wait "$server" 2>/dev/null || true
  bench_exit
}
trap stop EXIT
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
port=$(cat "$work/port")
