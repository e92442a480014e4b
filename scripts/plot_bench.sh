#!/usr/bin/env bash
# Measures TABPLOT on large tables made by the suite itself: a capture of
# TLM frames (or WOD records) from the capture builder, turned into a table
# by VALTAB (16 channels chosen in its menu) or ORBTAB, then drawn. Prints
# wall time (median of RUNS), peak memory and the picture's size.
#
#   scripts/plot_bench.sh [ROWS]      default: 1000000
#
# Environment: RUNS (default 3), JOBS (build parallelism). The captures
# and tables are made in scratch/plot-bench and kept for the next run.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
runs=${RUNS:-3}
rows=${1:-1000000}

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs" --target orbtab valtab tabplot make_capture \
  >/dev/null
bin="$root/build/bin"
work="$root/scratch/plot-bench"
mkdir -p "$work"
cp examples/PACCOEF "$work"
cd "$work"

# Key 2 opens VALTAB's channel menu; Enter picks the channel under the
# cursor and Down moves on, sixteen times (the menu ends at sixteen).
pick16="2"
for _ in $(seq 16); do pick16+='\r\0P'; done

# DOS names, as the programs' prompts take.
tlm="T$rows.RAW"
wod="W$rows.RAW"
[ -f "$tlm" ] || "$bin/make_capture" tlm --frames "$rows" "$tlm" >/dev/null
[ -f "$wod" ] || "$bin/make_capture" wod --records "$rows" --channels 6 \
  "$wod" >/dev/null
# table NAME PROGRAM ARGS KEYS: makes NAME once.
table() {
  [ -f "$1" ] && return
  if ! out=$(printf '%b' "$4" | "$bin/$2" $3 2>&1); then
    printf 'plot_bench: %s failed:\n%s\n' "$2" "$out" >&2
    exit 1
  fi
}
table TLM16.TXT valtab "" "$tlm\nTLM16.TXT\n$pick16"
table TLM16.CSV valtab /c "$tlm\nTLM16.CSV\n$pick16"
table WOD6.TXT orbtab "" "$wod\nWOD6.TXT\n"

printf '| %-38s | %9s | %12s | %11s | %10s |\n' table size wall "peak memory" \
  picture
printf '|%s|%s|%s|%s|%s|\n' "$(printf -- '-%.0s' {1..40})" "-----------" \
  "--------------" "-------------" "------------"
for t in TLM16.TXT TLM16.CSV WOD6.TXT; do
  walls=()
  rss=0
  for ((i = 0; i < runs; i++)); do
    rm -f OUT.SVG
    out=$(/usr/bin/time -f '%e %M' "$bin/tabplot" "$t" OUT.SVG 2>&1 >/dev/null)
    out=$(tail -1 <<<"$out")
    walls+=("${out% *}")
    if [ "${out#* }" -gt "$rss" ]; then rss=${out#* }; fi
  done
  wall=$(printf '%s\n' "${walls[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p")
  lines=$(wc -l <"$t")
  printf '| %-38s | %6.0f MB | %10s s | %8d KB | %7d KB |\n' \
    "$t ($lines lines)" "$(awk -v b="$(stat -c %s "$t")" 'BEGIN{print b/1e6}')" \
    "$wall" "$rss" "$(($(stat -c %s OUT.SVG) / 1024))"
done
