#!/usr/bin/env bash
# Builds the release programs and the timing program, then measures both
# programs and the two searches of passes 3 and 4 on inputs built from the
# corpus (../shared/corpus by default, or --corpus DIR).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/ensure_deps.sh"
cd "$root"
cmake --preset bench >/dev/null
cmake --build --preset bench -j 2 >/dev/null
exec "$root/build/bench/bench/kyrbench" "$@"
