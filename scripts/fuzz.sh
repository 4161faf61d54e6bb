#!/usr/bin/env bash
# Builds the fuzz targets (libFuzzer, address and undefined-behaviour
# sanitizers) and runs each for SECONDS (default 600), one after another.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]
#
# Each target starts from its seed folder fuzz/seeds/<target> (never written
# to) and keeps what it learns in a scratch corpus outside the repository,
# ${KYR_FUZZ_WORK:-/tmp/kyr-fuzz}/<target>/corpus; a crash leaves its input in
# ${KYR_FUZZ_WORK}/<target>/ and makes the script exit non-zero.  Copy such
# an input into the seed folder as regress-<what> once the fault is fixed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-600}
shift || true
work=${KYR_FUZZ_WORK:-/tmp/kyr-fuzz}

"$root/scripts/ensure_deps.sh"
runtime=$(ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a 2>/dev/null | head -n 1 || true)
if ! command -v clang++ >/dev/null 2>&1 || [ -z "$runtime" ]; then
  echo "Installing: clang libclang-rt-14-dev"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq clang libclang-rt-14-dev
fi

cd "$root"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j 2

# Longest input each target tries: the slowest checks (the exhaustive
# searches) grow with the square of the input.
declare -A max_len=([gym_convert]=8192 [kyr_compile]=4096 [channel_passes]=4096 [module_replay]=8192 [formats]=8192)

if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for source in "$root"/fuzz/*.cpp; do
    name=$(basename "$source" .cpp)
    [ "$name" = replay_main ] && continue
    [ -x "build/fuzz/fuzz/fuzz_$name" ] && targets+=("$name")
  done
fi

status=0
summary=()
for target in "${targets[@]}"; do
  dir="$work/$target"
  mkdir -p "$dir/corpus"
  log="$dir/fuzz.log"
  echo "=== $target: ${seconds}s, log $log ==="
  set +e
  "build/fuzz/fuzz/fuzz_$target" "$dir/corpus" "fuzz/seeds/$target" \
    -max_total_time="$seconds" -max_len="${max_len[$target]:-4096}" -timeout=60 -rss_limit_mb=2048 \
    -artifact_prefix="$dir/" -print_final_stats=1 >"$log" 2>&1
  result=$?
  set -e
  runs=$(grep -o 'Done [0-9]* runs in [0-9]* second' "$log" | tail -n 1 || true)
  if [ $result -eq 0 ]; then
    summary+=("$target: ok, ${runs:-no summary}")
  else
    status=1
    summary+=("$target: FAILED (status $result), see $log and the crash input in $dir/")
    tail -n 40 "$log"
  fi
done

echo
printf '%s\n' "${summary[@]}"
exit $status
