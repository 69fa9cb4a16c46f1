#!/usr/bin/env bash
# Builds Kestrove and starts it. Arguments are passed to the program (see --help).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh run
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DKESTROVE_TESTS=OFF -DKESTROVE_BENCH=OFF >/dev/null
cmake --build build -j"$(nproc)"
cd build
exec ./kestrove "$@"
