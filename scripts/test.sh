#!/usr/bin/env bash
# Builds and runs every test: once in the normal build, once under the
# address and undefined-behaviour sanitizers.  Fails if either fails.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/ensure_deps.sh" || exit 1
cd "$root"

status=0
for preset in default sanitize; do
  echo "=== $preset build ==="
  if cmake --preset "$preset" >/dev/null && cmake --build --preset "$preset" -j 2; then
    ctest --preset "$preset" -j 2 || status=1
  else
    status=1
  fi
done
exit $status
