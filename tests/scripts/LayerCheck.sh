#!/usr/bin/env bash
# The libraries' layers as the includes show them: the 6502 includes nothing of the machine, and
# no folder of the machine, nor the video recorder, includes the front end (gui/, app/, debug/,
# the SDL host).
# Usage: LayerCheck.sh SOURCE_DIR
set -euo pipefail
cd "${1:?usage: LayerCheck.sh SOURCE_DIR}"
status=0
check() {
  local what=$1 pattern=$2
  shift 2
  if found=$(grep -rnE "#include \"($pattern)/" "$@"); then
    echo "$what:"
    echo "$found"
    status=1
  fi
}
check "the 6502 includes the machine" "core|video|media|input|sound|expansion|gui|app|debug|host" cpu
check "the machine includes the front end" "gui|app|debug|host/sdl" core video media input sound expansion
check "the video recorder includes the front end" "gui|app|debug|host/sdl" capture
exit $status
