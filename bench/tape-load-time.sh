#!/usr/bin/env bash
# Wall time of a tape load in the real program, windowed and paced as a user runs it, on a
# virtual X server: from RETURN after CHAIN "" to the loaded program's first output, for a tape
# of three 8 KB files with the standard tones (uefmaketape's, as the MOS writes them), against
# the tape's real playing time.
#
# The first file is a BASIC loader (8 KB, its program at the front) that *LOADs the other two
# and then turns the screen's background red and prints LOADED; the script watches the window
# for the red. Any arguments after the build directory go to the program (--tape-speed real
# measures the tape at the Electron's pace: over ten minutes).
#
# Usage: bench/tape-load-time.sh [BUILD_DIR] [PROGRAM OPTIONS...]
# KESTROVE_BENCH_SHOT=FILE.png keeps the window as it was when the output was seen.
# Needs: Xvfb, xdotool, xwd (x11-apps) and ImageMagick's convert.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
shift || true
shared=$(cd "${KESTROVE_SHARED_DIR:-$root/../shared}" && pwd)
for tool in Xvfb xdotool xwd convert; do
  command -v "$tool" >/dev/null || { echo "tape-load-time.sh: needs $tool (packages xvfb, xdotool, x11-apps, imagemagick)" >&2; exit 2; }
done

work=$(mktemp -d)
server=""
program=""
cleanup() {
  [[ -n $program ]] && kill "$program" 2>/dev/null || true
  [[ -n $server ]] && kill "$server" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
ln -s "$shared/roms" roms
cp "$build/data.uef" .

# A tokenised BASIC line: &0D, the line number (high, low), the length from the &0D on, the text.
line() { printf '\x0d\x00'"\\x$(printf %02x "$1")\\x$(printf %02x $((4 + $(printf '%b' "$2" | wc -c))))"; printf '%b' "$2"; }
{
  line 10 '*LOAD "" 3000'
  line 20 '*LOAD "" 3000'
  line 30 '\xef19,0,1;0;'     # VDU 19,0,1;0;: background red
  line 40 '\xf1"LOADED"'      # PRINT "LOADED"
  printf '\x0d\xff'
  head -c 8192 /dev/zero
} | head -c 8192 > loader.bin
head -c 8192 /dev/urandom > data1.bin
head -c 8192 /dev/urandom > data2.bin
"$build/tools/uefmaketape/uefmaketape" tape.uef LOADER:FFFF0E00:FFFF8023:loader.bin \
  DATA1:3000:3000:data1.bin DATA2:3000:3000:data2.bin
playing=$("$build/tools/uefmaketape/uefmaketape" --time tape.uef)

exec 3< <(Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp 2>/dev/null)
server=$!
read -r -t 20 display <&3 || { echo "tape-load-time.sh: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$display"
# The built-in settings, not the user's: fast loading on unless an option says otherwise.
export XDG_CONFIG_HOME="$work/config"
SDL_AUDIODRIVER=dummy "$build/kestrove" --windowed "$@" tape.uef >program.txt 2>&1 &
program=$!
window=$(timeout 30 xdotool search --sync --name '^Electron Emulator$' | head -1)
[[ -n $window ]] || { echo "tape-load-time.sh: no window; the program said: $(cat program.txt)" >&2; exit 1; }
sleep 4  # the Electron boots to BASIC's prompt
xdotool windowfocus --sync "$window"
sleep 0.5

# CHAIN "", each key held a little as a person types it.
keys=(c h a i n space shift+2 shift+2 Return)
for key in "${keys[@]}"; do xdotool keydown "$key" sleep 0.1 keyup "$key" sleep 0.1; done
start=$(date +%s.%N)

# The window's mean red and green: red once the loader has run.
red() { xwd -id "$window" -silent | convert xwd:- -format '%[fx:mean.r > 0.3 && mean.g < 0.1]' info: 2>/dev/null || echo 0; }
until [[ $(red) == 1 ]]; do
  kill -0 "$program" 2>/dev/null || { echo "tape-load-time.sh: the program ended: $(cat program.txt)" >&2; exit 1; }
  elapsed=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { print b - a }')
  if awk -v e="$elapsed" 'BEGIN { exit !(e > 1500) }'; then echo "tape-load-time.sh: no output after 1500 s" >&2; exit 1; fi
  sleep 0.1
done
wall=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')
[[ -n ${KESTROVE_BENCH_SHOT:-} ]] && xwd -id "$window" -silent | convert xwd:- "$KESTROVE_BENCH_SHOT"

printf '%-44s %8s s\n' "tape's real playing time (three 8 KB files)" "$playing"
printf '%-44s %8s s\n' "wall time, CHAIN \"\" to the first output" "$wall"
awk -v w="$wall" -v p="$playing" 'BEGIN { printf "%-44s %8.1f %%\n", "wall time / playing time", 100 * w / p }'
