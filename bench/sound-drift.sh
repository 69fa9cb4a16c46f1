#!/usr/bin/env bash
# The sound over a long paced run: the real program (SDL, the window on SDL's dummy video driver,
# the sound on its disk driver, which takes a block each block's time by the host's clock) plays
# the two-pitch loop of bench/two-pitch-loop.bas at the Electron's own pace for MINUTES emulated
# minutes (10 by default), then says what the sound did (--sound-report: underruns while
# playing, the rate control's range, the samples made for the emulated time, how far the sound
# is behind the picture at the end), how many samples the device took in the run's real time,
# and the process's CPU time.
# Usage: [MINUTES=10] bench/sound-drift.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
shared=$(cd "${KESTROVE_SHARED_DIR:-$root/../shared}" && pwd)
minutes=${MINUTES:-10}
[[ "$minutes" =~ ^[0-9]+$ && "$minutes" -gt 0 ]] || { echo "sound-drift.sh: MINUTES must be a whole number above 0" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ln -s "$shared/roms" "$work/roms"
cp "$build/data.uef" "$work/" 2>/dev/null || true
basic=$(head -n 1 "$root/bench/two-pitch-loop.bas")
# Typing starts at frame 100, 4 frames a character; then the loop plays.
frames=$(( 100 + 4 * (${#basic} + 1) + minutes * 60 * 50 ))

cd "$work"
# The user's settings stay out of it (and untouched).
export HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/device.raw" \
  /usr/bin/time -f "time: %e s real, %U s user, %S s system" \
  "$build/kestrove" --windowed --frames "$frames" --type "$basic\\n" --sound-report > "$work/out.txt" 2>&1
grep -v "CRITICAL" "$work/out.txt" || true
bytes=$(stat -c %s "$work/device.raw")
read -r real user system < <(sed -n 's/^time: \([0-9.]*\) s real, \([0-9.]*\) s user, \([0-9.]*\) s system$/\1 \2 \3/p' "$work/out.txt")
rate=$(sed -n 's/^kestrove: sound: \([0-9]*\) Hz device.*/\1/p' "$work/out.txt")
awk -v f="$frames" -v b="$bytes" -v hz="${rate:-44100}" -v r="$real" -v u="$user" -v s="$system" 'BEGIN {
  printf "%d frames in %.1f s of real time; the device took %d samples (%.1f s at %d Hz)\n",
         f, r, b / 2, b / 2 / hz, hz
  printf "CPU: %.2f s user + %.2f s system = %.2f %% of a core\n", u, s, 100.0 * (u + s) / r
}'
