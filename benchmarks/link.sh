#!/usr/bin/env bash
# The longest the main window does not answer while a USB phone links, while
# it is unplugged and while the program starts with it plugged in: the real
# program with the fake adb and a fake phone, a probe thread sending the
# window a message every 10 ms; a link from the plug until the phone's facts
# and its full-size screen capture show (the facts once on time and once 3 s
# late), an unplug from the removal until the views show no phone and a
# second after, a start from the window's showing until the linked phone
# shows (app/tests/PhoneLinkBench.cpp). Prints every round, and each case's
# median and worst. Asserts nothing.
#   flock /work/bench.lock taskset -c 6,7 benchmarks/link.sh
#       (BENCH_RUNS=5 by default; BENCH_LOAD=2 beside two busy loops on its cores)
# Needs a build: bash scripts/build.sh
here=$(cd "$(dirname "$0")" && pwd)
. "$here/bench-env.sh" linkbench
program_folders linkbench

echo "$(machine_state)"
"$root/scripts/wine-run" "$build/tests/phone_link_bench.exe" "$runs" | tr -d '\r'
echo "load after: $(uptime | sed 's/.*load/load/')"
