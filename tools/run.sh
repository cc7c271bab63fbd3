#!/usr/bin/env bash
# Installs what is missing, builds Orvex (Release) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DORVEX_BUILD_TESTS=OFF >/dev/null
cmake --build build --target orvex -j"$(nproc)"
exec ./build/gui/orvex "$@"
