#!/usr/bin/env bash
# The real program in a window at the Electron's own pace with its sound on, as a user runs it,
# and the share of a core it takes: EMULATED_SECONDS (60 by default) at the BASIC prompt, or
# running what --type types, in each timing.
# Usage: [EMULATED_SECONDS=60] bench/window-cpu.sh [--type TEXT] [--xvfb] [BUILD_DIR]
#          the window on SDL's dummy video driver (no picture reaches a screen: the figure is the
#          emulator's own work), or with --xvfb in a real window on a virtual X server, where
#          SDL draws the picture in software as a machine without a graphics card would; the
#          sound on SDL's dummy audio driver, which takes the samples at the device's rate
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
type=""
xvfb=no
while [[ $# -gt 0 ]]; do
  case "$1" in
    --type) type=${2:?"--type needs the text"}; shift 2 ;;
    --xvfb) xvfb=yes; shift ;;
    *) break ;;
  esac
done
build=$(cd "${1:-$root/build}" && pwd)
shared=$(cd "${KESTROVE_SHARED_DIR:-$root/../shared}" && pwd)
seconds=${EMULATED_SECONDS:-60}
[[ "$seconds" =~ ^[0-9]+$ && "$seconds" -gt 0 ]] || { echo "window-cpu.sh: EMULATED_SECONDS must be a whole number above 0" >&2; exit 2; }
if [[ $xvfb == yes ]] && ! command -v Xvfb >/dev/null; then
  echo "window-cpu.sh: --xvfb needs Xvfb (Debian's xvfb)" >&2
  exit 2
fi

work=$(mktemp -d)
server=""
cleanup() {
  if [[ -n "$server" ]]; then kill "$server" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
ln -s "$shared/roms" "$work/roms"
cp "$build/data.uef" "$work/" 2>/dev/null || true
cd "$work"
# The user's settings stay out of it (and untouched).
export HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
export SDL_AUDIODRIVER=dummy
if [[ $xvfb == yes ]]; then
  Xvfb -displayfd 4 -screen 0 1024x768x24 -nolisten tcp 4> "$work/display.txt" 2>/dev/null &
  server=$!
  for _ in $(seq 50); do [[ -s "$work/display.txt" ]] && break; sleep 0.1; done
  [[ -s "$work/display.txt" ]] || { echo "window-cpu.sh: Xvfb did not start" >&2; exit 1; }
  export DISPLAY=":$(head -n 1 "$work/display.txt")"
else
  export SDL_VIDEODRIVER=dummy
fi

frames=$(( seconds * 50 ))
[[ -n "$type" ]] && frames=$(( frames + 100 + 4 * ${#type} ))
printf '%-12s %10s %10s %10s %12s\n' "timing" "real s" "user s" "system s" "% of a core"
for timing in cycle instruction; do
  arguments=(--windowed --timing "$timing" --frames "$frames")
  [[ -n "$type" ]] && arguments+=(--type "$type")
  /usr/bin/time -f "time: %e %U %S" -o "$work/time.txt" "$build/kestrove" "${arguments[@]}" > "$work/out.txt" 2>&1 || {
    echo "window-cpu.sh: the program failed:" >&2
    cat "$work/out.txt" >&2
    exit 1
  }
  read -r _ real user system < "$work/time.txt"
  awk -v t="$timing" -v r="$real" -v u="$user" -v s="$system" \
    'BEGIN { printf "%-12s %10.2f %10.2f %10.2f %12.2f\n", t, r, u, s, 100.0 * (u + s) / r }'
done
