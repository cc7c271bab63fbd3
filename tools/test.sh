#!/usr/bin/env bash
# Installs what is missing, builds Orvex with its tests and runs every test.
# --sanitize: the same in a separate build with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
# At most 8 parallel jobs: build machines are shared.
jobs=$(nproc)
if [ "$jobs" -gt 8 ]; then jobs=8; fi
bash tools/install-deps.sh

dir=build-test
opts=(-DCMAKE_BUILD_TYPE=Release)
if [ "${1:-}" = "--sanitize" ]; then
  dir=build-sanitize
  opts=(-DCMAKE_BUILD_TYPE=Debug -DORVEX_SANITIZE=ON)
  export ASAN_OPTIONS="detect_leaks=0:abort_on_error=0:suppressions=$PWD/tools/asan-suppressions.txt${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
fi
cmake -S . -B "$dir" "${opts[@]}" >/dev/null
cmake --build "$dir" -j"$jobs"
cd "$dir"
# The GUI tests start an X server of their own per test process (tools/xvfb-run-test.sh).
ctest --output-on-failure -j"$jobs"
