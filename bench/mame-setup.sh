# Sourced by the MAME comparisons: puts MAME on the PATH (installing it from Debian when it is
# missing) and makes a scratch directory $work holding the ROMs as MAME and kestrove each want
# them. Needs $build (a build directory) and $shared (the directory holding roms/).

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
cp "$build/data.uef" "$work/" 2>/dev/null || true
