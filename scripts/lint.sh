#!/usr/bin/env bash
# Checks that every tracked C++ file is formatted as .clang-format says,
# then runs clang-tidy (.clang-tidy: bug-prone and performance checks) over
# the sources of the libraries with the compile commands of build/. Any
# finding fails.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
# The libraries: the capture core and each program's folder.
libraries=(core wod tlm status sift rename plot archive recorder)

mapfile -t sources < <(git ls-files '*.cc' '*.h')
clang-format --dry-run -Werror "${sources[@]}"
echo "formatting: ${#sources[@]} files as .clang-format says"

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
mapfile -t library_sources < <(
  for dir in "${libraries[@]}"; do git ls-files "$dir/*.cc"; done |
    grep -v '/main\.cc$')
# run-clang-tidy takes each name as a pattern over the compile commands.
if ! run-clang-tidy -p build -j "$jobs" -quiet "${library_sources[@]/%/\$}" \
  >build/clang-tidy.log 2>&1; then
  # Its output is coloured; the findings are shown plain.
  sed 's/\x1b\[[0-9;]*m//g' build/clang-tidy.log |
    grep -E -A3 'warning:|error:' >&2 || tail -n 40 build/clang-tidy.log >&2
  echo "clang-tidy: findings above" >&2
  exit 1
fi
echo "clang-tidy: ${#library_sources[@]} library sources, no findings"
