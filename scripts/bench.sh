#!/usr/bin/env bash
# Builds the release programs and the timing program, then measures both
# programs and the two searches of passes 3 and 4 on inputs built from the
# corpus (../shared/corpus by default, or --corpus DIR), then the album run
# of bench/album.sh (kyr build -j 1 and -j 2 against the single-step programs).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/ensure_deps.sh"
cd "$root"
cmake --preset bench >/dev/null
cmake --build --preset bench -j 2 >/dev/null
"$root/build/bench/bench/kyrbench" "$@"
echo
"$root/bench/album.sh" "$root/build/bench"
