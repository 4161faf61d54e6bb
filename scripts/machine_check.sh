#!/usr/bin/env bash
# Machine check, outside the test run: plays songs with the Z80 player on an
# emulated arcade sound board (MAME's `gng`: a Z80 at 3 MHz and two
# write-only YM2203s at 1.5 MHz) and compares each render with MAME's
# vgmplay render of the module's preview VGM at the same clock, its writes
# spaced as the player on the board writes them.
#
#   scripts/machine_check.sh [--keep DIR] [--seconds N] [--kyrpak-options "OPTIONS"]
#                            [--write-spacing CLOCKS] [SONG.gym|SONG.vgm|SONG.vgz ...]
#
# For each song: the stream at the board's chip clock (kyrconv --clock
# 1500000; a VGM goes through vgm2gym first, and its loop through kyrtag),
# the module (kyrpak), the 32 KiB sound ROM (kyrarcade: the board driver, the
# player and the module), a ROM set for `gng` in a scratch folder (kyrarcade
# --rom-set: the sound ROM gg2.bin; gg3.bin holding a seven-byte main program
# that lets the sound CPU out of reset, LDA #1 / STA $3D01 / BRA *, and its
# reset vector; every other file of the set zero-filled: MAME warns about
# their checksums), the board's render and the preview's, then
#  - similarity: scripts/render_similarity.py's time-aligned semitone-spectrum
#    similarity of the preview's render and the board's (1.000: the same)
#  - pitch shift: scripts/pitch_compare.py's offset of the board's render
#    against the preview's, in cents
# and one table row: song, module bytes, whether the module fits in the ROM
# behind the player, bytes left in the ROM for a game's own sound code, the
# two figures and the seconds rendered.
#
#   --keep DIR      keep every song's files in DIR/<song>/ (the module, the
#                   ROM set in roms/gng/, board.wav and preview.wav)
#   --seconds N     render at most N seconds of each song (default: the song's
#                   length)
#   --kyrpak-options "OPTIONS"
#                   given to kyrpak, e.g. "--best"
#   --write-spacing CLOCKS
#                   chip clocks between two writes to one chip in the preview
#                   (kyr2vgm --write-spacing; default 300, 0: a frame's writes
#                   at one sample). Waiting out each write with counted delays,
#                   the player gives each chip a write every 176 to 280 us on
#                   the board, about 200 us (300 clocks at 1.5 MHz) in most
#                   frames; at one sample a key-off and key-on in one frame
#                   never re-strike the note, and unison channels keyed in one
#                   frame start in phase, so the two renders would differ.
#
# Without songs: the GYM logs of ../shared/corpus. Needs `mame` (on the PATH
# or /usr/games/mame), python3 and python3-numpy. Uses the programs of
# build/default (or of $KYR_BUILD_DIR), building them when missing. Exit
# status 0 when every song that fits has similarity >= 0.97 and pitch shift
# 0, 1 otherwise, 2 when the check could not run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=
keep=
kyrpak_options=
write_spacing=300
songs=()
min_similarity=0.97
chip_clock=1500000
while [ $# -gt 0 ]; do
  case $1 in
    --keep) keep=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --kyrpak-options) kyrpak_options=$2; shift 2 ;;
    --write-spacing) write_spacing=$2; shift 2 ;;
    -h|--help) sed -n '2,50s/^# \{0,1\}//p' "$0"; exit 0 ;;
    -*) echo "machine_check: unknown option $1" >&2; exit 2 ;;
    *) songs+=("$1"); shift ;;
  esac
done
if [ -n "$seconds" ] && ! [[ $seconds =~ ^[1-9][0-9]*$ ]]; then
  echo "machine_check: --seconds takes a whole number of seconds, not $seconds" >&2
  exit 2
fi
if ! [[ $write_spacing =~ ^[0-9]+$ ]]; then
  echo "machine_check: --write-spacing takes a whole number of chip clocks, not $write_spacing" >&2
  exit 2
