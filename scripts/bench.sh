#!/usr/bin/env bash
# Measures the suite on generated captures and prints a table: wall time
# (median of RUNS), throughput, the ratio to reading the capture alone (cat
# to /dev/null), the ratio to a floor, and peak memory. The floor of a
# table program is its I/O: cat of the capture plus writing as many bytes
# as the program wrote with dd bs=1M into the same directory; ORBSIFT's
# floor is cp of the capture.
#
#   scripts/bench.sh [MEGABYTES ...]      default: 100 400
#   scripts/bench.sh --dirs [COUNT ...]   default: 10000 100000
#
# Environment: RUNS (default 3), WOD_RECORDS (default "250000 1000000
# 10000000"), TLM_FRAMES (default "250000 1000000"). Captures are made in
# scratch/bench with the capture builder and kept for the next run.
#
# --dirs measures RETITLE and ORBSIFT in directories of COUNT small
# captures instead (made once with `make_capture passes` and copied afresh
# for every run, the copy not timed): RETITLE renames them to their archive
# names, ORBSIFT files the renamed ones into the WOD tree. BIN names other
# programs to measure (default build/bin).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=$(nproc 2>/dev/null || echo 2)
runs=${RUNS:-3}
dirs=false
if [ "${1:-}" = --dirs ]; then
  dirs=true
  shift
fi
sizes=("$@")
read -r -a wod_records <<<"${WOD_RECORDS:-250000 1000000 10000000}"
read -r -a tlm_frames <<<"${TLM_FRAMES:-250000 1000000}"

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs" --target orbtab valtab flagdump retitle orbsift \
  make_capture walk_bench >/dev/null
bin=${BIN:-$root/build/bin}
work="$root/scratch/bench"
mkdir -p "$work"

