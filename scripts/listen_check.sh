#!/usr/bin/env bash
# Listening check, outside the test run: takes a corpus VGM through
# vgm2gym, kyrconv, kyrtag, kyrpak and kyr2vgm, renders the original and the
# VGMs of the module and of the stream with MAME's vgmplay driver (an
# independent YM2203, YM2612 and SN76489 emulation), and checks with
# scripts/pitch_compare.py that each render plays the original's tune at its
# pitch (within 30 cents; the default clock puts the FM about 15 cents flat).
#
#   scripts/listen_check.sh [SONG.vgm|SONG.vgz] [SECONDS]
#
# Needs `mame` (Debian: apt-get install mame, about 500 MB) and python3.
# Uses the programs of build/default (or of $KYR_BUILD_DIR), building them
# when missing. Exit status 0 when every render passes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
song=${1:-$root/../shared/corpus/vgm/sonic.vgm}
seconds=${2:-20}
build=${KYR_BUILD_DIR:-$root/build/default}

mame=$(command -v mame || true)
[ -n "$mame" ] || mame=/usr/games/mame
if [ ! -x "$mame" ]; then
  echo "listen_check: MAME is not installed (apt-get install mame); nothing checked" >&2
  exit 2
fi
command -v python3 >/dev/null || { echo "listen_check: python3 is missing" >&2; exit 2; }
[ -f "$song" ] || { echo "listen_check: no such song: $song" >&2; exit 2; }
song=$(cd "$(dirname "$song")" && pwd)/$(basename "$song")

if [ ! -x "$build/formats/kyr2vgm" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" -j 2 --target vgm2gym kyrtag kyr2vgm kyrconv kyrpak
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# vgmplay declares ROMs of chips it may meet (YM2413 instruments, YM2608
# ADPCM, QSound program); none of them plays here, so zero-filled stand-ins
# let MAME start (it warns about their checksums).
mkdir -p roms/vgmplay
head -c 144 /dev/zero >roms/vgmplay/ym2413_instruments.bin
head -c 8192 /dev/zero >roms/vgmplay/ym2608_adpcm_rom.bin
head -c 24576 /dev/zero >roms/vgmplay/dl-1425.bin

render() {  # render VGM WAV
  "$mame" vgmplay -rompath roms -quik "$1" -wavwrite "$2" -video none -sound none \
    -seconds_to_run "$seconds" -nothrottle -skip_gameinfo >"$2.log" 2>&1 || {
    echo "listen_check: MAME failed on $1:" >&2
    tail -5 "$2.log" >&2
    exit 2
  }
}

cp "$song" .
name=$(basename "$song")
"$build/formats/vgm2gym" "$name" song.gym | tee gym.txt
loop=$(sed -n 's/.*(frame \([0-9]*\) of the stream kyrconv makes of it).*/\1/p' gym.txt)
"$build/kyrconv/kyrconv" song.gym >/dev/null
"$build/formats/kyrtag" --title "$name" ${loop:+--loop "$loop"} out.kyr song.kyr >/dev/null
"$build/kyrpak/kyrpak" song.kyr >/dev/null </dev/null
"$build/formats/kyr2vgm" song.kyc module.vgm >/dev/null
"$build/formats/kyr2vgm" song.kyr stream.vgm >/dev/null

echo "rendering $seconds s of each with MAME ..."
render "$name" original.wav
render module.vgm module.wav
render stream.vgm stream.wav

status=0
for kind in module stream; do
  echo "== $kind VGM against the original"
  python3 "$root/scripts/pitch_compare.py" original.wav "$kind.wav" || status=1
done
exit $status
