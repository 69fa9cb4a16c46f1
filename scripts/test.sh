#!/usr/bin/env bash
# Builds Kestrove with its tests and runs them all; then the whole suite again built with
# AddressSanitizer and UndefinedBehaviorSanitizer (build-asan), and each fuzz target for a short
# while (scripts/fuzz.sh, in build-fuzz).
#
# Environment: FUZZ_SECONDS (each fuzz target's run, default 30; 0 skips fuzzing),
# KESTROVE_SANITIZE_SUITE=0 skips the sanitizer suite.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
scripts/install-deps.sh test
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)"
ctest --test-dir build --output-on-failure -j"$(nproc)"

if [[ ${KESTROVE_SANITIZE_SUITE:-1} != 0 ]]; then
  # Every fault stops the test that meets it (the build does not recover), with a stack trace.
  cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Release -DKESTROVE_SANITIZE=ON -DKESTROVE_BENCH=OFF >/dev/null
  cmake --build build-asan -j"$(nproc)"
  # Leaks that are not ours are named in scripts/lsan.supp. SDL windows (the SDL tests and the
  # real program under Xvfb) draw through SDL's software renderer with no GL behind them:
  # Mesa's GL driver keeps blocks when SDL unloads it at exit, from code that is gone by the
  # time the leak report is written, so no suppression could name them. The picture is the same.
  ASAN_OPTIONS=detect_leaks=1:check_initialization_order=1:strict_init_order=1 \
  UBSAN_OPTIONS=print_stacktrace=1 \
  LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0" \
  SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0 \
    ctest --test-dir build-asan --output-on-failure -j"$(nproc)"
fi

fuzz_seconds=${FUZZ_SECONDS:-30}
if ((fuzz_seconds > 0)); then
  FUZZ_JOBS=${FUZZ_JOBS:-$(nproc)} scripts/fuzz.sh "$fuzz_seconds"
fi
