#!/usr/bin/env bash
# Installs what is missing, builds Orvex (Release) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
# At most 8 parallel jobs: build machines are shared.
jobs=$(nproc)
if [ "$jobs" -gt 8 ]; then jobs=8; fi
bash tools/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DORVEX_BUILD_TESTS=OFF >/dev/null
cmake --build build --target orvex -j"$jobs"
# The program finds its "plugins" folder beside itself.
exec ./build/orvex "$@"
