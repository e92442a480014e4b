#!/usr/bin/env bash
# Builds the suite and its tests with AddressSanitizer and
# UndefinedBehaviorSanitizer in build-asan and runs every test there; the
# tests that start the programs then run the sanitized programs too. Any
# sanitizer report, in a test or in a program a test started, fails.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
build=build-asan
# clang: its UBSan writes to log_path like ASan (gcc's prints to stderr only).
cxx=$(command -v clang++ || command -v g++)
flags="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all"

read -ra cmake_args <<<"${TELEMETRY_CMAKE_ARGS:-}"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="$flags" "${cmake_args[@]}"

# Reports go to files as well as failing the process: a program whose exit
# code a test does not look at must not hide one.
reports="$PWD/$build/sanitizer-reports"
rm -rf "$reports"
mkdir -p "$reports"
export ASAN_OPTIONS="exitcode=86:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1:log_path=$reports/asan"
export UBSAN_OPTIONS="exitcode=86:print_stacktrace=1:halt_on_error=1:log_path=$reports/ubsan"

status=0
cmake --build "$build" -j "$jobs" || status=$?
if [ "$status" -eq 0 ]; then
  ctest --test-dir "$build" --output-on-failure -j "$jobs" || status=$?
fi

if compgen -G "$reports/*" >/dev/null; then
  echo "sanitizer reports:" >&2
  for report in "$reports"/*; do
    echo "== $report" >&2
    cat "$report" >&2
  done
  status=1
fi
exit "$status"