# median_run CMD [SETUP]: runs CMD (a shell command line, run in
# $work/run) RUNS times, each time after SETUP (a shell command line, not
# timed) when one is given; sets WALL (median seconds) and RSS (largest
# peak, KB).
# The wall time is taken here (time's own has 10 ms steps), less SPAWN,
# the median cost of starting an empty command the same way.
SPAWN=0
median_run() {
  local walls=() rss=0 out start end
  for ((i = 0; i < runs; i++)); do
    if [ $# -gt 1 ]; then bash -c "$2"; fi
    start=$EPOCHREALTIME
    if ! out=$(cd "$work/run" && /usr/bin/time -f '%M' bash -c "$1" 2>&1 >/dev/null); then
      printf '%s: failed: %s\n%s\n' "$(basename "$0")" "$1" "$out" >&2
      exit 1
    fi
    end=$EPOCHREALTIME
    out=$(tail -1 <<<"$out")
    walls+=("$(awk -v s="$start" -v e="$end" -v o="$SPAWN" 'BEGIN { w = e - s - o; printf "%.4f", (w > 0.0001 ? w : 0.0001) }')")
    if [ "$out" -gt "$rss" ]; then rss=$out; fi
  done
  WALL=$(printf '%s\n' "${walls[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p")
  RSS=$rss
}

# io_floor CAPTURE OUTPUT: sets FLOOR to the median wall of reading CAPTURE
# and writing as many bytes as OUTPUT (in $work/run) holds.
io_floor() {
  local bytes wall=$WALL rss=$RSS
  bytes=$(stat -c %s "$work/run/$2")
  median_run "rm -f FLOOR.TMP; cat $1 >/dev/null && dd if=/dev/zero of=FLOOR.TMP bs=1M count=$bytes iflag=count_bytes status=none"
  rm -f "$work/run/FLOOR.TMP"
  FLOOR=$WALL
  WALL=$wall
  RSS=$rss
}

ratio() { awk -v w="$1" -v b="$2" 'BEGIN { printf (w / b >= 10 ? "%.0fx" : "%.2fx"), w / b }'; }

# row LABEL AMOUNT UNIT [FLOOR_WALL FLOOR_NAME [RECORDS]]: one line for the
# last median_run; $cat_wall is the cat of the same capture. With RECORDS
# the peak memory is also given per record.
row() {
  local rate floor="" memory="$RSS KB"
  rate=$(awk -v a="$2" -v w="$WALL" 'BEGIN { printf (a / w >= 10000 ? "%.0f" : "%.1f"), a / w }')
  if [ $# -ge 5 ]; then floor="$(ratio "$WALL" "$4") $5"; fi
  if [ $# -ge 6 ]; then
    memory="$memory, $(awk -v k="$RSS" -v n="$6" 'BEGIN { printf "%.1f", k * 1024 / n }') B/record"
  fi
  printf '| %-46s | %8.3f s | %10s %-9s | %6s cat | %-10s | %-26s |\n' \
    "$1" "$WALL" "$rate" "$3" "$(ratio "$WALL" "$cat_wall")" "$floor" "$memory"
}

header() {
  printf '| %-46s | %10s | %20s | %10s | %-10s | %-26s |\n' "run" "wall" \
    "throughput" "vs cat" "vs floor" "peak memory"
  printf '|%s|%s|%s|%s|%s|%s|\n' "$(printf -- '-%.0s' {1..48})" "------------" \
    "----------------------" "------------" "------------" \
    "----------------------------"
}

# table_run LABEL AMOUNT UNIT CAPTURE CMD [RECORDS]: a table program that
# writes OUT.TXT, with its I/O floor.
table_run() {
  median_run "rm -f OUT.TXT; $5"
  io_floor "$4" OUT.TXT
  row "$1" "$2" "$3" "$FLOOR" I/O ${6:+"$6"}
}

size_mb() { awk -v b="$(stat -c %s "$work/$1")" 'BEGIN { printf "%.1f", b / 1e6 }'; }

capture() {  # capture NAME make_capture-args...: makes NAME once
  local name=$1
  shift
  [ -f "$work/$name" ] || "$bin/make_capture" "$@" "$work/$name" >/dev/null
}

fresh_run_dir() {
  rm -rf "$work/run"
  mkdir -p "$work/run"
  cp examples/PACCOEF examples/LUCOEF examples/WEBCOEF "$work/run"
}

# cat_base NAME: the capture into the page cache, and cat_wall.
cat_base() {
  cat "$work/$1" >/dev/null
  median_run "cat $1 >/dev/null"
  cat_wall=$WALL
}

mkdir -p "$work/run"
median_run "true"
SPAWN=$WALL

if $dirs; then
  dir_row() {  # dir_row PROGRAM COUNT PREVIOUS_WALL
    local rate growth
    rate=$(awk -v n="$2" -v w="$WALL" 'BEGIN { printf "%.0f", n / (w > 0 ? w : 0.01) }')
    growth=$(awk -v w="$WALL" -v p="$3" 'BEGIN { if (p > 0) printf "%.1fx", w / p; else printf "-" }')
    printf '| %-8s | %8d | %8.2f s | %10s /s | %8d KB | %8s |\n' \
      "$1" "$2" "$WALL" "$rate" "$RSS" "$growth"
  }

  printf '| %-8s | %8s | %10s | %13s | %11s | %8s |\n' program captures wall \
    rate "peak memory" growth
  printf '|----------|----------|------------|---------------|-------------|----------|\n'
  previous_retitle=0
  previous_orbsift=0
  [ ${#sizes[@]} -gt 0 ] || sizes=(10000 100000)
  for n in "${sizes[@]}"; do
    passes="$work/passes$n"
    named="$work/named$n"
    if [ ! -d "$passes" ]; then
      mkdir -p "$passes.tmp"
      "$bin/make_capture" passes --files "$n" "$passes.tmp" >/dev/null
      mv "$passes.tmp" "$passes"
    fi
    if [ ! -d "$named" ]; then
      rm -rf "$named.tmp"
      cp -a "$passes" "$named.tmp"
      (cd "$named.tmp" && "$bin/retitle" >/dev/null && rm RETITLE.LOG)
      mv "$named.tmp" "$named"
    fi
    median_run "$bin/retitle" "rm -rf '$work/run' && cp -a '$passes' '$work/run'"
    dir_row RETITLE "$n" "$previous_retitle"
    previous_retitle=$WALL
    median_run "$bin/orbsift" "rm -rf '$work/run' && cp -a '$named' '$work/run'"
    dir_row ORBSIFT "$n" "$previous_orbsift"
    previous_orbsift=$WALL
  done
  rm -rf "$work/run"
  exit 0
fi

[ ${#sizes[@]} -gt 0 ] || sizes=(100 400)

for mb in "${sizes[@]}"; do
  name="MIX${mb}.RAW"
  capture "$name" mixed --seed 1 --megabytes "$mb"
  fresh_run_dir
  ln "$work/$name" "$work/run/$name"
  megabytes=$(size_mb "$name")
  printf '\n### Mixed capture of %s MB (%s)\n\n' "$megabytes" "$name"
  header
  cat_base "$name"
  row "cat to /dev/null" "$megabytes" MB/s
  # Like with like: each cp run, and each ORBSIFT run below, removes the
  # copy the run before made and makes a new one.
  median_run "rm -f COPY.RAW && cp $name COPY.RAW"
  cp_wall=$WALL
  rm -f "$work/run/COPY.RAW"
  row "cp" "$megabytes" MB/s
  table_run "FLAGDUMP (STATUS frames)" "$megabytes" MB/s "$name" \
    "printf '$name\nOUT.TXT\n' | $bin/flagdump"
  table_run "ORBTAB /c (both passes, sort, table)" "$megabytes" MB/s "$name" \
    "printf '$name\nOUT.TXT\n' | $bin/orbtab /c"
  table_run "VALTAB /c, all channels" "$megabytes" MB/s "$name" \
    "printf '$name\nOUT.TXT\n1' | $bin/valtab /c"
  # ORBSIFT scans to the first WODCH frame and copies the capture.
  mkdir -p "$work/run/sift"
  ln "$work/$name" "$work/run/sift/04191305.16R"
  median_run "cd sift && rm -rf WOD && $bin/orbsift >/dev/null"
  row "ORBSIFT (scan and copy into WOD tree)" "$megabytes" MB/s "$cp_wall" cp
  printf '\nCapture walk inside one process (walk_bench, best of 3):\n\n'
  "$bin/walk_bench" "$work/$name" 3 | sed 's/^/    /'
done

printf '\n### ORBTAB on captures of WOD records only\n\n'
header
for n in "${wod_records[@]}"; do
  name="W$((n / 1000))K.RAW"  # a DOS name: 8.3
  capture "$name" wod --records "$n" --seed 1
  fresh_run_dir
  ln "$work/$name" "$work/run/$name"
  cat_base "$name"
  table_run "ORBTAB, $n records ($(size_mb "$name") MB)" "$n" records/s \
    "$name" "printf '$name\nOUT.TXT\n' | $bin/orbtab" "$n"
done

printf '\n### VALTAB on captures of TLM frames only\n\n'
header
for n in "${tlm_frames[@]}"; do
  name="T$((n / 1000))K.RAW"
  capture "$name" tlm --frames "$n" --seed 1
  fresh_run_dir
  ln "$work/$name" "$work/run/$name"
  cat_base "$name"
  table_run "VALTAB all channels, $n frames ($(size_mb "$name") MB)" "$n" \
    frames/s "$name" "printf '$name\nOUT.TXT\n1' | $bin/valtab"
done
rm -rf "$work/run"
