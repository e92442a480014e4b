#!/usr/bin/env bash
# Builds the suite and its tests and runs every test. CMake arguments of
# its own may come in TELEMETRY_CMAKE_ARGS (CI: -DTELEMETRY_WERROR=ON); the
# build directory keeps them for the next run.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
read -ra cmake_args <<<"${TELEMETRY_CMAKE_ARGS:-}"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo "${cmake_args[@]}"
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"
