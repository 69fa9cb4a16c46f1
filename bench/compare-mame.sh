#!/usr/bin/env bash
# Side by side: 60 emulated seconds (3000 frames) of an Electron at its BASIC prompt in MAME's
# Electron driver and in the headless kestrove program, each timed as a whole process.
# Usage: bench/compare-mame.sh [--timing cycle|instruction] [BUILD_DIR]
#        (installs MAME from Debian when it is missing; the timing is kestrove's, the program's
#        default, cycle, when not given; the older words hardware and described are taken too)
#        bench/compare-mame.sh --loops [BUILD_DIR]
#        the emulated speed instead: kestrove_timing's BASIC program (a DEX:BNE loop in RAM and
#        a FOR loop in BASIC, timed with TIME in each mode) typed into MAME and into both of
#        kestrove's timings, and the centiseconds each reports side by side
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
timing=cycle
loops=no
if [[ "${1:-}" == "--loops" ]]; then
  loops=yes
  shift
elif [[ "${1:-}" == "--timing" ]]; then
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

source "$root/bench/mame-setup.sh"

seconds() { local start end; start=$(date +%s.%N); "$@" >"$work/out.txt" 2>&1; end=$(date +%s.%N); awk -v a="$start" -v b="$end" 'BEGIN { print b - a }'; }

cd "$work"
if [[ $loops == yes ]]; then
  # MAME types the program through its natural keyboard, from a Lua script that also reads the
  # figures back once the program has set its flag.
  export KESTROVE_PROGRAM
  KESTROVE_PROGRAM=$("$build/bench/kestrove_timing" --program)
  cat > "$work/loops.lua" <<'LUA'
local space = manager.machine.devices[":maincpu"].spaces["program"]
local typed, done = false, false
emu.register_periodic(function()
  if not typed and manager.machine.time.seconds > 3 then
    typed = true
    manager.machine.natkeyboard:post(os.getenv("KESTROVE_PROGRAM"))
  end
  if typed and not done and space:read_u8(0x09FF) == 1 then
    done = true
    for mode = 0, 6 do
      print(string.format("mame %d %d %d", mode, space:read_u32(0x0A00 + mode * 8), space:read_u32(0x0A04 + mode * 8)))
    end
    manager.machine:exit()
  end
end)
LUA
  mame electron -exp "" -rompath "$work/R" -video none -sound none -nothrottle \
    -autoboot_script "$work/loops.lua" -seconds_to_run 600 2>/dev/null | grep '^mame ' > "$work/mame.txt" || true
  "$build/bench/kestrove_timing" --typed > "$work/ours.txt"
  [[ -s "$work/mame.txt" ]] || { echo "compare-mame.sh: MAME did not finish the program" >&2; exit 1; }
  printf '%-5s %28s %28s\n' "" "RAM loop (3 x 65536), cs" "FOR I%=1 TO 5000, cs"
  printf '%-5s %8s %9s %9s %8s %9s %9s\n' "mode" "MAME" "instr." "cycle" "MAME" "instr." "cycle"
  for mode in 0 1 2 3 4 5 6; do
    read -r _ _ mr mf < <(grep "^mame $mode " "$work/mame.txt")
    read -r _ _ ir if_ < <(grep "^instruction $mode " "$work/ours.txt")
    read -r _ _ cr cf < <(grep "^cycle $mode " "$work/ours.txt")
    printf '%-5s %8s %9s %9s %8s %9s %9s\n' "$mode" "$mr" "$ir" "$cr" "$mf" "$if_" "$cf"
  done
  exit 0
fi
mame_time=$(seconds mame electron -exp "" -rompath "$work/R" -video none -sound none -bench 60)
ours_time=$(seconds "$build/kestrove" --headless --timing "$timing" --frames 3000)

printf '%-40s %10s\n' "program" "host s"
printf '%-40s %10.3f\n' "MAME electron (-bench 60)" "$mame_time"
printf '%-40s %10.3f\n' "kestrove --headless --timing $timing" "$ours_time"
awk -v m="$mame_time" -v k="$ours_time" 'BEGIN { printf "kestrove is %.1f times as fast\n", m / k }'