fi
spacing_option=()
[ "$write_spacing" -eq 0 ] || spacing_option=(--write-spacing "$write_spacing")
if [ ${#songs[@]} -eq 0 ]; then
  songs=("$root"/../shared/corpus/*.gym)
  [ -f "${songs[0]}" ] || { echo "machine_check: no songs given and no corpus in $root/../shared/corpus" >&2; exit 2; }
fi

mame=$(command -v mame || true)
[ -n "$mame" ] || mame=/usr/games/mame
if [ ! -x "$mame" ]; then
  echo "machine_check: MAME is not installed (apt-get install mame); nothing checked" >&2
  exit 2
fi
python=
for candidate in python3 /usr/bin/python3; do
  if "$candidate" -c 'import numpy' 2>/dev/null; then python=$candidate; break; fi
done
[ -n "$python" ] || { echo "machine_check: python3 with numpy is missing (apt-get install python3-numpy)" >&2; exit 2; }
for song in "${songs[@]}"; do
  [ -f "$song" ] || { echo "machine_check: no such song: $song" >&2; exit 2; }
done

build=${KYR_BUILD_DIR:-$root/build/default}
if [ ! -x "$build/z80/arcade/kyrarcade" ] || [ ! -x "$build/formats/kyr2vgm" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" -j 2 --target vgm2gym kyrtag kyr2vgm kyrconv kyrpak kyrarcade
fi
vgm2gym=$build/formats/vgm2gym kyrconv=$build/kyrconv/kyrconv kyrtag=$build/formats/kyrtag
kyrpak=$build/kyrpak/kyrpak kyr2vgm=$build/formats/kyr2vgm kyrarcade=$build/z80/arcade/kyrarcade

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
if [ -n "$keep" ]; then
  mkdir -p "$keep"
  keep=$(cd "$keep" && pwd)
fi

# The board's ROM set comes from kyrarcade --rom-set; this MAME must know the board.
"$mame" -listxml gng >/dev/null 2>&1 || { echo "machine_check: this MAME has no gng machine" >&2; exit 2; }

# vgmplay's stand-ins for chip ROMs that never play here (as listen_check.sh).
mkdir -p "$scratch/roms/vgmplay"
head -c 144 /dev/zero >"$scratch/roms/vgmplay/ym2413_instruments.bin"
head -c 8192 /dev/zero >"$scratch/roms/vgmplay/ym2608_adpcm_rom.bin"
head -c 24576 /dev/zero >"$scratch/roms/vgmplay/dl-1425.bin"

mame_render() {  # LOG WAV ARGS...: one render, its log kept beside it
  local log=$1 wav=$2
  shift 2
  "$mame" "$@" -wavwrite "$wav" -video none -sound none -nothrottle -skip_gameinfo >"$log" 2>&1 || {
    echo "machine_check: MAME failed ($*):" >&2
    tail -5 "$log" >&2
    exit 2
  }
}

status=0
rows=()
for song in "${songs[@]}"; do
  song=$(cd "$(dirname "$song")" && pwd)/$(basename "$song")
  name=$(basename "$song")
  stem=${name%.*}
  work=$scratch/$stem
  [ -z "$keep" ] || work=$keep/$stem
  mkdir -p "$work"
  echo "== $name"
  (
    cd "$work"
    loop=
    case $name in
      *.gym) cp "$song" song.gym ;;
      *)
        "$vgm2gym" "$song" song.gym | tee gym.txt
        loop=$(sed -n 's/.*(frame \([0-9]*\) of the stream kyrconv makes of it).*/\1/p' gym.txt) ;;
    esac
    "$kyrconv" --clock "$chip_clock" song.gym >/dev/null
    "$kyrtag" --title "$stem" ${loop:+--loop "$loop"} out.kyr song.kyr >/dev/null
    # shellcheck disable=SC2086 # the options are words
    "$kyrpak" $kyrpak_options song.kyr >/dev/null </dev/null
    "$kyr2vgm" --clock "$chip_clock" "${spacing_option[@]}" song.kyc preview.vgm >preview.txt
  )
  module_bytes=$(stat -c %s "$work/song.kyc")
  frames=$(sed -n 's/^preview.vgm: \([0-9]*\) frames.*/\1/p' "$work/preview.txt")
  length=$(( (frames + 59) / 60 ))
  [ -z "$seconds" ] || [ "$seconds" -ge "$length" ] || length=$seconds
  if ! "$kyrarcade" "$work/song.kyc" "$work/sound.rom" >"$work/rom.txt" 2>&1; then
    cat "$work/rom.txt" >&2
    if grep -q "does not fit" "$work/rom.txt"; then
      too_many=$(sed -n 's/.*: \([0-9]*\) too many.*/\1/p' "$work/rom.txt")
      rows+=("$(printf '%-24s %8s %5s %8s %10s %6s %7s' "${stem:0:24}" "$module_bytes" no "-$too_many" - - -)")
      continue
    fi
    echo "machine_check: kyrarcade refused $name" >&2
    exit 2
  fi
  cat "$work/rom.txt"
  free=$(sed -n 's/.*, \(-\{0,1\}[0-9]*\) bytes free$/\1/p' "$work/rom.txt")
  "$kyrarcade" --rom-set "$work/roms" "$work/song.kyc" >/dev/null
  echo "rendering $length s on the board and of the preview with MAME ..."
  mame_render "$work/board.log" "$work/board.wav" gng -rompath "$work/roms" -seconds_to_run "$length"
  mame_render "$work/preview.log" "$work/preview.wav" vgmplay -rompath "$scratch/roms" -quik "$work/preview.vgm" \
    -seconds_to_run "$length"
  similarity=$(cd "$root/scripts" && "$python" -c '
import sys
from render_similarity import decimated, read_wav, similarity
preview, board = (decimated(*read_wav(path)) for path in sys.argv[1:3])
print(f"{similarity(preview[0], board[0], preview[1]):.3f}")' "$work/preview.wav" "$work/board.wav")
  "$python" "$root/scripts/pitch_compare.py" "$work/preview.wav" "$work/board.wav" >"$work/pitch.txt" || true
  cents=$(sed -n 's/^pitch offset: \([-+0-9]*\) cents.*/\1/p' "$work/pitch.txt")
  cents=${cents#+}
  if ! "$python" -c 'import sys; sys.exit(0 if float(sys.argv[1]) >= float(sys.argv[2]) else 1)' "$similarity" "$min_similarity" ||
    [ "${cents:-x}" != 0 ]; then
    status=1
  fi
  rows+=("$(printf '%-24s %8s %5s %8s %10s %6s %7s' "${stem:0:24}" "$module_bytes" yes "$free" "$similarity" "${cents:-?}" "$length")")
done

echo
echo "board (gng: Z80 3 MHz, two YM2203 1.5 MHz) against the module's preview VGM at 1.5 MHz,"
echo "each chip's writes ${write_spacing} chip clocks apart;"
echo "free: bytes of the 32 KiB sound ROM behind the module, for a game's own sound code"
printf '%-24s %8s %5s %8s %10s %6s %7s\n' song module fits free similarity cents seconds
printf '%s\n' "${rows[@]}"
exit $status
