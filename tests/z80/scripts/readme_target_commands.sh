#!/usr/bin/env bash
# README's commands for the target machine, run as written on an installed
# copy of the project: `cmake --install BUILD_DIR` into WORK/prefix, then in
# WORK/prefix/share/kyr (where README's paths z80/... lead) the sh block of
# "Playing a module on your machine" behind "**The example.**" and the sh
# block of "The hand-written Z80 player" behind "**Including it.**", each as
# one bash script, with the installed programs first on the PATH.
#
# Usage: readme_target_commands.sh README BUILD_DIR WORK SONG SETTINGS
#   SONG      the song the hand-written player's block builds (as song.vgm)
#   SETTINGS  the user's settings file of that block (as mysettings.inc)
# The demo song for the portable player's block is demo/demo.vgz beside README.
set -euo pipefail
readme=$1 build=$2 work=$3 song=$4 settings=$5

# The first ```sh block after the line starting with MARKER, inside the
# section whose heading is HEADING.
block() {
  awk -v heading="$1" -v marker="$2" '
    $0 == heading { inside = 1; next }
    inside && /^## / { inside = 0 }
    inside && index($0, marker) == 1 { armed = 1 }
    armed && !open && /^```sh/ { open = 1; next }
    open && /^```/ { exit }
    open { print }
  ' "$readme"
}

rm -rf "$work"
mkdir -p "$work"
cmake --install "$build" --prefix "$work/prefix" >"$work/install.log"
export PATH="$work/prefix/bin:$PATH"
tree=$work/prefix/share/kyr

block "## Playing a module on your machine" "**The example.**" >"$work/portable.sh"
block "## The hand-written Z80 player" "**Including it.**" >"$work/handwritten.sh"
for script in portable handwritten; do
  [ -s "$work/$script.sh" ] || { echo "README: no sh block for the $script player" >&2; exit 1; }
done

cp "$(dirname "$readme")/demo/demo.vgz" "$tree/demo.vgz"
cp "$song" "$tree/song.vgm"
cp "$settings" "$tree/mysettings.inc"
cd "$tree"
bash -euo pipefail -x "$work/portable.sh"
bash -euo pipefail -x "$work/handwritten.sh"
