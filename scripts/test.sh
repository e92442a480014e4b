#!/usr/bin/env bash
# Builds the suite and its tests and runs every test. CMake arguments of
# its own may come in TELEMETRY_CMAKE_ARGS (CI: -DTELEMETRY_WERROR=ON); the
# build directory keeps them for the next run.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
read -ra cmake_args <<<"${TELEMETRY_CMAKE_ARGS:-}"
# The tests are asked for by name: a build that scripts/demo.sh configured
# without them gets them back.
configure_log=$(mktemp)
trap 'rm -f "$configure_log"' EXIT
if ! cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTELEMETRY_BUILD_TESTS=ON "${cmake_args[@]}" 2>&1 | tee "$configure_log"; then
  if grep -q 'GoogleTest is missing' "$configure_log"; then
    echo "scripts/test.sh: GoogleTest is missing; install it first (Debian: apt-get install libgtest-dev)" >&2
  fi
  exit 1
fi
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"
