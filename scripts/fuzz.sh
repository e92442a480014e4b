#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz and runs each one
# for SECONDS seconds (default 20), starting from its committed corpus in
# fuzz/corpus/TARGET, where the input of a fault found and fixed goes too.
# A crash, a sanitizer report, a leak or a hang fails; the input is left in
# build-fuzz/findings/TARGET/.
#   scripts/fuzz.sh [SECONDS] [TARGET...]
# targets: walk program_tables coefficients dos_names table
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(walk program_tables coefficients dos_names table)
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
build=build-fuzz

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DTELEMETRY_BUILD_FUZZ=ON \
  -DTELEMETRY_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target "${targets[@]/%/_fuzzer}"

export ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
for target in "${targets[@]}"; do
  # New inputs go to the first directory, outside the source tree.
  work="$build/corpus/$target"
  findings="$build/findings/$target"
  mkdir -p "$work" "$findings"
  dirs=("$work" "fuzz/corpus/$target")
  log="$build/findings/$target.log"
  echo "== $target: $seconds s"
  status=0
  "$build/bin/${target}_fuzzer" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$findings/" "${dirs[@]}" >"$log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    tail -n 80 "$log" >&2
    echo "$target: the fuzzer failed (exit $status); input in $findings/" >&2
    exit 1
  fi
  grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|#[0-9]+ *DONE)' "$log" || true
done
