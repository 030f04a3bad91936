#!/usr/bin/env bash
# Builds 觅剧通 and runs every test: the plain build, then the address and undefined-behaviour sanitizers
# over all tests, then the thread sanitizer over the download library and its callbacks; the skin reader's
# fuzz target runs for half a minute. Then the Windows build's tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
export LC_ALL=C.UTF-8
tools/deps.sh --for tools/test.sh run test windows
jobs=$(nproc)
# Everything the tests make goes into one folder of this run, and the folder goes at the end.
run_dir=$(mktemp -d "${TMPDIR:-/tmp}/mijutong-test.XXXXXX")
trap 'chmod -R u+rwX "$run_dir" 2>/dev/null; rm -rf "$run_dir"' EXIT
export TMPDIR=$run_dir
run_preset() {
    local preset=$1 filter=${2:-}
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j"$jobs"
    ctest --preset "$preset" -j"$jobs" ${filter:+-R "$filter"}
}
tools/check-layers.py  # folders include each other downward only
run_preset default
tools/fuzz.sh 30
run_preset asan
run_preset tsan 'Download|Update'
tools/windows-test.sh
