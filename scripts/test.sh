#!/usr/bin/env bash
# Builds Kestrove with its tests and runs them all; then the whole suite again built by clang with
# AddressSanitizer and UndefinedBehaviorSanitizer (build-asan), and each fuzz target for a short
# while (scripts/fuzz.sh). The sanitizer build is also the fuzzing build (its code carries the
# fuzzer's coverage counters too), so the library is compiled twice, not three times.
#
# The tests and benchmarks are built whatever build/ was configured with before (scripts/run.sh
# makes it without them), and a run in which no test ran fails.
#
# Environment: FUZZ_SECONDS (each fuzz target's run, default 30; 0 skips fuzzing),
# KESTROVE_BUILD_TYPE (build/'s CMake build type, default Release; as for scripts/run.sh),
# KESTROVE_SANITIZE_SUITE=0 skips the sanitizer suite, KESTROVE_CTEST_ARGS adds arguments to
# both ctest runs (-R REGEX runs only the tests it matches; -LE scripts leaves out the test of
# these scripts in a fresh clone).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
scripts/install-deps.sh test

options=(-DKESTROVE_TESTS=ON)
if command -v ccache >/dev/null; then
  options+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  # Objects do not depend on where the checkout is, so another checkout's build can share them.
  export CCACHE_BASEDIR=$root
fi
read -r -a ctest_args <<<"${KESTROVE_CTEST_ARGS:-}"

cmake -S . -B build "${options[@]}" -DCMAKE_BUILD_TYPE="${KESTROVE_BUILD_TYPE:-Release}" -DKESTROVE_BENCH=ON >/dev/null
cmake --build build -j"$(nproc)"
ctest --test-dir build --output-on-failure --no-tests=error -j"$(nproc)" "${ctest_args[@]}"

fuzz_build=build-fuzz
if [[ ${KESTROVE_SANITIZE_SUITE:-1} != 0 ]]; then
  # A build directory an earlier version of this script made with GCC is made again with clang.
  if [[ -f build-asan/CMakeCache.txt ]] && ! grep -q '^KESTROVE_FUZZ:BOOL=ON' build-asan/CMakeCache.txt; then
    rm -rf build-asan
  fi
  # Every fault stops the test that meets it (the build does not recover), with a stack trace.
  CC=clang CXX=clang++ cmake -S . -B build-asan "${options[@]}" -DCMAKE_BUILD_TYPE=Release \
    -DKESTROVE_FUZZ=ON -DKESTROVE_BENCH=OFF >/dev/null
  cmake --build build-asan -j"$(nproc)"
  fuzz_build=build-asan
  # Leaks that are not ours are named in scripts/lsan.supp. SDL windows (the SDL tests and the
  # real program under Xvfb) draw through SDL's software renderer with no GL behind them:
  # Mesa's GL driver keeps blocks when SDL unloads it at exit, from code that is gone by the
  # time the leak report is written, so no suppression could name them. The picture is the same.
  ASAN_OPTIONS=detect_leaks=1:check_initialization_order=1:strict_init_order=1 \
  UBSAN_OPTIONS=print_stacktrace=1 \
  LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0" \
  SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0 \
    ctest --test-dir build-asan --output-on-failure --no-tests=error -j"$(nproc)" "${ctest_args[@]}"
fi

fuzz_seconds=${FUZZ_SECONDS:-30}
if ((fuzz_seconds > 0)); then
  FUZZ_BUILD_DIR=$fuzz_build FUZZ_JOBS=${FUZZ_JOBS:-$(nproc)} scripts/fuzz.sh "$fuzz_seconds"
fi
