#!/usr/bin/env bash
# Runs the programs of two builds on the same inputs and compares, byte
# for byte, every file they leave, their screen (standard output and
# standard error apart) and their exit codes. For a change that must not
# alter what the programs write.
#
#   scripts/compare_outputs.sh BEFORE_BIN AFTER_BIN [CAPTURES]
#
# BEFORE_BIN and AFTER_BIN hold orbtab, valtab, flagdump, retitle, orbsift,
# tabplot and make_capture. The inputs: the example captures and CAPTURES
# generated ones (default 2000: mixed captures of many seeds and sizes, WOD
# and TLM captures, and directories of passes), made by both make_capture
# tools, which must agree too. In each capture's directory, beside the
# coefficient files: ORBTAB with each delimiter, VALTAB with each delimiter
# and two menu choices, FLAGDUMP, TABPLOT on each table; in directories of
# many captures: RETITLE, then ORBSIFT on the archive names. Both sides run
# in the same directory path, one after the other. Cases that differ are
# kept and named; exit 1 when any does.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -lt 2 ] || [ $# -gt 3 ]; then
  echo "usage: scripts/compare_outputs.sh BEFORE_BIN AFTER_BIN [CAPTURES]" >&2
  exit 64
fi
before=$(cd "$1" && pwd)
after=$(cd "$2" && pwd)
captures=${3:-2000}
jobs=${JOBS:-4}
for bin in "$before" "$after"; do
  for program in orbtab valtab flagdump retitle orbsift tabplot make_capture; do
    if [ ! -x "$bin/$program" ]; then
      echo "compare_outputs: no $bin/$program" >&2
      exit 66
    fi
  done
done

work=$(mktemp -d "${TMPDIR:-/tmp}/compare_outputs.XXXXXX")
keep=0
trap '[ "$keep" = 1 ] || rm -rf "$work"' EXIT
mkdir -p "$work/inputs" "$work/cases" "$work/runs" "$work/tally" \
  "$work/differ"
examples=$here/examples
coefficients=(PACCOEF LUCOEF WEBCOEF DOVE)

# --- Inputs -----------------------------------------------------------
# One capture (or directory of captures) per case, made by both tools.
make_input() {
  local id=$1
  shift
  local ours="$work/inputs/$id" theirs="$work/inputs/$id.after"
  if [ "$1" = passes ]; then
    mkdir -p "$ours" "$theirs"
    "$before/make_capture" "$@" "$ours" >/dev/null
    "$after/make_capture" "$@" "$theirs" >/dev/null
  else
    "$before/make_capture" "$@" "$ours" >/dev/null
    "$after/make_capture" "$@" "$theirs" >/dev/null
  fi
  if ! diff -r -q "$ours" "$theirs" >/dev/null; then
    echo "make_capture $*: the two builds make different captures" >&2
    echo "$id make_capture" >>"$work/differ/list"
  fi
  rm -rf "$theirs"
}
export -f make_input
export before after work

# Sizes from a few hundred bytes to past several 65535-byte blocks.
sizes=(0.0005 0.002 0.01 0.03 0.07 0.2 0.5 1.5)
{
  for ((i = 0; i < captures; i++)); do
    case $((i % 10)) in
      [0-5]) echo "c$i mixed --seed $((i + 1)) --megabytes ${sizes[$((i / 10 % 8))]}" ;;
      6 | 7) echo "c$i wod --records $((1 + i * 37 % 3000)) --channels $((1 + i % 6)) --seed $i" ;;
      8) echo "c$i tlm --frames $((1 + i * 53 % 2000)) --seed $i" ;;
      9) echo "d$i passes --files $((1 + i % 40))" ;;
    esac
  done
} >"$work/plan"
xargs -P "$jobs" -L 1 bash -c 'make_input "$@"' _ <"$work/plan"

# --- Cases ------------------------------------------------------------
# A case directory: the inputs, and the commands to run in it, one a line:
# PROGRAM|ARGS|STDIN (printf %b form).
add_case() {
  local name=$1
  mkdir -p "$work/cases/$name/files"
  cp "${coefficients[@]/#/$examples/}" "$work/cases/$name/files/"
  : >"$work/cases/$name/commands"
}
command_line() {
  printf '%s|%s|%s\n' "$2" "$3" "$4" >>"$work/cases/$1/commands"
}
# Every table program and TABPLOT on one capture.
table_case() {
  local name=$1 capture=$2
  add_case "$name"
  cp "$3" "$work/cases/$name/files/$capture"
  local n=0 delimiter keys
  for delimiter in "" /c /t; do
    n=$((n + 1))
    command_line "$name" orbtab "$delimiter" "$capture\\nOT$n.TXT\\n"
    command_line "$name" tabplot "OT$n.TXT" ""
  done
  for delimiter in "" /C /T; do
    for keys in '1' '220*\e[F\r'; do
      n=$((n + 1))
      command_line "$name" valtab "$delimiter" "$capture\\nVT$n.TXT\\n$keys"
      command_line "$name" tabplot "VT$n.TXT" ""
    done
  done
  command_line "$name" tabplot "--channels 1,2 --width 700 VT4.TXT V.SVG" ""
  command_line "$name" flagdump "" "$capture\\nFD.TXT\\n"
  # A name that exists: asked again, then the input ends.
  command_line "$name" flagdump "" "$capture\\nFD.TXT\\n"
}
# RETITLE over a directory, then ORBSIFT over the names it gave.
directory_case() {
  local name=$1 extension=$2
  shift 2
  add_case "$name"
  cp -r "$@" "$work/cases/$name/files/"
  command_line "$name" retitle "$extension" ""
  command_line "$name" orbsift "" ""
  command_line "$name" orbsift "RAW" ""
}

