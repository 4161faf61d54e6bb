#!/usr/bin/env bash
# Listening check, outside the test run: takes VGMs through vgm2gym, kyrconv,
# kyrtag, kyrpak and kyr2vgm, renders the original and the VGMs of the
# stream and of the module with MAME's vgmplay driver (an independent
# YM2203, YM2612 and SN76489 emulation), and
#  - checks with scripts/pitch_compare.py that each render plays the
#    original's tune at its pitch (within 30 cents; the default clock puts the
#    FM about 15 cents flat), and
#  - prints one row per song with scripts/render_similarity.py: time-aligned
#    semitone-spectrum similarity of original vs stream, original vs module
#    and FM-only stream vs module, and the rms of each render, and
#  - one line per song with scripts/key_state_compare.py: the stream frames
#    at whose end a channel is keyed on in the stream and off in the module
#    or the other way round, over the whole song and in the rendered part.
#
#   scripts/listen_check.sh [--keep DIR] [--programs DIR] [--seconds N] [--kyrpak-options "OPTIONS"]
#                           [SONG.vgm|SONG.vgz ...] [SECONDS]
#
#   --keep DIR      keep every song's files in DIR/<song>/: the GYM, streams,
#                   module, the VGMs (stream.vgm, module.vgm, stream-fm.vgm)
#                   and the renders (original.wav, stream.wav, module.wav,
#                   stream-fm.wav), to listen to
#   --programs DIR  take vgm2gym, kyrconv, kyrtag, kyrpak and kyr2vgm from DIR
#                   (one folder, e.g. an older build to compare with)
#   --seconds N     seconds rendered per VGM (default 20)
#   --kyrpak-options "OPTIONS"
#                   given to kyrpak, e.g. "--partial-keys on --no-rekey"
#
# Without songs: ../shared/corpus/vgm/sonic.vgm. Needs `mame` (Debian:
# apt-get install mame, about 500 MB), python3 and python3-numpy. Uses the
# programs of build/default (or of $KYR_BUILD_DIR), building them when
# missing. Exit status 0 when every render passes the pitch check.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=20
keep=
programs=
kyrpak_options=
songs=()
while [ $# -gt 0 ]; do
  case $1 in
    --keep) keep=$2; shift 2 ;;
    --programs) programs=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --kyrpak-options) kyrpak_options=$2; shift 2 ;;
    -h|--help) sed -n '2,33s/^# \{0,1\}//p' "$0"; exit 0 ;;
    -*) echo "listen_check: unknown option $1" >&2; exit 2 ;;
    *)
      if [[ $1 =~ ^[0-9]+$ ]] && [ ! -f "$1" ]; then seconds=$1; else songs+=("$1"); fi
      shift ;;
  esac
