#!/usr/bin/env bash
# Side by side: 60 emulated seconds (3000 frames) of an Electron at its BASIC prompt in MAME's
# Electron driver and in the headless kestrove program, each timed as a whole process.
# Usage: bench/compare-mame.sh [--timing cycle|instruction] [BUILD_DIR]
#        (installs MAME from Debian when it is missing; the timing is kestrove's, the program's
#        default, cycle, when not given; the older words hardware and described are taken too)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
timing=cycle
if [[ "${1:-}" == "--timing" ]]; then
  timing=${2:?"--timing needs cycle or instruction"}
  shift 2
fi
case "$timing" in
  cycle|instruction) ;;
  hardware) timing=cycle ;;
  described) timing=instruction ;;
  *) echo "compare-mame.sh: --timing needs cycle or instruction, not '$timing'" >&2; exit 2 ;;
esac
build=$(cd "${1:-$root/build}" && pwd)
shared=$(cd "${KESTROVE_SHARED_DIR:-$root/../shared}" && pwd)

# Debian installs it in /usr/games.
export PATH="$PATH:/usr/games"
if ! command -v mame >/dev/null; then
  sudo=""; [[ $(id -u) -ne 0 ]] && sudo="sudo"
  $sudo apt-get update -qq && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq mame >/dev/null
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# MAME takes the Electron's two ROMs as one 32 KB image, BASIC first; it warns about the
# checksum of this combination and runs.
mkdir -p "$work/R/electron"
cat "$shared/roms/basic.rom" "$shared/roms/os.rom" > "$work/R/electron/os_basic.ic2"
ln -s "$shared/roms" "$work/roms"
cp "$build/data.uef" "$work/"

seconds() { local start end; start=$(date +%s.%N); "$@" >"$work/out.txt" 2>&1; end=$(date +%s.%N); awk -v a="$start" -v b="$end" 'BEGIN { print b - a }'; }

cd "$work"
mame_time=$(seconds mame electron -exp "" -rompath "$work/R" -video none -sound none -bench 60)
ours_time=$(seconds "$build/kestrove" --headless --timing "$timing" --frames 3000)

printf '%-40s %10s\n' "program" "host s"
printf '%-40s %10.3f\n' "MAME electron (-bench 60)" "$mame_time"
printf '%-40s %10.3f\n' "kestrove --headless --timing $timing" "$ours_time"
awk -v m="$mame_time" -v k="$ours_time" 'BEGIN { printf "kestrove is %.1f times as fast\n", m / k }'
