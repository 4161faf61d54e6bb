#!/usr/bin/env bash
# Builds every program and turns songs (GYM, VGM or VGZ files or folders;
# the shipped demo song demo/demo.gym when none is given) into modules with
# `kyr build`: the module NAME.kyc, the stream NAME.kyr and a preview
# NAME.preview.vgm for two YM2203s, in the folder run/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/ensure_deps.sh"

inputs=("$@")
[ ${#inputs[@]} -gt 0 ] || inputs=("$root/demo/demo.gym")

(cd "$root" && cmake --preset default >/dev/null &&
  cmake --build --preset default --target kyr kyrconv kyrpak kyrdump vgm2gym kyrtag kyr2vgm)

mkdir -p "$root/run"
# run/ is this script's own folder: earlier results there are replaced.
"$root/build/default/kyr/kyr" build --force --keep-stream --preview -o "$root/run" "${inputs[@]}"
echo
echo "results in $root/run/"