done
[ ${#songs[@]} -gt 0 ] || songs=("$root/../shared/corpus/vgm/sonic.vgm")

mame=$(command -v mame || true)
[ -n "$mame" ] || mame=/usr/games/mame
if [ ! -x "$mame" ]; then
  echo "listen_check: MAME is not installed (apt-get install mame); nothing checked" >&2
  exit 2
fi
# The first python3 that has numpy: the one on the PATH or the system's.
python=
for candidate in python3 /usr/bin/python3; do
  if "$candidate" -c 'import numpy' 2>/dev/null; then python=$candidate; break; fi
done
[ -n "$python" ] || { echo "listen_check: python3 with numpy is missing (apt-get install python3-numpy)" >&2; exit 2; }
for song in "${songs[@]}"; do
  [ -f "$song" ] || { echo "listen_check: no such song: $song" >&2; exit 2; }
done

if [ -n "$programs" ]; then
  programs=$(cd "$programs" && pwd)
  vgm2gym=$programs/vgm2gym kyrconv=$programs/kyrconv kyrtag=$programs/kyrtag kyrpak=$programs/kyrpak kyr2vgm=$programs/kyr2vgm
else
  build=${KYR_BUILD_DIR:-$root/build/default}
  if [ ! -x "$build/formats/kyr2vgm" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$build" -j 2 --target vgm2gym kyrtag kyr2vgm kyrconv kyrpak
  fi
  vgm2gym=$build/formats/vgm2gym kyrconv=$build/kyrconv/kyrconv kyrtag=$build/formats/kyrtag
  kyrpak=$build/kyrpak/kyrpak kyr2vgm=$build/formats/kyr2vgm
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
if [ -n "$keep" ]; then
  mkdir -p "$keep"
  keep=$(cd "$keep" && pwd)
fi

# vgmplay declares ROMs of chips it may meet (YM2413 instruments, YM2608
# ADPCM, QSound program); none of them plays here, so zero-filled stand-ins
# let MAME start (it warns about their checksums).
mkdir -p "$scratch/roms/vgmplay"
head -c 144 /dev/zero >"$scratch/roms/vgmplay/ym2413_instruments.bin"
head -c 8192 /dev/zero >"$scratch/roms/vgmplay/ym2608_adpcm_rom.bin"
head -c 24576 /dev/zero >"$scratch/roms/vgmplay/dl-1425.bin"

render() {  # render VGM WAV
  "$mame" vgmplay -rompath "$scratch/roms" -quik "$1" -wavwrite "$2" -video none -sound none \
    -seconds_to_run "$seconds" -nothrottle -skip_gameinfo >"$2.log" 2>&1 || {
    echo "listen_check: MAME failed on $1:" >&2
    tail -5 "$2.log" >&2
    exit 2
  }
}

status=0
rows=()
key_rows=()
for song in "${songs[@]}"; do
  song=$(cd "$(dirname "$song")" && pwd)/$(basename "$song")
  name=$(basename "$song")
  stem=${name%.*}
  work=$scratch/$stem
  [ -z "$keep" ] || work=$keep/$stem
  mkdir -p "$work"
  (
    cd "$work"
    cp "$song" .
    echo "== $name"
    "$vgm2gym" "$name" song.gym | tee gym.txt
    loop=$(sed -n 's/.*(frame \([0-9]*\) of the stream kyrconv makes of it).*/\1/p' gym.txt)
    "$kyrconv" song.gym >/dev/null
    "$kyrtag" --title "$name" ${loop:+--loop "$loop"} out.kyr song.kyr >/dev/null
    # shellcheck disable=SC2086 # the options are words
    "$kyrpak" $kyrpak_options song.kyr >/dev/null </dev/null
    "$kyr2vgm" song.kyc module.vgm | sed -n 's/^\(loop\|note\)/module \1/p'
    "$kyr2vgm" song.kyr stream.vgm | sed -n 's/^\(loop\|note\)/stream \1/p'
    "$python" "$root/scripts/vgm_fm_only.py" stream.vgm stream-fm.vgm

    echo "rendering $seconds s of each with MAME ..."
    render "$name" original.wav
    render stream.vgm stream.wav
    render module.vgm module.wav
    render stream-fm.vgm stream-fm.wav
  )
  for kind in module stream; do
    echo "-- $kind VGM against the original"
    "$python" "$root/scripts/pitch_compare.py" "$work/original.wav" "$work/$kind.wav" || status=1
  done
  rows+=("$("$python" "$root/scripts/render_similarity.py" "$stem" "$work/original.wav" "$work/stream.wav" \
    "$work/module.wav" "$work/stream-fm.wav")")
  key_rows+=("$stem: $("$python" "$root/scripts/key_state_compare.py" "$work/stream.vgm" "$work/module.vgm" \
    $((seconds * 60)))")
done

echo
echo "similarity over $seconds s (1.000: the same notes at the same balance); rms in 16-bit sample units"
"$python" "$root/scripts/render_similarity.py" --header
printf '%s\n' "${rows[@]}"
echo
echo "key state of the module against the stream, per stream frame"
printf '%s\n' "${key_rows[@]}"
exit $status
