#!/usr/bin/env bash
# The sound over a long paced run: the two-pitch loop of bench/two-pitch-loop.bas played at the
# Electron's own pace for MINUTES emulated minutes (10 by default), then what the sound did
# (--sound-report: underruns while playing, the rate control's range, the samples made for the
# emulated time, how far the sound is behind the picture at the end) and the CPU time used.
# Usage: [MINUTES=10] [DEVICE_CLOCK=1.0] bench/sound-drift.sh [BUILD_DIR]
#          build/bench/kestrove_sound_drift: the emulator paced by the host's clock, and a device
#          thread taking 512-sample blocks at 44.1 kHz times DEVICE_CLOCK by the same clock
#        [MINUTES=10] bench/sound-drift.sh --sdl [BUILD_DIR]
#          the real program (SDL, the window on SDL's dummy video driver, the sound on its disk
#          driver), the loop typed in. SDL's disk driver waits whole milliseconds per block (11 ms
#          for 11.6 ms of samples), so it takes samples about 3 % too fast, beyond the half percent
#          the rate control may change: expect the queue to run dry again and again.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
sdl=no
if [[ "${1:-}" == "--sdl" ]]; then
  sdl=yes
  shift
fi
build=$(cd "${1:-$root/build}" && pwd)
shared=$(cd "${KESTROVE_SHARED_DIR:-$root/../shared}" && pwd)
minutes=${MINUTES:-10}
[[ "$minutes" =~ ^[0-9]+$ && "$minutes" -gt 0 ]] || { echo "sound-drift.sh: MINUTES must be a whole number above 0" >&2; exit 2; }

if [[ $sdl == no ]]; then
  exec "$build/bench/kestrove_sound_drift" --minutes "$minutes" --device-clock "${DEVICE_CLOCK:-1.0}"
fi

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
