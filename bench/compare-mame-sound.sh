#!/usr/bin/env bash
# The Electron's tone side by side, in MAME's Electron driver (-wavwrite) and in the headless
# kestrove program (--wav) in both its timings: the two-pitch loop the recorded-loop test runs
# (bench/two-pitch-loop.bas: &FE06 switched between 20 and 40, about 15.46 ms each at 1 MHz) and a
# carrier switched on and off through &FE07 about 1000 times a second (bench/gated-tone.bas),
# each typed into BASIC, poked into &2000 and called; each recording measured by
# bench/measure-tone.py.
# Usage: bench/compare-mame-sound.sh [BUILD_DIR]
#        (installs MAME from Debian when it is missing; KEEP=DIR keeps the WAV files in DIR)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
shared=$(cd "${KESTROVE_SHARED_DIR:-$root/../shared}" && pwd)

source "$root/bench/mame-setup.sh"

cd "$work"
# MAME types a line through its natural keyboard once the machine has started.
cat > "$work/type.lua" <<'LUA'
local typed = false
emu.register_periodic(function()
  if not typed and manager.machine.time.seconds > 3 then
    typed = true
    manager.machine.natkeyboard:post(os.getenv("KESTROVE_LINE") .. "\r")
  end
end)
LUA

# Records PROGRAM.bas's first line typed and run: mame.wav, cycle.wav and instruction.wav in
# $work/PROGRAM.
record() {
  local name=$1 basic frames timing
  basic=$(head -n 1 "$root/bench/$name.bas")
  mkdir -p "$work/$name"
  # MAME 0.251 ends with a segmentation fault after -seconds_to_run; the file is whole by then.
  (KESTROVE_LINE="$basic" mame electron -exp "" -rompath "$work/R" -video none -sound none -nothrottle \
    -autoboot_script "$work/type.lua" -seconds_to_run 40 -wavwrite "$work/$name/mame.wav" || true) >/dev/null 2>&1
  [[ -s "$work/$name/mame.wav" ]] || { echo "compare-mame-sound.sh: MAME wrote no sound" >&2; exit 1; }
  # kestrove types from frame 100, 4 frames a character; 20 s of the program after that.
  frames=$(( 100 + 4 * (${#basic} + 1) + 50 * 20 ))
  for timing in cycle instruction; do
    "$build/kestrove" --headless --timing "$timing" --frames "$frames" --type "$basic\\n" \
      --wav "$work/$name/$timing.wav" >/dev/null
  done
}

measure() {
  local name=$1
  shift
  python3 "$root/bench/measure-tone.py" "$@" "$work/$name/mame.wav" "MAME $(mame -version | cut -d' ' -f1) electron"
  for timing in cycle instruction; do
    python3 "$root/bench/measure-tone.py" "$@" "$work/$name/$timing.wav" "kestrove --timing $timing"
  done
}

record two-pitch-loop
record gated-tone
echo "The two-pitch loop (bench/two-pitch-loop.bas). Expected: 31250/21 = 1488.10 Hz and"
echo "31250/41 = 762.20 Hz; the loop's halves take 15455 and 15463 cycles at 1 MHz."
measure two-pitch-loop
echo
echo "The gated tone (bench/gated-tone.bas). Expected: a 15625 Hz carrier switched on 1013 times"
echo "a second, on 49.8 % of the time."
measure gated-tone --gate
if [[ -n "${KEEP:-}" ]]; then
  mkdir -p "$KEEP" && cp -r "$work/two-pitch-loop" "$work/gated-tone" "$KEEP"/
fi
