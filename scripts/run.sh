#!/usr/bin/env bash
# Builds both programs and turns a GYM log (the demo song when none is given)
# into out.kyr and the module out.kyc, in the folder run/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/ensure_deps.sh"

input=${1:-"$root/demo/demo.gym"}
input=$(realpath "$input")

(cd "$root" && cmake --preset default >/dev/null && cmake --build --preset default --target kyrconv kyrpak)

mkdir -p "$root/run"
cd "$root/run"
"$root/build/default/kyrconv/kyrconv" "$input"
"$root/build/default/kyrpak/kyrpak" out.kyr
echo
echo "stream: $root/run/out.kyr"
echo "module: $root/run/out.kyc"
