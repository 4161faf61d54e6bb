#!/usr/bin/env bash
# Album benchmark: the corpus VGMs (each copied COPIES times, default 4, so
# the run is long enough to time) through `kyr build -j 1`, `kyr build -j 2`,
# and through the single-step programs one after another (vgm2gym, kyrconv,
# kyrtag, kyrpak per song).  Prints the best of ROUNDS runs (default 3) of each,
# and the CPU time (user + system) of `kyr build -j 1` without and with
# `--report` (the album page and a picture per song).
#
#   bench/album.sh BUILD_DIR [CORPUS_VGM_DIR] [COPIES] [ROUNDS]
set -euo pipefail
build=$(cd "$1" && pwd)
corpus=${2:-$(dirname "$0")/../../shared/corpus/vgm}
copies=${3:-4}
rounds=${4:-3}
[ -d "$corpus" ] || { echo "album: no corpus folder $corpus" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/album"
count=0
for song in "$corpus"/*.vgm "$corpus"/*.vgz; do
  [ -f "$song" ] || continue
  for i in $(seq 1 "$copies"); do
    base=$(basename "$song")
    cp "$song" "$work/album/${i}-${base}"
    count=$((count + 1))
  done
done

now() { date +%s.%N; }
best() { printf '%s\n' "$@" | sort -g | head -n 1; }

kyr_run() {
  rm -rf "$work/out" && mkdir "$work/out"
  "$build/kyr/kyr" build -q -j "$1" -o "$work/out" "$work/album" >/dev/null
}

# CPU seconds (user + system) of one `kyr build -j 1`, with the extra options given.
kyr_cpu() {
  rm -rf "$work/cpu" && mkdir "$work/cpu"
  local TIMEFORMAT='%U %S' spent
  spent=$( { time "$build/kyr/kyr" build -q -j 1 -o "$work/cpu/out" "$@" "$work/album" >/dev/null; } 2>&1 )
  awk -v t="$spent" 'BEGIN { split(t, p, " "); print p[1] + p[2] }'
}

chain_run() {
  rm -rf "$work/chain" && mkdir "$work/chain"
  cd "$work/chain"
  for song in "$work"/album/*; do
    name=$(basename "$song"); name=${name%.*}
    "$build/formats/vgm2gym" "$song" "$name.gym" >/dev/null 2>&1
    "$build/kyrconv/kyrconv" "$name.gym" >/dev/null 2>&1
    "$build/formats/kyrtag" --title "$name" out.kyr "$name.kyr" >/dev/null
    "$build/kyrpak/kyrpak" "$name.kyr" </dev/null >/dev/null 2>&1
  done
  cd - >/dev/null
}

declare -a j1 j2 chain cpu_plain cpu_report
for r in $(seq 1 "$rounds"); do
  cpu_plain+=("$(kyr_cpu)")
  cpu_report+=("$(kyr_cpu --report "$work/cpu/report")")
  t0=$(now); kyr_run 1; t1=$(now); j1+=("$(awk "BEGIN{print $t1 - $t0}")")
  t0=$(now); kyr_run 2; t1=$(now); j2+=("$(awk "BEGIN{print $t1 - $t0}")")
  t0=$(now); chain_run; t1=$(now); chain+=("$(awk "BEGIN{print $t1 - $t0}")")
done
b1=$(best "${j1[@]}"); b2=$(best "${j2[@]}"); bc_=$(best "${chain[@]}")
printf 'album: %d songs (%d copies of the corpus VGMs), best of %d rounds\n' "$count" "$copies" "$rounds"
printf '  kyr build -j 1        %7.3f s\n' "$b1"
printf '  kyr build -j 2        %7.3f s   (%.2f x -j 1)\n' "$b2" "$(awk "BEGIN{print $b1 / $b2}")"
printf '  single-step programs  %7.3f s   (-j 1 takes %.2f of their time)\n' "$bc_" "$(awk "BEGIN{print $b1 / $bc_}")"
cp_=$(best "${cpu_plain[@]}"); cr_=$(best "${cpu_report[@]}")
printf '  CPU, kyr build -j 1   %7.3f s\n' "$cp_"
printf '  CPU, with --report    %7.3f s   (+%.1f %%)\n' "$cr_" "$(awk "BEGIN{print 100 * ($cr_ - $cp_) / $cp_}")"
