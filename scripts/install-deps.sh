#!/usr/bin/env bash
# Installs the Debian packages Kestrove needs. "run" is enough to build and play; "test" adds
# what the test suite, the sanitizer build and the fuzzers use.
set -euo pipefail

# FFmpeg's libraries record video (H.264 and AAC in MP4, VP9 and Opus in WebM).
run_packages=(cmake g++ make pkg-config zlib1g-dev libpng-dev libsdl2-dev libfreetype-dev fonts-dejavu-core
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libswresample-dev)
test_packages=(libgtest-dev cc65 xvfb xdotool x11-apps imagemagick clang libclang-rt-dev git ccache sox)

packages=("${run_packages[@]}")
if [[ "${1:-run}" == "test" ]]; then packages+=("${test_packages[@]}"); fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]} == 0)); then exit 0; fi

sudo=""
if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