example_captures=("$examples"/*.RAW "$examples"/*.1?R)
for capture in "${example_captures[@]}"; do
  base=$(basename "$capture")
  table_case "example_$base" "$base" "$capture"
done
directory_case examples_renamed RAW "$examples"/*.RAW
directory_case examples_archive "" "$examples"/*.RAW "$examples"/*.1?R
batch=()
while read -r id kind _; do
  if [ "$kind" = passes ]; then
    directory_case "$id" "" "$work/inputs/$id"/*
    continue
  fi
  table_case "$id" "G${id#c}.RAW" "$work/inputs/$id"
  # Directories of 25 generated captures for RETITLE and ORBSIFT.
  batch+=("$work/inputs/$id")
  if [ ${#batch[@]} -eq 25 ]; then
    mkdir -p "$work/batch_$id"
    for file in "${batch[@]}"; do
      cp "$file" "$work/batch_$id/G$(basename "$file" | tr -d c).RAW"
    done
    directory_case "batch_$id" RAW "$work/batch_$id"/*
    batch=()
  fi
done <"$work/plan"

# --- Runs -------------------------------------------------------------
# Runs a case's commands with one build in a directory whose path is the
# same for both builds, then moves what it left to RESULT.
run_side() {
  local case_dir=$1 bin=$2 run=$3 result=$4
  rm -rf "$run"
  cp -r "$case_dir/files" "$run"
  mkdir -p "$result/screens"
  local n=0 program args input rc
  while IFS='|' read -r program args input; do
    n=$((n + 1))
    rc=0
    # shellcheck disable=SC2086  # ARGS are words
    (cd "$run" && printf '%b' "$input" |
      timeout 30 "$bin/$program" $args >"$result/screens/$n.out" \
        2>"$result/screens/$n.err") || rc=$?
    echo "$program $args: exit $rc" >"$result/screens/$n.exit"
  done <"$case_dir/commands"
  mv "$run" "$result/files"
}
compare_case() {
  local case_dir=$1
  local name
  name=$(basename "$case_dir")
  # Expanded once: a redirection would expand $BASHPID in the child.
  local dir="$work/runs/$BASHPID"
  mkdir -p "$dir"
  run_side "$case_dir" "$before" "$dir/run" "$dir/before"
  run_side "$case_dir" "$after" "$dir/run" "$dir/after"
  local files bytes commands
  commands=$(wc -l <"$case_dir/commands")
  if diff -r "$dir/before" "$dir/after" >"$dir/diff" 2>&1; then
    files=$(find "$dir/before" -type f | wc -l)
    bytes=$(du -sb --apparent-size "$dir/before" | cut -f1)
    echo "$commands $files $bytes" >>"$work/tally/$BASHPID"
  else
    mkdir -p "$work/differ/$name"
    mv "$dir/before" "$dir/after" "$dir/diff" "$work/differ/$name/"
    echo "$name" >>"$work/differ/list"
  fi
  rm -rf "$dir/before" "$dir/after"
}
export -f run_side compare_case
export LC_ALL=C
unset TERM NO_COLOR COLUMNS LINES

find "$work/cases" -mindepth 1 -maxdepth 1 -type d | sort |
  xargs -P "$jobs" -n 1 bash -c 'compare_case "$1"' _

read -r cases commands files bytes < <(cat "$work"/tally/* 2>/dev/null |
  awk '{ c++; n += $1; f += $2; b += $3 }
    END { printf "%d %d %d %.0f\n", c, n, f, b }')
generated=$(find "$work/inputs" -type f | wc -l)
echo "inputs: $generated generated captures, the ${#example_captures[@]} example" \
  "captures"
echo "compared: $cases cases alike, $commands program runs a side," \
  "$files files (written files, screens, exit codes), $bytes bytes"
if [ -s "$work/differ/list" ]; then
  keep=1
  echo "DIFFERENT: $(wc -l <"$work/differ/list") cases; kept in $work/differ:" >&2
  sed 's/^/  /' "$work/differ/list" >&2
  exit 1
fi
echo "no difference"
