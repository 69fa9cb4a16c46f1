#!/usr/bin/env bash
# Builds Kestrove and starts it in the checkout's root: roms/ there, and a FILE or a --grab name
# given relative to it, mean what they say. Arguments are passed to the program unchanged (see
# --help). With no OS ROM in roms/ and a ../shared/roms beside the checkout (as this project's
# developers and CI have), the program is given that directory with --roms.
#
# Environment: KESTROVE_BUILD_TYPE (the CMake build type, default Release).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh run

# A build directory scripts/test.sh has made keeps its tests and benchmarks; a new one is made
# without, which needs fewer packages.
options=(-DCMAKE_BUILD_TYPE="${KESTROVE_BUILD_TYPE:-Release}")
if [[ ! -f build/CMakeCache.txt ]]; then options+=(-DKESTROVE_TESTS=OFF -DKESTROVE_BENCH=OFF); fi
if command -v ccache >/dev/null; then
  options+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  # Objects do not depend on where the checkout is, so another checkout's build can share them.
  export CCACHE_BASEDIR=$PWD
fi
cmake -S . -B build "${options[@]}" >/dev/null
cmake --build build -j"$(nproc)" --target kestrove data_uef

has_os_rom() {
  local f
  for f in "$1/os.rom" "$1/os.rom.gz" "$1/os.rgz"; do [[ -e $f ]] && return 0; done
  return 1
}
roms=()
if ! has_os_rom roms && has_os_rom ../shared/roms; then roms=(--roms ../shared/roms); fi
exec build/kestrove "${roms[@]}" "$@"
